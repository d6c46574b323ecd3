/*
 * Carries out the send command. MakePlan reads the recipients and the text and checks them as the
 * compose window does, before any contact with the service. Send then signs in and prices the
 * plan; with --dry-run it only prints the plan, and otherwise it refuses when the credit falls
 * short. SendOne handles each recipient: it fills the terminal port's boxes as the compose page
 * would, builds the message, passes it to the paid gate, and archives it through DesktopLink.
 * Sending stops at the first failure, and the credit is printed whenever the loop has run.
 */
#include "addressbook/TNGates.h"
#include "app/InstanceRequests.h"
#include "cli/Commands.h"
#include "cli/DesktopLink.h"
#include "cli/Session.h"
#include "core/TNString.h"
#include "core/TNStringList.h"
#include "sending/TNOdesilanaZprava.h"
#include "sending/TNPlacenaSMS.h"
#include "storage/TNSetup.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>

namespace cli {
namespace {

// More than any message can hold; a larger file is not a message.
constexpr std::size_t kMaxTextFileBytes = 64 * 1024;

std::optional<std::string> ReadAll(std::istream& in) {
    std::string text;
    char buffer[4096];
    // A file's last read comes up short and fails, yet gcount still holds its bytes, so the loop
    // appends them before ending. A read of zero bytes ends it.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Checked after each chunk: a text of exactly 64 KiB is accepted, one byte more is
        // refused.
        if (text.size() > kMaxTextFileBytes)
            return std::nullopt;
    }
    return text;
}

// The text as the window's text box holds it: Windows-1250, lines ended by CR LF, no line end
// after the last line (a file's final line feed is not part of the message).
TNString ComposedText(const std::string& utf8) {
    std::string text = utf8;
    // Example: "Ahoj\r\nsvete\n\n" trims to "Ahoj\r\nsvete". Every CR is then dropped and each LF
    // gets one CR put back in front, so LF-only and CR LF files give the same text, and a lone CR
    // vanishes.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r')
            continue;
        if (text[i] == '\n')
            lines += '\r';
        lines += text[i];
    }
    return TNString(Win1250(lines));
}

struct Plan {
    std::vector<TNString> numbers; // cleaned
    TNString text;
    TNCounter counter;
    std::int64_t total = 0; // hundredths
};

// The text from --text or --text-file; kDone or the failure's code.
int ReadText(Call& call, TNString& text) {
    const bool inline_ = call.args.values.count("--text") > 0;
    const bool fromFile = call.args.values.count("--text-file") > 0;
    // Both options and neither option are refused alike.
    if (inline_ == fromFile)
        return UsageError(call, "send", "Zadejte text zprávy: buď --text, nebo --text-file.");
    std::optional<std::string> utf8 = call.args.Value("--text");
    if (fromFile) {
        const std::string file = call.args.Value("--text-file");
        if (file == "-") {
            utf8 = ReadAll(call.terminal.in);
        } else {
            std::ifstream in(file, std::ios::binary);
            // A file that cannot be opened and one over the size limit both end as nullopt, with
            // the same message.
            utf8 = in ? ReadAll(in) : std::nullopt;
        }
        if (!utf8) {
            call.io.err << "Soubor s textem zprávy nelze přečíst (nebo je příliš velký): " << file
                        << '\n';
            return kBadInput;
        }
    }
    text = ComposedText(*utf8);
    return kDone;
}

// The recipients and the text checked as the window checks them, before anything is sent.
int MakePlan(Call& call, Plan& plan) {
    const auto found = call.args.values.find("--to");
    // Stray operands are refused too, so a number typed without --to does not pass unnoticed.
    if (found == call.args.values.end() || !call.args.operands.empty())
        return UsageError(call, "send", "Zadejte příjemce volbou --to ČÍSLO.");
    if (const int code = ReadText(call, plan.text); code != kDone)
        return code;
    const TNGlobalState& g = call.session.state();
    // Checked against the limit in the session state, on the composed text rather than the file as
    // read.
    if (plan.text.length() > g.maxTextLength) {
        call.io.err << "Text zprávy má " << plan.text.length() << " znaků, nejvýše lze "
                    << g.maxTextLength << ".\n";
        return kUsage;
    }
    // Each --to value in turn is cleaned and validated. The first one that fails ends the command
    // with code 1, so no message goes out when any recipient is wrong.
    for (const std::string& typed : found->second) {
        const TNString number = TNOdesilanaZprava::CleanNumber(Win1250(typed));
        const int check =
            TNOdesilanaZprava::Validate(number, false, TNGates::kServiceGate, plan.text);
        if (check != 1) {
            call.io.err << typed << ": " << Utf8(TNOdesilanaZprava::FailureText(check).view())
                        << '\n';
            return kUsage;
        }
        plan.numbers.push_back(number);
    }
    return kDone;
}

void PriceInto(Call& call, Plan& plan) {
    const TNGlobalState& g = call.session.state();
    plan.counter =
        TNOdesilanaZprava::Count(plan.text.length(), g.maxTextLength, TNGates::kServiceGate, g);
    // The first factor is widened to 64 bits, so the whole product is. For example, 2 parts at 150
    // hundredths to 3 recipients gives 900, shown as 9.00.
    plan.total = std::int64_t{plan.counter.messages} * g.messagePrice *
                 static_cast<std::int64_t>(plan.numbers.size());
}

