// Random sequences of user commands against the controller with the real worker and
// kalvera-service (RapidCheck's state machine testing, with shrinking). After every step the
// invariants of the signed-in session are checked:
// - what the service sent went to the recipients the window showed at "Odeslat", from the account
//   signed in then;
// - a user's files change only while that user is signed in, and hold only what that user did;
// - a contact edit reaches the service's address book of the account signed in at the edit (at
//   the next exchange, or at that user's next sign-in when the user signed out first) and no
//   other account's; the sidebar shows every listed contact under its current name;
// - while nobody is signed in nothing of the last user is shown or reachable;
// - the window is never hidden by the program on its own (it is hidden only with its tray icon,
//   by the user's choice).
// The short run is part of the test command (its bounds and seed in RC_PARAMS, set by CTest);
// tools/sequence-test.sh runs it longer.
#include "tests/app/SessionFixture.h"

#include "addressbook/TNGates.h"
#include "addressbook/TNKontakty.h"
#include "app/ArchiveController.h"
#include "app/BulkImport.h"
#include "app/ContactEditing.h"
#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "net/ProxySettings.h"
#include "storage/TNSetup.h"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>
#include <rapidcheck/state.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr const char* kRecipientBox = TNOdesilanaZprava::kRecipientBox;
constexpr const char* kTextBox = TNOdesilanaZprava::kTextBox;
constexpr const char* kProxyHost = "proxy.example";

// Who is signed in, as the user knows it.
struct SequenceModel {
    int user = 0; // 0 nobody, 1 A, 2 B
    // The proxy page was saved while nobody was signed in: the next sign-in takes it.
    bool proxyCarried = false;
};

// A contact as the editor saved it.
struct AwaitedEdit {
    std::string name;
    std::string phone;
    std::string note;
};

// One run of the program: a fresh data folder, controller and worker, as the session tests have.
class ProgramRun : public SessionFixture {
public:
    ProgramRun() { SetUp(); }
    ~ProgramRun() override { TearDown(); }
    void TestBody() override {}

    using SessionFixture::ArchivedCount;
    using SessionFixture::boxes;
    using SessionFixture::controller;
    using SessionFixture::ctx;
    using SessionFixture::g;
    using SessionFixture::Import;
    using SessionFixture::kWrongAccount;
    using SessionFixture::objects;
    using SessionFixture::port;
    using SessionFixture::RunWindowUntil;
    using SessionFixture::service;
    using SessionFixture::Settle;
    using SessionFixture::SignedOut;
    using SessionFixture::TypeAndSignIn;

    const SessionAccount& Account(int user) const { return user == 1 ? accountA : accountB; }
    static std::string Tag(int user) { return user == 1 ? "A-" : "B-"; }

    // The user files of each account, known from its first sign-in.
    struct UserFiles {
        std::array<std::filesystem::path, 3> paths;
        std::array<std::string, 3> bytes;
    };
    std::array<std::string, 3> ReadFiles(int user) const {
        std::array<std::string, 3> bytes;
        const auto found = files.find(user);
        if (found == files.end())
            return bytes;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = ReadFileOrEmpty(found->second.paths[i]);
        return bytes;
    }
    void NoteFiles(int user) {
        UserFiles& known = files[user];
        known.paths = {ctx().dirs.settingsFile(), ctx().dirs.contactsFile(),
                       ctx().dirs.archiveFile()};
    }

    // The window's universal dialogs, played by the step that opens one (the page and its item);
    // while one is open the worker starts no exchange, as under the real window.
    void MoreHooks(TNGlobal::WindowHooks& hooks) override {
        hooks.openDialog = [this](const std::string& page, int item) {
            OpenDialogPage(page, item);
        };
    }
    void OpenDialogPage(const std::string& page, int item) {
        ++openDialogs;
        if (dialog)
            dialog(page, item);
        --openDialogs;
    }

    std::map<int, UserFiles> files;
    std::vector<std::string> lastImported;
    std::size_t outboxSeen = 0;
    int counter = 0;
    std::function<void(const std::string& page, int item)> dialog;
    // Per user, the contact edits saved just before a sign-out: they reach the service at that
    // user's next sign-in.
    std::map<int, std::vector<AwaitedEdit>> awaited;
    void ForgetAwaited(int user, const std::string& name) {
        std::vector<AwaitedEdit>& edits = awaited[user];
        edits.erase(std::remove_if(edits.begin(), edits.end(),
                                   [&name](const AwaitedEdit& edit) { return edit.name == name; }),
                    edits.end());
    }
};

// One live contact of kalvera-service's address books, read from its database as another process
// would (texts as the client sent them).
struct ServiceContact {
    std::string account;
    std::string name;
    std::string phone;
    std::string note;
};

