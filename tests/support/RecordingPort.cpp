/*
 * Implements the recording window port. Each operation takes the one mutex, writes the per-control
 * map it changes, and appends a PortCall through Record, which wakes any thread blocked in
 * WaitUntil. Reading operations are recorded too, then answer from the same maps that the setters
 * and the Answer… functions fill, with a fixed default for a control never written. The queries
 * copy state out under the lock. RunOnWindowThread and RunQueuedTasks hand tasks from other
 * threads to the thread that built the port, and run them outside the lock so they can call back
 * into the port.
 */
#include "tests/support/RecordingPort.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace {

// Builds the record of one call. Parameters a caller leaves out stay empty or 0, and items and
// hint stay empty unless the caller sets them afterwards.
PortCall Call(std::string operation, std::string control = {}, std::string text = {},
              long long first = 0, long long second = 0) {
    PortCall call;
    call.operation = std::move(operation);
    call.control = std::move(control);
    call.text = std::move(text);
    call.first = first;
    call.second = second;
    return call;
}

} // namespace

// Returns a copy of the stored value, so the caller can use it after the lock is released; nullopt
// tells a control never written from one written with a default-looking value.
template <typename T>
std::optional<T> RecordingPort::Find(const std::map<std::string, T>& map, const std::string& key) {
    const auto found = map.find(key);
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

// Callers must already hold mutex_: the vector is shared across threads, and waiters only see the
// notification consistently when calls_ changes under the same mutex they wait on. Taking the lock
// here would deadlock, because std::mutex is not recursive.
void RecordingPort::Record(PortCall call) {
    calls_.push_back(std::move(call));
    changed_.notify_all();
}

// The Answer… functions fill the same maps that the setters write, but record no call, so a test's
// setup never shows up among the program's calls.
void RecordingPort::AnswerText(const std::string& control, const std::string& text) {
    std::lock_guard lock(mutex_);
    texts_[control] = text;
}

void RecordingPort::AnswerChecked(const std::string& control, bool checked) {
    std::lock_guard lock(mutex_);
    checked_[control] = checked;
}

void RecordingPort::AnswerSelection(const std::string& control, int index) {
    std::lock_guard lock(mutex_);
    selections_[control] = index;
}

std::vector<PortCall> RecordingPort::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Copies the matches while the lock is held, so the result cannot change while the caller walks
// it.
std::vector<PortCall> RecordingPort::CallsOf(std::string_view operation) const {
    std::lock_guard lock(mutex_);
    std::vector<PortCall> matching;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(matching),
                 [operation](const PortCall& call) { return call.operation == operation; });
    return matching;
}

// Takes no lock of its own: CallsOf locks, and a second lock here would deadlock.
int RecordingPort::Count(std::string_view operation) const {
    return static_cast<int>(CallsOf(operation).size());
}

std::vector<std::string> RecordingPort::Operations() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const PortCall& call : calls_)
        names.push_back(call.operation);
    return names;
}

void RecordingPort::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

std::optional<std::string> RecordingPort::TextOf(const std::string& control) const {
    std::lock_guard lock(mutex_);
    return Find(texts_, control);
}

std::optional<unsigned> RecordingPort::ColourOf(const std::string& control) const {
    std::lock_guard lock(mutex_);
    return Find(colours_, control);
}

std::optional<bool> RecordingPort::EnabledOf(const std::string& control) const {
    std::lock_guard lock(mutex_);
    return Find(enabled_, control);
}

std::optional<bool> RecordingPort::VisibleOf(const std::string& control) const {
    std::lock_guard lock(mutex_);
    return Find(visible_, control);
}

std::vector<std::string> RecordingPort::ItemsOf(const std::string& control) const {
    std::lock_guard lock(mutex_);
    // Unlike the other queries, a control never given items yields an empty list rather than
    // nullopt.
    return Find(items_, control).value_or(std::vector<std::string>{});
}

// wait_for with a predicate checks the condition before it sleeps, so calls already recorded can
// satisfy it at once. The condition runs with the mutex held, so it must only look at the vector
// it is given and never call the port, or it would deadlock.
bool RecordingPort::WaitUntil(const std::function<bool(const std::vector<PortCall>&)>& condition,
                              std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return condition(calls_); });
}

void RecordingPort::SelectPage(const std::string& pageControl, const std::string& page) {
    std::lock_guard lock(mutex_);
    Record(Call("SelectPage", pageControl, page));
}

// Writing texts_ here is what makes a later Text on the same control read back this text.
void RecordingPort::SetText(const std::string& control, const std::string& text) {
    std::lock_guard lock(mutex_);
    texts_[control] = text;
    Record(Call("SetText", control, text));
}

// The read is recorded before it is answered; a control never written or answered gives an empty
// string.
std::string RecordingPort::Text(const std::string& control) {
    std::lock_guard lock(mutex_);
    Record(Call("Text", control));
    return Find(texts_, control).value_or(std::string());
}

void RecordingPort::SetEnabled(const std::string& control, bool enabled) {
    std::lock_guard lock(mutex_);
    enabled_[control] = enabled;
    // The flag is stored in first as 0 or 1; the visible and checked flags and the busy cursor are
    // stored the same way.
    Record(Call("SetEnabled", control, {}, enabled));
}

void RecordingPort::SetVisible(const std::string& control, bool visible) {
    std::lock_guard lock(mutex_);
    visible_[control] = visible;
    Record(Call("SetVisible", control, {}, visible));
}

