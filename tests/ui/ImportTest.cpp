// The file commands of the main window against a real kalvera-service: numbers imported from a
// text file and sent to each of them through the SMSmanager gate, and the switch of the storage
// mode between local folders and a configuration folder at the root of the program's disk.
#include "tests/ui/DesktopFixture.h"

#include "addressbook/TNGates.h"
#include "app/BulkImport.h"
#include "sending/BulkJournal.h"
#include "sending/TNSMSmanager.h"
#include "storage/TNSetupItem.h"

#include <QAction>

#include <algorithm>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

class ImportTest : public DesktopTest {
protected:
    void TearDown() override {
        TfrmMainDorin::SetImportFileChooser({});
        DesktopTest::TearDown();
    }

    // The demo account signed in, with its SMSmanager account set up and the SMSmanager API at
    // `smsManagerBase`.
    void SignInForBulk(const std::string& smsManagerBase) {
        Open(*service);
        SignIn(demo.email, demo.password);
        TNSetup& setup = desktop->objects().setup;
        setup.SetText("SMSmanagerLogin", demo.smsManagerUsername, TNSetupItem::kText16);
        setup.SetText("SMSmanagerPass", demo.smsManagerPassword, TNSetupItem::kText16);
        desktop->controller().context().service.smsManagerApiBase = smsManagerBase;
        fs::create_directories(desktop->objects().dirs.desktopFolder());
    }

    // "Import a hromadné odeslání..." with the file dialog answering `file` (empty: cancelled).
    void Import(const fs::path& file) {
        TfrmMainDorin::SetImportFileChooser([this, file](QWidget*, const QString& start) {
            dialogStart = start.toStdString();
            return QString::fromStdString(file.string());
        });
        window().mnuImport->trigger();
    }