std::vector<ServiceContact> ServiceContacts(const ProgramRun& r) {
    std::vector<ServiceContact> contacts;
    const std::string file = (r.service->dataFolder() / "kalvera.db").string();
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
    bool read = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_busy_timeout(db, 10000);
    read = read && sqlite3_prepare_v2(db,
                                      "SELECT a.email, c.full_name, c.item0_value, c.note "
                                      "FROM contacts c JOIN accounts a ON a.id = c.account_id "
                                      "WHERE c.deleted = 0",
                                      -1, &query, nullptr) == SQLITE_OK;
    const auto column = [&query](int i) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(query, i));
        return bytes == nullptr
                   ? std::string()
                   : std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(query, i)));
    };
    int step = SQLITE_DONE;
    while (read && (step = sqlite3_step(query)) == SQLITE_ROW)
        contacts.push_back({column(0), column(1), column(2), column(3)});
    sqlite3_finalize(query);
    sqlite3_close(db);
    RC_ASSERT(read);
    RC_ASSERT(step == SQLITE_DONE);
    return contacts;
}

// The contacts the sequences made go from the service between sequences: each sequence's
// program starts with a fresh data folder, and the address books would otherwise fill up over a
// long run.
bool ForgetSequenceContacts(const std::filesystem::path& serviceData) {
    const std::string file = (serviceData / "kalvera.db").string();
    sqlite3* db = nullptr;
    bool done = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    sqlite3_busy_timeout(db, 10000);
    done = done && sqlite3_exec(db,
                                "DELETE FROM contacts WHERE CAST(full_name AS TEXT) GLOB 'A-*' "
                                "OR CAST(full_name AS TEXT) GLOB 'B-*'",
                                nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

using Command = rc::state::Command<SequenceModel, ProgramRun>;

// A choice of a command, over the whole range at every sequence length (RapidCheck scales a
// range by the size, which for sequences of at most 30 steps left most choices at their first
// value: account B never signed in), shrinking towards `from`.
int Pick(int from, int to) {
    return *rc::gen::resize(rc::kNominalSize, rc::gen::inRange(from, to));
}

// ---- The invariants, checked after every step.

void CheckSignedOutShowsNothing(ProgramRun& r) {
    TNGlobalState& g = r.g;
    RC_ASSERT(g.popupLink.Get().length() == 0u);
    RC_ASSERT(g.popupText.Get().length() == 0u);
    RC_ASSERT(g.webLoginHash.Get().length() == 0u);
    RC_ASSERT(g.credit == 0);
    RC_ASSERT(g.password.Get().length() == 0u);
    RC_ASSERT(r.objects->import.count() == 0);
    RC_ASSERT(r.port.Text(kTextBox).empty());
    RC_ASSERT(r.port.Text(kRecipientBox).empty());
    RC_ASSERT(r.port.ItemsOf(TNGlobal::kContactList).empty());
    RC_ASSERT(r.port.ItemsOf(TNGlobal::kSenderBox).empty());
    RC_ASSERT(r.ctx().dirs.settingsFile().empty());
    RC_ASSERT(r.ArchivedCount() == 0);
}

// A user's files change only in a step that began or ended with that user signed in, and a
// signature stored in them is that user's own.
void CheckFiles(const SequenceModel& before, const SequenceModel& after, ProgramRun& r,
                const std::map<int, std::array<std::string, 3>>& filesBefore) {
    for (const auto& [user, bytes] : filesBefore) {
        const std::array<std::string, 3> now = r.ReadFiles(user);
        if (now == bytes)
            continue;
        RC_ASSERT(before.user == user || after.user == user);
        TNSetup stored(Application().setupMagic, 1, 1);
        if (!r.files[user].paths[0].empty() && stored.Load(r.files[user].paths[0])) {
            const std::string signature = stored.GetText("Podpis_Text");
            RC_ASSERT(signature.empty() || signature.rfind(ProgramRun::Tag(user), 0) == 0);
        }
    }
}

// The edit is live in the service's address book of that user's account, and nowhere else.
void CheckAtTheService(ProgramRun& r, int user, const AwaitedEdit& edit) {
    int found = 0;
    for (const ServiceContact& contact : ServiceContacts(r)) {
        if (contact.name != edit.name)
            continue;
        ++found;
        RC_ASSERT(contact.account == r.Account(user).email);
        RC_ASSERT(contact.phone == edit.phone);
        RC_ASSERT(contact.note == edit.note);
    }
    RC_ASSERT(found == 1);
}

// Each account's contacts, at the service and in the window, hold only what its own user made,
// and the sidebar shows every listed contact under its current name.
void CheckContacts(const SequenceModel& after, ProgramRun& r) {
    for (const ServiceContact& contact : ServiceContacts(r))
        for (const int user : {1, 2})
            if (contact.name.rfind(ProgramRun::Tag(user), 0) == 0)
                RC_ASSERT(contact.account == r.Account(user).email);
    if (after.user == 0)
        return;
    std::vector<std::string> listed;
    {
        const auto lock = r.objects->contacts.lock();
        const TNKontakty& contacts = r.objects->contacts;
        for (int i = 0; i < contacts.count(); ++i)
            if (contacts[i].IsListed())
                listed.push_back(contacts[i].fullName.str());
    }
    // The edits saved before the last sign-out came with this sign-in.
    for (const AwaitedEdit& edit : r.awaited[after.user])
        CheckAtTheService(r, after.user, edit);
    r.awaited[after.user].clear();
    std::vector<std::string> rows = r.port.ItemsOf(TNGlobal::kContactList);
    const std::string other = ProgramRun::Tag(3 - after.user);
    for (const std::string& name : listed)
        RC_ASSERT(name.rfind(other, 0) != 0);
    std::sort(listed.begin(), listed.end());
    std::sort(rows.begin(), rows.end());
    RC_ASSERT(rows == listed);
}

void CheckInvariants(const SequenceModel& before, const SequenceModel& after, ProgramRun& r,
                     const std::map<int, std::array<std::string, 3>>& filesBefore) {
    RC_ASSERT(r.Settle());
    const int expected = after.user;
    RC_ASSERT(r.g.loggedIn == (expected == 0 ? 0 : 1));
    if (expected != 0)
        RC_ASSERT(r.ctx().setup.GetText("SmsUcet_Username") == r.Account(expected).email);
    else
        CheckSignedOutShowsNothing(r);
    CheckFiles(before, after, r, filesBefore);
    CheckContacts(after, r);
    RC_ASSERT(!Application().autorun);
}

// Every command runs its step between a snapshot and the invariants.
template <typename Step>
void Checked(const Command& command, const SequenceModel& s0, ProgramRun& r, Step&& step) {
    const auto start = std::chrono::steady_clock::now();
    std::map<int, std::array<std::string, 3>> filesBefore;
    for (const auto& [user, known] : r.files)
        filesBefore[user] = r.ReadFiles(user);
    step();
    CheckInvariants(s0, command.nextState(s0), r, filesBefore);
    if (std::getenv("SEQUENCE_TIMING") != nullptr) {
        command.show(std::cerr);
        std::cerr << " "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count()
                  << " ms\n";
    }
}

std::string Number(int n) {
    return "7771" + std::to_string(10000 + n % 90000);
}

// The service's outbox since the last look, the newest last.
std::vector<OutboxEntry> NewOutbox(ProgramRun& r) {
    const std::vector<OutboxEntry> all = r.service->ListOutbox();
    std::vector<OutboxEntry> fresh(
        all.begin() + static_cast<std::ptrdiff_t>(std::min(r.outboxSeen, all.size())), all.end());
    r.outboxSeen = all.size();
    return fresh;
}

// Waits for the worker while the window thread handles nothing (false after 30 s).
bool WaitWithoutTheWindow(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string LastNine(const std::string& number) {
    return number.size() > 9 ? number.substr(number.size() - 9) : number;
}

// ---- The commands.

struct SignIn : Command {
    SignIn() : user(Pick(1, 3)) {}
    explicit SignIn(int who) : user(who) {}
    int user;
    void checkPreconditions(const SequenceModel& s0) const override { RC_PRE(s0.user == 0); }
    void apply(SequenceModel& s0) const override {
        s0.user = user;
        s0.proxyCarried = false;
    }
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            const SessionAccount& account = r.Account(user);
            const std::size_t boxesBefore = r.boxes.messages.size();
            const TNLoginPage::Result result = r.TypeAndSignIn(account.email, account.password);
            if (result != TNLoginPage::Result::Accepted) {
                // What the user would have seen, to tell a refusal from a lost connection.
                std::string told;
                for (std::size_t i = boxesBefore; i < r.boxes.messages.size(); ++i)
                    told += " \"" + ToUtf8(r.boxes.messages[i].text) + "\"";
                RC_FAIL("the sign-in ended with result " +
                        std::to_string(static_cast<int>(result)) +
                        (net::TransfersAborted() ? ", transfers aborted" : "") + told);
            }
            r.NoteFiles(user);
            r.ctx().setup.SetText("SMSmanagerLogin", account.smsManagerLogin, TNSetupItem::kText8);
            r.ctx().setup.SetText("SMSmanagerPass", account.smsManagerPassword,
                                  TNSetupItem::kText8);
            if (s0.proxyCarried)
                RC_ASSERT(NactiNastaveniProxy(r.ctx().setup).host == std::string(kProxyHost));
        });
    }
    void show(std::ostream& os) const override {
        os << "SignIn(" << (user == 1 ? "A" : "B") << ")";
    }
};

