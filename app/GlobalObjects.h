#pragma once

#include "addressbook/TNArchiv.h"
#include "addressbook/TNGates.h"
#include "addressbook/TNImport.h"
#include "addressbook/TNKontakty.h"
#include "core/TNCommon.h"
#include "net/TNContext.h"
#include "sending/TNOdesilanaZprava.h"
#include "storage/TNDatabase.h"
#include "storage/TNDirs.h"
#include "storage/TNSetup.h"
#include "storage/TNUsers.h"

#include <array>

struct TNApplication;
struct TNGlobalState;
class TNWindowPort;

// The long-lived objects of one run, built in this order and destroyed in the reverse one: the
// common utilities, the data folders and the users file; the in-memory tables; the gates, the
// settings, the contacts and the archive; the number import and the message in flight; and the
// context the server work shares. The identity block names the folders, files and the service's
// addresses; the screen size names the settings' window-geometry keys.
class GlobalObjects {
public:
    GlobalObjects(const TNApplication& identity, TNGlobalState& state, TNWindowPort& port,
                  int screenWidth, int screenHeight,
                  const TNFolderRoots& roots = TNFolderRoots::FromSystem());
    GlobalObjects(const GlobalObjects&) = delete;
    GlobalObjects& operator=(const GlobalObjects&) = delete;

    // The service's addresses and names as the server work takes them.
    static TNServiceConfig ServiceConfig(const TNApplication& identity);

    TNCommon common;
    TNDirs dirs;
    TNUsers users;
    // "Advertisement", "Contacts" and "Mail", and two spare ones.
    std::array<TNDatabase, 5> databases;
    std::array<TNTableIndex, 3> tableIndexes;
    TNGates gates;
    TNSetup setup;
    TNKontakty contacts;
    TNArchiv archive;
    TNImport import;
    TNOdesilanaZprava message;
    TNContext context;
};