    fs::path NumberFile(const std::string& content) {
        const fs::path file = folder.path() / "cisla" / "seznam.txt";
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    void SendText(const QString& text) {
        window().memo00Text->setFocus();
        QTest::keyClicks(window().memo00Text, text);
        QTest::mouseClick(window().btn0Odeslat, Qt::LeftButton);
        ASSERT_EQ(window().ActivePage(), QStringLiteral("PrubehOdesilani"));
    }

    QStringList ProgressLines() {
        QStringList lines;
        for (int i = 0; i < window().list1Stav->count(); ++i)
            lines << window().list1Stav->item(i)->text();
        return lines;
    }

    std::string UnsentNumbers() {
        return TempFolder::ReadFile(TNSMSmanager::UnsentFilePath(desktop->objects().dirs));
    }

    std::string dialogStart;
};

TEST_F(ImportTest, ImportedNumbersGoOnceEachAndTheRefusedOneIsFiled) {
    ASSERT_NO_FATAL_FAILURE(SignInForBulk(service->smsManagerUrl()));
    const std::size_t before = service->ListOutbox().size();
    // Five entries: the first comes again in another form, and the last is no number at all.
    Import(NumberFile("+420 777 100 001\r\n777100002;777100001,777100003\n12345\n"));

    EXPECT_FALSE(window().combo0Prijemce->isEnabled());
    EXPECT_EQ(window().combo0Prijemce->currentText(), QString::fromUtf8("Import: 4 kontaktů"));
    EXPECT_TRUE(window().combo0Brana->currentText().endsWith(QString::fromUtf8("Levné")));
    const std::vector<platform::MessageRequest> told = BoxesTitled("Import");
    ASSERT_EQ(told.size(), 1u);
    const std::string text = ToUtf8(told[0].text);
    EXPECT_TRUE(text.starts_with("Import telefonních čísel byl úspěšně dokončen.\n")) << text;
    EXPECT_NE(text.find("Počet importovaných kontaktů: 4\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("jen jedna SMS): 1")) << text;

    // "Vymazat číslo": after the run the list goes with the recipient.
    window().check0VymazatCislo->setChecked(true);
    ASSERT_NO_FATAL_FAILURE(SendText(QStringLiteral("Hromadna zprava")));
    ASSERT_TRUE(WaitFor(
        [&] {
            return ProgressLines().contains(
                QString::fromUtf8("[4/4]Odesílám SMS na číslo 12345..."));
        },
        kServiceTimeoutMs));
    ASSERT_TRUE(
        WaitFor([&] { return !desktop->objects().message.IsPending(); }, kServiceTimeoutMs));

    const QStringList lines = ProgressLines();
    for (const char* line :
         {"[1/4]Odesílám SMS na číslo 777100001...", "[2/4]Odesílám SMS na číslo 777100002...",
          "[3/4]Odesílám SMS na číslo 777100003...", "Neodesláno! Došlo k chybě číslo 201."})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    std::vector<OutboxEntry> outbox = service->ListOutbox();
    ASSERT_GE(outbox.size(), before);
    std::map<std::string, int> sent;
    for (auto entry = outbox.begin() + static_cast<std::ptrdiff_t>(before); entry != outbox.end();
         ++entry) {
        EXPECT_EQ(entry->channel, "smsmanager");
        EXPECT_EQ(entry->tier, "lowcost");
        EXPECT_EQ(entry->text, "Hromadna zprava");
        ++sent[entry->recipient];
    }
    const std::map<std::string, int> once{
        {"420777100001", 1}, {"420777100002", 1}, {"420777100003", 1}};
    EXPECT_EQ(sent, once);
    EXPECT_EQ(UnsentNumbers(), "12345\r\n");
    ASSERT_TRUE(WaitFor([&] { return window().combo0Prijemce->isEnabled(); }));
    EXPECT_EQ(desktop->objects().import.count(), 0);
    EXPECT_TRUE(window().combo0Prijemce->currentText().isEmpty());
}

TEST_F(ImportTest, AnImportWithoutAnAccountOffersTheSmsManagerPage) {
    Open(*service);
    SignIn(demo.email, demo.password);
    MessageBoxes::TakeAnswered();
    const fs::path file = NumberFile("777100001\n777100002\n");

    // Declined: no page, and the import goes on.
    MessageBoxes::SetNextAnswer(platform::MessageAnswer::No);
    EXPECT_EQ(DialogsOpenedBy([&] { Import(file); }), 0);
    std::vector<platform::MessageRequest> offers = BoxesTitled("Účet SMSmanager");
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(desktop->objects().import.count(), 2);

    // Accepted: the page opens first; once an account is set, the question no longer comes.
    MessageBoxes::SetNextAnswer(platform::MessageAnswer::Yes);
    ASSERT_TRUE(InDialog(
        [&] { Import(file); },
        [&](TfrmUnidlgDorin& d) {
            EXPECT_EQ(d.pageName, QStringLiteral("SMSmanager"));
            d.editSMSmanagerLogin->setText(QString::fromStdString(demo.smsManagerUsername));
            d.editSMSmanagerPass->setText(QString::fromStdString(demo.smsManagerPassword));
            d.btnUlozit->click();
        }));
    EXPECT_EQ(BoxesTitled("Účet SMSmanager").size(), 1u);
    EXPECT_EQ(DialogsOpenedBy([&] { Import(file); }), 0);
    EXPECT_TRUE(BoxesTitled("Účet SMSmanager").empty());
}

TEST_F(ImportTest, ARunCutShortIsOfferedAtTheNextSignInAndGoesOnWithTheNumbersNeverTried) {
    ASSERT_NO_FATAL_FAILURE(SignInForBulk(service->smsManagerUrl()));
    const std::size_t before = service->ListOutbox().size();
    // A run of three cut short: the first number went, the second's reply never came.
    const fs::path journal =
        BulkJournal::PathBeside(TNSMSmanager::UnsentFilePath(desktop->objects().dirs));
    BulkJournal::Run run;
    run.user = desktop->objects().dirs.userKey();
    run.gateId = TNGates::kSmsManagerCheap;
    run.text = TNString("Prerusena zprava");
    for (const char* number : {"777300001", "777300002", "777300003"})
        run.numbers.emplace_back(number);
    BulkJournal cut;
    ASSERT_TRUE(cut.Begin(journal, run));
    cut.Trying(0);
    cut.Sent(0);
    cut.Trying(1);
    ASSERT_NO_FATAL_FAILURE(SignOut());
    MessageBoxes::TakeAnswered();

    MessageBoxes::SetNextAnswer(platform::MessageAnswer::Yes);
    // Signed in, the run goes on at once: the progress page shows instead of the compose page.
    TypeLogin(demo.email, demo.password);
    QTest::mouseClick(window().btn9Login, Qt::LeftButton);
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::optional<BulkJournal::Run> now = BulkJournal::Read(journal);
            return now && now->finished && !desktop->objects().message.IsPending();
        },
        kServiceTimeoutMs));
    const std::vector<platform::MessageRequest> offers = BoxesTitled("Hromadné odeslání");
    ASSERT_GE(offers.size(), 1u);
    EXPECT_EQ(ToUtf8(offers[0].text), "Hromadné odeslání bylo přerušeno: odesláno 1 z 3, "
                                      "neodesláno 0, nejisté 1. Pokračovat?");
    // Only the number never tried went; the uncertain one is named, not sent again.
    const std::vector<OutboxEntry> outbox = service->ListOutbox();
    ASSERT_EQ(outbox.size(), before + 1);
    EXPECT_EQ(outbox.back().recipient, "420777300003");
    EXPECT_EQ(outbox.back().text, "Prerusena zprava");
    EXPECT_TRUE(ProgressLines().contains(
        QString::fromUtf8("Nejisté, neodesílá se znovu (zpráva mohla odejít): 777300002")));

    // Declined, a run is closed and not offered again.
    // Back from the run's progress page, where signing out waits until the user has read it.
    ASSERT_TRUE(WaitFor([&] { return window().p1Tlacitka->isVisible(); }, kServiceTimeoutMs));
    QTest::mouseClick(window().btn1Zpet, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(SignOut());
    ASSERT_TRUE(cut.Begin(journal, run));
    MessageBoxes::TakeAnswered();
    MessageBoxes::SetNextAnswer(platform::MessageAnswer::No);
    SignIn(demo.email, demo.password);
    // The question, then where the numbers the run did not reach were filed.
    const std::vector<platform::MessageRequest> declinedBoxes = BoxesTitled("Hromadné odeslání");
    ASSERT_EQ(declinedBoxes.size(), 2u);
    EXPECT_EQ(ToUtf8(declinedBoxes[1].text),
              "Odesláno 0 z 3. Neodeslaná čísla (3) jsou uložena v souboru " +
                  TNSMSmanager::UnsentFilePath(desktop->objects().dirs).string());
    EXPECT_EQ(UnsentNumbers(), "777300001\r\n777300002\r\n777300003\r\n");
    const std::optional<BulkJournal::Run> declined = BulkJournal::Read(journal);
    ASSERT_TRUE(declined.has_value());
    EXPECT_TRUE(declined->finished);
    EXPECT_EQ(service->ListOutbox().size(), before + 1);
}