struct WrongPassword : Command {
    void checkPreconditions(const SequenceModel& s0) const override { RC_PRE(s0.user == 0); }
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            RC_ASSERT(r.TypeAndSignIn(ProgramRun::kWrongAccount, "Spatneheslo9") ==
                      TNLoginPage::Result::Refused);
            RC_ASSERT(r.port.Text(login::kEmail) == std::string(ProgramRun::kWrongAccount));
        });
    }
    void show(std::ostream& os) const override { os << "WrongPassword"; }
};

struct SignOut : Command {
    void checkPreconditions(const SequenceModel& s0) const override { RC_PRE(s0.user != 0); }
    void apply(SequenceModel& s0) const override { s0.user = 0; }
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            RC_ASSERT(r.controller->LogOut());
            RC_ASSERT(r.RunWindowUntil([&] { return r.SignedOut(); }));
        });
    }
    void show(std::ostream& os) const override { os << "SignOut"; }
};

// The service stops taking the account's password (changed on the web) until this ends.
class PasswordChangedElsewhere {
public:
    PasswordChangedElsewhere(ProgramRun& r, const SessionAccount& account)
        : r_(r), account_(account) {
        RC_ASSERT(
            r.service->Run({"--add-account", account.email, "--password-stdin"}, "ZmenenoJinde9\n")
                .exitCode == 0);
    }
    ~PasswordChangedElsewhere() {
        r_.service->Run({"--add-account", account_.email, "--password-stdin"},
                        account_.password + "\n");
    }
    PasswordChangedElsewhere(const PasswordChangedElsewhere&) = delete;
    PasswordChangedElsewhere& operator=(const PasswordChangedElsewhere&) = delete;

private:
    ProgramRun& r_;
    const SessionAccount& account_;
};

