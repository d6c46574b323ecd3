#pragma once

#include "net/TNWindowPort.h"

#include <atomic>

class TfrmMainDorin;

// The window port of the desktop. Controls are found by their object names in the main window
// (then in the other top-level windows). Calls made on the window thread act at once; calls from
// other threads are queued to the window thread and run there in the order they were made.
// Reads from other threads wait until the window thread has answered.
//
// The main window must outlive every thread that uses the port. A thread that waits for such a
// read, or for a message box, waits for the window thread: whoever ends the worker keeps the
// window thread handling events until the worker has returned.
class QtWindowPort : public TNWindowPort {
public:
    // The information bar's notices.
    static constexpr int kNewVersionNotice = 0;
    static constexpr int kUpdateDownloadedNotice = 6;

    explicit QtWindowPort(TfrmMainDorin& window);

    void SelectPage(const std::string& pageControl, const std::string& page) override;
    void SetText(const std::string& control, const std::string& text) override;
    std::string Text(const std::string& control) override;
    void SetEnabled(const std::string& control, bool enabled) override;
    void SetVisible(const std::string& control, bool visible) override;
    void SetTextColour(const std::string& control, unsigned colour) override;
    void SetItems(const std::string& control, const std::vector<std::string>& items) override;
    void SetSelection(const std::string& control, int index) override;
    int Selection(const std::string& control) override;
    void SetChecked(const std::string& control, bool checked) override;
    bool Checked(const std::string& control) override;
    void AddProgressLine(const std::string& line) override;
    void ClearProgressLines() override;
    void SetStatusPanel(int panel, const std::string& text, const std::string& hint) override;
    void SetConnectionIndicator(unsigned gradientStart, unsigned gradientEnd,
                                const std::string& hint) override;
    void QueueNotice(const std::string& text, int kind) override;
    void RequestSound(int sound) override;
    void ShowApplication() override;
    void OpenDialogPage(const std::string& page) override;
    void RestartProgram(const std::string& argument) override;
    void SetFocus(const std::string& control) override;
    void SetMaxLength(const std::string& control, int length) override;
    int MaxLength(const std::string& control) override;
    void StartTimer(const std::string& timer, int intervalMs, int tag) override;
    void StopTimer(const std::string& timer) override;
    void ShowLoginShape() override;
    void ShowWorkingShape() override;
    void SetBusyCursor(bool busy) override;
    void RunOnWindowThread(std::function<void()> task) override;

private:
    template <typename Change> void Apply(Change change);
    template <typename Result, typename Query> Result Read(Query query);

    TfrmMainDorin& window_;
    // Once the window has closed nobody answers: reads from other threads get empty answers.
    std::atomic<bool> closed_{false};
};
