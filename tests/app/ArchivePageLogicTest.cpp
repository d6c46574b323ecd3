// The rows of the list pages and the controller's archive operations, against a recording window
// port and real files in a temporary folder.
#include "app/ArchiveController.h"
#include "app/GlobalObjects.h"
#include "app/ListRows.h"
#include "app/TNApplication.h"
#include "app/TNGlobal.h"
#include "core/Win1250.h"
#include "net/TNGlobalState.h"
#include "sending/TNOdesilanaZprava.h"
#include "tests/support/InstallationRoots.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace ac = archive_control;

// Each test builds a GlobalObjects over a temporary installation folder, points the archive at one
// file there, and adds a TNGlobal controller. The tests read questions asked from boxes and window
// texts from the recording port.
class ArchiveLogicTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Application() is filled with a default Deployment before the objects are built from it,
        // so earlier tests' settings do not carry over.
        Application().Fill(Deployment{});
        objects = std::make_unique<GlobalObjects>(Application(), g, port, 1024, 768,
                                                  InstallationRoots(folder.path()));
        archive().SetFiles(TNArchiv::Files{folder.path() / "sms-archive.dat", {}});
        controller = std::make_unique<TNGlobal>(*objects, TNGlobal::WindowHooks{});
        g.loggedIn = 1; // the pages are a signed-in user's
    }
    TNArchiv& archive() { return objects->archive; }
    // A message sent a minute after the one before; its index.
    int Archive(const char* number, const char* utf8Text, const char* utf8Name = "", int gate = 4,
                int withoutPrefix = 0) {
        const int index =
            archive().Add(withoutPrefix, TNString(number), true, Cz(utf8Text), Cz(utf8Name), gate);
        // Send times are one minute apart from 1700000000 by index, so messages added in order
        // have distinct, rising times.
        archive()[index].sentAt.SetFromUnixTime(1700000000 + 60 * index);
        return index;
    }
    // A separate archive loaded from the same file, so the count reflects what was written to
    // disk, not what is held in memory.
    int StoredCount() {
        TNArchiv stored;
        stored.SetFiles(archive().files());
        stored.Load();
        return stored.count();
    }
    std::string Utf8(const TNString& text) { return ToUtf8(text.view()); }

    TempFolder folder;
    TNGlobalState g;
    RecordingPort port;
    RecordedMessages boxes;
    std::unique_ptr<GlobalObjects> objects;
    std::unique_ptr<TNGlobal> controller;
};

