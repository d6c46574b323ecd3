// The controller tells the user on the information bar when the desktop's keyring fails.
#include "app/GlobalObjects.h"
#include "app/TNApplication.h"
#include "app/TNGlobal.h"
#include "core/Win1250.h"
#include "net/TNGlobalState.h"
#include "tests/support/InstallationRoots.h"
#include "tests/support/KeyringDesktop.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/TempFolder.h"

#include <memory>
#include <string>
#include <vector>

namespace {

class KeyringNoticeTest : public KeyringDesktopTest {
protected:
    void SetUp() override {
        Application().Fill(Deployment{});
        objects = std::make_unique<GlobalObjects>(Application(), g, port, 1024, 768,
                                                  InstallationRoots(folder.path()));
        controller = std::make_unique<TNGlobal>(*objects, TNGlobal::WindowHooks{});
    }

    // Remembers the account's password in the users file, as a sign-in does, and reads it back.
    std::string RememberAndReadBack() {
        TNUsers& users = objects->context.users;
        const std::filesystem::path file = objects->context.dirs.UsersFilePath();
        users.currentIndex = users.SetUser("jan@example.cz", "jan@example.cz", true, "Heslo123");
        EXPECT_TRUE(users.Save(file));
        TNUsers read;
        read.Load(file);
        return read.count() == 1 ? read[0].savedPassword.str() : "";
    }

    std::vector<PortCall> KeyringNotices() {
        std::vector<PortCall> notices;
        for (const PortCall& call : port.CallsOf("QueueNotice"))
            if (call.first == TNGlobal::kKeyringFallbackNotice)
                notices.push_back(call);
        return notices;
    }

    KeyringDesktop desktop;
    TempFolder folder;
    TNGlobalState g;
    RecordingPort port;
    std::unique_ptr<GlobalObjects> objects;
    std::unique_ptr<TNGlobal> controller;
};

TEST_F(KeyringNoticeTest, AnAnsweringKeyringNeedsNoNotice) {
    ASSERT_TRUE(desktop.StartKeyring());
    EXPECT_EQ(RememberAndReadBack(), "Heslo123");
    EXPECT_EQ(
        KeyringDesktop::Lookup(objects->context.dirs.UsersFilePath().string() + "#jan@example.cz"),
        "Heslo123");
    EXPECT_TRUE(KeyringNotices().empty());
}

// Last in this file: the program asks a keyring that did not answer nothing more in this run.
TEST_F(KeyringNoticeTest, AKeyringThatDoesNotAnswerIsToldOnTheInformationBar) {
    ASSERT_TRUE(desktop.StartKeyring());
    desktop.FreezeKeyring();
    EXPECT_EQ(RememberAndReadBack(), "Heslo123");
    const std::vector<PortCall> notices = KeyringNotices();
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_NE(ToUtf8(notices[0].text).find("neodpovídá"), std::string::npos);
}

} // namespace
