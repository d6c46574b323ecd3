/*
 * End-to-end tests of a bulk send. Numbers imported from a file go through the send command's
 * worker to the cheap gate of a real service fixture. The tests then check the message box, the
 * requested sounds, the page state, the archive entry, the unsent-numbers file and the import
 * list. The service and its gateway account are shared by the whole suite. Each test gets a fresh
 * SendCommandWorld pointed at that service, with the worker started in SetUp and stopped in
 * TearDown. SendTo runs one send and waits until post-send handling is over.
 */
#include "tests/sending/SendCommandTestSupport.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/ServiceFixture.h"

#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "sending/TNSMSmanager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs over imported numbers through the worker to the real service's SMSmanager API, and what
// the user is told and what is kept at their end.
class BulkRunEnd : public ::testing::Test {
protected:
    // The service is started once per suite, and any failure to start it fails every test through
    // the check in SetUp.
    static void SetUpTestSuite() {
        service = std::make_unique<ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->error();
        ASSERT_TRUE(service->AddSmsManagerAccount("firma", "Heslo123", 1'000'000, 150, 90, {}));
    }
    static void TearDownTestSuite() { service.reset(); }

    // Transfers trust the fixture's CA certificate. The gateway URL and login are set before the
    // worker starts, so the worker sees them.
    void SetUp() override {
        ASSERT_TRUE(service && service->ok());
        net::Configure({service->caCertificate().string(), false});
        net::AllowTransfers();
        SendingWorld& w = s.w;
        w.ctx.service.smsManagerApiBase = service->smsManagerUrl();
        w.g.credit = 50000;
        w.g.messagePrice = 120;
        w.setup.SetText("SMSmanagerLogin", "firma", TNSetupItem::kText8);
        w.setup.SetText("SMSmanagerPass", "Heslo123", TNSetupItem::kText8);
        // The gate box is refilled after the gates are offered, so that PositionOf can find the
        // cheap gate.
        w.gates.OfferSmsManagerGates(true);
        TNStringList box;
        w.gates.FillBox(box);
        s.sending->StartWorker();
    }
    // The worker is stopped before the transfer settings are reset, so no run is still using them.
    void TearDown() override {
        s.sending->StopWorker();
        net::Configure({});
    }

    // Imports the numbers and sends the composed text to them through the cheap gate.
    void SendTo(const std::string& numbers) {
        s.w.folder.Write("numbers.txt", numbers);
        // The import must report kImported before any send is attempted.
        ASSERT_EQ(s.w.import.ImportFile(s.w.folder / "numbers.txt"), TNImport::kImported);
        // The gate is answered again after Compose, so the cheap gate replaces the service gate
        // Compose chose. The recipient is left empty.
        s.Compose("", "Ahoj", true, true, false);
        s.w.port.AnswerSelection(TNOdesilanaZprava::kGateBox,
                                 s.w.gates.PositionOf(TNGates::kSmsManagerCheap));
        ASSERT_TRUE(s.sending->Send());
        ASSERT_TRUE(s.WaitForPostSend());
    }

    // The archive lock is held while its entries are read.
    std::vector<std::string> ArchiveNames() {
        std::vector<std::string> names;
        const auto lock = s.w.archive.lock();
        for (int i = 0; i < s.w.archive.count(); ++i)
            names.push_back(ToUtf8(s.w.archive[i].name.str()));
        return names;
    }

    // Treats any SetText call on the text box as clearing it.
    bool TextCleared() const {
        for (const PortCall& call : s.w.port.CallsOf("SetText"))
            if (call.control == TNOdesilanaZprava::kTextBox)
                return true;
        return false;
    }

    static std::unique_ptr<ServiceFixture> service;
    SendCommandWorld s;
    RecordedMessages messages;
};

// The suite-wide service shared by every test of the fixture.
std::unique_ptr<ServiceFixture> BulkRunEnd::service;

TEST_F(BulkRunEnd, EveryNumberSentIsTheOnlySuccess) {
    // The uncertain numbers of an earlier run are no part of this one.
    const fs::path uncertainFile = TNSMSmanager::UncertainFilePath(s.w.UnsentFile());
    std::ofstream(uncertainFile, std::ios::binary) << "777999999\r\n";
    ASSERT_TRUE(fs::exists(uncertainFile));

    SendTo("777000001\n777000002\n777000003\n");

    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(s.Sounds(), (std::vector<long long>{3, 1}));
    EXPECT_EQ(s.w.port.VisibleOf("p0Odeslano"), true);
    EXPECT_TRUE(TextCleared());
    EXPECT_EQ(ArchiveNames(), std::vector<std::string>{"Hromadné odeslání: odesláno 3 z 3"});
    // A run in which every number went out leaves the unsent file empty and removes the uncertain
    // file.
    EXPECT_EQ(TempFolder::ReadFile(s.w.UnsentFile()), "");
    EXPECT_FALSE(fs::exists(uncertainFile));
}