// Gates 0 to 4 map to fixed names and gate 5 to the deployment's webHost. The unknown gate 6, or
// any nonzero prefix, gives an empty name.
TEST_F(ArchiveLogicTest, OperatorNamesFollowTheArchivedGateNumbers) {
    Deployment deployment;
    deployment.webHost = "kalvera.example";
    Application().Fill(deployment);
    const struct {
        int prefix;
        int gate;
        const char* name;
    } cases[] = {
        {0, 0, "Operátor není nastaven"},
        {0, 1, "Vodafone"},
        {0, 2, "O2"},
        {0, 3, "T-Mobile"},
        {0, 4, "Placená SMS"},
        {0, 5, "kalvera.example"},
        {0, 6, ""},
        {1, 4, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8(ac::OperatorName(c.prefix, c.gate)), c.name) << c.prefix << "/" << c.gate;
}

// Traced on "a\r\nb\nc\rd", which gives "a bc d": CRLF becomes one space, a lone LF is dropped,
// and a lone CR becomes a space.
TEST_F(ArchiveLogicTest, SingleLineTurnsLineEndsIntoOneSpace) {
    EXPECT_EQ(ac::SingleLine(TNString("a\r\nb\nc\rd")).str(), "a bc d");
    EXPECT_EQ(ac::SingleLine(TNString("")).str(), "");
    EXPECT_EQ(ac::SingleLine(TNString("\r\nab\r")).str(), " ab ");
}

TEST_F(ArchiveLogicTest, RowsShowNewestFirstWithTextsMadeFromTheirMessage) {
    const struct {
        const char* number;
        const char* text;
        const char* name;
        int gate;
        const char* title;
        const char* detail;
        const char* operatorText;
    } cases[] = {
        {"777123456", "Bez jména", "", 4, "+420 777123456", "Bez jména", "Placená SMS"},
        {"603987654", "Řádek\r\ndruhý", "Petra Dvořáková", 2, "Petra Dvořáková [+420 603987654]",
         "Řádek druhý", "O2"},
        {"608111222", "a\rb\nc\r\n", "Jan", 0, "Jan [+420 608111222]", "a bc ",
         "Operátor není nastaven"},
    };
    for (const auto& c : cases)
        Archive(c.number, c.text, c.name, c.gate);
    ListRows rows = ListRows::FromArchive(archive());
    const int n = static_cast<int>(std::size(cases));
    ASSERT_EQ(rows.count(), n);
    for (int i = 0; i < n; ++i) {
        const auto& c = cases[i];
        // Rows run newest first, so case i is shown at row n-1-i. The title is the name followed
        // by the number in brackets, or the number alone, and prefix index 0 adds "+420 ".
        const int row = n - 1 - i;
        EXPECT_EQ(rows.EntryAt(row), i);
        const ListRows::Texts texts = rows.TextsOf(row);
        EXPECT_EQ(Utf8(texts.title), c.title);
        EXPECT_EQ(Utf8(rows.TitleOf(row)), c.title);
        EXPECT_EQ(Utf8(texts.detail), c.detail);
        EXPECT_EQ(Utf8(texts.operatorText), c.operatorText);
        EXPECT_EQ(Utf8(texts.text), c.text) << "the preview shows the message as sent";
        EXPECT_EQ(texts.sentAt.Compare(archive()[i].sentAt), 0);
        EXPECT_EQ(texts.prefixIndex, 0);
        EXPECT_EQ(texts.gateId, c.gate);
    }
    // A row past the end maps to entry -1, and rows past either end give empty texts.
    EXPECT_EQ(rows.EntryAt(n), -1);
    EXPECT_EQ(rows.TextsOf(n).title.length(), 0);
    EXPECT_EQ(rows.TextsOf(-1).title.length(), 0);
    EXPECT_EQ(rows.TitleOf(n).length(), 0);
}

// Rows are made before a delete and read after it, as the page may paint between the two.
TEST_F(ArchiveLogicTest, ARowWhoseMessageLeftTheArchiveShowsNothing) {
    Archive("608111222", "Prvni");
    Archive("608111333", "Druha");
    Archive("608111444", "Treti");
    ListRows rows = ListRows::FromArchive(archive());
    ASSERT_TRUE(archive().DeleteAt(1)); // "Druha": "Treti" moves to its index
    EXPECT_EQ(Utf8(rows.TextsOf(0).title), "") << "Treti's entry is past the end";
    EXPECT_EQ(Utf8(rows.TextsOf(1).title), "") << "Druha's entry now holds another message";
    EXPECT_EQ(Utf8(rows.TitleOf(1)), "");
    EXPECT_EQ(Utf8(rows.TextsOf(2).text), "Prvni");
    // Filtering also reads each row's entry from the archive, so the row whose message moved past
    // the end no longer matches its old text.
    rows.Filter("treti");
    EXPECT_EQ(rows.count(), 0);
    rows.Filter("prvni");
    EXPECT_EQ(rows.count(), 1);

    archive().DeleteAll();
    Archive("608111555", "Nova");
    // After DeleteAll, "Nova" lands at entry 0, which the filtered row 0 points to. That row shows
    // empty text, not the new message.
    EXPECT_EQ(Utf8(rows.TextsOf(0).text), "");
}

// Typed text is converted to Windows-1250 as user input would be. Matching ignores case and
// diacritics and keeps newest-first order, so "zprava" gives entries 2 then 1, and an empty filter
// gives all three.
TEST_F(ArchiveLogicTest, TheFilterMatchesNameNumberAndTextWithoutCaseOrDiacritics) {
    Archive("608111222", "Příliš žluťoučký kůň");
    Archive("608111333", "Obyčejná zpráva", "Věra Malá");
    Archive("603111444", "JINÁ ZPRÁVA");
    ListRows rows = ListRows::FromArchive(archive());
    const struct {
        const char* typed;
        std::vector<int> entries;
    } cases[] = {
        {"zlutoucky", {0}}, {"ŽLUŤOUČKÝ", {0}}, {"vera", {1}},
        {"MALÁ", {1}},      {"603111", {2}},    {"zprava", {2, 1}},
        {"zpráva", {2, 1}}, {"", {2, 1, 0}},    {"nic takoveho", {}},
    };
    for (const auto& c : cases) {
        rows.Filter(ToWin1250(c.typed));
        std::vector<int> entries;
        for (int row = 0; row < rows.count(); ++row)
            entries.push_back(rows.EntryAt(row));
        EXPECT_EQ(entries, c.entries) << c.typed;
    }
    rows.Filter("zprava");
    EXPECT_EQ(Utf8(rows.TextsOf(0).title), "+420 603111444") << "texts of the narrowed rows";
    // RowOf maps an entry back to its row in the filtered list, and total() still counts all three
    // rows.
    EXPECT_EQ(rows.RowOf(1), 1);
    EXPECT_EQ(rows.RowOf(0), -1) << "filtered out";
    EXPECT_EQ(rows.total(), 3);
}

// An index outside the archive returns false without asking anything. Answering No keeps the file
// at three messages, and Yes deletes the message and rewrites the file. Deleting the whole archive
// asks its own question and follows the same rule.
TEST_F(ArchiveLogicTest, DeletingAMessageAsksAndRewritesTheFile) {
    Archive("608111222", "Prvni");
    const int second = Archive("608111333", "Druha");
    Archive("608111444", "Treti");
    ASSERT_TRUE(archive().Save());

    EXPECT_FALSE(ac::DeleteArchivedMessage(controller->context(), 3));
    EXPECT_TRUE(boxes.messages.empty()) << "no question for a message that is not there";

    boxes.answer = platform::MessageAnswer::No;
    EXPECT_FALSE(ac::DeleteArchivedMessage(controller->context(), second));
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].title, ToWin1250("Vymazání zprávy"));
    EXPECT_EQ(boxes.messages[0].text,
              ToWin1250("Opravdu si přejete vymazat vybranou zprávu z archívu?"));
    EXPECT_EQ(boxes.messages[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(StoredCount(), 3);

    boxes.answer = platform::MessageAnswer::Yes;
    EXPECT_TRUE(ac::DeleteArchivedMessage(controller->context(), second));
    EXPECT_EQ(StoredCount(), 2);
    for (int i = 0; i < archive().count(); ++i)
        EXPECT_NE(archive()[i].text.str(), "Druha");

    boxes.answer = platform::MessageAnswer::No;
    EXPECT_FALSE(ac::DeleteWholeArchive(controller->context()));
    EXPECT_EQ(StoredCount(), 2);
    boxes.answer = platform::MessageAnswer::Yes;
    EXPECT_TRUE(ac::DeleteWholeArchive(controller->context()));
    EXPECT_EQ(boxes.messages.back().title, ToWin1250("Vymazání celého archívu"));
    EXPECT_EQ(archive().count(), 0);
    EXPECT_EQ(StoredCount(), 0);
}

TEST_F(ArchiveLogicTest, ReuseTakesTheNumberOnlyWithTheSetting) {
    const int index = Archive("608111222", "Znovu\r\nposlat");
    for (const bool withNumber : {false, true}) {
        objects->setup.SetInt("DoNoveZpravyPouzitCisloPrijemce", withNumber ? 1 : 0,
                              TNSetupItem::kBool);
        port.AnswerText(TNOdesilanaZprava::kRecipientBox, "");
        ac::ReuseArchivedMessage(*controller, index);
        // The text is copied with its CRLF intact. The number reaches the recipient box only when
        // the setting is 1.
        EXPECT_EQ(port.TextOf(TNOdesilanaZprava::kTextBox), "Znovu\r\nposlat");
        EXPECT_EQ(port.TextOf(TNOdesilanaZprava::kRecipientBox), withNumber ? "608111222" : "");
    }
    // An index outside the archive leaves the text alone.
    port.AnswerText(TNOdesilanaZprava::kTextBox, "rozepsano");
    ac::ReuseArchivedMessage(*controller, 7);
    EXPECT_EQ(port.TextOf(TNOdesilanaZprava::kTextBox), "rozepsano");
}

// The worker archives a message after each send while the page's rows are shown and searched.
// The address book page and the contacts sidebar each map their own rows: the page's rows made
// after a deletion there must not move the sidebar's, which still shows the deleted contact until
// it is rebuilt, or a click on a name would pick its neighbour.
TEST_F(ArchiveLogicTest, ThePagesContactRowsLeaveTheSidebarsRowsAsTheyAre) {
    TNKontakty& contacts = objects->contacts;
    for (const char* name : {"Adam", "Bára", "Cyril"})
        contacts.Add(Cz(name));
    contacts.BuildVisible(TNKontakty::kSortByName, false);
    // A copy of the sidebar's visible rows taken before the page builds its own rows.
    const std::vector<int> sidebar = contacts.visible();

    contacts.MarkForDeletion(0);
    const ListRows page = ListRows::FromContacts(contacts);
    ASSERT_EQ(page.count(), 2);
    EXPECT_EQ(Utf8(page.TitleOf(0)), "Bára");
    // Building the page rows from a store with a pending deletion left the store's visible list
    // exactly as the sidebar had it.
    EXPECT_EQ(contacts.visible(), sidebar);
    EXPECT_EQ(Utf8(contacts[contacts.VisibleAt(1)].fullName), "Bára");
}

// A worker adds 400 messages under the archive lock, while the main thread reads 40 rows made
// earlier and builds filtered rows under the lock. The earlier rows must keep showing their own
// messages throughout.
TEST(ArchiveRowsThreads, MessagesArchivedMeanwhileLeaveTheShownRowsIntact) {
    TNArchiv archive; // without files: nothing is written
    const auto numberOf = [](int i) { return TNString(std::to_string(600000000 + i)); };
    const auto add = [&](int i) {
        auto lock = archive.lock();
        archive.Add(0, numberOf(i), true, TNString("zprava " + std::to_string(i)), TNString(), 4);
        archive.BuildView(archive.sortColumn, archive.ascending);
        archive.Save();
    };
    constexpr int kShown = 40;
    for (int i = 0; i < kShown; ++i)
        add(i);
    ListRows shown;
    {
        auto lock = archive.lock();
        shown = ListRows::FromArchive(archive);
    }

    constexpr int kAdded = 400;
    std::thread worker([&] {
        for (int i = kShown; i < kShown + kAdded; ++i)
            add(i);
    });
    for (int round = 0; round < 20; ++round) {
        for (int row = 0; row < shown.count(); ++row)
            ASSERT_EQ(shown.TextsOf(row).title.str(), "+420 " + numberOf(shown.EntryAt(row)).str());
        ListRows fresh;
        {
            auto lock = archive.lock();
            fresh = ListRows::FromArchive(archive);
        }
        // Every detail left by the filter must begin with "zprava 1", the typed text.
        fresh.Filter("zprava 1");
        for (int row = 0; row < fresh.count(); ++row)
            ASSERT_EQ(fresh.TextsOf(row).detail.str().rfind("zprava 1", 0), 0u);
    }
    worker.join();

    // The rows made before the worker started still total 40. Only rows built again from the
    // archive include the 400 added.
    EXPECT_EQ(shown.total(), kShown);
    shown.Filter("zprava 3");
    EXPECT_EQ(shown.count(), 11) << "3 and 30..39 of the rows made before";
    auto lock = archive.lock();
    EXPECT_EQ(ListRows::FromArchive(archive).total(), kShown + kAdded);
}

} // namespace
