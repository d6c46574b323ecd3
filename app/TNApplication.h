#pragma once

#include "app/Deployment.h"

#include <atomic>
#include <cstdint>
#include <string>

// The identity block: the program's names, version, the service's endpoints and the names and
// magic words of its data files. Filled once at process entry, before any other global object;
// afterwards only the two switches change. Texts are Windows-1250 bytes.
struct TNApplication {
    bool developmentMode = false;
    std::atomic<bool> autorun = false;
    std::string mainWindowClass = "TfrmMainDorin";
    std::int32_t trayIconIndex = 1;
    std::int32_t versionMajor = 4;
    std::int32_t versionMinor = 9;
    std::int32_t versionNumber = 0; // derived: major * 100 + minor
    std::string versionText;        // derived: "4.09"
    std::string editionSuffix;
    std::string brandName = "Kalvera";
    std::string productName = "SMS Virnel";
    std::string ownerName = "Kalvera s.r.o.";
    std::string releaseYear = "2013";
    std::string fullProductName;    // derived
    std::string productLine;        // derived
    std::string brandedProductName; // derived
    std::string dataFolderCompany = "Kalvera";
    std::string productCode = "Dorin";
    std::string appPrefix = "dorin";
    std::int32_t appId = 15;
    bool proxyBypass = false;
    std::string webHost;
    std::string supportUrl;
    std::string creditShopUrl;
    std::string productPageUrl;
    std::string downloadPageUrl;
    std::string apiUrl;
    std::string apiUrlSecure;
    std::string updateUrl;
    std::string downloadUrl;
    std::string testUrl;
    std::string newAccountUrl;
    std::string passwordRecoveryUrl;
    std::string newsChannelUrl;
    std::string newsChannelCaption;
    std::string socialPageUrl;
    std::string socialPageCaption;
    std::string contactsMagic = "KalveraContacts";
    std::string contactsFileName; // derived: contacts-dorin.dat
    std::string archiveMagic = "KalveraSMSArchive";
    std::string setupMagic = "KalveraAppSetup";
    std::string setupFileName = "setup-dorin.dat";
    std::string updateMagic = "KalveraAutoUpdate";
    std::string usersMagic = "KalveraUsersFile";

    // Where this installation finds the service, the SMSmanager API and their certificates.
    Deployment deployment;

    // Computes the derived texts and the endpoints from the names and the deployment values.
    void Fill(const Deployment& values);
    // A development copy keeps its data apart: the data folder's company name gains "DEBUG".
    void EnterDevelopmentMode();
    // The single-instance lock's name: the product code, with "DEBUG" in development mode.
    std::string LockName() const;
    // The application title: product name and major version ("SMS Virnel 4").
    std::string Title() const;
};

// The one identity block of the process.
TNApplication& Application();

struct TNFolderRoots;
// Fills the process's identity block for a program of this installation, once at start before a
// second thread exists: the deployment file found for these folders, development mode when the
// program folder's switch says so, and the network layer set up with the deployment's CA file.
void FillIdentity(const TNFolderRoots& roots);
