/*
 * Carries out the administration actions that RunAdmin selects from the parsed command line:
 * saving accounts of both kinds, setting notices, versions and the sync interval, publishing
 * updates, listing the outbox and the call log, and seeding demo data. Each action prints one
 * result line to `out`, or an error prefixed with the program name to `err`, and returns 0,
 * kUsageError for bad input, or kFailure when storing fails. Report turns a store call's boolean
 * into that output and code. Texts typed in UTF-8 are converted to Windows-1250 for storage and
 * back to UTF-8 for listing.
 */
#include "service/Admin.h"

#include "core/Win1250.h"
#include "service/CommandLine.h"
#include "service/Crypto.h"
#include "service/Form.h"
#include "service/Outbox.h"
#include "service/Service.h"

#include <istream>
#include <ostream>

namespace kalvera {

namespace {

constexpr int kUsageError = 1;
constexpr int kFailure = 2;
constexpr std::size_t kMaxNoticeLength = 4096;

const char* kDemoEmail = "demo@kalvera.test";
const char* kDemoSmsManager = "demo";
const char* kDemoSender = "420777000111";

// Only the first line is read; trailing CR and LF are stripped so a CRLF line gives the same
// password. Nothing is returned only when no line can be read at all; an empty first line yields
// an empty password, which the Save checks then judge.
std::optional<std::string> ReadPassword(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    return line;
}

// Tabs, line ends and backslashes of a listed text are escaped so that each entry stays one line.
std::string ListField(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// Prints `done` only on success and `error` only on failure; the other text is ignored.
int Report(bool ok, const std::string& error, std::ostream& out, std::ostream& err,
           const std::string& done) {
    if (!ok) {
        err << "kalvera-service: " << error << "\n";
        return kFailure;
    }
    out << done << "\n";
    return 0;
}

// Adds or changes an account of either kind, with the password from standard input if asked.
template <typename Change, typename Save>
int SaveAccount(Change change, const CommandLine& command, std::istream& in, std::ostream& out,
                std::ostream& err, Save save, const std::string& what) {
    // The password is taken from standard input only with --password-stdin; otherwise the change
    // carries none, so an existing account keeps its password and a new one is refused by Save.
    if (command.passwordFromStdin && !(change.password = ReadPassword(in))) {
        err << "kalvera-service: no password on standard input\n";
        return kUsageError;
    }
    std::string error;
    const bool saved = save(change, error);
    // The subject is lowercased in the message to match how Accounts::Save stores addresses.
    return Report(saved, error, out, err, what + " " + AsciiLower(command.subject) + " saved");
}

int AddAccount(Service& service, const CommandLine& command, std::istream& in, std::ostream& out,
               std::ostream& err) {
    // The initialiser follows AccountChange's member order: email, password, credit, price,
    // unlimited, canSyncContacts. The password starts empty and is filled by SaveAccount.
    AccountChange change{command.subject, std::nullopt,      command.credit,
                         command.price,   command.unlimited, command.canSyncContacts};
    const auto save = [&](const AccountChange& c, std::string& e) {
        return service.accounts.Save(c, e);
    };
    return SaveAccount(change, command, in, out, err, save, "account");
}

int AddSmsManager(Service& service, const CommandLine& command, std::istream& in, std::ostream& out,
                  std::ostream& err) {
    // The password starts empty and is filled by SaveAccount only when --password-stdin is given.
    SmsManagerChange change{command.subject,   std::nullopt,         command.credit,
                            command.priceHigh, command.priceLowcost, command.senders};
    const auto save = [&](const SmsManagerChange& c, std::string& e) {
        return service.smsManager.Save(c, e);
    };
    return SaveAccount(change, command, in, out, err, save, "SMSmanager account");
}

int SetNotice(Service& service, const CommandLine& command, std::ostream& out, std::ostream& err) {
    // Limits count the bytes as typed, before conversion to Windows-1250.
    if (command.title.size() > kMaxNoticeLength || command.text.size() > kMaxNoticeLength ||
        command.link.size() > kMaxNoticeLength) {
        err << "kalvera-service: notice texts are limited to 4096 bytes\n";
        return kUsageError;
    }
    // Only a warning: the notice is still stored, but DoLogin will refuse to forward to this link.
    if (!command.link.empty() && !IsOwnLink(command.link, service.ownHosts)) {
        err << "kalvera-service: warning: the sign-on link will refuse " << command.link
            << " (not one of the service's hosts)\n";
    }
    // Title and text are converted to Windows-1250; the link is stored unchanged.
    const Notice notice{command.number, ToWin1250(command.title), ToWin1250(command.text),
                        command.link};
    return Report(service.settings.SetNotice(notice), "the notice could not be stored", out, err,
                  "notice " + std::to_string(command.number) + " set");
}

int PublishUpdate(Service& service, const CommandLine& command, std::ostream& out,
                  std::ostream& err) {
    std::string error;
    // A failed publish returns before the newest version is touched.
    if (!service.updates.Publish(command.number, command.files, error)) {
        return Report(false, error, out, err, {});
    }
    // The announced newest version is only ever raised here: publishing 5 while 7 is set leaves 7.
    if (command.number > service.settings.NewestVersion()) {
        service.settings.SetNewestVersion(command.number);
    }
    return Report(true, error, out, err,
                  "update " + std::to_string(command.number) + " published with " +
                      std::to_string(command.files.size()) + " files");
}

int ListOutbox(Service& service, std::ostream& out) {
    // The header's ten columns match the ten fields written per row; free-text fields go through
    // ListField so each message stays on one line, and sender and text are converted back to
    // UTF-8.
    out << "id\ttime\tchannel\taccount\trecipient\tsender\ttier\tparts\tcost\ttext\n";
    for (const auto& message : kalvera::ListOutbox(service.db)) {
        out << message.id << '\t' << message.time << '\t' << message.channel << '\t'
            << ListField(message.account) << '\t' << message.recipient << '\t'
            << ListField(ToUtf8(message.sender)) << '\t' << message.tier << '\t' << message.parts
            << '\t' << message.cost << '\t' << ListField(ToUtf8(message.text)) << '\n';
    }
    return 0;
}

int ListCalls(Service& service, std::ostream& out) {
    // The lock is held for the whole listing, which runs in id order.
    auto lock = service.db.Lock();
    Statement select(service.db, "SELECT time, request, app_id, app_prefix, version, file, "
                                 "from_offset, max_length FROM api_calls ORDER BY id");
    out << "time\trequest\tAppID\tAppPrefix\tVersion\tFile\tFrom\tMaxLength\n";
    while (select.Next()) {
        // Column 0 is written as a number; columns 1 to 7 as escaped text, eight columns matching
        // the header.
        out << select.Int(0);
        for (int column = 1; column < 8; ++column)
            out << '\t' << ListField(select.Bytes(column));
        out << '\n';
    }
    return 0;
}

// The phone goes in the first item and the address in the second; the anniversary and its
// notification are set only when a birthday is given.
ContactRecord DemoContact(const char* utf8Name, const char* phone, const char* email,
                          const char* birthday) {
    ContactRecord record;
    record.fullName = ToWin1250(utf8Name);
    record.items[0].value = phone;
    record.items[0].info = 4;
    record.items[1].value = email;
    if (birthday != nullptr) {
        record.hasAnniversary = true;
        record.anniversaryDate = birthday;
        record.notify = true;
    }
    return record;
}

// An account that already has live contacts is left alone, so seeding again adds no duplicates.
// The chain of && stops at the first add that fails.
bool SeedDemoContacts(Service& service, std::int64_t accountId) {
    if (service.contacts.CountLive(accountId) > 0) {
        return true;
    }
    return service.contacts.AddServerContact(
               accountId, DemoContact("Jan Novák", "777123456", "jan.novak@example.cz", nullptr)) &&
           service.contacts.AddServerContact(
               accountId,
               DemoContact("Petra Dvořáková", "603987654", "petra@example.cz", "1985-04-12")) &&
           service.contacts.AddServerContact(
               accountId, DemoContact("Tomáš Černý", "739555111", "", "1979-11-30"));
}

int SeedDemo(Service& service, std::ostream& out, std::ostream& err) {
    // Fresh random passwords each time: a demo account never has a password known in advance.
    const std::string password = RandomAlphanumeric(12);
    const std::string smsPassword = RandomAlphanumeric(12);
    std::string error;
    // Amounts are in hundredths of a crown: 50000 is 500 crowns of credit, 120 a price of 1.20
    // crowns.
    AccountChange account{kDemoEmail, password, 50000, 120, false, true};
    SmsManagerChange sms{kDemoSmsManager, smsPassword, 20000, 150, 90, {kDemoSender}};
    // An empty random password counts as a failure; since no Save has run, the error then reads
    // "no random password".
    if (password.empty() || !service.accounts.Save(account, error) ||
        !service.smsManager.Save(sms, error)) {
        return Report(false, error.empty() ? "no random password" : error, out, err, {});
    }
    // The account is read back by address because Save does not return its id.
    const auto stored = service.accounts.Find(kDemoEmail);
    if (!stored || !SeedDemoContacts(service, stored->id)) {
        return Report(false, "the demo contacts could not be stored", out, err, {});
    }
    // The printed credit and price repeat the literals above, so a change to one needs the same
    // change to the other.
    out << "account-email=" << kDemoEmail << "\naccount-password=" << password
        << "\naccount-credit=50000\naccount-price=120\nsmsmanager-username=" << kDemoSmsManager
        << "\nsmsmanager-password=" << smsPassword
        << "\nsmsmanager-password-sha1=" << Sha1Hex(smsPassword)
        << "\nsmsmanager-credit=20000\nsmsmanager-sender=" << kDemoSender << "\n";
    return 0;
}

} // namespace

// Serve and Help fall through to the usage text with the usage error code; serving is not an
// administration action.
int RunAdmin(Service& service, const CommandLine& command, std::istream& in, std::ostream& out,
             std::ostream& err) {
    switch (command.action) {
    case Action::AddAccount:
        return AddAccount(service, command, in, out, err);
    case Action::AddSmsManager:
        return AddSmsManager(service, command, in, out, err);
    case Action::SetNotice:
        return SetNotice(service, command, out, err);
    case Action::ClearNotice:
        return Report(service.settings.ClearNotice(), "the notice could not be cleared", out, err,
                      "notice cleared");
    case Action::NewestVersion:
        return Report(service.settings.SetNewestVersion(command.number), "not stored", out, err,
                      "newest version " + std::to_string(command.number));
    case Action::SyncInterval:
        return Report(service.settings.SetSyncInterval(command.number), "not stored", out, err,
                      "sync interval " + std::to_string(command.number) + " s");
    case Action::PublishUpdate:
        return PublishUpdate(service, command, out, err);
    case Action::ListOutbox:
        return ListOutbox(service, out);
    case Action::ListCalls:
        return ListCalls(service, out);
    case Action::SeedDemo:
        return SeedDemo(service, out, err);
    case Action::Serve:
    case Action::Help:
        break;
    }
    err << UsageText();
    return kUsageError;
}

} // namespace kalvera
