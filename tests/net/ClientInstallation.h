#pragma once

#include "addressbook/TNArchiv.h"
#include "addressbook/TNGates.h"
#include "addressbook/TNImport.h"
#include "addressbook/TNKontakty.h"
#include "core/TNCommon.h"
#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "net/TNContext.h"
#include "net/TNGlobalState.h"
#include "net/TNSync.h"
#include "storage/TNDirs.h"
#include "storage/TNSetup.h"
#include "storage/TNUsers.h"
#include "tests/support/DemoServiceTest.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/InstallationRoots.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/ServiceFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

// A raw HTTP answer carrying the body, for a RawCaptureServer that plays the service.
inline std::string RawReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A secure base URL where nothing listens: a service that cannot be reached.
inline std::string UnreachableUrl() {
    return "https://127.0.0.1:" + std::to_string(FreeLoopbackPort());
}

// One installation of the client in a folder of its own: its stores, its window port and the
// context the server work takes, pointed at a service's endpoints.
class ClientInstallation {
public:
    // secureBase and plainBase without a trailing slash ("https://127.0.0.1:4321").
    ClientInstallation(const std::filesystem::path& folder, const std::string& secureBase,
                       const std::string& plainBase)
        : dirs(InstallationRoots(folder)),
          contacts(common), context{g,
                                    port,
                                    common,
                                    dirs,
                                    users,
                                    setup,
                                    contacts,
                                    archive,
                                    gates,
                                    import,
                                    Config(secureBase, plainBase)} {
        dirs.SetFolderNames("Kalvera", "Dorin");
        dirs.SetFileNames("setup-dorin.dat", "contacts-dorin.dat");
    }

    // Signs the account in without the login page: what a successful login leaves behind.
    void SignedIn(const std::string& email, const std::string& password) {
        dirs.SetUserKey(email);
        dirs.ResolveUserPaths();
        contacts.SetFiles(dirs);
        archive.SetFiles(dirs);
        setup.SetText("SmsUcet_Username", email, TNSetupItem::kText8);
        g.password.Set(TNString(password));
        g.loggedIn = 1;
    }

    TNGlobalState g;
    RecordingPort port;
    TNCommon common;
    TNDirs dirs;
    TNUsers users;
    TNSetup setup{"KalveraAppSetup", 1920, 1080};
    TNKontakty contacts;
    TNArchiv archive;
    TNGates gates;
    TNImport import;
    TNContext context;

private:
    static TNServiceConfig Config(const std::string& secureBase, const std::string& plainBase) {
        TNServiceConfig config;
        config.apiUrlSecure = secureBase + ServiceFixture::ApiPath();
        config.apiUrl = plainBase + ServiceFixture::ApiPath();
        config.webHost = "kalvera.test";
        config.testUrl = plainBase + "/api/test.php";
        config.newAccountUrl = plainBase + "/cs/user/new.php";
        config.passwordRecoveryUrl = plainBase + "/cs/user/get-password.php";
        config.productPageUrl = plainBase + "/products/sms-virnel/";
        config.creditShopUrl = plainBase + "/cs/shop/credit.php";
        return config;
    }
};

// What an exchange that reached no service leaves for the window's request handler: the red
// "not connected" panel, and no message box in the user's way.
inline void ExpectNoConnectionShown(ClientInstallation& client, const RecordedMessages& messages) {
    EXPECT_EQ(client.g.windowRequest, kSyncNoReply);
    EXPECT_EQ(HandleWindowRequest(client.context, {}), kSyncNoReply);
    const auto indicator = client.port.CallsOf("SetConnectionIndicator");
    ASSERT_FALSE(indicator.empty());
    EXPECT_EQ(indicator.back().hint.rfind(Cz("Aplikace není připojena k serveru").str(), 0), 0u)
        << indicator.back().hint;
    EXPECT_TRUE(messages.messages.empty());
}

// A real kalvera-service shared by the tests of one suite, and client installations pointed at it.
// Each test makes its own accounts, so the tests do not see each other's data.
class LiveServiceTest : public DemoServiceTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(ServiceReady());
        net::Configure({service->caCertificate().string(), false});
        net::AllowTransfers();
    }
    void TearDown() override { net::Configure({}); }

    std::unique_ptr<ClientInstallation> Install() {
        return std::make_unique<ClientInstallation>(folder / ("client" + std::to_string(++clients)),
                                                    service->httpsUrl(), service->httpUrl());
    }

    // A fresh account of this test: its address is unique in the suite.
    std::string NewAccount(std::int64_t credit = 10000, std::int64_t price = 300) {
        static int accounts = 0;
        const std::string email = "ucet" + std::to_string(++accounts) + "@example.cz";
        EXPECT_TRUE(service->AddAccount({email, kPassword, credit, price, false, true}));
        return email;
    }

    static constexpr const char* kPassword = "Heslo123";
    TempFolder folder;
    int clients = 0;
};