struct ForcedSignOut : Command {
    void checkPreconditions(const SequenceModel& s0) const override { RC_PRE(s0.user != 0); }
    void apply(SequenceModel& s0) const override { s0.user = 0; }
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            const PasswordChangedElsewhere changed(r, r.Account(s0.user));
            r.g.syncRequested = true;
            r.controller->sending().WakeWorker();
            RC_ASSERT(r.RunWindowUntil([&] { return r.SignedOut(); }));
        });
    }
    void show(std::ostream& os) const override { os << "ForcedSignOut"; }
};

struct SaveProxyPage : Command {
    void apply(SequenceModel& s0) const override {
        if (s0.user == 0)
            s0.proxyCarried = true;
    }
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            UlozNastaveniProxy({false, kProxyHost, "3128", false, "", ""}, r.ctx().setup);
            r.controller->StoreDialogSettings();
        });
    }
    void show(std::ostream& os) const override { os << "SaveProxyPage"; }
};

struct SetSignature : Command {
    void checkPreconditions(const SequenceModel& s0) const override { RC_PRE(s0.user != 0); }
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            r.ctx().setup.SetText("Podpis_Text",
                                  ProgramRun::Tag(s0.user) + std::to_string(++r.counter),
                                  TNSetupItem::kText16);
            r.controller->StoreDialogSettings();
        });
    }
    void show(std::ostream& os) const override { os << "SetSignature"; }
};

struct ImportNumbers : Command {
    int first = Pick(0, 50);
    int count = Pick(1, 4);
    void checkPreconditions(const SequenceModel& s0) const override { RC_PRE(s0.user != 0); }
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            std::vector<std::string> numbers;
            for (int i = 0; i < count; ++i)
                numbers.push_back(Number(first + i));
            RC_ASSERT(r.Import(numbers));
            r.lastImported = numbers;
        });
    }
    void show(std::ostream& os) const override {
        os << "ImportNumbers(" << first << ", " << count << ")";
    }
};

// A contact chosen as the one recipient: 0 the sidebar, 1 the address book page, 2 the archive
// page with the number box ticked.
struct ChooseContact : Command {
    ChooseContact() : where(Pick(0, 3)), index(Pick(0, 4)) {}
    ChooseContact(int from, int chosen) : where(from), index(chosen) {}
    int where;
    int index;
    void checkPreconditions(const SequenceModel& s0) const override { RC_PRE(s0.user != 0); }
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            if (where == 0) {
                r.port.AnswerSelection(TNGlobal::kContactList, index);
                r.controller->SetSelectedAsRecipient();
            } else if (where == 1) {
                bool known = false;
                {
                    const auto lock = r.objects->contacts.lock();
                    known = r.objects->contacts.IsIndex(index);
                }
                r.controller->SetRecipientFromContact(known ? index : -1);
            } else if (r.ArchivedCount() > 0) {
                r.ctx().setup.SetInt("DoNoveZpravyPouzitCisloPrijemce", 1, TNSetupItem::kBool);
                archive_control::ReuseArchivedMessage(*r.controller, 0);
            }
        });
    }
    void show(std::ostream& os) const override {
        os << "ChooseContact("
           << (where == 0   ? "sidebar"
               : where == 1 ? "address book"
                            : "archive")
           << ", " << index << ")";
    }
};

