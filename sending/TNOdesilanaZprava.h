#pragma once

#include "core/TNString.h"
#include "sending/GrowingFile.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>

struct TNContext;
struct TNGlobalState;
class TNSetup;

// What a gate client hands to the dispatch, and the dispatch to the post-send handling. Any other
// value is an SMSmanager error code: not sent.
namespace SendResult {
inline constexpr std::int32_t kNotSent = 0;
inline constexpr std::int32_t kSent = 1;
inline constexpr std::int32_t kRefused = 6; // the service refused the message
// A run over imported numbers that reached some of them but not all.
inline constexpr std::int32_t kPartlySent = 3996;
inline constexpr std::int32_t kCancelled = 3997;
inline constexpr std::int32_t kNoOutcome = 3998; // the dispatch's start value
} // namespace SendResult

// What a run over imported numbers came to, for the post-send handling; all zero for a message
// to one recipient.
struct TNBulkCounts {
    int total = 0;
    int sent = 0;
    int unsent = 0;    // in the unsent-number file: refused, unanswered or never tried
    int uncertain = 0; // the request left but its reply never came; never sent again by itself
    std::filesystem::path unsentFile;
    std::filesystem::path uncertainFile; // beside it, once uncertain numbers were written to it

    bool bulk() const { return total > 0; }
};

// The character, message and price counter of the compose page.
struct TNCounter {
    int characters = 0;
    int messages = 0;
    int remaining = 0;
    int crowns = 0;
    int hundredths = 0;
};

// The one message in flight: what the compose page held when the user pressed send, and the
// progress log the gate clients write while it is being sent.
//
// Hand-over: the window thread fills every field while `pending` is false and raises it last
// (release); the worker reads `pending` (acquire) before any field. Afterwards only the cancel
// command, the dispatch and the post-send handling touch `pending`, and only to clear it. The
// log, the activity time and the watchdog's counters are written from both threads and are safe
// for that.
class TNOdesilanaZprava {
public:
    // Build failures; the message box tells the user which.
    static constexpr int kNumberLength = -2;
    static constexpr int kNumberNotDigits = -3;
    static constexpr int kNoGate = -4;
    static constexpr int kNoText = -5;

    // The compose page's controls the message is taken from.
    static constexpr const char* kRecipientBox = "combo0Prijemce";
    static constexpr const char* kGateBox = "combo0Brana";
    static constexpr const char* kTextBox = "memo00Text";
    static constexpr const char* kArchiveBox = "check0Archivovat";
    static constexpr const char* kClearTextBox = "check0VymazatText";
    static constexpr const char* kClearNumberBox = "check0VymazatCislo";

    // Seconds since 1970; the watchdog's tests replace it.
    using Clock = std::function<std::int32_t()>;

    std::int32_t prefixIndex = 0;
    TNString number; // nine digits without prefix (in import mode, the number being sent)
    std::int32_t gateId = 0;
    TNString recipientName;
    TNString text; // as typed, diacritics included
    bool archiveAfterSend = false;
    bool clearTextAfterSend = false;
    bool clearNumberAfterSend = false;
    TNString accountPassword;
    TNString senderNumber; // for the service's gate; empty for none
    // Written by the gate client of a bulk run and read by the post-send handling, both on the
    // worker.
    TNBulkCounts bulk;

    // Read by the window's clock tick while the worker sends.
    std::atomic<std::int32_t> lastActivity{0};
    std::atomic<std::int32_t> stallSeconds{0};
    std::atomic<bool> stallNoticeShown{false};

    bool IsPending() const { return pending_.load(std::memory_order_acquire); }
    // Raising it publishes every field written before; clearing it is a cancel or the end.
    void SetPending(bool value) { pending_.store(value, std::memory_order_release); }

    // Everything emptied, the log included; the three after-send flags keep their values.
    void Reset();
    // Fills the message from the compose page (window thread) and checks it; a failure is shown
    // in a message box. On success the account password and the sender number are taken too.
    bool Build(const TNContext& ctx);

    // Appends a line to the log, hands it to the progress list, brings "sms_log.txt" to the
    // whole log (written anew by the first line, added to by the others) and notes the activity.
    // Either thread may call it; lines keep their order. The port is called under the log's lock,
    // so it must hand the line over without waiting for the window thread.
    void AddProgressLine(const TNContext& ctx, const TNString& line);
    // A copy of every progress line of this message, each ended by CR LF.
    TNString log() const;
    void SetClock(Clock clock) { clock_ = std::move(clock); }

    // The recipient as the progress page shows it: "+420 777123456", or "Jana [+420 777123456]".
    TNString RecipientCaption() const;

    // The number as sent: every " ", "." and "+420" removed.
    static TNString CleanNumber(std::string_view typed);
    // The recipient box tidied when the user leaves it: commas go as well.
    static TNString CleanTypedRecipient(std::string_view typed);
    // 1 when the values may be sent, else the failure code.
    static int Validate(const TNString& cleanNumber, bool importMode, std::int32_t gateId,
                        const TNString& text);
    static TNString FailureText(int code);
    // The sender number the settings choose for the service's gate; empty when none is
    // chosen or the chosen one is not authorised.
    static TNString SenderFromSettings(const TNSetup& setup);
    // "+420" for index 0, empty for every other.
    static TNString PrefixText(std::int32_t index);

    // Messages a text of that length takes.
    static int MessageCount(int length, const TNGlobalState& g);
    static TNCounter Count(int length, int textLimit, std::int32_t gateId, const TNGlobalState& g);
    static TNString CounterText(const TNCounter& counter);
    // The counter for the compose page as it stands: the status text of the first tab.
    static TNString UpdateCounter(const TNContext& ctx);

    // The text a new message starts with: empty, or CR LF and the signature.
    static TNString NewText(const TNSetup& setup);
    // Puts the new text into the text box; the box's change handling then refreshes the counter
    // and the send controls. Returns the text.
    static TNString StartNewText(const TNContext& ctx);

private:
    // Called under the log's lock with the new line starting at `lineStart` of the log.
    void WriteLogFile(const TNContext& ctx, int lineStart);

    std::atomic<bool> pending_{false};
    mutable std::mutex logMutex_;
    TNString log_;
    // "sms_log.txt", started anew by the first line of each message.
    GrowingFile logFile_;
    Clock clock_;
};
