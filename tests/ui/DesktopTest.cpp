// The whole desktop program against a real kalvera-service: sign-in, compose, send, tray.
#include "ui/Desktop.h"
#include "app/TNApplication.h"
#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "platform/SingleInstance.h"
#include "storage/TNSetup.h"
#include "storage/TNSetupItem.h"
#include "tests/sending/SendingTestSupport.h"
#include "tests/support/DemoServiceTest.h"
#include "tests/support/HangGuard.h"
#include "tests/support/HoldingServer.h"
#include "tests/support/InstallationRoots.h"
#include "tests/support/ServiceFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/DesktopFixture.h"
#include "tests/ui/GuiTestSupport.h"
#include "ui/MessageBoxes.h"
#include "ui/StatusBarView.h"
#include "ui/Widgets.h"
#include "ui/unidlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST_F(DesktopTest, TheDemoAccountSignsInAndGetsItsCreditAndContacts) {
    Open(*service);
    EXPECT_EQ(window().ActivePage(), QStringLiteral("Login"));
    EXPECT_EQ(window().size(), QSize(498, 398));
    SignIn(demo.email, demo.password);

    EXPECT_TRUE(window().MainMenu2->isVisible());
    EXPECT_GT(window().maximumWidth(), 498);
    EXPECT_EQ(desktop->state().loggedIn, 1);
    // The first background exchange brings the service's copy of the address book.
    ASSERT_TRUE(WaitFor([&] { return window().listKontakty->count() == 3; }, kServiceTimeoutMs));
    EXPECT_EQ(window().labelKontakty->text(), QStringLiteral("Kontakty (3)"));
    const QString credit = QString::fromUtf8("%1,%2 Kč")
                               .arg(demo.credit / 100)
                               .arg(demo.credit % 100, 2, 10, QLatin1Char('0'));
    EXPECT_TRUE(WaitFor([&] { return StatusText(StatusBarView::kCredit) == credit; }))
        << StatusText(StatusBarView::kCredit).toStdString();
    EXPECT_EQ(StatusText(StatusBarView::kVersion), QStringLiteral("4.09"));
    EXPECT_EQ(window().combo0Brana->currentText(), QString::fromUtf8("Běžná SMS"));

    // Remembered: the users file holds the account for the next start.
    EXPECT_TRUE(std::filesystem::exists(desktop->objects().dirs.UsersFilePath()));
}

TEST_F(DesktopTest, ARefusedLoginShowsTheServicesTextAndStaysOnTheLoginPage) {
    Open(*service);
    TypeLogin(demo.email, "wrongpassword1");
    QTest::mouseClick(window().btn9Login, Qt::LeftButton);

    std::vector<platform::MessageRequest> refusals;
    ASSERT_TRUE(WaitFor(
        [&] {
            auto boxes = BoxesTitled("Chyba přihlašování");
            refusals.insert(refusals.end(), boxes.begin(), boxes.end());
            return !refusals.empty();
        },
        kServiceTimeoutMs));
    EXPECT_EQ(refusals[0].text, ToWin1250("Nesprávné heslo k uživatelskému účtu."));
    EXPECT_EQ(desktop->state().loggedIn, 0);
    // The page is prepared afresh: the password is gone, the button waits for a new one.
    ASSERT_TRUE(WaitFor([&] { return window().edit9Pass->text().isEmpty(); }));
    EXPECT_EQ(window().ActivePage(), QStringLiteral("Login"));
    EXPECT_FALSE(window().btn9Login->isEnabled());
    EXPECT_EQ(window().btn9Login->text(), QString::fromUtf8("Přihlásit"));
}