struct TypeRecipient : Command {
    int n = Pick(0, 100);
    void checkPreconditions(const SequenceModel& s0) const override { RC_PRE(s0.user != 0); }
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            // A disabled box takes no typing.
            if (r.port.EnabledOf(kRecipientBox) == false)
                return;
            r.port.AnswerText(kRecipientBox, Number(1000 + n));
            r.controller->RecipientChanged();
        });
    }
    void show(std::ostream& os) const override { os << "TypeRecipient(" << n << ")"; }
};

// "Odeslat", with `during` done while the message is on its way and with cancel the cancel button
// right after it; what the service sent went to the recipients the window showed at "Odeslat",
// from the account signed in then.
void SendAndCheck(const SequenceModel& s0, ProgramRun& r, bool cancel,
                  const std::function<void()>& during) {
    const SessionAccount& account = r.Account(s0.user);
    const std::string shown = r.port.Text(kRecipientBox);
    const bool importShown = r.port.EnabledOf(kRecipientBox) == false;
    std::set<std::string> expected;
    std::string channel = "kalvera";
    std::string from = account.email;
    if (importShown) {
        RC_ASSERT(shown ==
                  bulk_import::RecipientCaption(static_cast<int>(r.lastImported.size())).str());
        expected.insert(r.lastImported.begin(), r.lastImported.end());
        channel = "smsmanager";
        from = account.smsManagerLogin;
    } else if (!shown.empty()) {
        expected.insert(LastNine(shown));
    }
    r.port.AnswerText(kTextBox, "Zprava " + std::to_string(++r.counter));
    const bool handedOver = r.controller->Send();
    if (during)
        during();
    if (cancel)
        r.controller->CancelSending();
    RC_ASSERT(r.Settle());
    const std::vector<OutboxEntry> sent = NewOutbox(r);
    if (!handedOver)
        RC_ASSERT(sent.empty());
    RC_ASSERT(sent.size() <= expected.size());
    for (const OutboxEntry& entry : sent) {
        RC_ASSERT(entry.channel == channel);
        RC_ASSERT(entry.account == from);
        RC_ASSERT(expected.count(LastNine(entry.recipient)) == 1u);
    }
}

struct Send : Command {
    bool cancel = Pick(0, 4) == 0;
    void checkPreconditions(const SequenceModel& s0) const override { RC_PRE(s0.user != 0); }
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] { SendAndCheck(s0, r, cancel, nullptr); });
    }
    void show(std::ostream& os) const override { os << (cancel ? "SendAndCancel" : "Send"); }
};

struct AddContact : Command {
    AddContact() : n(Pick(0, 100)) {}
    explicit AddContact(int number) : n(number) {}
    int n;
    void checkPreconditions(const SequenceModel& s0) const override { RC_PRE(s0.user != 0); }
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            {
                const auto lock = r.objects->contacts.lock();
                TNKontakty& contacts = r.objects->contacts;
                const int j = contacts.Add(
                    TNString(ProgramRun::Tag(s0.user) + "Kontakt " + std::to_string(n)));
                RC_ASSERT(j >= 0);
                contacts[j].phone().Assign(Number(2000 + n));
                contacts.Save();
            }
            r.g.syncRequested = true;
            r.controller->sending().WakeWorker();
            r.controller->FillContactsSidebar();
        });
    }
    void show(std::ostream& os) const override { os << "AddContact(" << n << ")"; }
};

// A contact deleted (and "Ano" answered): the address book page's contact of that index (0), or
// the sidebar's row (1).
struct DeleteContact : Command {
    DeleteContact() : where(Pick(0, 2)), index(Pick(0, 4)) {}
    DeleteContact(int from, int chosen) : where(from), index(chosen) {}
    int where;
    int index;
    void checkPreconditions(const SequenceModel& s0) const override { RC_PRE(s0.user != 0); }
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            int contact = index;
            if (where == 1) {
                r.port.AnswerSelection(TNGlobal::kContactList, index);
                contact = r.controller->VyberRychlyKontakt();
            }
            {
                const auto lock = r.objects->contacts.lock();
                if (r.objects->contacts.IsIndex(contact))
                    r.ForgetAwaited(s0.user, r.objects->contacts[contact].fullName.str());
            }
            r.boxes.answer = platform::MessageAnswer::Yes;
            if (where == 1)
                r.controller->DeleteSelectedContact();
            else
                r.controller->DeleteContact(index);
            r.boxes.answer = platform::MessageAnswer::Ok;
            r.controller->sending().WakeWorker();
        });
    }
    void show(std::ostream& os) const override {
        os << "DeleteContact(" << (where == 0 ? "address book " : "sidebar ") << index << ")";
    }
};

// The forms a user types a number in, cut to the editor's phone field of 9 characters as the
// field cuts them.
std::string TypedInEditor(int form, const std::string& digits) {
    const std::string spaced =
        digits.substr(0, 3) + " " + digits.substr(3, 3) + " " + digits.substr(6);
    const std::array<std::string, 4> forms = {digits, spaced, "+420" + digits, "+420 " + spaced};
    return forms[static_cast<std::size_t>(form) % forms.size()].substr(0, 9);
}