TEST_F(ImportTest, CancelInTheMiddleFilesTheNumbersNotTried) {
    HeldReplyServer smsManager({"OK|1|1"});
    ASSERT_TRUE(smsManager.ok());
    ASSERT_NO_FATAL_FAILURE(SignInForBulk(smsManager.Url("")));
    Import(NumberFile("777000001;777000002;777000003;777000004;777000005"));
    smsManager.HoldFrom(2);

    ASSERT_NO_FATAL_FAILURE(SendText(QStringLiteral("Ahoj")));
    ASSERT_TRUE(smsManager.WaitForRequests(2));
    QTest::mouseClick(window().btn1ZrusitOdesilaniSMS, Qt::LeftButton);
    smsManager.Release();

    ASSERT_TRUE(WaitFor([&] { return window().p1Tlacitka->isVisible(); }, kServiceTimeoutMs));
    EXPECT_EQ(smsManager.Requests().size(), 2u);
    EXPECT_EQ(UnsentNumbers(), "777000003\r\n777000004\r\n777000005\r\n");
    const QStringList lines = ProgressLines();
    EXPECT_TRUE(lines.contains(QString::fromUtf8("[2/5]Odesílám SMS na číslo 777000002...")));
    EXPECT_FALSE(lines.contains(QString::fromUtf8("[3/5]Odesílám SMS na číslo 777000003...")));
    EXPECT_EQ(lines.last(), QString::fromUtf8("Přerušeno uživatelem."));
    // The list stays loaded for another try.
    EXPECT_EQ(window().combo0Prijemce->currentText(), QString::fromUtf8("Import: 5 kontaktů"));
}

