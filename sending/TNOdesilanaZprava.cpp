/*
 * Builds the one message in flight from the compose page, keeps its progress log, and provides the
 * static helpers the page uses: number cleaning, validation, sender choice, and the character and
 * price counter. Build calls Reset first, reads the controls through the port and validates them.
 * Only on success does it take the text, the after-send flags, the password and the sender number.
 * AddProgressLine holds logMutex_ while it updates the in-memory log, the port's progress list and
 * the log file together, then refreshes lastActivity and stallSeconds for the watchdog. Count and
 * MessageCount derive the counter from the text length and the segment settings in the global
 * state.
 */
#include "sending/TNOdesilanaZprava.h"

#include "addressbook/TNGates.h"
#include "addressbook/TNImport.h"
#include "addressbook/TNKontakty.h"
#include "core/TNCommon.h"
#include "core/Win1250.h"
#include "net/TNContext.h"
#include "net/TNWindowPort.h"
#include "platform/Messages.h"
#include "sending/GrowingFile.h"
#include "storage/TNDirs.h"
#include "storage/TNSetup.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <initializer_list>

namespace {

// Pieces are removed in list order, so earlier removals can expose later ones: with {" ", ".",
// "+420"}, "+ 420 777.123" loses its spaces to become "+420777.123", then the dot, then "+420",
// leaving "777123".
TNString WithoutEach(std::string_view typed, std::initializer_list<const char*> pieces) {
    TNString cleaned(typed);
    for (const char* piece : pieces)
        cleaned.ReplaceAll(piece, "");
    return cleaned;
}

constexpr int kNationalNumberLength = 9;

// One sender slot: the setup key of its "authorised" flag and the key of its number.
struct SenderChoice {
    const char* authorisedKey;
    const char* numberKey;
};
// Indexed by "SmsUcet_NastaveniOdesilatele" - 1.
constexpr std::array<SenderChoice, 3> kSenderChoices{
    SenderChoice{"SmsUcet_OdesilatelAutorizovan", "SmsUcet_CisloOdesilatele"},
    SenderChoice{"SmsUcet_Odesilatel2Autorizovan", "SmsUcet_CisloOdesilatele2"},
    SenderChoice{"SmsUcet_Odesilatel3Autorizovan", "SmsUcet_CisloOdesilatele3"},
};

// An empty text counts as all digits, but Validate checks the length first, so an empty number
// never gets here.
bool AllDigits(const TNString& text) {
    const std::string_view bytes = text.view();
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The lock stays held through FindByPhone and the copy of the name, so the index still names the
// same entry when it is read; a number not in the book gives an empty name.
TNString NameOfContactWithPhone(TNKontakty& contacts, const TNString& number) {
    const auto lock = contacts.lock();
    const int index = contacts.FindByPhone(number);
    return index < 0 ? TNString() : TNString(contacts[index].fullName.view());
}

// The default clock when SetClock gave none.
std::int32_t Now() {
    return static_cast<std::int32_t>(std::time(nullptr));
}

} // namespace

// The log and the file are reset under the same lock AddProgressLine takes, so the first line of
// the next message writes the file anew instead of adding to the last message's log.
void TNOdesilanaZprava::Reset() {
    SetPending(false);
    prefixIndex = 0;
    gateId = 0;
    lastActivity = 0;
    stallSeconds = 0;
    stallNoticeShown = false;
    number.Clear();
    recipientName.Clear();
    text.Clear();
    accountPassword.Clear();
    senderNumber.Clear();
    bulk = {};
    std::lock_guard lock(logMutex_);
    log_.Clear();
    logFile_.Restart();
}

bool TNOdesilanaZprava::Build(const TNContext& ctx) {
    Reset();
    ctx.port.ClearProgressLines();

    // The cleaned number is written back so the user sees what will be sent.
    number = CleanNumber(ctx.port.Text(kRecipientBox));
    const bool importMode = ctx.import.count() > 0;
    // In import mode the box shows the count of imported numbers, which stays as it is.
    if (!importMode)
        ctx.port.SetText(kRecipientBox, number.str());
    gateId = ctx.gates.GateIdAt(ctx.port.Selection(kGateBox));
    const TNString typedText(ctx.port.Text(kTextBox));

    // Any value other than 1 is one of the negative failure codes, which FailureText turns into
    // the message box text.
    const int code = Validate(number, importMode, gateId, typedText);
    if (code != 1) {
        platform::ShowMessage({"Chyba", FailureText(code).str(), platform::MessageIcon::None,
                               platform::MessageButtons::Ok});
        return false;
    }
    // A single recipient is looked up in the contacts for the progress caption; bulk runs show no
    // name.
    if (!importMode)
        recipientName = NameOfContactWithPhone(ctx.contacts, number);
    text = typedText;
    archiveAfterSend = ctx.port.Checked(kArchiveBox);
    clearTextAfterSend = ctx.port.Checked(kClearTextBox);
    clearNumberAfterSend = ctx.port.Checked(kClearNumberBox);
    accountPassword = ctx.g.password.Get();
    senderNumber = SenderFromSettings(ctx.setup);
    return true;
}

void TNOdesilanaZprava::AddProgressLine(const TNContext& ctx, const TNString& line) {
    // One lock for the log, the list and the file, so that a cancel line from the window thread
    // and the worker's lines reach all three in the same order.
    std::lock_guard lock(logMutex_);
    // lineStart is the log length before the new line, so WriteLogFile adds only the new part: a
    // 40-byte log plus a 12-byte line and CR LF gives 54 - 40 = 14 bytes.
    const int lineStart = log_.length();
    log_.Append(line);
    log_.Append("\r\n");
    ctx.port.AddProgressLine(line.str());
    WriteLogFile(ctx, lineStart);
    // Any new line counts as activity, so the watchdog's stall count starts again from zero.
    lastActivity = clock_ ? clock_() : Now();
    stallSeconds = 0;
}

void TNOdesilanaZprava::WriteLogFile(const TNContext& ctx, int lineStart) {
    // Best effort: a log that cannot be written leaves the earlier one. The first line of a
    // message replaces any earlier content.
    logFile_.Update(ctx.dirs.LogFilePath(), log_.view(),
                    static_cast<std::size_t>(log_.length() - lineStart));
}

// The copy is made under the lock, so a reader never sees a line half appended by the worker.
TNString TNOdesilanaZprava::log() const {
    std::lock_guard lock(logMutex_);
    return TNString(log_.view());
}

// With a non-zero prefixIndex PrefixText is empty, so a caption without a name comes out as "
// 777123456", leading space included.
TNString TNOdesilanaZprava::RecipientCaption() const {
    TNString caption;
    const bool named = recipientName.length() > 0;
    if (named) {
        caption.Append(recipientName);
        caption.Append(" [");
    }
    caption.Append(PrefixText(prefixIndex));
    caption.Append(" ");
    caption.Append(number);
    if (named)
        caption.Append("]");
    return caption;
}

TNString TNOdesilanaZprava::CleanNumber(std::string_view typed) {
    return WithoutEach(typed, {" ", ".", "+420"});
}

TNString TNOdesilanaZprava::CleanTypedRecipient(std::string_view typed) {
    return WithoutEach(typed, {" ", ".", ",", "+420"});
}

// The order decides which code a bad number gets: "7771234" gives kNumberLength, and "77712345a"
// (nine characters) gives kNumberNotDigits. Gate and text are checked in import mode too.
int TNOdesilanaZprava::Validate(const TNString& cleanNumber, bool importMode, std::int32_t gate,
                                const TNString& typedText) {
    // Each imported number is checked by the side that sends it.
    if (!importMode && cleanNumber.length() != kNationalNumberLength)
        return kNumberLength;
    if (!importMode && !AllDigits(cleanNumber))
        return kNumberNotDigits;
    if (gate <= 0)
        return kNoGate;
    if (typedText.length() == 0)
        return kNoText;
    return 1;
}

// Codes without a text of their own, 1 included, give an empty string.
TNString TNOdesilanaZprava::FailureText(int code) {
    switch (code) {
    case kNumberLength:
        return Cz("Telefonní číslo příjemce musí obsahovat přesně 9 číslic!");
    case kNumberNotDigits:
        return Cz("Telefonní číslo příjemce musí obsahovat pouze číslice!");
    case kNoGate:
        return Cz("Není nastaven operátor příjemcova mobilního telefonu!");
    case kNoText:
        return Cz("Není vyplněn text SMS zprávy, který chcete odeslat!");
    default:
        return TNString();
    }
}

// Settings value 1 to 3 selects kSenderChoices[0] to [2]; 0 or anything larger gives no sender. A
// chosen slot whose authorised flag is off also gives none, even when its number is filled in.
TNString TNOdesilanaZprava::SenderFromSettings(const TNSetup& setup) {
    const std::int32_t choice = setup.GetInt("SmsUcet_NastaveniOdesilatele");
    if (choice < 1 || choice > static_cast<std::int32_t>(kSenderChoices.size()))
        return TNString();
    const SenderChoice& sender = kSenderChoices[static_cast<std::size_t>(choice - 1)];
    if (!setup.GetBool(sender.authorisedKey))
        return TNString();
    return TNString(setup.GetText(sender.numberKey));
}

TNString TNOdesilanaZprava::PrefixText(std::int32_t index) {
    return index == 0 ? TNString("+420") : TNString();
}

// A ceiling division over the segment length, which is kept at least 1 so it never divides by
// zero. With a single length of 100 and a segment of 90, 200 characters give 200 / 90 = 2 plus 1
// for the 20 left over, so 3 messages.
int TNOdesilanaZprava::MessageCount(int length, const TNGlobalState& g) {
    if (length <= g.singleMessageLength)
        return 1;
    const int segment = std::max(1, g.segmentLength.load());
    return length / segment + (length % segment > 0 ? 1 : 0);
}

// With the same settings, 200 characters leave 90 - 20 = 70 in the current segment. A text at the
// box's limit always shows 0. Only the service gate is priced: messages times messagePrice, split
// into crowns and hundredths. Other gates stay at 0,00.
TNCounter TNOdesilanaZprava::Count(int length, int textLimit, std::int32_t gate,
                                   const TNGlobalState& g) {
    TNCounter counter;
    counter.characters = length;
    counter.messages = MessageCount(length, g);
    if (length <= g.singleMessageLength) {
        counter.remaining = g.singleMessageLength - length;
    } else {
        const int segment = std::max(1, g.segmentLength.load());
        // A text that fills its last segment exactly shows the whole segment as remaining.
        counter.remaining = segment - length % segment;
    }
    if (length == textLimit)
        counter.remaining = 0;
    if (gate == TNGates::kServiceGate)
        counter.crowns =
            TNCommon::SplitHundreds(counter.messages * g.messagePrice, counter.hundredths);
    return counter;
}

TNString TNOdesilanaZprava::CounterText(const TNCounter& counter) {
    // %02d keeps the hundredths two digits wide, so 5 hundredths show as ",05".
    char text[160];
    std::snprintf(text, sizeof text,
                  "Napsáno znaků: %d | Počet zpráv: %d | Zbývá v této: %d | Cena: %d,%02d Kč",
                  counter.characters, counter.messages, counter.remaining, counter.crowns,
                  counter.hundredths);
    return Cz(text);
}

TNString TNOdesilanaZprava::UpdateCounter(const TNContext& ctx) {
    // The length is the size of the box's text as the port returns it.
    const int length = static_cast<int>(ctx.port.Text(kTextBox).size());
    const int limit = ctx.port.MaxLength(kTextBox);
    const std::int32_t gate = ctx.gates.GateIdAt(ctx.port.Selection(kGateBox));
    return CounterText(Count(length, limit, gate, ctx.g));
}

// With the signature setting on, a new text starts with a line break before the signature; with it
// off, the text is empty.
TNString TNOdesilanaZprava::NewText(const TNSetup& setup) {
    TNString newText;
    if (setup.GetBool("Podpis_Vkladat")) {
        newText.Append("\r\n");
        newText.Append(TNString(setup.GetText("Podpis_Text")));
    }
    return newText;
}

// Returns the same text it put into the box, so the caller need not read it back.
TNString TNOdesilanaZprava::StartNewText(const TNContext& ctx) {
    TNString newText = NewText(ctx.setup);
    ctx.port.SetText(kTextBox, newText.str());
    return newText;
}