// Names unique over the whole run: the service keeps its address books from one sequence to the
// next.
int NextSerial() {
    static int serial = 0;
    return ++serial;
}

int RowsNamed(ProgramRun& r, const std::string& name) {
    const std::vector<std::string> rows = r.port.ItemsOf(TNGlobal::kContactList);
    return static_cast<int>(std::count(rows.begin(), rows.end(), name));
}

// What the contact editor ("NovyKontakt") showed and saved.
struct EditorOutcome {
    bool opened = false;
    bool saved = false;
    bool editedListed = false; // an existing, listed contact was edited in place
    std::string oldName;
    int oldRows = 0; // the sidebar's rows of that name when the editor opened
};

// The contact editor as the window plays it: the item's contact shown (Begin), the user's
// changes in the fields, the gate the editor always ends with, then "Uložit".
void PlayContactEditor(ProgramRun& r, int user, int item, const AwaitedEdit& edit,
                       EditorOutcome& outcome) {
    TNKontakty& contacts = r.objects->contacts;
    outcome.opened = true;
    contact_editing::Begin(contacts, item);
    {
        const auto lock = contacts.lock();
        outcome.editedListed = contacts.IsIndex(item) && contacts[item].IsListed();
        TNKontakt& buffer = contacts.editBuffer;
        outcome.oldName = buffer.fullName.str();
        outcome.oldRows = RowsNamed(r, outcome.oldName);
        buffer.fullName.Assign(edit.name);
        buffer.phone().Assign(edit.phone);
        buffer.itemInfo[TNKontakt::kPhoneItem] = TNGates::kServiceGate;
        buffer.note.Assign(edit.note);
    }
    outcome.saved = contact_editing::Save(r.ctx(), item) == contact_editing::SaveResult::Saved;
    // An edit that waited for its user's next sign-in is now this one.
    if (outcome.saved && outcome.editedListed)
        r.ForgetAwaited(user, outcome.oldName);
}

// The edit is in the window and, after the exchange, in the service's address book of the signed-in
// account only.
void CheckEditArrived(const SequenceModel& s0, ProgramRun& r, const EditorOutcome& outcome,
                      const AwaitedEdit& edit) {
    RC_ASSERT(r.Settle());
    RC_ASSERT(RowsNamed(r, edit.name) == 1);
    if (outcome.editedListed)
        RC_ASSERT(RowsNamed(r, outcome.oldName) == outcome.oldRows - 1);
    CheckAtTheService(r, s0.user, edit);
}

// A contact of the signed-in user edited: the sidebar's selected row (0) or the recipient's name
// link (1, a new contact when no contact has the recipient's number), renamed, its phone typed
// in a form users type, a new note. The editor opens while a send is on its way, or the user signs
// out at once after the save, before any exchange could carry it (it then reaches the service at
// that user's next sign-in). The link still names the recipient's contact after another step
// deleted it: that edit comes back as a new contact.
struct EditContact : Command {
    enum class Then { Nothing, DuringSend, SignOutAtOnce };
    EditContact()
        : via(Pick(0, 2)), row(Pick(0, 4)), form(Pick(0, 4)), n(Pick(0, 100)),
          then(static_cast<Then>(Pick(0, 3))) {}
    EditContact(int link, int selected, int typedForm, int number, Then after)
        : via(link), row(selected), form(typedForm), n(number), then(after) {}
    int via;
    int row;
    int form;
    int n;
    Then then;
    void checkPreconditions(const SequenceModel& s0) const override { RC_PRE(s0.user != 0); }
    void apply(SequenceModel& s0) const override {
        if (then == Then::SignOutAtOnce)
            s0.user = 0;
    }
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            const int serial = NextSerial();
            const AwaitedEdit edit{ProgramRun::Tag(s0.user) + "Upraveno " + std::to_string(serial),
                                   TypedInEditor(form, Number(3000 + n)),
                                   "Poznamka " + std::to_string(serial)};
            EditorOutcome outcome;
            r.dialog = [&](const std::string& page, int item) {
                RC_ASSERT(page == std::string("NovyKontakt"));
                PlayContactEditor(r, s0.user, item, edit, outcome);
            };
            const auto open = [&] {
                if (via == 0) {
                    // A row of the sidebar when it has any ("Vyberte kontakt" when it has none).
                    const int rows =
                        static_cast<int>(r.port.ItemsOf(TNGlobal::kContactList).size());
                    r.port.AnswerSelection(TNGlobal::kContactList, rows > 0 ? row % rows : 0);
                    r.controller->EditSelectedContact();
                } else if (r.port.EnabledOf(TNGlobal::kRecipientName) != false) {
                    // A disabled link (import mode) takes no click.
                    r.controller->RecipientNameClicked();
                }
            };
            if (then == Then::DuringSend)
                SendAndCheck(s0, r, false, open);
            else
                open();
            r.dialog = nullptr;
            RC_ASSERT(!outcome.opened || outcome.saved);
            if (then == Then::SignOutAtOnce) {
                RC_ASSERT(r.controller->LogOut());
                RC_ASSERT(r.RunWindowUntil([&] { return r.SignedOut(); }));
                if (outcome.saved)
                    r.awaited[s0.user].push_back(edit);
            } else if (outcome.saved) {
                CheckEditArrived(s0, r, outcome, edit);
            }
        });
    }
    void show(std::ostream& os) const override {
        os << "EditContact(" << (via == 0 ? "sidebar " + std::to_string(row) : "recipient link")
           << ", form " << form << ", " << n
           << (then == Then::DuringSend      ? ", during a send"
               : then == Then::SignOutAtOnce ? ", then F9"
                                             : "")
           << ")";
    }
};