TEST_F(ImportTest, NovaSmsLeavesImportMode) {
    ASSERT_NO_FATAL_FAILURE(SignInForBulk(service->smsManagerUrl()));
    // A contact chosen before the import: its name must not stay beside the imported numbers.
    ASSERT_TRUE(WaitFor([&] { return window().listKontakty->count() == 3; }, kServiceTimeoutMs));
    QTest::keyClicks(window().combo0Prijemce, QStringLiteral("777123456"));
    ASSERT_EQ(window().label0RecipientName->text(), QString::fromUtf8("[Jan Novák]"));
    Import(NumberFile("777000001\n777000002\n"));
    ASSERT_FALSE(window().combo0Prijemce->isEnabled());
    ASSERT_EQ(window().combo0Brana->count(), 4); // the prompt, the service's and two SMSmanager
    EXPECT_FALSE(window().label0RecipientName->isVisibleTo(&window()));

    window().mnuNovaZprava->trigger();

    EXPECT_EQ(desktop->objects().import.count(), 0);
    EXPECT_TRUE(window().combo0Prijemce->isEnabled());
    EXPECT_TRUE(window().combo0Prijemce->currentText().isEmpty());
    EXPECT_EQ(window().combo0Brana->count(), 2);
    EXPECT_EQ(window().combo0Brana->currentText(), QString::fromUtf8("Běžná SMS"));
    EXPECT_TRUE(window().label0RecipientName->isEnabled());
    // With no recipient and no text there is nothing to send any more.
    EXPECT_FALSE(window().btn0Odeslat->isEnabled());
}

TEST_F(ImportTest, AFailedImportLeavesTheLoadedListAsItWas) {
    ASSERT_NO_FATAL_FAILURE(SignInForBulk(service->smsManagerUrl()));
    Import(NumberFile("777000001\n777000002\n"));
    MessageBoxes::TakeAnswered();
    const struct {
        const char* name;
        std::string content;
        const char* told; // the start of what the user is told; nullptr: no file at all
    } cases[] = {
        {"no number", ",,\r\n;", "Vybraný soubor neobsahuje žádná telefonní čísla."},
        {"more entries than a list holds", std::string(TNImport::kMaxEntries + 1, ';') + "7",
         "Nepodařilo se alokovat paměť pro import kontaktů."},
        {"missing", "", nullptr},
    };
    for (const auto& c : cases) {
        const fs::path file = folder.path() / "zkouska" / (std::string(c.name) + ".txt");
        fs::create_directories(file.parent_path());
        if (c.told != nullptr)
            std::ofstream(file, std::ios::binary) << c.content;
        Import(file);
        const std::vector<platform::MessageRequest> told = MessageBoxes::TakeAnswered();
        ASSERT_EQ(told.size(), c.told != nullptr ? 1u : 0u) << c.name;
        if (c.told != nullptr) {
            EXPECT_TRUE(ToUtf8(told[0].text).starts_with(c.told)) << c.name;
        }
        EXPECT_EQ(desktop->objects().import.count(), 2) << c.name;
        EXPECT_FALSE(window().combo0Prijemce->isEnabled()) << c.name;
        EXPECT_EQ(window().combo0Prijemce->currentText(), QString::fromUtf8("Import: 2 kontaktů"));
    }
}