TEST_F(DesktopTest, TypingUpdatesTheCounterAndAKnownNumberShowsTheContactsName) {
    Open(*service);
    SignIn(demo.email, demo.password);
    ASSERT_TRUE(WaitFor([&] { return window().listKontakty->count() == 3; }, kServiceTimeoutMs));

    window().memo00Text->setFocus();
    QTest::keyClicks(window().memo00Text, QStringLiteral("Ahoj"));
    EXPECT_TRUE(StatusText(StatusBarView::kStatusText)
                    .startsWith(QString::fromUtf8("Napsáno znaků: 4 | Počet zpráv: 1")))
        << StatusText(StatusBarView::kStatusText).toStdString();
    EXPECT_FALSE(window().btn0Odeslat->isEnabled()) << "no recipient yet";

    QLineEdit* recipient = window().combo0Prijemce->lineEdit();
    recipient->clear();
    QTest::keyClicks(recipient, QStringLiteral("777123456"));
    EXPECT_EQ(window().label0RecipientName->text(), QString::fromUtf8("[Jan Novák]"));
    EXPECT_EQ(window().label0RecipientName->toolTip(), QString::fromUtf8("Upravit tento kontakt"));
    EXPECT_TRUE(window().btn0Odeslat->isEnabled());
    QTest::keyClicks(recipient, QStringLiteral("7"));
    EXPECT_EQ(window().label0RecipientName->text(), QString::fromUtf8("[Uložit]"));
    recipient->selectAll();
    QTest::keyClick(recipient, Qt::Key_Delete);
    EXPECT_EQ(window().label0RecipientName->text(), QString::fromUtf8("[Nový kontakt]"));
    EXPECT_FALSE(window().btn0Odeslat->isEnabled());

    // A click in the sidebar makes the contact the recipient.
    QListWidget* list = window().listKontakty;
    const QList<QListWidgetItem*> petra =
        list->findItems(QString::fromUtf8("Petra Dvořáková"), Qt::MatchExactly);
    ASSERT_EQ(petra.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(petra[0]).center());
    EXPECT_EQ(window().combo0Prijemce->currentText(), QStringLiteral("603987654"));
    EXPECT_EQ(window().label0RecipientName->text(), QString::fromUtf8("[Petra Dvořáková]"));
}

TEST_F(DesktopTest, ASentMessageReachesTheOutboxAndTheConfirmationCountsBack) {
    Open(*service);
    SignIn(demo.email, demo.password);
    const std::size_t before = service->ListOutbox().size();

    QLineEdit* recipient = window().combo0Prijemce->lineEdit();
    recipient->clear();
    QTest::keyClicks(recipient, QStringLiteral("608111222"));
    window().memo00Text->setFocus();
    QTest::keyClicks(window().memo00Text, QStringLiteral("Zkouska z okna"));
    ASSERT_TRUE(window().btn0Odeslat->isEnabled());
    QTest::mouseClick(window().btn0Odeslat, Qt::LeftButton);

    ASSERT_TRUE(WaitFor(
        [&] {
            return window().ActivePage() == QLatin1String("ZpravaOdeslana") &&
                   window().btn2OK->text() == QLatin1String("OK (1)");
        },
        kServiceTimeoutMs))
        << window().ActivePage().toStdString();
    // The send and its confirmation belong to this session: no sign-out meanwhile.
    EXPECT_FALSE(window().mnuLogin->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return window().ActivePage() == QLatin1String("Message"); }));
    EXPECT_TRUE(window().mnuLogin->isEnabled());
    EXPECT_TRUE(window().p0Odeslano->isVisible()) << "the sent band";

    const std::vector<OutboxEntry> outbox = service->ListOutbox();
    ASSERT_EQ(outbox.size(), before + 1);
    EXPECT_NE(outbox.back().recipient.find("608111222"), std::string::npos);
    EXPECT_EQ(outbox.back().text, "Zkouska z okna");
    EXPECT_EQ(outbox.back().account, demo.email);
    // "Vymazat text" is ticked by default: the text box starts anew.
    EXPECT_TRUE(window().memo00Text->toPlainText().isEmpty());
}