void RecordingPort::SetTextColour(const std::string& control, unsigned colour) {
    std::lock_guard lock(mutex_);
    colours_[control] = colour;
    Record(Call("SetTextColour", control, {}, colour));
}

void RecordingPort::SetItems(const std::string& control, const std::vector<std::string>& items) {
    std::lock_guard lock(mutex_);
    items_[control] = items;
    PortCall call = Call("SetItems", control);
    call.items = items;
    Record(std::move(call));
}

void RecordingPort::SetSelection(const std::string& control, int index) {
    std::lock_guard lock(mutex_);
    selections_[control] = index;
    Record(Call("SetSelection", control, {}, index));
}

// An unknown control answers -1, for no selection.
int RecordingPort::Selection(const std::string& control) {
    std::lock_guard lock(mutex_);
    Record(Call("Selection", control));
    return Find(selections_, control).value_or(-1);
}

void RecordingPort::SetChecked(const std::string& control, bool checked) {
    std::lock_guard lock(mutex_);
    checked_[control] = checked;
    Record(Call("SetChecked", control, {}, checked));
}

bool RecordingPort::Checked(const std::string& control) {
    std::lock_guard lock(mutex_);
    Record(Call("Checked", control));
    return Find(checked_, control).value_or(false);
}

void RecordingPort::AddProgressLine(const std::string& line) {
    std::lock_guard lock(mutex_);
    Record(Call("AddProgressLine", {}, line));
}

void RecordingPort::ClearProgressLines() {
    std::lock_guard lock(mutex_);
    Record(Call("ClearProgressLines"));
}

void RecordingPort::SetStatusPanel(int panel, const std::string& text, const std::string& hint) {
    std::lock_guard lock(mutex_);
    // The panel number goes both into control, as text, and into first; panel 2 gives control "2"
    // and first 2.
    PortCall call = Call("SetStatusPanel", std::to_string(panel), text, panel);
    call.hint = hint;
    Record(std::move(call));
}

void RecordingPort::SetConnectionIndicator(unsigned gradientStart, unsigned gradientEnd,
                                           const std::string& hint) {
    std::lock_guard lock(mutex_);
    // The two gradient colours fit into first and second without loss, because long long holds
    // every unsigned value.
    PortCall call = Call("SetConnectionIndicator", {}, {}, gradientStart, gradientEnd);
    call.hint = hint;
    Record(std::move(call));
}

void RecordingPort::QueueNotice(const std::string& text, int kind) {
    std::lock_guard lock(mutex_);
    Record(Call("QueueNotice", {}, text, kind));
}

void RecordingPort::RequestSound(int sound) {
    std::lock_guard lock(mutex_);
    Record(Call("RequestSound", {}, {}, sound));
}

void RecordingPort::ShowApplication() {
    std::lock_guard lock(mutex_);
    Record(Call("ShowApplication"));
}

void RecordingPort::OpenDialogPage(const std::string& page) {
    std::lock_guard lock(mutex_);
    Record(Call("OpenDialogPage", {}, page));
}

void RecordingPort::RestartProgram(const std::string& argument) {
    std::lock_guard lock(mutex_);
    Record(Call("RestartProgram", {}, argument));
}

void RecordingPort::SetFocus(const std::string& control) {
    std::lock_guard lock(mutex_);
    Record(Call("SetFocus", control));
}

void RecordingPort::SetMaxLength(const std::string& control, int length) {
    std::lock_guard lock(mutex_);
    maxLengths_[control] = length;
    Record(Call("SetMaxLength", control, {}, length));
}

int RecordingPort::MaxLength(const std::string& control) {
    std::lock_guard lock(mutex_);
    Record(Call("MaxLength", control));
    // An unknown control answers 0.
    return Find(maxLengths_, control).value_or(0);
}

void RecordingPort::StartTimer(const std::string& timer, int intervalMs, int tag) {
    std::lock_guard lock(mutex_);
    // The interval goes into first and the tag into second.
    Record(Call("StartTimer", timer, {}, intervalMs, tag));
}

void RecordingPort::StopTimer(const std::string& timer) {
    std::lock_guard lock(mutex_);
    Record(Call("StopTimer", timer));
}

void RecordingPort::ShowLoginShape() {
    std::lock_guard lock(mutex_);
    Record(Call("ShowLoginShape"));
}

void RecordingPort::ShowWorkingShape() {
    std::lock_guard lock(mutex_);
    Record(Call("ShowWorkingShape"));
}

void RecordingPort::SetBusyCursor(bool busy) {
    std::lock_guard lock(mutex_);
    Record(Call("SetBusyCursor", {}, {}, busy));
}

void RecordingPort::RunOnWindowThread(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        // The call is recorded whichever thread makes it, even when the task then runs at once.
        Record(Call("RunOnWindowThread"));
        if (std::this_thread::get_id() != windowThread_) {
            queued_.push_back(std::move(task));
            return;
        }
    }
    // The task runs after the lock is released, because it may call other port operations that
    // lock the same mutex.
    task();
}

int RecordingPort::RunQueuedTasks() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the queue under the lock, then the tasks run without it. A task queued
        // while these run waits for the next call, and the returned count covers only this batch.
        tasks.swap(queued_);
    }
    for (const auto& task : tasks)
        task();
    return static_cast<int>(tasks.size());
}
