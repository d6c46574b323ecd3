#pragma once

#include "net/TNGlobalState.h"

#include <cstdint>
#include <functional>
#include <string>

class TNArchiv;
class TNCommon;
class TNDirs;
class TNGates;
class TNImport;
class TNKontakty;
class TNSetup;
class TNUsers;
class TNWindowPort;

// The service's addresses and the names the server work needs, taken from the identity block
// when the application starts (net/ and the layers above it up to app/ cannot read that block).
struct TNServiceConfig {
    std::string apiUrl;       // plain scheme, with its query
    std::string apiUrlSecure; // secure scheme, with its query
    std::string webHost;      // the host name shown to users
    std::string testUrl;
    std::string newAccountUrl;
    std::string passwordRecoveryUrl;
    std::string productPageUrl;
    std::string creditShopUrl;
    std::string smsManagerApiBase;
    std::string smsManagerWebHost;
    std::string smsManagerSupport;
    std::int32_t versionNumber = 409;
};

// What a newer version announced by the service sets going; the update work fills these in.
// Both run on the thread of the exchange that brought the version (the worker, or the window
// thread at the login); empty ones do nothing.
struct TNUpdateHooks {
    // Starts the update thread unless one exists already; true when it started one.
    std::function<bool()> startUpdateThread;
    // Tells the user that a newer version is out (called at most once per run).
    std::function<void(std::int32_t version)> showNewVersionNotice;
};

// The long-lived objects of one run that the server work, the worker thread and the gate clients
// share. The application builds it once, after the stores and before the worker starts; every
// member outlives the worker.
struct TNContext {
    TNGlobalState& g;
    TNWindowPort& port;
    TNCommon& common;
    TNDirs& dirs;
    TNUsers& users;
    TNSetup& setup;
    TNKontakty& contacts;
    TNArchiv& archive;
    TNGates& gates;
    TNImport& import;
    TNServiceConfig service;
    TNUpdateHooks updates = {};
};
