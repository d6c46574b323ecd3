#pragma once

#include "net/TNWindowPort.h"

#include <map>
#include <string>
#include <vector>

// The window port of the command-line program: there is no window, so the controls are values
// kept here. The commands fill in what the sending side reads (recipient, gate, text, the
// after-send boxes) and read back what it wrote; everything shown only on a screen is dropped,
// and work for the window thread runs at once on the calling thread.
class TerminalPort : public TNWindowPort {
public:
    void SelectPage(const std::string&, const std::string&) override {}
    void SetText(const std::string& control, const std::string& text) override;
    std::string Text(const std::string& control) override;
    void SetEnabled(const std::string&, bool) override {}
    void SetVisible(const std::string&, bool) override {}
    void SetTextColour(const std::string&, unsigned) override {}
    void SetItems(const std::string&, const std::vector<std::string>&) override {}
    void SetSelection(const std::string& control, int index) override;
    int Selection(const std::string& control) override;
    void SetChecked(const std::string& control, bool checked) override;
    bool Checked(const std::string& control) override;
    void AddProgressLine(const std::string&) override {}
    void ClearProgressLines() override {}
    void SetStatusPanel(int, const std::string&, const std::string&) override {}
    void SetConnectionIndicator(unsigned, unsigned, const std::string&) override {}
    void QueueNotice(const std::string& text, int kind) override;
    void RequestSound(int) override {}
    void ShowApplication() override {}
    void OpenDialogPage(const std::string&) override {}
    void RestartProgram(const std::string&) override {}
    void SetFocus(const std::string&) override {}
    void SetMaxLength(const std::string&, int) override {}
    int MaxLength(const std::string&) override { return 0; }
    void StartTimer(const std::string&, int, int) override {}
    void StopTimer(const std::string&) override {}
    void ShowLoginShape() override {}
    void ShowWorkingShape() override {}
    void SetBusyCursor(bool) override {}
    void RunOnWindowThread(std::function<void()> task) override;

    // The notices the information bar would have shown (Windows-1250 texts).
    const std::vector<std::string>& notices() const { return notices_; }

private:
    std::map<std::string, std::string> texts_;
    std::map<std::string, int> selections_;
    std::map<std::string, bool> checks_;
    std::vector<std::string> notices_;
};