TEST_F(BulkRunEnd, SomeFailedEndsWithASummaryNamingTheFile) {
    // The first round writes the unsent file to the desktop. The second removes the desktop folder
    // and expects the file in the home folder instead.
    for (const bool withDesktop : {true, false}) {
        SCOPED_TRACE(withDesktop ? "desktop" : "no desktop");
        if (!withDesktop)
            fs::remove_all(s.w.dirs.desktopFolder());
        const fs::path file = (withDesktop ? s.w.dirs.desktopFolder() : s.w.dirs.homeFolder()) /
                              TNSMSmanager::kUnsentFileName;
        // Calls, message boxes and archive entries are reset between rounds. restartResend is set
        // again because WaitForPostSend waits for it to be cleared.
        s.w.port.ClearCalls();
        messages.messages.clear();
        {
            const auto lock = s.w.archive.lock();
            s.w.archive.DeleteAll();
        }
        s.w.g.restartResend = true;

        // The middle number is the one that ends up unsent, as the file contents below show.
        SendTo("777000001\n12345\n777000003\n");

        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(ToUtf8(messages.messages[0].title), "Hromadné odeslání");
        EXPECT_EQ(ToUtf8(messages.messages[0].text),
                  "Odesláno 2 z 3. Neodeslaná čísla (1) jsou uložena v souboru " + file.string());
        EXPECT_EQ(messages.messages[0].icon, platform::MessageIcon::Warning);
        EXPECT_EQ(TempFolder::ReadFile(file), "12345\r\n");
        // Recorded once with its counts; the text stays, the page keeps its lines, and the
        // list goes so that sending again cannot repeat the message to the numbers that had it.
        EXPECT_EQ(ArchiveNames(), std::vector<std::string>{"Hromadné odeslání: odesláno 2 z 3"});
        EXPECT_FALSE(TextCleared());
        EXPECT_EQ(s.w.port.VisibleOf("p1Tlacitka"), true);
        EXPECT_EQ(ToUtf8(s.w.port.TextOf("label1Info").value_or("")),
                  "SMS byla odeslána jen části příjemců a archivována, text nebyl vymazán.");
        EXPECT_EQ(s.Sounds(), (std::vector<long long>{3, 2}));
        // Recipient clearing is queued for the window thread and runs only when the queued tasks
        // do. It must happen there exactly once.
        s.w.port.RunQueuedTasks();
        EXPECT_EQ(s.recipientCleared, 1);
        s.recipientCleared = 0;
    }
}

TEST_F(BulkRunEnd, EveryNumberFailedIsAFailedSend) {
    // A wrong password makes every number fail.
    s.w.setup.SetText("SMSmanagerPass", "wrong", TNSetupItem::kText8);
    SendTo("777000001\n777000002\n");

    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(s.Sounds(), (std::vector<long long>{3, 2}));
    EXPECT_EQ(s.w.port.VisibleOf("p1Tlacitka"), true);
    EXPECT_EQ(ToUtf8(s.w.port.TextOf("label1Info").value_or("")),
              "SMS nebyla odeslána, archivována ani vymazána.");
    // A run with no success starts no timer.
    EXPECT_EQ(s.w.port.CallsOf("StartTimer").size(), 0u);
    EXPECT_FALSE(TextCleared());
    EXPECT_TRUE(ArchiveNames().empty());
    // Both numbers go to the unsent file, each ended by CRLF.
    EXPECT_EQ(TempFolder::ReadFile(s.w.UnsentFile()), "777000001\r\n777000002\r\n");
    // The summary line and the final failure line are the last two progress lines.
    const std::vector<std::string> lines = s.w.ProgressLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "Odesláno 0 z 2. Neodeslaná čísla (2) jsou uložena v souboru " +
                  s.w.UnsentFile().string());
    EXPECT_EQ(lines.back(), "Zpráva NEBYLA odeslána!");
    // The list stays for another try once the account is right.
    EXPECT_EQ(s.w.import.count(), 2);
}

} // namespace