TEST_F(DesktopTest, AFailedSendShowsTheWayBackToComposing) {
    ServiceFixture own;
    ASSERT_TRUE(own.ok()) << own.error();
    const ServiceAccount account{"okno@example.cz", "hesloOkno1", 100000};
    ASSERT_TRUE(own.AddAccount(account));
    Open(own);
    SignIn(account.email, account.password);
    ASSERT_TRUE(own.Stop());

    QLineEdit* recipient = window().combo0Prijemce->lineEdit();
    recipient->clear();
    QTest::keyClicks(recipient, QStringLiteral("608111222"));
    window().memo00Text->setFocus();
    QTest::keyClicks(window().memo00Text, QStringLiteral("Nedojde"));
    QTest::mouseClick(window().btn0Odeslat, Qt::LeftButton);

    ASSERT_TRUE(WaitFor([&] { return window().p1Tlacitka->isVisible(); }, kServiceTimeoutMs));
    EXPECT_EQ(window().ActivePage(), QStringLiteral("PrubehOdesilani"));
    EXPECT_EQ(window().btn1Zpet->text(), QString::fromUtf8("Zpět na psaní SMS"));
    EXPECT_FALSE(window().btn1ZrusitOdesilaniSMS->isEnabled());
    QTest::mouseClick(window().btn1Zpet, Qt::LeftButton);
    EXPECT_EQ(window().ActivePage(), QStringLiteral("Message"));
    EXPECT_EQ(window().memo00Text->toPlainText(), QStringLiteral("Nedojde")) << "kept for later";
}

// A hidden start (-autorun) signs in with the window hidden, and a hidden window always has its
// tray icon, whatever the menu item says.
TEST_F(DesktopTest, AHiddenStartHidesTheWindowWithItsTrayIcon) {
    const ScopedTrayHost tray(true);
    Open(*service);
    Application().autorun = true;
    SignIn(demo.email, demo.password);
    EXPECT_FALSE(window().isVisible());
    EXPECT_FALSE(window().mnuShowTrayIcon->isChecked());
    EXPECT_TRUE(window().trayIcon->isVisible());
    Application().autorun = false;
}

TEST_F(DesktopTest, ClosingWhileSignedInHidesToTheTrayAndKonecEnds) {
    const ScopedTrayHost tray(true);
    Open(*service);
    SignIn(demo.email, demo.password);
    QSignalSpy closed(&window(), &TfrmMainDorin::windowClosed);

    window().close();
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(closed.count(), 0);

    window().mnuKonec->trigger();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(desktop->state().workerStop);
    // The compose values and the settings were stored on the way out.
    EXPECT_TRUE(std::filesystem::exists(desktop->objects().dirs.settingsFile()));
}

// The real program started a second time brings the running one forward and ends with 0.
TEST_F(DesktopTest, ASecondInstanceBringsTheFirstForwardAndEndsWithZero) {
    const ScopedTrayHost tray(true);
    Open(*service);
    platform::SingleInstance first(Application().LockName(), RuntimeFolder());
    ASSERT_TRUE(first.Acquire([this] { window().ShowApplication(); }));
    window().HideToTray();
    ASSERT_FALSE(window().isVisible());

    QProcess second;
    StartProgram(second);
    ExpectCleanEnd(second);
    EXPECT_TRUE(WaitFor([&] { return window().isVisible(); }));
}

