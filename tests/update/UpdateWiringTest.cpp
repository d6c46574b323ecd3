// The update as the application wires it: the deployment's service and key, the run's folders,
// the hooks of the synchronisation and the installation when the program ends.
#include "app/GlobalObjects.h"
#include "app/TNApplication.h"
#include "app/TNGlobal.h"
#include "app/UpdateSettings.h"
#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "net/TNGlobalState.h"
#include "net/TNSync.h"
#include "platform/IdleTime.h"
#include "storage/TNSetupItem.h"
#include "tests/net/ScopedVariable.h"
#include "tests/support/InstallationRoots.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/ServiceFixture.h"
#include "tests/support/TempFolder.h"
#include "update/UpdateControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

class UpdateWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.ok()) << service.error();
        net::Configure({});
        net::AllowTransfers();
        folder.Write("program.bin", std::string(300000, 'p'));
        folder.Write("info.wav", "Zvuk\n");
        // Publishes version 410 for each test: a 300000-byte program.bin at the top of the program
        // folder and info.wav under Sounds.
        ASSERT_TRUE(service.PublishUpdate(
            410, {{folder / "program.bin", "?"}, {folder / "info.wav", "Sounds"}}));
    }
    void TearDown() override {
        // The controller is reset first because it was built over *objects. Refilling an empty
        // Deployment clears this test's service and key from the application.
        controller.reset();
        objects.reset();
        Application().Fill(Deployment{});
        net::AllowTransfers();
    }

    void Start(const std::string& key) {
        // Fills the deployment before GlobalObjects is built from Application() and TNGlobal is
        // built over the objects, so both see this test's service and key.
        Deployment deployment;
        deployment.servicePlainBase = service.httpUrl();
        deployment.serviceSecureBase = service.httpsUrl();
        deployment.updatePublicKey = key;
        Application().Fill(deployment);
        const TNFolderRoots roots = InstallationRoots(folder.path());
        programFolder = roots.programFolder;
        objects = std::make_unique<GlobalObjects>(Application(), g, port, 1024, 768, roots);
        controller = std::make_unique<TNGlobal>(*objects, TNGlobal::WindowHooks{});
        objects->setup.SetInt("PovolitAutomatickouAktualizaci", 1, TNSetupItem::kBool);
        g.loggedIn = 1;
    }

    ServiceFixture service;
    TempFolder folder;
    TNGlobalState g;
    RecordingPort port;
    fs::path programFolder;
    std::unique_ptr<GlobalObjects> objects;
    std::unique_ptr<TNGlobal> controller;
};

// Here no desktop service tells the session's idle time (no session bus, no X display): the
// program's own input long ago does not count, so it never closes by itself and the update waits
// for the program's end.
TEST_F(UpdateWiringTest, AnAnnouncedVersionIsDownloadedAndInstalledWhenTheProgramEnds) {
    // Each ScopedVariable restores its variable when it goes out of scope at the end of the test.
    ScopedVariable sessionBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    ScopedVariable display("DISPLAY", nullptr);
    ScopedVariable runtime("XDG_RUNTIME_DIR", folder.path().c_str());
    Start(service.updatePublicKey());
    TNContext& ctx = controller->context();
    AnnounceVersion(ctx, 410);
    TNUpdateControl& updates = controller->updates();
    // Waits up to 60 seconds, in 10 ms steps, for the update thread to finish.
    for (int i = 0; i < 6000 && !updates.threadFinished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(updates.update().ReadyToInstall());
    // The shared update folder of the run holds the progress file.
    EXPECT_TRUE(fs::exists(objects->dirs.sharedUpdateFolder() / "update.dat"));

    // The worker's idle check, on its turn.
    platform::SetLastInputTickMs(platform::TickCountMs() - 121000);
    // The last input is placed 121 seconds back, past the 120 seconds that close the program in
    // the update tests, yet no close for the update is requested.
    updates.IdleCheck();
    // Marks fresh input so that the faked idle time does not carry past this check.
    platform::NoteUserInput();
    EXPECT_NE(g.windowRequest, TNUpdateControl::kCloseForUpdate);

    // Stops the worker before installing, as the program does when it ends.
    controller->StopWorker();
    ASSERT_TRUE(controller->InstallUpdateAtClose());
    EXPECT_EQ(TempFolder::ReadFile(programFolder / "program.bin"), std::string(300000, 'p'));
    EXPECT_EQ(TempFolder::ReadFile(programFolder / "Sounds" / "info.wav"), "Zvuk\n");
    EXPECT_FALSE(fs::exists(objects->dirs.sharedUpdateFolder() / "update.dat"));
    // Closing a second time installs nothing again.
    EXPECT_FALSE(controller->InstallUpdateAtClose());
}

TEST_F(UpdateWiringTest, AnInstallationWithoutAKeyOnlyTellsOfTheNewVersion) {
    Start("");
    AnnounceVersion(controller->context(), 410);
    // Without a key no thread is started, so it counts as finished at once.
    EXPECT_TRUE(controller->updates().threadFinished());
    ASSERT_EQ(port.Count("QueueNotice"), 1);
    EXPECT_EQ(port.CallsOf("QueueNotice")[0].first, TNUpdate::kNewVersionNotice);
    controller->StopWorker();
    EXPECT_FALSE(controller->InstallUpdateAtClose());
    // The program folder was never written, so it holds no program.bin.
    EXPECT_FALSE(fs::exists(programFolder / "program.bin"));
}

TEST_F(UpdateWiringTest, TheMenuItemTurnsTheSettingOverAndWarnsOfTheRestart) {
    Start(service.updatePublicKey());
    TNContext& ctx = controller->context();
    RecordedMessages boxes;
    // Start turned the setting on, so the first click turns it off and returns false, and the
    // second turns it back on and returns true.
    EXPECT_FALSE(PovolitAutomatickouAktualizaciClick(ctx));
    EXPECT_FALSE(objects->setup.GetBool("PovolitAutomatickouAktualizaci"));
    EXPECT_EQ(port.Checked("mnuPovolitAutomatickouAktualizaci"), false);
    EXPECT_TRUE(PovolitAutomatickouAktualizaciClick(ctx));
    EXPECT_EQ(port.Checked("mnuPovolitAutomatickouAktualizaci"), true);
    // Each click shows the warning, so two boxes are recorded.
    ASSERT_EQ(boxes.messages.size(), 2u);
    EXPECT_EQ(boxes.messages[0].title, ToWin1250("Automatická aktualizace"));
    EXPECT_EQ(boxes.messages[0].text,
              ToWin1250("Změna v nastavení Automatické aktualizace se projeví až po restartu "
                        "aplikace.\nProto nyní doporučujeme program vypnout a znovu spustit."));
    EXPECT_EQ(boxes.messages[0].icon, platform::MessageIcon::Warning);
}

} // namespace
