#pragma once

#include "app/GlobalObjects.h"
#include "app/TNGlobal.h"
#include "app/TZvuk.h"
#include "net/TNGlobalState.h"
#include "ui/QtWindowPort.h"
#include "ui/hlavni.h"
#include "ui/unidlg.h"

#include <filesystem>
#include <memory>
#include <optional>

// May the window hide into the tray? Only where the desktop has a tray host to show its icon: a
// window hidden anywhere else could not be brought back, so it is minimised instead.
bool MayHideIntoTray();
// Tests answer for the desktop (offscreen there is no tray host); nullopt asks the desktop again.
void SetTrayHostForTests(std::optional<bool> available);

// One run of the desktop program: the shared state, the main window with its port, the global
// objects and the controller, with the window's controls connected to the controller's
// operations. The identity block must be filled before it is built.
class Desktop {
public:
    // Sounds go to `audio` when given, else to the audio device.
    explicit Desktop(const TNFolderRoots& roots = TNFolderRoots::FromSystem(),
                     TNAudioOutput* audio = nullptr);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    TfrmMainDorin& window() { return window_; }
    TNGlobal& controller() { return controller_; }
    // The sound thread, once the start timer has created it.
    TZvuk* sound() { return zvuk_.get(); }
    GlobalObjects& objects() { return objects_; }
    TNGlobalState& state() { return state_; }

    // The sign-in page, shown (or waiting in the tray after an autostart), and the start timer.
    void Start();
    // The worker stopped and joined while the window thread goes on handling events, since the
    // worker's reads and message boxes wait for it. Safe to call more than once.
    void Shutdown();

private:
    TNGlobal::WindowHooks Hooks();
    void ConnectLoginPage();
    void ConnectWorkingPages();
    void ConnectComposePage();
    void ConnectContactActions();
    void ConnectCommands();
    void ConnectWindowEvents();
    void ConnectSettingsMenu();
    void ConnectWebPages();
    void ConnectDialogPages();
    void ConnectSounds();
    void ConnectStatusBarAndNotices();
    // The start timer's first tick creates the sound thread.
    void StartSoundThread();
    void AutoLoginTick();

    TNGlobalState state_;
    TfrmMainDorin window_;
    QtWindowPort port_;
    GlobalObjects objects_;
    TNGlobal controller_;
    UnidlgServices dialogServices_{controller_, objects_};
    std::filesystem::path soundsFolder_; // the data folder that holds "Sounds"
    DeviceAudioOutput deviceAudio_;
    TNAudioOutput& audio_;
    std::unique_ptr<TZvuk> zvuk_;
};