TEST_F(DesktopTest, SidebarActionsWorkOnTheSelectedContactAndADeletionReachesTheService) {
    ServiceFixture own;
    ASSERT_NO_FATAL_FAILURE(SignInToOwnDemo(own));
    QListWidget* list = window().listKontakty;
    RecordDialogs();
    EXPECT_FALSE(window().btnUpravitKontakt->isEnabled()) << "nothing selected yet";

    // A keyboard move selects without taking the contact as the recipient.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    const int row = list->currentRow();
    ASSERT_GE(row, 0);
    EXPECT_TRUE(window().btnUpravitKontakt->isEnabled());
    EXPECT_TRUE(window().combo0Prijemce->currentText().isEmpty());
    const int first = desktop->objects().contacts.mainSelection;
    EXPECT_EQ(ContactName(first), list->item(row)->text());
    // Enter takes it.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(window().label0RecipientName->text(),
              QLatin1Char('[') + list->item(row)->text() + QLatin1Char(']'));

    window().btnUpravitKontakt->click();
    window().pmnuAdresarKontaktu->trigger();
    window().btnPridatNovyKontakt->click();
    // A double click as the mouse makes it: a click, then the second press.
    const QPoint centre = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre);
    const QString editFirst = QStringLiteral("NovyKontakt ") + QString::number(first);
    EXPECT_EQ(dialogs, (QStringList{editFirst, QStringLiteral("AdresarKontaktu 0"),
                                    QStringLiteral("NovyKontakt -1"), editFirst}));

    // Delete asks, then the contact leaves the sidebar.
    const QString deleted = list->item(row)->text();
    MessageBoxes::SetNextAnswer(platform::MessageAnswer::Yes);
    QTest::keyClick(list, Qt::Key_Delete);
    const std::vector<platform::MessageRequest> asked = BoxesTitled("Vymazání kontaktu");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text,
              ToWin1250("Opravdu si přejete vymazat kontakt " + deleted.toStdString() + "?"));
    // The sidebar is rebuilt once the worker's exchange that reports the deletion has ended.
    ASSERT_TRUE(WaitFor([&] { return list->count() == 2; }, kServiceTimeoutMs));
    EXPECT_EQ(window().labelKontakty->text(), QStringLiteral("Kontakty (2)"));
    EXPECT_TRUE(list->findItems(deleted, Qt::MatchExactly).isEmpty());
    // The worker's next exchange hands the deletion to the service.
    ASSERT_TRUE(WaitFor(
        [&] {
            TNKontakty& contacts = desktop->objects().contacts;
            auto lock = contacts.lock();
            return contacts[first].removed;
        },
        kServiceTimeoutMs));

    // A double click on the space below the rows opens a new contact.
    dialogs.clear();
    const QPoint below(20, list->viewport()->height() - 5);
    ASSERT_EQ(list->itemAt(below), nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("NovyKontakt -1")});

    // Another installation of the same account gets the two contacts that are left.
    desktop.reset();
    Open(own, "second");
    SignIn(ownDemo.email, ownDemo.password);
    ASSERT_TRUE(WaitFor([&] { return window().listKontakty->count() == 2; }, kServiceTimeoutMs));
    EXPECT_TRUE(window().listKontakty->findItems(deleted, Qt::MatchExactly).isEmpty());
}

// A contacts file cut short loses the contacts after the damage; the service still has them and
// sends them all again, as to a new installation, and the user learns where the damaged file is.
TEST_F(DesktopTest, ADamagedContactsFileIsKeptAsideAndTheServiceSendsEveryContactAgain) {
    ServiceFixture own;
    ASSERT_NO_FATAL_FAILURE(SignInToOwnDemo(own));
    WaitForIdleWorker();
    const std::filesystem::path file = desktop->objects().dirs.contactsFile();
    window().mnuKonec->trigger();
    desktop.reset();
    const auto size = std::filesystem::file_size(file);
    std::filesystem::resize_file(file, size - 10);

    Open(own);
    SignIn(ownDemo.email, ownDemo.password);
    ASSERT_TRUE(WaitFor([&] { return window().listKontakty->count() == 3; }, kServiceTimeoutMs));
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().rfind(file.filename().string() + ".unreadable-", 0) ==
            0)
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(kept[0]), size - 10) << "kept as it was found";
    ASSERT_TRUE(WaitFor([&] { return window().pInfo->height() > 0; }));
    EXPECT_TRUE(window().labelInfo->text().contains(QString::fromStdString(kept[0].string())))
        << window().labelInfo->text().toStdString();
}

TEST_F(DesktopTest, LeavingTheRecipientBoxTidiesTheNumberAndRecognisesTheContact) {
    Open(*service);
    SignIn(demo.email, demo.password);
    ASSERT_TRUE(WaitFor([&] { return window().listKontakty->count() == 3; }, kServiceTimeoutMs));
    MakeActive();
    // The compose page takes the text box's focus after the sign-in.
    EXPECT_EQ(QApplication::focusWidget(), window().memo00Text);
    window().combo0Prijemce->setFocus();
    QLineEdit* recipient = window().combo0Prijemce->lineEdit();
    recipient->clear();
    QTest::keyClicks(recipient, QStringLiteral("+420 777 123 456"));
    EXPECT_EQ(window().label0RecipientName->text(), QString::fromUtf8("[Uložit]"));
    window().memo00Text->setFocus();
    ASSERT_TRUE(WaitFor([&] { return recipient->text() == QLatin1String("777123456"); }));
    EXPECT_EQ(window().label0RecipientName->text(), QString::fromUtf8("[Jan Novák]"));
}