TEST_F(ImportTest, TheDialogStartsInTheLastImportFolderOnlyWhileItIsUsable) {
    ASSERT_NO_FATAL_FAILURE(SignInForBulk(service->smsManagerUrl()));
    TNSetup& setup = desktop->objects().setup;
    const std::string documents = desktop->objects().dirs.documentsFolder().string();
    const std::string existing = (folder.path() / "cisla").string();
    fs::create_directories(existing);
    const struct {
        std::string stored;
        std::string start;
    } cases[] = {
        {"", documents},
        {"/", documents}, // exists, but two characters or less
        {(folder.path() / "neni").string(), documents},
        {existing, existing},
    };
    for (const auto& c : cases) {
        setup.SetText(bulk_import::kLastFolderKey, c.stored, TNSetupItem::kText16);
        Import({}); // the dialog is cancelled
        EXPECT_EQ(dialogStart, c.start) << "stored: " << c.stored;
    }

    // A chosen file's folder is the next start.
    setup.SetText(bulk_import::kLastFolderKey, "", TNSetupItem::kText16);
    const fs::path file = folder.path() / "jinde" / "cisla.csv";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "777000001\n";
    Import(file);
    Import({});
    EXPECT_EQ(dialogStart, file.parent_path().string());
}

// The program's disk is mounted at "usb" in the test's folder; its data goes to Kalvera/Users
// there in portable mode.
class PortableModeTest : public DesktopTest {
protected:
    PortableModeTest() {
        mountRoot = folder.path() / "usb";
        fs::create_directories(mountRoot);
    }

    void OpenAndSignIn() {
        Open(*service);
        SignIn(demo.email, demo.password);
    }
    // "Režim portable..." answered Yes; the titles of the boxes it showed.
    // A switch asked for during an exchange waits for its end (the held-exchange tests); these
    // tests switch while none runs, as after the sign-in's first exchange.
    void WaitForNoExchange() {
        const TNGlobalState& g = desktop->state();
        EXPECT_TRUE(
            WaitFor([&] { return !g.exchangeRunning && !g.syncRequested; }, kServiceTimeoutMs));
    }
    std::vector<std::string> SwitchConfirmed() {
        WaitForNoExchange();
        MessageBoxes::TakeAnswered();
        MessageBoxes::SetNextAnswer(platform::MessageAnswer::Yes);
        window().mnuPortable->trigger();
        std::vector<std::string> titles;
        for (const platform::MessageRequest& box : MessageBoxes::TakeAnswered())
            titles.push_back(ToUtf8(box.title));
        return titles;
    }
    TNDirs& dirs() { return desktop->objects().dirs; }
    fs::path PortableUsers() { return mountRoot / dirs().brandFolder() / "Users"; }
    fs::path FlagFile() { return dirs().programFolder() / "portable.dat"; }
    std::string Signature() { return desktop->objects().setup.GetText("Podpis_Text"); }
    void SetSignature(const std::string& text) {
        desktop->objects().setup.SetText("Podpis_Text", text, TNSetupItem::kText16);
    }
};

