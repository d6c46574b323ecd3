/*
 * Implements the contacts and sync commands over the local address book. Listing and export read
 * the store under its lock into format-neutral contacts and print them through contact_formats.
 * Import reads and parses the file first, then holds off the desktop program and signs in.
 * Candidates then filters the file's contacts against the store and against each other, and the
 * batch is checked for capacity, added, saved and finished with SyncContacts. SyncContacts repeats
 * exchanges with the service while changed contacts remain and progress is made, saving after each
 * exchange; Sync runs it and reports counts. Each small helper takes the store's lock only for its
 * own work.
 */
#include "addressbook/TNGates.h"
#include "addressbook/TNKontakty.h"
#include "cli/Commands.h"
#include "cli/ContactFormats.h"
#include "cli/DesktopLink.h"
#include "cli/Session.h"
#include "net/TNSync.h"
#include "sending/TNOdesilanaZprava.h"
#include "storage/TNSetup.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <utility>

namespace cli {
namespace {

// Enough exchanges for a full address book sent eleven contacts at a time, and then some.
constexpr int kMaxExchanges = 200;
// A cleaned number must have exactly this many digits to be imported.
constexpr int kPhoneLength = 9;

std::vector<contact_formats::Contact> Listed(TNKontakty& contacts) {
    auto lock = contacts.lock();
    contacts.BuildVisible(TNKontakty::kSortByName, false);
    std::vector<contact_formats::Contact> out;
    for (const int i : contacts.visible()) {
        const TNKontakt& k = contacts[i];
        std::string phone = Utf8(k.phone().view());
        // The prefix text is added only to a non-empty number, so a contact without a phone
        // exports an empty field.
        if (!phone.empty())
            phone = Utf8(TNOdesilanaZprava::PrefixText(k.prefixIndex).view()) + phone;
        out.push_back(
            {Utf8(k.fullName.view()), phone, Utf8(k.email().view()), Utf8(k.note.view())});
    }
    return out;
}

// Counts contacts marked modified and not removed, that is, the changes still to be sent to the
// service.
int PendingChanges(TNKontakty& contacts) {
    auto lock = contacts.lock();
    int pending = 0;
    for (int i = 0; i < contacts.count(); ++i)
        pending += contacts[i].modified && !contacts[i].removed ? 1 : 0;
    return pending;
}

int ListedCount(TNKontakty& contacts) {
    auto lock = contacts.lock();
    return contacts.ListedCount();
}

void SaveContacts(TNKontakty& contacts) {
    auto lock = contacts.lock();
    contacts.Save();
}

int ListCommand(Call& call, const std::string& format) {
    if (const int code = call.session.OpenLocal(call.io); code != kDone)
        return code;
    const auto contacts = Listed(call.session.context().contacts);
    if (format == "csv") {
        call.io.out << contact_formats::ToCsv(contacts);
    } else if (format == "vcard") {
        call.io.out << contact_formats::ToVCard(contacts);
    } else if (format == "json") {
        call.io.out << contact_formats::ToJson(contacts);
    } else {
        for (const auto& c : contacts)
            call.io.out << c.name << '\t' << c.phone << '\t' << c.email << '\n';
    }
    return kDone;
}

std::optional<std::string> ReadFile(const std::string& path) {
    // Opened in binary so the bytes reach the parser unchanged, line ends included.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text;
    char buffer[65536];
    // read() fails on the last, short chunk, but gcount() still holds its length. The tail is
    // therefore appended, and the loop ends on the next read, which gets nothing.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Checked after each append, so a file larger than kMaxFileBytes is refused without being
        // read whole.
        if (text.size() > contact_formats::kMaxFileBytes)
            return std::nullopt;
    }
    return text;
}

struct ImportCount {
    int added = 0;
    int duplicates = 0;
    int badNumbers = 0;
    int nameless = 0;
};

struct Candidate {
    TNString name;
    TNString phone; // cleaned, nine digits or empty
    TNString email;
    TNString note;
};

bool AllDigits(const TNString& text) {
    return std::all_of(text.view().begin(), text.view().end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The file's contacts as the store takes them: numbers cleaned as the recipient box cleans them,
// without the ones that have no name or no usable number, and without numbers the address book
// or an earlier entry of the file has already (a contact without a number: the same name and
// e-mail).
std::vector<Candidate> Candidates(TNKontakty& contacts,
                                  const std::vector<contact_formats::Contact>& parsed,
                                  ImportCount& count) {
    std::set<std::string> seen;
    // A contact with a number is keyed by "#" plus the number. Without a number, the key is the
    // name and e-mail joined by a newline, so two number-less contacts clash only when both fields
    // match.
    const auto key = [](const Candidate& c) {
        return c.phone.length() > 0 ? "#" + c.phone.str() : c.name.str() + '\n' + c.email.str();
    };
    {
        auto lock = contacts.lock();
        // Store contacts for which IsListed() is false are not seeded, so their numbers do not
        // count as duplicates.
        for (int i = 0; i < contacts.count(); ++i)
            if (contacts[i].IsListed())
                seen.insert(key({TNString(contacts[i].fullName.view()),
                                 TNString(contacts[i].phone().view()),
                                 TNString(contacts[i].email().view()),
                                 {}}));
    }
    std::vector<Candidate> out;
    for (const auto& c : parsed) {
        // Each field goes through Win1250 before becoming a TNString. The number is also cleaned
        // by CleanTypedRecipient, the same cleaning the recipient box uses.
        Candidate candidate{TNString(Win1250(c.name)),
                            TNOdesilanaZprava::CleanTypedRecipient(Win1250(c.phone)),
                            TNString(Win1250(c.email)), TNString(Win1250(c.note))};
        // The checks run in this order, so a rejected contact is counted under one reason only. An
        // empty number passes and gives a contact keyed by name and e-mail.
        if (candidate.name.length() == 0) {
            ++count.nameless;
        } else if (candidate.phone.length() > 0 &&
                   (candidate.phone.length() != kPhoneLength || !AllDigits(candidate.phone))) {
            ++count.badNumbers;
        } else if (!seen.insert(key(candidate)).second) {
            ++count.duplicates;
        } else {
            out.push_back(std::move(candidate));
        }
    }
    return out;
}

bool AddAll(TNKontakty& contacts, const std::vector<Candidate>& candidates) {
    auto lock = contacts.lock();
    for (const Candidate& c : candidates) {
        const int index = contacts.Add(c.name);
        if (index < 0)
            return false;
        TNKontakt& k = contacts[index];
        k.phone() = TNString(c.phone.view());
        k.itemInfo[TNKontakt::kPhoneItem] = TNGates::kServiceGate;
        k.email() = TNString(c.email.view());
        k.note = TNString(c.note.view());
        // Marking the contact modified makes it count in PendingChanges, so the SyncContacts run
        // that follows the import sends it to the service.
        k.modified = true;
    }
    return true;
}

// Used when the desktop program could not be held off. The message asks the user to change
// contacts there or to close it and retry, and the exit code is kDesktopRunning.
int Refuse(Call& call) {
    call.io.err << "Běží program SMS Virnel, který adresář drží a ukládá: kontakty změňte v něm, "
                   "nebo jej ukončete a příkaz opakujte.\n";
    return kDesktopRunning;
}

// The address book is this command's to change: no desktop program runs or starts meanwhile,
// and the account is signed in.
int HoldAndSignIn(Call& call, DesktopLink& desktop) {
    // The hold is taken before signing in, and the caller keeps its DesktopLink alive for the rest
    // of the command.
    if (!desktop.Hold())
        return Refuse(call);
    return call.session.SignIn(call.io);
}

void PrintImport(Call& call, const ImportCount& count) {
    if (call.json) {
        call.io.out << "{\"added\": " << count.added << ", \"duplicates\": " << count.duplicates
                    << ", \"invalid_numbers\": " << count.badNumbers
                    << ", \"without_name\": " << count.nameless << "}\n";
        return;
    }
    call.io.out << "Přidáno kontaktů: " << count.added
                << ", vynecháno duplicitních: " << count.duplicates
                << ", s neplatným číslem: " << count.badNumbers << ", bez jména: " << count.nameless
                << '\n';
}

int ImportCommand(Call& call) {
    // operands[0] is the word "import" itself, so two operands mean exactly one file.
    if (call.args.operands.size() != 2)
        return UsageError(call, "contacts import", "Zadejte jeden soubor.");
    const std::string path = call.args.operands[1];
    // File problems are found before the desktop hold and the sign-in, so a bad file ends the
    // command without contacting the service.
    const auto text = ReadFile(path);
    if (!text) {
        call.io.err << "Soubor nelze přečíst (nebo je příliš velký): " << path << '\n';
        return kBadInput;
    }
    const contact_formats::Parsed parsed = contact_formats::Parse(*text);
    // A file that parses but yields no contact is refused as well, with its own message.
    if (!parsed.ok || parsed.contacts.empty()) {
        call.io.err << path << ": "
                    << (parsed.ok ? std::string("soubor neobsahuje žádný kontakt.") : parsed.error)
                    << '\n';
        return kBadInput;
    }
    DesktopLink desktop;
    if (const int code = HoldAndSignIn(call, desktop); code != kDone)
        return code;
    Session& session = call.session;
    TNKontakty& contacts = session.context().contacts;
    ImportCount count;
    const std::vector<Candidate> candidates = Candidates(contacts, parsed.contacts, count);
    const int listed = ListedCount(contacts);
    // Capacity is checked for the whole batch before anything is added, so an import that would
    // overflow adds nothing. For example, with 5 free places, 6 candidates are all refused.
    if (listed + static_cast<int>(candidates.size()) > TNKontakty::kMaxContacts) {
        call.io.err << Utf8(TNKontakty::CapacityMessage().view()) << '\n';
        return kBadInput;
    }
    if (!AddAll(contacts, candidates)) {
        call.io.err << Utf8(TNKontakty::AddFailedMessage().view()) << '\n';
        return kBadInput;
    }
    // The counts are printed before the sync, so they stay on the output even if the sync fails
    // and sets the exit code.
    count.added = static_cast<int>(candidates.size());
    SaveContacts(contacts);
    PrintImport(call, count);
    return SyncContacts(call);
}

} // namespace

int SyncContacts(Call& call) {
    Session& session = call.session;
    TNContext& c = session.context();
    TNGlobalState& g = session.state();
    // The account flag is checked first. Without it, no exchange is attempted and kRefused is
    // returned.
    if (!g.canSyncContacts) {
        call.io.err << "Účet nemá synchronizaci kontaktů se službou povolenu.\n";
        return kRefused;
    }
    const auto& account = session.account();
    for (int exchange = 0; exchange < kMaxExchanges; ++exchange) {
        const int before = PendingChanges(c.contacts);
        std::int32_t resno = 0;
        TNString errorText;
        // Synchronise gets the last synchronisation time from setup and the account's e-mail and
        // password; resno and errorText report a refusal.
        const bool accepted =
            Synchronise(c, 1, c.setup.GetInt("LastSynchronisationTime"), TNString(account.email),
                        TNString(account.password), resno, errorText);
        // The store is saved after every exchange, accepted or not, so contacts the service has
        // already taken are stored even if a later step fails.
        SaveContacts(c.contacts);
        if (!accepted) {
            call.io.err << (resno != 0 ? "Služba odmítla účet: " + Utf8(errorText.view())
                                       : std::string("Server služby neodpovídá."))
                        << '\n';
            // A non-zero resno means the service answered and refused. Zero means there was no
            // answer, which maps to kNoConnection.
            return resno != 0 ? kRefused : kNoConnection;
        }
        // For example, 30 pending before and 19 after continues the loop. 19 before and 19 after
        // stops it, unless the service asked for more.
        const int after = PendingChanges(c.contacts);
        // The service sends more when it has more; a contact held back stays changed.
        if (!g.syncRequested && (after == 0 || after >= before))
            break;
    }
    // Notices the session's port gathered during the exchanges are printed to standard error once,
    // after the loop.
    for (const std::string& notice : session.port().notices())
        call.io.err << Utf8(notice) << '\n';
    return kDone;
}

int Sync(Call& call) {
    DesktopLink desktop;
    if (const int code = HoldAndSignIn(call, desktop); code != kDone)
        return code;
    Session& session = call.session;
    // Counts are printed only after a successful sync; otherwise SyncContacts' exit code is
    // returned.
    if (const int code = SyncContacts(call); code != kDone)
        return code;
    TNKontakty& contacts = session.context().contacts;
    const int listed = ListedCount(contacts);
    const int pending = PendingChanges(contacts);
    // not_sent counts contacts still modified after the sync, meaning changes the service did not
    // take.
    if (call.json)
        call.io.out << "{\"contacts\": " << listed << ", \"not_sent\": " << pending << "}\n";
    else
        call.io.out << "Synchronizováno. Kontaktů v adresáři: " << listed
                    << (pending > 0 ? ", neodeslaných změn: " + std::to_string(pending) : "")
                    << '\n';
    return kDone;
}

int Contacts(Call& call) {
    const auto& operands = call.args.operands;
    const std::string action = operands.empty() ? "" : operands[0];
    // Import is dispatched before the --format check, so that option is not rejected together with
    // import.
    if (action == "import")
        return ImportCommand(call);
    if (call.args.values.count("--format") > 0 && action != "export")
        return UsageError(call, "contacts", "Volba --format patří k contacts export.");
    // list and export take no further operand. Any extra operand falls through to the usage error.
    if (action == "list" && operands.size() == 1)
        return ListCommand(call, call.json ? "json" : "");
    if (action == "export" && operands.size() == 1) {
        const std::string format = call.args.Value("--format", "csv");
        if (format != "csv" && format != "vcard" && format != "json")
            return UsageError(call, "contacts export", "Neznámý formát " + format + ".");
        return ListCommand(call, format);
    }
    return UsageError(call, "contacts",
                      "Zadejte contacts list, contacts export nebo contacts import SOUBOR.");
}

} // namespace cli