TEST_F(DesktopTest, TheSidebarWidthComesBackAtTheNextSignIn) {
    Open(*service);
    SignIn(demo.email, demo.password);
    // The user drags the splitter 60 px to the left.
    QSplitterHandle* handle = window().splitSidebar->handle(1);
    const int before = window().pSidebar->width();
    const QPoint start(2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(handle, start - QPoint(60, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start - QPoint(60, 0));
    ASSERT_EQ(window().pSidebar->width(), before + 60);
    const int chosen = before + 60;
    SignOut();
    SignIn(demo.email, demo.password);
    EXPECT_TRUE(WaitFor([&] { return window().pSidebar->width() == chosen; }))
        << window().pSidebar->width();
    EXPECT_EQ(desktop->objects().setup.GetInt("SirkaSidebaru"), chosen);
}

// Two accounts, one after the other in one run: the second starts from the defaults, never from
// what the first one left, and each finds its own values again at its next sign-in.
TEST_F(DesktopTest, TheNextAccountSignedInDuringTheRunSeesOnlyItsOwnSettings) {
    ServiceFixture own;
    ASSERT_TRUE(own.ok()) << own.error();
    const ServiceAccount first{"prvni@example.cz", "hesloPrvni1", 100000};
    const ServiceAccount second{"druhy@example.cz", "hesloDruhy1", 100000};
    ASSERT_TRUE(own.AddAccount(first));
    ASSERT_TRUE(own.AddAccount(second));
    Open(own);
    TNSetup& setup = desktop->objects().setup;
    struct Value {
        const char* key;
        const char* text;
    };
    const Value firstUsersValues[] = {
        {"SMSmanagerLogin", "prvni-manager"}, {"SMSmanagerPass", "tajneManager1"},
        {"SMSmanagerSender", "Prvni"},        {"Podpis_Text", "Zdravi Prvni"},
        {"Proxy_Host", "127.0.0.1"},          {"Proxy_Port", "9"},
        {"Proxy_Pass", "tajneProxy1"},
    };

    SignIn(first.email, first.password);
    const std::filesystem::path firstFile = desktop->objects().dirs.settingsFile();
    for (const Value& value : firstUsersValues)
        setup.SetText(value.key, value.text, TNSetupItem::kText16);
    // A proxy that refuses at once: the first account's exchanges fail quickly, and the second
    // account's sign-in would go through it if it were inherited.
    setup.SetInt("Proxy_Pouzivat", 1, TNSetupItem::kBool);
    setup.SetInt("SmsUcet_NastaveniOdesilatele", 2, TNSetupItem::kSmallInt);
    window().combo0Prijemce->lineEdit()->setText(QStringLiteral("608111222"));
    window().memo00Text->setPlainText(QStringLiteral("Rozepsano prvnim"));
    SignOut();

    SignIn(second.email, second.password);
    const std::filesystem::path secondFile = desktop->objects().dirs.settingsFile();
    ASSERT_NE(secondFile, firstFile);
    for (const Value& value : firstUsersValues)
        EXPECT_EQ(setup.GetText(value.key), "") << value.key;
    EXPECT_FALSE(setup.GetBool("Proxy_Pouzivat"));
    EXPECT_EQ(setup.GetInt("SmsUcet_NastaveniOdesilatele"), 0);
    EXPECT_EQ(setup.GetText("SmsUcet_Email"), second.email);
    EXPECT_TRUE(window().combo0Prijemce->currentText().isEmpty());
    EXPECT_TRUE(window().memo00Text->toPlainText().isEmpty());
    SignOut();

    // The second account's file holds none of the first one's values.
    TNSetup secondStored(Application().setupMagic, 1, 1);
    ASSERT_TRUE(secondStored.Load(secondFile));
    for (const Value& value : firstUsersValues)
        EXPECT_EQ(secondStored.GetText(value.key), "") << value.key;
    EXPECT_EQ(secondStored.GetText("Prijemce"), "");
    EXPECT_EQ(secondStored.GetText("TextZpravy"), "");

    SignIn(first.email, first.password);
    for (const Value& value : firstUsersValues)
        EXPECT_EQ(setup.GetText(value.key), value.text) << value.key;
    EXPECT_EQ(window().combo0Prijemce->currentText(), QStringLiteral("608111222"));
    EXPECT_EQ(window().memo00Text->toPlainText(), QStringLiteral("Rozepsano prvnim"));
}

// The tray icon's menu item is the user's choice and comes back at the next sign-in.
TEST_F(DesktopTest, TheTrayIconChoiceComesBackAtTheNextSignIn) {
    const ScopedTrayHost tray(true); // the tray icon's item needs one
    Open(*service);
    SignIn(demo.email, demo.password);
    ASSERT_FALSE(window().mnuShowTrayIcon->isChecked());
    window().mnuShowTrayIcon->trigger();
    ASSERT_TRUE(window().mnuShowTrayIcon->isChecked());
    SignOut();
    window().mnuShowTrayIcon->setChecked(false);
    SignIn(demo.email, demo.password);
    EXPECT_TRUE(window().mnuShowTrayIcon->isChecked());
    window().mnuShowTrayIcon->trigger();
    EXPECT_FALSE(desktop->objects().setup.GetBool("ShowTrayIcon"));
}

// What the user wrote survives a dialog; coming back selects the whole text for retyping.
TEST_F(DesktopTest, ComingBackFromADialogKeepsTheComposeValuesAndSelectsTheText) {
    Open(*service);
    SignIn(demo.email, demo.password);
    MakeActive();
    QLineEdit* recipient = window().combo0Prijemce->lineEdit();
    recipient->clear();
    QTest::keyClicks(recipient, QStringLiteral("608111222"));
    window().memo00Text->setFocus();
    QTest::keyClicks(window().memo00Text, QStringLiteral("Rozepsano"));
    ASSERT_TRUE(window().memo00Text->textCursor().selectedText().isEmpty());

    QObject::connect(&window(), &TfrmMainDorin::dialogOpened, &window(),
                     [](TfrmUnidlgDorin* dialog) {
                         QTimer::singleShot(50, dialog, [dialog] { dialog->btnZavrit->click(); });
                     });
    window().btnAdresarKontaktu->click();
    window().activateWindow(); // the offscreen platform does not hand the activation back
    ASSERT_TRUE(WaitFor([&] {
        return window().memo00Text->textCursor().selectedText() == QLatin1String("Rozepsano");
    }));
    EXPECT_EQ(recipient->text(), QStringLiteral("608111222"));
    EXPECT_EQ(window().combo0Brana->currentText(), QString::fromUtf8("Běžná SMS"));
}

// The system's request to end (SIGTERM at shutdown, a kill from a terminal) closes the real program
// the way "Konec" does: a normal exit with code 0 that releases its single-instance lock.
TEST_F(DesktopTest, TheSystemsRequestToEndClosesTheProgramCleanly) {
    QProcess program;
    StartProgram(program);
    const platform::SingleInstance probe(Application().LockName(), RuntimeFolder());
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(probe.LockFile()); }, 20000));

    program.terminate(); // SIGTERM
    ExpectCleanEnd(program);
    EXPECT_FALSE(std::filesystem::exists(probe.LockFile()));
}

