#pragma once

#include "net/TNWindowPort.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// One call the program made on the window port.
struct PortCall {
    std::string operation; // the operation's name: "SetText", "SetConnectionIndicator"…
    std::string control;   // control, page control, timer or panel number
    std::string text;      // text, page, progress line or argument
    std::string hint;      // of a status panel or the connection indicator
    std::vector<std::string> items;
    long long first = 0;  // the numbers in the order of the parameters: colour, index, flag,
    long long second = 0; // interval and tag, gradient start and end, notice kind, sound…
};

// A window port for tests: records every call in order and behaves like a simple window, so what
// the program writes it reads back (Text after SetText, Checked after SetChecked…). A test fills
// the fields the program will read with the Answer… functions. Safe to call from any thread.
class RecordingPort : public TNWindowPort {
public:
    // What the reading operations answer until the program changes it.
    void AnswerText(const std::string& control, const std::string& text);
    void AnswerChecked(const std::string& control, bool checked);
    void AnswerSelection(const std::string& control, int index);

    std::vector<PortCall> Calls() const;
    std::vector<PortCall> CallsOf(std::string_view operation) const;
    int Count(std::string_view operation) const;
    // The operations' names in call order, for checking an order.
    std::vector<std::string> Operations() const;
    void ClearCalls();

    // The state the calls left behind; nullopt for a control never written.
    std::optional<std::string> TextOf(const std::string& control) const;
    std::optional<unsigned> ColourOf(const std::string& control) const;
    std::optional<bool> EnabledOf(const std::string& control) const;
    std::optional<bool> VisibleOf(const std::string& control) const;
    std::vector<std::string> ItemsOf(const std::string& control) const;

    // The thread that built the port plays the window thread: a task it hands to
    // RunOnWindowThread runs at once; tasks from other threads wait until it runs them here, as
    // the window's event loop would. Returns how many ran.
    int RunQueuedTasks();

    // Waits until the recorded calls satisfy the condition; false after the timeout.
    bool WaitUntil(const std::function<bool(const std::vector<PortCall>&)>& condition,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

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
    template <typename T>
    static std::optional<T> Find(const std::map<std::string, T>& map, const std::string& key);
    void Record(PortCall call);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<PortCall> calls_;
    std::map<std::string, std::string> texts_;
    std::map<std::string, unsigned> colours_;
    std::map<std::string, bool> enabled_;
    std::map<std::string, bool> visible_;
    std::map<std::string, bool> checked_;
    std::map<std::string, int> selections_;
    std::map<std::string, int> maxLengths_;
    std::map<std::string, std::vector<std::string>> items_;
    const std::thread::id windowThread_ = std::this_thread::get_id();
    std::vector<std::function<void()>> queued_;
};