// The address book page (0, opened through the controller) or the archive page (1, which the
// window opens itself) open with a row selected, when an exchange that began just before is
// refused by the service (a forced sign-out); then the page's "Nastavit jako příjemce SMS" /
// "Použít jako novou SMS" on the signed-out window brings nothing of the user back.
struct ListPageForcedSignOut : Command {
    ListPageForcedSignOut() : page(Pick(0, 2)), row(Pick(0, 4)) {}
    ListPageForcedSignOut(int shown, int selected) : page(shown), row(selected) {}
    int page;
    int row;
    void checkPreconditions(const SequenceModel& s0) const override { RC_PRE(s0.user != 0); }
    void apply(SequenceModel& s0) const override { s0.user = 0; }
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            const PasswordChangedElsewhere changed(r, r.Account(s0.user));
            r.g.syncRequested = true;
            r.controller->sending().WakeWorker();
            // The worker starts no exchange under an open page: the page opens once it runs.
            RC_ASSERT(WaitWithoutTheWindow(
                [&] { return r.g.exchangeRunning || r.g.windowRequest != 0; }));
            bool played = false;
            r.dialog = [&](const std::string& opened, int /*item*/) {
                RC_ASSERT(opened == std::string(page == 0 ? "AdresarKontaktu" : "Archiv"));
                played = true;
                if (page == 0) {
                    const auto lock = r.objects->contacts.lock();
                    r.objects->contacts.dialogSelection = r.objects->contacts.VisibleAt(row);
                } else {
                    r.objects->archive.dialogSelection = row < r.ArchivedCount() ? row : -1;
                }
                RC_ASSERT(r.RunWindowUntil([&] { return r.SignedOut(); }));
                if (page == 0)
                    r.controller->SetRecipientFromContact(r.objects->contacts.dialogSelection);
                else
                    archive_control::ReuseArchivedMessage(*r.controller,
                                                          r.objects->archive.dialogSelection);
                r.controller->ClearContactSelection();
            };
            if (page == 0) {
                r.controller->OpenAddressBook();
            } else {
                r.ctx().setup.SetInt("DoNoveZpravyPouzitCisloPrijemce", 1, TNSetupItem::kBool);
                r.OpenDialogPage("Archiv", 0);
            }
            r.dialog = nullptr;
            RC_ASSERT(played);
        });
    }
    void show(std::ostream& os) const override {
        os << "ListPageForcedSignOut(" << (page == 0 ? "address book" : "archive") << ", " << row
           << ")";
    }
};

// The service's pop-up notice set (or taken away), then an exchange brings it.
struct ServiceNotice : Command {
    bool set = Pick(0, 3) != 0;
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            if (set)
                r.service->Run({"--set-notice", std::to_string(++r.counter), "--title", "Akce",
                                "--text", "Kredit zdarma", "--link",
                                r.service->httpUrl() + "/cs/akce"});
            else
                r.service->Run({"--clear-notice"});
            if (s0.user != 0) {
                r.g.syncRequested = true;
                r.controller->sending().WakeWorker();
            }
        });
    }
    void show(std::ostream& os) const override { os << (set ? "ServiceNotice" : "NoNotice"); }
};

// A newer version announced: it may start a download, but the close box stays as it was.
struct AnnouncedUpdate : Command {
    AnnouncedUpdate() : version(Pick(410, 420)) {}
    explicit AnnouncedUpdate(int announced) : version(announced) {}
    int version;
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            r.service->Run({"--newest-version", std::to_string(version)});
            if (s0.user != 0) {
                r.g.syncRequested = true;
                r.controller->sending().WakeWorker();
            }
            RC_ASSERT(r.Settle());
            RC_ASSERT(!r.g.exitRequested);
        });
    }
    void show(std::ostream& os) const override { os << "AnnouncedUpdate(" << version << ")"; }
};

auto AnyCommand() {
    return rc::state::gen::execOneOfWithArgs<
        SignIn, WrongPassword, SignOut, ForcedSignOut, SaveProxyPage, SetSignature, ImportNumbers,
        ChooseContact, TypeRecipient, Send, AddContact, EditContact, DeleteContact,
        ListPageForcedSignOut, ServiceNotice, AnnouncedUpdate>();
}