// Each after-send choice alone, through the real worker and controller. The worker changes the
// window only through the port's queued path: a widget it touched itself would stop this debug
// build at once.
TEST_F(DesktopTest, EachAfterSendChoiceDoesItsPartThroughTheWindowThread) {
    Open(*service);
    SignIn(demo.email, demo.password);
    ASSERT_TRUE(WaitFor([&] { return window().listKontakty->count() == 3; }, kServiceTimeoutMs));
    QCheckBox* const boxes[] = {window().check0Archivovat, window().check0VymazatText,
                                window().check0VymazatCislo};
    for (int chosen = 0; chosen < 3; ++chosen) {
        for (int i = 0; i < 3; ++i)
            if (boxes[i]->isChecked() != (i == chosen))
                boxes[i]->click();
        const QString text = QStringLiteral("Volba %1").arg(chosen);
        Compose(QStringLiteral("608111222"), text);
        const int archived = ArchivedCount();
        ASSERT_TRUE(window().btn0Odeslat->isEnabled());
        QTest::mouseClick(window().btn0Odeslat, Qt::LeftButton);
        ASSERT_TRUE(
            WaitFor([&] { return window().ActivePage() == QLatin1String("ZpravaOdeslana"); },
                    kServiceTimeoutMs))
            << chosen;
        ASSERT_TRUE(WaitFor([&] { return window().ActivePage() == QLatin1String("Message"); }));

        EXPECT_EQ(ArchivedCount(), archived + (chosen == 0 ? 1 : 0)) << chosen;
        EXPECT_EQ(window().memo00Text->toPlainText(), chosen == 1 ? QString() : text);
        EXPECT_EQ(window().combo0Prijemce->currentText(),
                  chosen == 2 ? QString() : QStringLiteral("608111222"));
        if (chosen == 2) {
            EXPECT_EQ(window().label0RecipientName->text(), QString::fromUtf8("[Nový kontakt]"));
            EXPECT_FALSE(window().btn0Odeslat->isEnabled());
        }
    }
}