TEST_F(PortableModeTest, SwitchedOnTheStoresMoveToTheDiskAndARestartReadsThemThere) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSignIn());
    ASSERT_TRUE(WaitFor([&] { return window().listKontakty->count() == 3; }, kServiceTimeoutMs));
    EXPECT_FALSE(window().mnuPortable->isChecked());
    SetSignature("Z flash disku");
    {
        TNArchiv& archive = desktop->objects().archive;
        const auto lock = archive.lock();
        ASSERT_GE(archive.Add(0, TNString("777123456"), true, TNString("Archivovana"), TNString(),
                              TNGates::kServiceGate),
                  0);
    }
    const fs::path localUser = dirs().userFolder();

    const std::vector<std::string> on{"Podpora režimu Portable", "Hotovo"};
    EXPECT_EQ(SwitchConfirmed(), on);
    EXPECT_TRUE(window().mnuPortable->isChecked());
    EXPECT_EQ(TempFolder::ReadFile(FlagFile()), "\x01");
    const fs::path user = PortableUsers() / demo.email;
    EXPECT_EQ(dirs().settingsFile(), user / "setup-dorin.dat");
    for (const fs::path& file : {PortableUsers() / "users-online.dat", user / "setup-dorin.dat",
                                 user / "contacts-dorin.dat", user / "sms-archive.dat"})
        EXPECT_TRUE(fs::is_regular_file(file)) << file;

    // Only the disk holds the data now: a restart that looked anywhere else would find nothing.
    desktop.reset();
    fs::remove_all(localUser);
    ASSERT_NO_FATAL_FAILURE(Open(*service));
    EXPECT_TRUE(dirs().portableMode());
    EXPECT_TRUE(window().mnuPortable->isChecked());
    EXPECT_TRUE(fs::is_directory(dirs().programFolder() / "Users"));
    EXPECT_EQ(window().edit9Login->currentText().toStdString(), demo.email) << "the users file";
    SignIn(demo.email, demo.password);
    EXPECT_EQ(Signature(), "Z flash disku");
    EXPECT_EQ(ArchivedCount(), 1);

    const std::vector<std::string> off{"Vypnutí režimu Portable", "Hotovo"};
    EXPECT_EQ(SwitchConfirmed(), off);
    EXPECT_FALSE(window().mnuPortable->isChecked());
    EXPECT_EQ(TempFolder::ReadFile(FlagFile()), std::string(1, '\0'));
    EXPECT_EQ(dirs().settingsFile(), localUser / "setup-dorin.dat");
    EXPECT_TRUE(fs::is_regular_file(localUser / "sms-archive.dat"));
}

TEST_F(PortableModeTest, AProgramFolderThatTakesNoFlagKeepsLocalModeAndLosesNothing) {
    // A folder in the flag's place: no file can be written there, whatever the user's rights.
    prepareProgramFolder = [](const fs::path& program) {
        fs::create_directories(program / "portable.dat");
    };
    ASSERT_NO_FATAL_FAILURE(OpenAndSignIn());
    SetSignature("Zustane");
    const fs::path localSettings = dirs().settingsFile();

    WaitForNoExchange();
    MessageBoxes::TakeAnswered();
    MessageBoxes::SetNextAnswer(platform::MessageAnswer::Yes);
    window().mnuPortable->trigger();
    const std::vector<platform::MessageRequest> boxes = MessageBoxes::TakeAnswered();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(ToUtf8(boxes[1].title), "Chyba");
    EXPECT_EQ(boxes[1].icon, platform::MessageIcon::Error);
    EXPECT_TRUE(ToUtf8(boxes[1].text).starts_with("Do soubor \"portable.dat\" se nepodařilo"));
    EXPECT_FALSE(dirs().portableMode());
    EXPECT_FALSE(window().mnuPortable->isChecked());
    EXPECT_EQ(dirs().settingsFile(), localSettings);

    desktop.reset();
    ASSERT_NO_FATAL_FAILURE(OpenAndSignIn());
    EXPECT_FALSE(dirs().portableMode());
    EXPECT_EQ(Signature(), "Zustane");
}

TEST_F(PortableModeTest, ADiskWithoutRoomForTheFolderIsToldAndNothingIsAsked) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSignIn());
    // A file where the configuration folder would go.
    std::ofstream(mountRoot / dirs().brandFolder()) << "soubor";

    const std::vector<std::string> told{"Chyba"};
    EXPECT_EQ(SwitchConfirmed(), told);
    EXPECT_FALSE(dirs().portableMode());
    EXPECT_FALSE(window().mnuPortable->isChecked());
    EXPECT_FALSE(fs::exists(FlagFile()));
}

} // namespace
