// Random sequences of user commands against the controller with the real worker and
// kalvera-service (RapidCheck's state machine testing, with shrinking). After every step the
// invariants of the signed-in session are checked:
// - what the service sent went to the recipients the window showed at "Odeslat", from the account
//   signed in then;
// - a user's files change only while that user is signed in, and hold only what that user did;
// - while nobody is signed in nothing of the last user is shown or reachable;
// - the window is never hidden by the program on its own (it is hidden only with its tray icon,
//   by the user's choice).
// The short run is part of the test command (its bounds and seed in RC_PARAMS, set by CTest);
// tools/sequence-test.sh runs it longer.
#include "tests/app/SessionFixture.h"

#include "app/ArchiveController.h"
#include "app/BulkImport.h"
#include "net/ProxySettings.h"
#include "storage/TNSetup.h"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>
#include <rapidcheck/state.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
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

    std::map<int, UserFiles> files;
    std::vector<std::string> lastImported;
    std::size_t outboxSeen = 0;
    int counter = 0;
};

using Command = rc::state::Command<SequenceModel, ProgramRun>;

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

std::string LastNine(const std::string& number) {
    return number.size() > 9 ? number.substr(number.size() - 9) : number;
}

// ---- The commands.

struct SignIn : Command {
    SignIn() : user(*rc::gen::inRange(1, 3)) {}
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
            RC_ASSERT(r.TypeAndSignIn(account.email, account.password) ==
                      TNLoginPage::Result::Accepted);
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

struct ForcedSignOut : Command {
    void checkPreconditions(const SequenceModel& s0) const override { RC_PRE(s0.user != 0); }
    void apply(SequenceModel& s0) const override { s0.user = 0; }
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            const SessionAccount& account = r.Account(s0.user);
            RC_ASSERT(
                r.service
                    ->Run({"--add-account", account.email, "--password-stdin"}, "ZmenenoJinde9\n")
                    .exitCode == 0);
            r.g.syncRequested = true;
            r.controller->sending().WakeWorker();
            const bool ended = r.RunWindowUntil([&] { return r.SignedOut(); });
            r.service->Run({"--add-account", account.email, "--password-stdin"},
                           account.password + "\n");
            RC_ASSERT(ended);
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
    int first = *rc::gen::inRange(0, 50);
    int count = *rc::gen::inRange(1, 4);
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
    int where = *rc::gen::inRange(0, 3);
    int index = *rc::gen::inRange(0, 4);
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
    int n = *rc::gen::inRange(0, 100);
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

// "Odeslat", and with cancel the cancel button right after it.
struct Send : Command {
    bool cancel = *rc::gen::inRange(0, 4) == 0;
    void checkPreconditions(const SequenceModel& s0) const override { RC_PRE(s0.user != 0); }
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            const SessionAccount& account = r.Account(s0.user);
            // What the window shows at "Odeslat".
            const std::string shown = r.port.Text(kRecipientBox);
            const bool importShown = r.port.EnabledOf(kRecipientBox) == false;
            std::set<std::string> expected;
            std::string channel = "kalvera";
            std::string from = account.email;
            if (importShown) {
                RC_ASSERT(
                    shown ==
                    bulk_import::RecipientCaption(static_cast<int>(r.lastImported.size())).str());
                expected.insert(r.lastImported.begin(), r.lastImported.end());
                channel = "smsmanager";
                from = account.smsManagerLogin;
            } else if (!shown.empty()) {
                expected.insert(LastNine(shown));
            }
            r.port.AnswerText(kTextBox, "Zprava " + std::to_string(++r.counter));
            const bool handedOver = r.controller->Send();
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
        });
    }
    void show(std::ostream& os) const override { os << (cancel ? "SendAndCancel" : "Send"); }
};

struct AddContact : Command {
    int n = *rc::gen::inRange(0, 100);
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

struct DeleteContact : Command {
    int index = *rc::gen::inRange(0, 4);
    void checkPreconditions(const SequenceModel& s0) const override { RC_PRE(s0.user != 0); }
    void run(const SequenceModel& s0, ProgramRun& r) const override {
        Checked(*this, s0, r, [&] {
            r.boxes.answer = platform::MessageAnswer::Yes;
            r.controller->DeleteContact(index);
            r.boxes.answer = platform::MessageAnswer::Ok;
            r.controller->sending().WakeWorker();
        });
    }
    void show(std::ostream& os) const override { os << "DeleteContact(" << index << ")"; }
};

// The service's pop-up notice set (or taken away), then an exchange brings it.
struct ServiceNotice : Command {
    bool set = *rc::gen::inRange(0, 3) != 0;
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
    AnnouncedUpdate() : version(*rc::gen::inRange(410, 420)) {}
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
    return rc::state::gen::execOneOfWithArgs<SignIn, WrongPassword, SignOut, ForcedSignOut,
                                             SaveProxyPage, SetSignature, ImportNumbers,
                                             ChooseContact, TypeRecipient, Send, AddContact,
                                             DeleteContact, ServiceNotice, AnnouncedUpdate>();
}

class SessionSequence : public SessionFixture {
protected:
    // Enough money for every sequence of a run.
    static void FreshService() {
        for (const SessionAccount* account : {&accountA, &accountB})
            service->Run({"--add-account", account->email, "--credit", "500000000"});
        service->Run({"--clear-notice"});
        service->Run({"--newest-version", "0"});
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

} // namespace