// A login that found no service is tried again 20 s later, but not once the user has signed in
// by hand: the retry would sign in a second time over the working window.
TEST_F(DesktopTest, ASignInByHandEndsTheLoginRetry) {
    Open(*service);
    SignInWithoutService(demo.email, demo.password);
    SignIn(demo.email, demo.password);
    EXPECT_FALSE(window().timerAutoLogin->isActive());
    Compose(QStringLiteral("608111222"), QStringLiteral("Rozepsano"));

    // Should the tick come all the same, nobody signs in again.
    RetryTick();
    EXPECT_EQ(window().memo00Text->toPlainText(), QStringLiteral("Rozepsano"));
    EXPECT_EQ(window().ActivePage(), QStringLiteral("Message"));
    EXPECT_FALSE(window().timerAutoLogin->isActive());
}

// The retry comes while the fields are no longer valid: the page does not stay locked under
// "Přihlašování...".
TEST_F(DesktopTest, ARetryWithInvalidFieldsLeavesTheLoginPageUsable) {
    Open(*service);
    SignInWithoutService(demo.email, demo.password);
    window().edit9Pass->selectAll();
    QTest::keyClick(window().edit9Pass, Qt::Key_Backspace);
    ASSERT_TRUE(window().edit9Pass->text().isEmpty());

    RetryTick();
    for (QWidget* control : std::initializer_list<QWidget*>{
             window().edit9Login, window().edit9Pass, window().check9AutoLogin,
             window().btn9NewAccount, window().label9Help, window().label9Proxy})
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_EQ(window().btn9Login->text(), QString::fromUtf8("Přihlásit"));
    EXPECT_FALSE(window().btn9Login->isEnabled()) << "no password";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(desktop->state().loggedIn, 0);
}

// The session's autostart on a desktop without a tray host: the sign-in window starts minimised,
// where the task bar shows it; a second start brings it up.
TEST_F(DesktopTest, AHiddenStartWithoutATrayIsAMinimisedWindow) {
    const ScopedTrayHost tray(false);
    startHidden = true;
    Open(*service);
    EXPECT_TRUE(window().isMinimized());
    EXPECT_FALSE(window().mnuShowTrayIcon->isEnabled());

    window().RestoreInstance();
    EXPECT_FALSE(window().isMinimized());
    EXPECT_FALSE(Application().autorun);
    EXPECT_EQ(window().ActivePage(), QStringLiteral("Login"));
}

