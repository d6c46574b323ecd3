/*
 * Checks how TNApplication turns a Deployment into its version text, product names and service
 * endpoints through Fill, and how development mode renames its data folder company and lock name.
 * It also checks how Deployment reads overrides from its settings file, and how the command-line
 * helpers find switches and read the development switch file. Each test builds its own
 * TNApplication, Deployment or temporary folder, so no state passes from one test to the next.
 */
#include "app/TNApplication.h"
#include "app/CommandLine.h"
#include "app/Deployment.h"
#include "core/Win1250.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

// Fill joins the deployment's plain and secure bases to fixed paths. The version number 409
// appears both as the text "4.09" and as the Version query parameter, and the two API endpoints
// differ only in their base.
TEST(TNApplication, DerivedTextsAndEndpoints) {
    Deployment deployment;
    deployment.servicePlainBase = "http://127.0.0.1:8080";
    deployment.serviceSecureBase = "https://127.0.0.1:8443";
    TNApplication app;
    app.Fill(deployment);

    EXPECT_EQ(app.versionNumber, 409);
    EXPECT_EQ(app.versionText, "4.09");
    EXPECT_EQ(app.fullProductName, "SMS Virnel 4");
    EXPECT_EQ(app.brandedProductName, "Kalvera SMS Virnel 4");
    // The product line is compared after ToWin1250, so the application keeps it in that
    // single-byte code page rather than in the source's encoding.
    EXPECT_EQ(app.productLine, ToWin1250("SMS Virnel © Kalvera s.r.o. 2013"));
    EXPECT_EQ(app.apiUrl,
              "http://127.0.0.1:8080/api/api-dorin09.php?AppID=15&AppPrefix=dorin&Version=409");
    EXPECT_EQ(app.apiUrlSecure,
              "https://127.0.0.1:8443/api/api-dorin09.php?AppID=15&AppPrefix=dorin&Version=409");
    // The update, download, test, account and support endpoints are all built from the plain base
    // only.
    EXPECT_EQ(app.updateUrl, "http://127.0.0.1:8080/api/get-update.php");
    EXPECT_EQ(app.downloadUrl, "http://127.0.0.1:8080/api/download.php");
    EXPECT_EQ(app.testUrl, "http://127.0.0.1:8080/api/test.php");
    EXPECT_EQ(app.newAccountUrl, "http://127.0.0.1:8080/cs/user/new.php");
    EXPECT_EQ(app.passwordRecoveryUrl, "http://127.0.0.1:8080/cs/user/get-password.php");
    EXPECT_EQ(app.supportUrl, "http://127.0.0.1:8080/?go=support");
    EXPECT_EQ(app.contactsFileName, "contacts-dorin.dat");
    EXPECT_EQ(app.Title(), "SMS Virnel 4");
}

// The major version is kept in the name when it is 4 and dropped when it is 1, and a non-empty
// edition follows after a space: major 1 with "Pro" gives the name with no number, then " Pro".
TEST(TNApplication, FullProductNameFollowsEditionAndMajorVersion) {
    struct Case {
        int major;
        const char* edition;
        const char* expected;
    };
    const Case cases[] = {
        {4, "", "SMS Virnel 4"},
        {4, "Pro", "SMS Virnel 4 Pro"},
        {1, "Pro", "SMS Virnel Pro"},
        {1, "", "SMS Virnel"},
    };
    for (const Case& c : cases) {
        TNApplication app;
        // These are set before Fill, which derives fullProductName from them.
        app.versionMajor = c.major;
        app.editionSuffix = c.edition;
        app.Fill(Deployment{});
        EXPECT_EQ(app.fullProductName, c.expected) << c.major << " " << c.edition;
    }
}

// Entering development mode a second time appends nothing more: "Dorin" becomes "DorinDEBUG", not
// "DorinDEBUGDEBUG".
TEST(TNApplication, DevelopmentModeRenamesDataFolderAndLockOnce) {
    TNApplication app;
    EXPECT_EQ(app.LockName(), "Dorin");
    app.EnterDevelopmentMode();
    app.EnterDevelopmentMode();
    EXPECT_EQ(app.dataFolderCompany, "KalveraDEBUG");
    EXPECT_EQ(app.LockName(), "DorinDEBUG");
}

// The file holds key = value lines, with or without spaces around '='. A trailing slash is dropped
// from a base ("…:9443/" is kept as "…:9443"). Comment lines, lines without '=' and unknown keys
// are skipped, a CRLF ending is stripped from the value, and webHost, which the file does not set,
// keeps its compiled default.
TEST(Deployment, FileOverridesDefaultsAndKeepsTheRest) {
    TempFolder folder;
    folder.Write(Deployment::kFileName, "# local service\n"
                                        "service.secure = https://127.0.0.1:9443/\n"
                                        "service.plain=http://127.0.0.1:9080\n"
                                        "garbage line\n"
                                        "unknown.key = x\n"
                                        "service.ca = /tmp/ca.pem\r\n");
    Deployment deployment;
    ASSERT_TRUE(deployment.Load(folder.path() / Deployment::kFileName));
    EXPECT_EQ(deployment.serviceSecureBase, "https://127.0.0.1:9443");
    EXPECT_EQ(deployment.servicePlainBase, "http://127.0.0.1:9080");
    EXPECT_EQ(deployment.caFile, "/tmp/ca.pem");
    EXPECT_EQ(deployment.webHost, Deployment{}.webHost);
}

// A missing file is not an error: Load returns true and the fields keep their defaults.
TEST(Deployment, MissingFileKeepsCompiledDefaults) {
    TempFolder folder;
    Deployment deployment;
    EXPECT_TRUE(deployment.Load(folder.path() / "absent.ini"));
    EXPECT_EQ(deployment.serviceSecureBase, Deployment{}.serviceSecureBase);
}

// HasArgument skips argv[0] and compares whole arguments, so "autorun" does not match "-autorun",
// while a match may stand at any later position.
TEST(CommandLine, SwitchesAreFoundAtAnyPositionAndExactly) {
    const char* argv[] = {"dorin", "x", "-autorun", "restart"};
    EXPECT_TRUE(HasArgument(4, argv, "-autorun"));
    EXPECT_TRUE(HasArgument(4, argv, "restart"));
    EXPECT_FALSE(HasArgument(4, argv, "autorun"));
    const char* self[] = {"restart"};
    EXPECT_FALSE(HasArgument(1, self, "restart")) << "the program name is not an argument";
}

// A missing file means off. A present file means on, even when it is empty or says "yes", unless
// its text is "0" or begins with "0 ".
TEST(CommandLine, DevelopmentSwitchFile) {
    struct Case {
        const char* content; // nullptr: no file
        bool development;
    };
    const Case cases[] = {{nullptr, false}, {"0", false}, {"0 off", false},
                          {"1", true},      {"", true},   {"yes", true}};
    for (const Case& c : cases) {
        TempFolder folder;
        if (c.content)
            folder.Write("development-version.txt", c.content);
        EXPECT_EQ(ReadDevelopmentSwitch(folder.path()), c.development)
            << (c.content ? c.content : "(none)");
    }
}
