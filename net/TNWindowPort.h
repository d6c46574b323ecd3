#pragma once

#include <functional>
#include <string>
#include <vector>

// What the controller, the worker and the update thread may ask of the main window. They never
// touch a widget: the desktop implements this port and queues every call to the window thread in
// call order; tests use a recording implementation. Controls are named by their object names;
// texts are Windows-1250 bytes. Message boxes go through platform::ShowMessage.
class TNWindowPort {
public:
    virtual ~TNWindowPort() = default;

    // Shows a page of a page control ("Login", "Message", "PrubehOdesilani", "ZpravaOdeslana"…).
    virtual void SelectPage(const std::string& pageControl, const std::string& page) = 0;

    virtual void SetText(const std::string& control, const std::string& text) = 0;
    // Reading waits for the window thread when called from another thread.
    virtual std::string Text(const std::string& control) = 0;
    virtual void SetEnabled(const std::string& control, bool enabled) = 0;
    virtual void SetVisible(const std::string& control, bool visible) = 0;
    // Colour as 0xRRGGBB.
    virtual void SetTextColour(const std::string& control, unsigned colour) = 0;
    virtual void SetItems(const std::string& control, const std::vector<std::string>& items) = 0;
    virtual void SetSelection(const std::string& control, int index) = 0;
    virtual int Selection(const std::string& control) = 0;
    virtual void SetChecked(const std::string& control, bool checked) = 0;
    virtual bool Checked(const std::string& control) = 0;

    // One line of the sending progress list.
    virtual void AddProgressLine(const std::string& line) = 0;
    virtual void ClearProgressLines() = 0;
    // The status bar's panels, right to left from the connection indicator to the status text.
    enum StatusBarPanel {
        kConnectionPanel = 0,
        kVersionPanel = 1,
        kNewsPanel = 2,
        kSocialPanel = 3,
        kSupportPanel = 4,
        kCreditPanel = 5,
        kAccountPanel = 6,
        kConnectionTextPanel = 7,
        kStatusTextPanel = 8,
    };
    // A status bar panel: text, hint, and for the connection panel a gradient (0xRRGGBB).
    virtual void SetStatusPanel(int panel, const std::string& text, const std::string& hint) = 0;
    virtual void SetConnectionIndicator(unsigned gradientStart, unsigned gradientEnd,
                                        const std::string& hint) = 0;
    // A notice for the information bar.
    virtual void QueueNotice(const std::string& text, int kind) = 0;
    // Asks the sound thread for one of the event sounds.
    virtual void RequestSound(int sound) = 0;
    // Brings the application up from the tray and to the front.
    virtual void ShowApplication() = 0;
    // Opens the universal dialog on one of its pages ("Kredit", "Proxy"…).
    virtual void OpenDialogPage(const std::string& page) = 0;
    // Ends this instance and starts a new one with the given argument ("restart").
    virtual void RestartProgram(const std::string& argument) = 0;

    // Moves the keyboard focus to a control.
    virtual void SetFocus(const std::string& control) = 0;
    // The most characters a text control takes; a multi-line box counts a line break as two.
    virtual void SetMaxLength(const std::string& control, int length) = 0;
    virtual int MaxLength(const std::string& control) = 0;
    // Starts a window timer ("timerOdeslano", "timerAutoLogin"…) with an interval and a tag that
    // its tick reads; stopping leaves the tag as it is.
    virtual void StartTimer(const std::string& timer, int intervalMs, int tag) = 0;
    virtual void StopTimer(const std::string& timer) = 0;
    // The window's two shapes: the small fixed sign-in window on the page "Login", and the
    // sizable working window with its menu and tool panels.
    virtual void ShowLoginShape() = 0;
    virtual void ShowWorkingShape() = 0;
    // The hourglass while the window thread works (the sign-in exchange runs on it).
    virtual void SetBusyCursor(bool busy) = 0;

    // Runs a piece of the controller's work on the window thread, queued behind the calls made
    // before it (at once when called there): how another thread has the controller change the
    // window when the change needs the window's own state.
    virtual void RunOnWindowThread(std::function<void()> task) = 0;
};