// Bringing the window up after a hidden start asks for a synchronisation, which nobody runs while
// signed out: closing on the login page does not wait for it.
TEST_F(DesktopTest, ClosingOnTheLoginPageDoesNotWaitForASynchronisation) {
    Open(*service);
    Application().autorun = true;
    window().ShowApplication();
    ASSERT_TRUE(desktop->state().syncRequested);
    QSignalSpy closed(&window(), &TfrmMainDorin::windowClosed);

    HangGuard guard([this] { desktop->state().syncRequested = false; });
    window().close();
    EXPECT_FALSE(guard.Stop()) << "closing waited for a synchronisation nobody runs";
    EXPECT_EQ(closed.count(), 1);
}

// A sign-in whose service holds its answer leaves the window handling its events; closing the
// window gives the attempt up at once and nothing of the late reply reaches the window.
TEST_F(DesktopTest, ClosingDuringAHeldSignInEndsItAndAppliesNothing) {
    HoldingServer held("<resno>-5</resno><result>Neplatne heslo</result>");
    ASSERT_TRUE(held.ok());
    Open(*service);
    MessageBoxes::TakeAnswered();
    ServiceApi() = held.Url("/api/api-dorin09.php");
    TypeLogin(demo.email, demo.password);
    QTest::mouseClick(window().btn9Login, Qt::LeftButton);
    // The login's request waits at the server (beside the worker's check of the typed address).
    ASSERT_TRUE(WaitFor([&] { return held.Requests() >= 1; }, kServiceTimeoutMs));
    bool ticked = false;
    QTimer::singleShot(10, &window(), [&ticked] { ticked = true; });
    EXPECT_TRUE(WaitFor([&] { return ticked; }));
    EXPECT_EQ(window().btn9Login->text(), QString::fromUtf8("Přihlašování..."));
    EXPECT_FALSE(window().edit9Pass->isEnabled());

    QSignalSpy closed(&window(), &TfrmMainDorin::windowClosed);
    window().close();
    EXPECT_EQ(closed.count(), 1);
    // The server sees the client leave at once, not at any time-out of the transfer's.
    EXPECT_TRUE(held.WaitForAbandoned(held.Requests(), std::chrono::seconds(10)));
    held.Release();
    QApplication::processEvents();
    desktop.reset();
    EXPECT_TRUE(MessageBoxes::TakeAnswered().empty()) << "the refusal was not told";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// After a contact is deleted the worker's exchange may take long; the window goes on meanwhile
// (its timers tick, "Konec" ends the program) and the sidebar is rebuilt after the exchange.
TEST_F(DesktopTest, TheWindowStaysResponsiveWhileAnExchangeIsUnderWay) {
    ServiceFixture own;
    ASSERT_NO_FATAL_FAILURE(SignInToOwnDemo(own));
    QListWidget* list = window().listKontakty;
    WaitForIdleWorker();
    // From now on the service holds its answer.
    HeldReplyServer held({"<resno>1</resno><credit>4242</credit>"});
    ASSERT_TRUE(held.ok());
    held.HoldFrom(1);
    ServiceApi() = held.Url("/api/api-dorin09.php");

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_GE(list->currentRow(), 0);
    MessageBoxes::SetNextAnswer(platform::MessageAnswer::Yes);
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return held.Requests().size() == 1; }, kServiceTimeoutMs));
    QSignalSpy ticks(window().timerUpdateUI, &QTimer::timeout);
    EXPECT_TRUE(WaitFor([&] { return ticks.count() >= 5; }));
    EXPECT_TRUE(desktop->state().syncRequested) << "the exchange still waits for its answer";
    EXPECT_EQ(list->count(), 3) << "the sidebar follows the exchange";

    QSignalSpy closed(&window(), &TfrmMainDorin::windowClosed);
    window().mnuKonec->trigger();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_NE(desktop->state().credit, 4242) << "the close did not wait for the held answer";
    held.Release();
}

} // namespace