void PrintPlan(Call& call, const Plan& plan) {
    const std::int64_t each =
        std::int64_t{plan.counter.messages} * call.session.state().messagePrice;
    if (call.json) {
        call.io.out << "{\"characters\": " << plan.counter.characters
                    << ", \"parts\": " << plan.counter.messages
                    << ", \"remaining\": " << plan.counter.remaining
                    << ", \"recipients\": " << plan.numbers.size() << ", \"price\": " << Money(each)
                    << ", \"total\": " << Money(plan.total) << "}\n";
        return;
    }
    call.io.out << "Znaků: " << plan.counter.characters << ", zbývá: " << plan.counter.remaining
                << ", částí SMS: " << plan.counter.messages << '\n'
                << "Cena: " << CzechMoney(each) << " za příjemce, příjemců: " << plan.numbers.size()
                << ", celkem " << CzechMoney(plan.total) << '\n';
}

bool CreditCovers(const TNGlobalState& g, std::int64_t total) {
    // An unlimited account passes whatever the credit.
    return g.unlimitedMessages != 0 || g.credit >= total;
}

const char* ArchivedText(DesktopLink::Archived archived) {
    switch (archived) {
    case DesktopLink::Archived::Here:
        return "archived";
    case DesktopLink::Archived::There:
        return "archived-by-desktop";
    case DesktopLink::Archived::NotSaved:
        break;
    }
    return "not-archived";
}

// One message through the service's gate; kDone or the failure's code (its log on err).
int SendOne(Call& call, const TNString& number, const TNString& text, std::string& archived) {
    Session& session = call.session;
    TNContext& c = session.context();
    TerminalPort& port = session.port();
    port.SetText(TNOdesilanaZprava::kRecipientBox, number.str());
    // The gate box as the compose page fills it, with the service's gate chosen.
    TNStringList gateBox;
    c.gates.FillBox(gateBox);
    port.SetSelection(TNOdesilanaZprava::kGateBox, c.gates.PositionOf(TNGates::kServiceGate));
    port.SetText(TNOdesilanaZprava::kTextBox, text.str());
    // The archive box takes the stored setting, so archiving follows the same switch as the
    // compose page.
    port.SetChecked(TNOdesilanaZprava::kArchiveBox, c.setup.GetBool("Archivovat"));
    TNOdesilanaZprava& message = session.objects().message;
    if (!message.Build(c))
        return kUsage;
    // The message is marked pending only for the span of the paid send.
    message.SetPending(true);
    TNPlacenaSMS gate;
    std::int32_t credit = TNPlacenaSMS::kNoCredit;
    const std::int32_t result = gate.SendPaid(c, message, credit);
    message.SetPending(false);
    // Credit is stored only when the gate reported one. It goes into the session state that Send's
    // final credit line reads.
    if (credit > TNPlacenaSMS::kNoCredit)
        session.state().credit = credit;
    if (result != SendResult::kSent) {
        call.io.err << Utf8(message.log().view());
        // The gate's log goes to err as it is; any failure other than a refusal is taken as a lost
        // connection.
        return result == SendResult::kRefused ? kRefused : kNoConnection;
    }
    archived = "not-archived";
    // A failure to archive is reported but leaves the result kDone, since the message has gone
    // out.
    if (message.archiveAfterSend) {
        // A fresh link per message; its Archive takes and releases the instance lock on each call.
        DesktopLink desktop;
        const auto outcome = desktop.Archive(
            c.archive, {session.account().userKey, message.prefixIndex, message.number,
                        message.recipientName, message.text, message.gateId});
        archived = ArchivedText(outcome);
        if (outcome == DesktopLink::Archived::NotSaved)
            call.io.err << "Odeslanou SMS se nepodařilo uložit do archívu!\n";
    }
    return kDone;
}

} // namespace

int Send(Call& call) {
    Session& session = call.session;
    Plan plan;
    if (const int code = MakePlan(call, plan); code != kDone)
        return code;
    // Sign-in comes after the plan, so a wrong command line fails without reaching the service. It
    // comes before pricing, which reads price and credit from the session state.
    if (const int code = session.SignIn(call.io); code != kDone)
        return code;
    PriceInto(call, plan);
    const TNGlobalState& g = session.state();
    if (call.args.Has("--dry-run")) {
        PrintPlan(call, plan);
        return kDone;
    }
    if (!CreditCovers(g, plan.total)) {
        call.io.err << "Nedostatečný kredit: zprávy stojí " << CzechMoney(plan.total)
                    << ", kredit je " << CzechMoney(g.credit) << ".\n";
        return kNoCredit;
    }
    std::ostringstream sent;
    int code = kDone;
    // Messages already sent stay sent when a later one fails. The JSON array lists only those, and
    // the returned code is the failure's.
    for (std::size_t i = 0; i < plan.numbers.size() && code == kDone; ++i) {
        const std::string shown = "+420" + plan.numbers[i].str();
        std::string archived;
        code = SendOne(call, plan.numbers[i], plan.text, archived);
        if (code != kDone)
            break;
        if (call.json)
            sent << (i == 0 ? "" : ", ") << "{\"to\": " << JsonString(shown)
                 << ", \"archive\": " << JsonString(archived) << "}";
        else
            call.io.out << "Odesláno: " << shown << '\n';
    }
    // g is a reference into the session state, so this shows the credit last reported by the gate.
    if (call.json)
        call.io.out << "{\"sent\": [" << sent.str() << "], \"credit\": " << Money(g.credit)
                    << "}\n";
    else
        call.io.out << "Kredit: " << CzechMoney(g.credit) << '\n';
    return code;
}

} // namespace cli