class SessionSequence : public SessionFixture {
protected:
    // Enough money for every sequence of a run.
    static void FreshService() {
        for (const SessionAccount* account : {&accountA, &accountB})
            service->Run({"--add-account", account->email, "--credit", "500000000"});
        service->Run({"--clear-notice"});
        service->Run({"--newest-version", "0"});
        EXPECT_TRUE(ForgetSequenceContacts(service->dataFolder()));
    }

    // A sequence of commands, in order, against a fresh run of the program; every step checked.
    void RunSequence(const std::vector<std::shared_ptr<const Command>>& commands) {
        FreshService();
        ProgramRun run;
        run.outboxSeen = service->ListOutbox().size();
        SequenceModel model;
        for (const auto& command : commands) {
            if (!rc::state::isValidCommand(*command, model))
                continue;
            std::ostringstream shown;
            command->show(shown);
            try {
                command->run(model, run);
            } catch (const rc::detail::CaseResult& failed) {
                FAIL() << shown.str() << ": " << failed.description;
            }
            command->apply(model);
        }
    }
};

// The short run of the test command, and the long one of tools/sequence-test.sh (RC_PARAMS).
TEST_F(SessionSequence, RandomCommandSequencesKeepEachUserToThemselves) {
    ASSERT_TRUE(ServiceReady());
    FreshService();
    rc::detail::checkGTest([] {
        RC_ASSERT(ForgetSequenceContacts(service->dataFolder()));
        ProgramRun run;
        run.outboxSeen = service->ListOutbox().size();
        rc::state::check(SequenceModel{}, run, AnyCommand());
    });
}

// The shrunk sequences the random run found, kept as they were found (against the program before
// the session had one owner).

// The refused sign-in's window request hid the window at its next activation.
TEST_F(SessionSequence, ARefusedSignInLeavesTheWindowAlone) {
    ASSERT_TRUE(ServiceReady());
    RunSequence({std::make_shared<WrongPassword>()});
}

// The version the refused sign-in's reply announced made closing end the program.
TEST_F(SessionSequence, AVersionAnnouncedAroundARefusedSignInLeavesTheCloseBoxAlone) {
    ASSERT_TRUE(ServiceReady());
    RunSequence({std::make_shared<WrongPassword>(), std::make_shared<AnnouncedUpdate>(410)});
}

// The sign-out left the user's paths and web sign-on hash behind.
TEST_F(SessionSequence, ASignOutLeavesNothingOfTheUserBehind) {
    ASSERT_TRUE(ServiceReady());
    RunSequence({std::make_shared<::SignIn>(1), std::make_shared<::SignOut>()});
}

// Found with contact editing and the list pages in the sequences.

// The address book page's "Nastavit jako příjemce SMS" and the archive page's "Použít jako novou
// SMS", pressed after the service signed the user out under the open page, filled the signed-out
// window's compose controls (the sender list, the recipient's link) again.
TEST_F(SessionSequence, AListPageSavedAfterAForcedSignOutChangesNothing) {
    ASSERT_TRUE(ServiceReady());
    for (const int page : {0, 1}) {
        SCOPED_TRACE(page == 0 ? "address book" : "archive");
        RunSequence(
            {std::make_shared<::SignIn>(1), std::make_shared<ListPageForcedSignOut>(page, 0)});
    }
}

// A contact edited from the sidebar, and the recipient's contact edited through the recipient's
// name link after it was deleted (the link still opens it; the edit comes back as a new contact),
// each plain, during a send and just before a sign-out: the edit reaches the service's address
// book of that account, the last one at its next sign-in.
TEST_F(SessionSequence, AnEditReachesTheServiceAlsoOfADeletedContactDuringASendOrBeforeF9) {
    ASSERT_TRUE(ServiceReady());
    using Then = EditContact::Then;
    for (const bool deleted : {false, true}) {
        for (const Then then : {Then::Nothing, Then::DuringSend, Then::SignOutAtOnce}) {
            SCOPED_TRACE(std::string(deleted ? "deleted" : "listed") + " " +
                         std::to_string(static_cast<int>(then)));
            // One step at a time: GCC 12 at -O3 takes an inserted initializer list for a read
            // past its end.
            std::vector<std::shared_ptr<const Command>> steps;
            steps.push_back(std::make_shared<::SignIn>(1));
            steps.push_back(std::make_shared<AddContact>(5));
            if (deleted) {
                steps.push_back(std::make_shared<ChooseContact>(0, 0));
                steps.push_back(std::make_shared<DeleteContact>(1, 0));
            }
            steps.push_back(std::make_shared<EditContact>(deleted ? 1 : 0, 0, 0, 7, then));
            steps.push_back(std::make_shared<::SignIn>(1));
            RunSequence(steps);
        }
    }
}

} // namespace
