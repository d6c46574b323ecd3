/*
 * Keeps the values of window controls in maps keyed by control name, so what a command sets with
 * SetText, SetSelection or SetChecked is read back by the matching getter; controls never set read
 * as empty text, -1 or false.
 */
#include "cli/TerminalPort.h"

void TerminalPort::SetText(const std::string& control, const std::string& text) {
    texts_[control] = text;
}

std::string TerminalPort::Text(const std::string& control) {
    const auto found = texts_.find(control);
    return found == texts_.end() ? std::string() : found->second;
}

void TerminalPort::SetSelection(const std::string& control, int index) {
    selections_[control] = index;
}

int TerminalPort::Selection(const std::string& control) {
    const auto found = selections_.find(control);
    return found == selections_.end() ? -1 : found->second;
}

void TerminalPort::SetChecked(const std::string& control, bool checked) {
    checks_[control] = checked;
}

bool TerminalPort::Checked(const std::string& control) {
    const auto found = checks_.find(control);
    return found != checks_.end() && found->second;
}

// The notice kind is ignored; only the text is kept, in arrival order.
void TerminalPort::QueueNotice(const std::string& text, int) {
    notices_.push_back(text);
}

void TerminalPort::RunOnWindowThread(std::function<void()> task) {
    if (task)
        task();
}
