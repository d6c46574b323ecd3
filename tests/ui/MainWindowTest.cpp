/*
 * These tests drive the main window and check what a user sees: its small sign-in shape and its
 * larger working shape, the controls the controller reaches by object name, closing and hiding
 * into the tray, sidebar and splitter input, focus on return, the stored window place, nested
 * dialogs, hint texts and the order of start-up work. Most tests use a fixture that owns one
 * TNGlobalState and one window bound to it. The tray-host, style and start-up tests build their
 * own state and window, either to vary the desktop or to watch the window before its working pages
 * exist. Message boxes are recorded through MessageBoxes, so a test can read the boxes shown with
 * TakeAnswered.
 */
#include "app/SettingsToggles.h"
#include "app/TNApplication.h"
#include "core/Win1250.h"
#include "net/TNGlobalState.h"
#include "storage/TNSetup.h"
#include "tests/ui/GuiTestSupport.h"
#include "ui/MessageBoxes.h"
#include "ui/QtWindowPort.h"
#include "ui/StatusBarView.h"
#include "ui/Text.h"
#include "ui/Widgets.h"
#include "ui/hlavni.h"
#include "ui/unidlg.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Fixture whose window is built with its working pages already in place, so each test can use the
// compose controls directly without waiting for the first paint to build them.
class MainWindowTest : public ::testing::Test {
protected:
    // Working pages come first, then the message-box hooks are reset before they are installed.
    // This way boxes recorded by an earlier test never appear in this test's TakeAnswered.
    void SetUp() override {
        window.BuildWorkingPages();
        MessageBoxes::ResetTestHooks();
        MessageBoxes::Install();
        // Boxes that no test scripted are answered at once instead of blocking. The dialog tests
        // depend on this to read back the single error box they expect.
        MessageBoxes::SetAnswerUnscripted(true);
    }
    // Uninstalls and resets in the reverse order of SetUp, leaving no hooks behind for tests that
    // do not use the fixture.
    void TearDown() override {
        MessageBoxes::Uninstall();
        MessageBoxes::ResetTestHooks();
    }

    // Puts the window in the state a signed-in user sees: working shape, compose page selected,
    // window shown. Several tests rely on this order before they touch the sidebar or the compose
    // page.
    void SignIn() {
        window.ShowWorkingShape();
        window.SelectPage(QStringLiteral("Message"));
        window.show();
    }

    // Declared before window because the window keeps a reference to it. Members are built in
    // declaration order and destroyed in reverse, so the state exists for the window's whole life.
    TNGlobalState state;
    TfrmMainDorin window{state};
};

TEST_F(MainWindowTest, LoginShapeIsTheSmallFixedWindowWithoutMenu) {
    window.ShowLoginShape();
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.isVisible(); }));
    // The sign-in shape has a fixed size: the frame is 498x398, and the page stack inside it is
    // 490 wide.
    EXPECT_EQ(window.size(), QSize(498, 398));
    EXPECT_EQ(window.gDesk->width(), 490);
    // Equal minimum and maximum sizes are how a fixed, non-resizable window is expressed here.
    EXPECT_EQ(window.minimumSize(), window.maximumSize()); // not resizable
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(window.MainMenu2->isVisible());
    EXPECT_FALSE(window.pFast->isVisible());
    EXPECT_FALSE(window.pMenu->isVisible());
    EXPECT_FALSE(window.statusView->panel(StatusBarView::kCredit)->isVisible());
    EXPECT_EQ(window.ActivePage(), QStringLiteral("Login"));
    EXPECT_EQ(window.windowTitle(),
              QString::fromUtf8("Přihlášení uživatele | SMS Virnel © Kalvera s.r.o. 2013"));
    // The application name is kept equal to the window title, so it also changes with the page.
    EXPECT_EQ(QCoreApplication::applicationName(), window.windowTitle());
    EXPECT_EQ(window.label9Title->text(), QString::fromUtf8("SMS Virnel © Kalvera s.r.o. 2013"));
    EXPECT_EQ(window.statusView->panel(StatusBarView::kStatusText)->Text(),
              QString::fromUtf8("Připraven"));

    window.ShowWorkingShape();
    window.SelectPage(QStringLiteral("Message"));
    EXPECT_TRUE(window.MainMenu2->isVisible());
    EXPECT_TRUE(window.pFast->isVisible());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // Once signed in, the window can be resized: its minimum width is now below its maximum width.
    EXPECT_LT(window.minimumSize().width(), window.maximumSize().width());
    EXPECT_EQ(window.windowTitle(),
              QString::fromUtf8("Psát zprávu | SMS Virnel © Kalvera s.r.o. 2013"));

    // Signing out gives the small shape back, also from a larger window.
    window.ShowLoginShape();
    EXPECT_EQ(window.size(), QSize(498, 398));
    EXPECT_FALSE(window.MainMenu2->isVisible());
}

// The names the controller and the GUI tests drive the window by, with their kinds and texts.
TEST_F(MainWindowTest, EveryDrivenControlExistsUnderItsName) {
    // One row per control. A name must match exactly one child object, the object must inherit the
    // named Qt class, and its visible text is checked unless that text is null.
    struct Control {
        const char* name;
        const char* kind;
        const char* text; // nullptr: not checked
    };
    const Control controls[] = {
        {"gDesk", "QStackedWidget", nullptr},
        {"MainMenu2", "QMenuBar", nullptr},
        {"edit9Login", "QComboBox", "@"},
        {"edit9Pass", "QLineEdit", ""},
        {"label9LoginTest", "QLabel", nullptr},
        {"check9AutoLogin", "QCheckBox",
         "Přihlašovat na tomto počítači automaticky\n(pamatovat heslo)"},
        {"btn9Login", "QPushButton", "Přihlásit"},
        {"btn9NewAccount", "QPushButton", "Nemám účet - Vytvořit nový"},
        {"label9Help", "QLabel", "Rychlá nápověda"},
        {"label9ForgotPassword", "QLabel", "Zapomenuté heslo?"},
        {"label9Proxy", "QLabel", "[Nastavení proxy serveru]"},
        {"label9TitleLogin", "QLabel", "Přihlášení uživatele"},
        {"combo0Prijemce", "QComboBox", ""},
        {"label0RecipientName", "QLabel", "[Nový kontakt]"},
        {"combo0Brana", "QComboBox", nullptr},
        {"memo00Text", "QPlainTextEdit", ""},
        {"check0Archivovat", "QCheckBox", "Archivovat"},
        {"check0VymazatText", "QCheckBox", "Vymazat text"},
        {"check0VymazatCislo", "QCheckBox", "Vymazat číslo"},
        {"combo0CisloOdesilatele", "QComboBox", nullptr},
        {"label0CisloOdesilatele", "QLabel", "Číslo odesílatele SMS:"},
        {"btn0Odeslat", "QPushButton", "Odeslat zprávu"},
        {"p0Odeslano", "QWidget", nullptr},
        {"label0Odeslano", "QLabel", "Tato zpráva byla odeslána."},
        {"btn0OdeslanoZavrit", "QToolButton", "X"},
        {"labelMessageTitle", "QLabel", "Psát zprávu"},
        {"labelKontakty", "QLabel", "Kontakty (0)"},
        {"labelKontaktyStin", "QLabel", "Kontakty (0)"},
        {"combo0Groups", "QComboBox", "Všechny skupiny"},
        {"listKontakty", "QListWidget", nullptr},
        {"btnAdresarKontaktu", "QPushButton", "Otevřít adresář kontaktů"},
        {"btnPridatNovyKontakt", "QPushButton", "Přidat nový kontakt"},
        {"btnUpravitKontakt", "QPushButton", "Upravit kontakt"},
        {"btnVymazatKontakt", "QPushButton", "Vymazat kontakt"},
        {"pmnuNastavitJakoPrijemce", "QAction", "Nastavit jako příjemce SMS"},
        {"pmnuSyncAllContacts", "QAction", "Synchronizovat všechny kontakty"},
        {"btnNovaZprava", "QToolButton", "Nová SMS"},
        {"btnVymazatText", "QToolButton", "Vymazat text"},
        {"btnOdeslat", "QToolButton", "Odeslat SMS"},
        {"btnMessage", "QToolButton", nullptr},
        {"label0Odesilam", "QLabel", "Odesílám SMS zprávu..."},
        {"label1Prijemce", "QLabel", ""},
        {"label1Brana", "QLabel", ""},
        {"btn1ZrusitOdesilaniSMS", "QPushButton", "Zrušit odesílání SMS!"},
        {"list1Stav", "QListWidget", nullptr},
        {"p1Tlacitka", "QWidget", nullptr},
        {"label1Info", "QLabel", "SMS nebyla odeslána, archivována ani vymazána."},
        {"btn1Zpet", "QPushButton", "Zpět na psaní SMS"},
        {"label2ZpravaBylaUspesneOdeslana", "QLabel", "Zpráva byla úspěšně odeslána!"},
        {"label2MuzetePoslatDalsi", "QLabel", "Můžete poslat další."},
        {"btn2OK", "QPushButton", nullptr},
        {"mnuNovaZprava", "QAction", "Nová SMS"},
        {"mnuKonec", "QAction", "Konec"},
        {"mnuSend", "QAction", "Odeslat!"},
        {"mnuSend2", "QAction", nullptr},
        {"mnuSend3", "QAction", nullptr},
        {"mnuDeleteText", "QAction", "Vymazat text"},
        {"mnuLogin", "QAction", "Odhlásit / Přihlásit uživatele..."},
        {"mnuAfterSentArchive", "QAction", "Po odeslání uložit do archívu odeslaných zpráv"},
        {"trayIcon", "QSystemTrayIcon", nullptr},
        {"pmnuCorrectWindowPosition", "QAction", "Upravit pozici okna"},
        {"pmnuClose", "QAction", "Ukončit SMS Virnel"},
        {"timerOdeslano", "QTimer", nullptr},
        {"timerAutoLogin", "QTimer", nullptr},
        {"timerMainFromOnline", "QTimer", nullptr},
        {"timerUpdateUI", "QTimer", nullptr},
        {"panelCredit", "QWidget", nullptr},
        {"panelConnection", "QWidget", nullptr},
        {"panelStatus", "QWidget", nullptr},
    };
    // SCOPED_TRACE tags each failure with the control's name, so a failing row can be spotted in
    // the table.
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        const QList<QObject*> found =
            window.findChildren<QObject*>(QString::fromLatin1(control.name));
        // Exactly one match is required, because a name found twice would let the controller reach
        // a different object than the one the test checks.
        ASSERT_EQ(found.size(), 1);
        EXPECT_TRUE(found[0]->inherits(control.kind));
        if (control.text == nullptr)
            continue;
        // Actions are read through text(), combo boxes through their currentText property and
        // other widgets through their text property. For example, edit9Login must show "@" as its
        // current text.
        QString text;
        if (auto* action = qobject_cast<QAction*>(found[0]))
            text = action->text();
        else
            text = found[0]
                       ->property(found[0]->inherits("QComboBox") ? "currentText" : "text")
                       .toString();
        // QPlainTextEdit has no text property, so the property read above gives an empty value for
        // it; its contents are read again with toPlainText.
        if (auto* memo = qobject_cast<QPlainTextEdit*>(found[0]))
            text = memo->toPlainText();
        EXPECT_EQ(text, QString::fromUtf8(control.text));
    }

    // The notebook's pages, in order.
    QStringList pages;
    // The page stack's order is fixed. The list below gives every page's object name, from index 0
    // (Login) to index 7.
    for (int i = 0; i < window.gDesk->count(); ++i)
        pages << window.gDesk->widget(i)->objectName();
    EXPECT_EQ(pages, QStringList({"Login", "Home", "Message", "Mail", "Contacts", "PrubehOdesilani",
                                  "ZpravaOdeslana", "Pomocne"}));
}

// While signed in, the close box only hides the window: close() returns false, windowClosed is not
// emitted and the worker keeps running. Only the Konec action ends the program, which emits
// windowClosed once and sets both exitRequested and workerStop.
TEST_F(MainWindowTest, ClosingWhileSignedInHidesAndKonecEnds) {
    // Pretends that the desktop shows a tray, so closing hides the window instead of minimising
    // it.
    const ScopedTrayHost tray(true);
    QSignalSpy closed(&window, &TfrmMainDorin::windowClosed);
    SignIn();
    ASSERT_TRUE(WaitFor([&] { return window.isVisible(); }));
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_FALSE(state.workerStop);

    window.ShowApplication();
    EXPECT_TRUE(window.isVisible());
    window.findChild<QAction*>(QStringLiteral("mnuKonec"))->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(state.exitRequested);
    EXPECT_TRUE(state.workerStop);
}

// Once the window is hidden, the tray menu's close item is the way to end the program. It emits
// windowClosed once and removes the tray icon.
TEST_F(MainWindowTest, TheTrayMenuEndsAHiddenProgram) {
    const ScopedTrayHost tray(true);
    QSignalSpy closed(&window, &TfrmMainDorin::windowClosed);
    SignIn();
    window.close();
    ASSERT_FALSE(window.isVisible());
    EXPECT_TRUE(window.trayIcon->isVisible()); // the way back while hidden
    window.pmnuClose->trigger();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window.trayIcon->isVisible());
}

// The close box while signed in hides the window into the tray only where the desktop shows one;
// elsewhere it minimises, and the tray icon's item is disabled with its reason. The offscreen
// desktop answers for itself in the last case.
TEST(TrayHostTest, TheCloseBoxHidesIntoTheTrayOnlyWhereOneIsShown) {
    // The offscreen platform must report no tray. Otherwise the last case, which leaves the answer
    // to the platform, would not test a desktop without a tray.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen desktop has a tray";
    const struct {
        const char* desktop;
        std::optional<bool> trayHost;
        bool hides;
    } cases[] = {{"a tray host", true, true},
                 {"a desktop without a tray host", false, false},
                 {"the offscreen desktop", std::nullopt, false}};
    // Each case gets a fresh state and window, so what one case closes or hides cannot carry into
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        const ScopedTrayHost tray(c.trayHost);
        TNGlobalState state;
        TfrmMainDorin window{state};
        QSignalSpy closed(&window, &TfrmMainDorin::windowClosed);
        window.ShowWorkingShape();
        window.SelectPage(QStringLiteral("Message"));
        window.show();
        ASSERT_TRUE(WaitFor([&] { return window.isVisible(); }));

        EXPECT_FALSE(window.close());
        EXPECT_EQ(closed.count(), 0);
        // The two outcomes are exclusive. With a tray host the window is hidden and not minimised;
        // without one it stays visible but minimised.
        EXPECT_EQ(window.isVisible(), !c.hides);
        EXPECT_EQ(window.isMinimized(), !c.hides);
        if (c.hides) {
            EXPECT_TRUE(window.trayIcon->isVisible());
        }
        // The tray-icon menu item is enabled only when the window can hide into a tray. When it is
        // disabled, a non-empty status tip gives the reason.
        EXPECT_EQ(window.mnuShowTrayIcon->isEnabled(), c.hides);
        EXPECT_EQ(window.mnuShowTrayIcon->statusTip().isEmpty(), c.hides) << "the reason";

        // The tray icon's click or a second instance brings it back.
        window.ShowApplication();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.isMinimized());
        // Konec ends each case the same way, whichever shape closing took, so windowClosed is
        // counted once.
        window.mnuKonec->trigger();
        EXPECT_EQ(closed.count(), 1);
    }
}

// A hidden start without a tray host waits minimised, also when the automatic sign-in shows the
// working pages and when the window is activated; the user bringing it up ends the hidden start.
TEST(TrayHostTest, AHiddenStartWithoutATrayWaitsMinimisedUntilTheUserBringsItUp) {
    // No tray host and a start flagged as automatic. This flag lives on the shared Application
    // object and is cleared again at the end of the test.
    const ScopedTrayHost tray(false);
    Application().autorun = true;
    TNGlobalState state;
    TfrmMainDorin window{state};
    window.ShowLoginShape();
    // With nothing to hide into, HideToTray leaves the window visible but minimised.
    window.HideToTray();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());

    window.ShowWorkingShape();
    window.SelectPage(QStringLiteral("Message"));
    // Neither the sign-in's switch to the working pages nor activation ends the hidden start: the
    // window stays minimised and autorun stays set.
    window.activateWindow();
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible()) << "nothing hides it with no way back";
    EXPECT_TRUE(window.isMinimized());
    EXPECT_TRUE(Application().autorun);

    // The user bringing the window up (showNormal here) clears autorun and requests a sync. The
    // wait allows for that reaction arriving later, through the event loop.
    window.showNormal();
    EXPECT_TRUE(WaitFor([] { return !Application().autorun.load(); }));
    EXPECT_TRUE(state.syncRequested) << "a hidden start synchronises when it is brought up";
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    // Application() is shared across tests, so the flag is reset here and does not leak into later
    // ones.
    Application().autorun = false;
}

// The window and the tray show the icon the desktop shows for the program, in every size it ships.
TEST_F(MainWindowTest, TheWindowAndTheTrayShowTheProgramsIcon) {
    // DORIN_SOURCE_DIR is supplied by the build. The shipped icons are laid out by size, e.g.
    // "<folder>/32x32/apps/...png" for size 32.
    const QString themeFolder = QStringLiteral(DORIN_SOURCE_DIR "/dist/icons/hicolor");
    // The same comparison runs for the window icon and for the tray icon.
    for (const QIcon& icon : {window.windowIcon(), window.trayIcon->icon()}) {
        ASSERT_FALSE(icon.isNull());
        for (const int size : {16, 32, 256}) {
            SCOPED_TRACE(size);
            const QImage shipped(
                QStringLiteral("%1/%2x%2/apps/cz.kalvera.dorin.png").arg(themeFolder).arg(size));
            ASSERT_FALSE(shipped.isNull());
            const QImage shown = icon.pixmap(QSize(size, size)).toImage();
            // The sizes must match before the pixels are compared; otherwise the image comparison
            // would fail without saying why.
            ASSERT_EQ(shown.size(), shipped.size());
            // Both through a pixmap, which may store the colours premultiplied.
            const QImage expected = QPixmap::fromImage(shipped).toImage();
            // Both sides are converted to one format, because equal pixels in different formats do
            // not compare equal as QImages.
            EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
                      expected.convertToFormat(QImage::Format_ARGB32));
        }
    }
}

// On the sign-in page the close box really closes: close() returns true and windowClosed fires
// once, with no tray involved.
TEST_F(MainWindowTest, ClosingFromTheSignInPageEnds) {
    QSignalSpy closed(&window, &TfrmMainDorin::windowClosed);
    window.ShowLoginShape();
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_EQ(closed.count(), 1);
}

// A mouse click on a row both selects and chooses it. Arrow keys only select, Return chooses the
// current row and Delete asks to delete it. Each of these is reported through its own signal
// carrying the row index.
TEST_F(MainWindowTest, SidebarTakesAClickAsRecipientButAKeyboardMoveOnlySelects) {
    SignIn();
    window.listKontakty->addItems({"Adam", "Bohdana", "Cyril"});
    QSignalSpy selected(&window, &TfrmMainDorin::sidebarRowSelected);
    QSignalSpy chosen(&window, &TfrmMainDorin::sidebarRowChosen);
    QSignalSpy deleting(&window, &TfrmMainDorin::sidebarDeletePressed);

    const QRect row = window.listKontakty->visualItemRect(window.listKontakty->item(1));
    // Rows are 18 pixels high, so item 1 spans y 18 to 35 and its centre hits the second name.
    EXPECT_EQ(row.height(), 18);
    QTest::mouseClick(window.listKontakty->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(chosen.count(), 1);
    // takeFirst removes the checked emission, so the later chosen.count() of 0 counts only what
    // the keys did.
    EXPECT_EQ(chosen.takeFirst().at(0).toInt(), 1);
    EXPECT_EQ(selected.last().at(0).toInt(), 1);

    QTest::keyClick(window.listKontakty, Qt::Key_Down);
    // Key_Down from row 1 selects row 2 but emits no choice.
    EXPECT_EQ(selected.last().at(0).toInt(), 2);
    EXPECT_EQ(chosen.count(), 0);
    QTest::keyClick(window.listKontakty, Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.takeFirst().at(0).toInt(), 2);
    QTest::keyClick(window.listKontakty, Qt::Key_Delete);
    ASSERT_EQ(deleting.count(), 1);

    // A click below the rows selects nothing.
    QTest::mouseClick(window.listKontakty->viewport(), Qt::LeftButton, {},
                      QPoint(5, window.listKontakty->viewport()->height() - 2));
    // A click on empty viewport space clears the current row, which is reported as -1 through the
    // selection signal.
    EXPECT_EQ(window.listKontakty->currentRow(), -1);
    EXPECT_EQ(selected.last().at(0).toInt(), -1);
    EXPECT_EQ(chosen.count(), 0);

    // The right button selects the row under the mouse without choosing it, and opens the menu.
    const QRect third = window.listKontakty->visualItemRect(window.listKontakty->item(2));
    // The right click selects row 2. The test then delivers the context-menu event itself at the
    // same point, with global coordinates taken from the viewport, so the sidebar's menu handling
    // runs.
    QTest::mouseClick(window.listKontakty->viewport(), Qt::RightButton, {}, third.center());
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, third.center(),
                                window.listKontakty->viewport()->mapToGlobal(third.center()));
    QApplication::sendEvent(window.listKontakty->viewport(), &menuEvent);
    EXPECT_EQ(window.listKontakty->currentRow(), 2);
    EXPECT_EQ(selected.last().at(0).toInt(), 2);
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_TRUE(WaitFor([&] { return window.popupRKontakty->isVisible(); }));
    // The popup is closed so that no menu stays open when the window is destroyed.
    window.popupRKontakty->close();
}

// recipientLeft is emitted when the focus moves from the recipient box to another control in the
// window. It is not emitted when the box's own drop-down list takes the focus while it is open.
TEST_F(MainWindowTest, LeavingTheRecipientBoxIsReportedButOpeningItsListIsNot) {
    SignIn();
    QSignalSpy left(&window, &TfrmMainDorin::recipientLeft);
    window.activateWindow();
    // Focus only counts inside the active window, so activation is awaited before the focus is
    // set.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.combo0Prijemce->setFocus();
    ASSERT_TRUE(WaitFor([&] { return window.combo0Prijemce->hasFocus(); }));
    window.combo0Prijemce->addItems({"777123456", "602111222"});
    window.combo0Prijemce->showPopup();
    QApplication::processEvents();
    window.combo0Prijemce->hidePopup();
    // The offscreen platform does not hand the activation back by itself.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.combo0Prijemce->setFocus();
    ASSERT_TRUE(WaitFor([&] { return window.combo0Prijemce->hasFocus(); }));
    // Opening and closing the list has produced no report so far.
    EXPECT_EQ(left.count(), 0);
    window.memo00Text->setFocus();
    // Moving to the message text is a real leave, and is reported once.
    ASSERT_TRUE(WaitFor([&] { return left.count() == 1; }));
}

// The click that brings the window back may put the focus into another control; the text's
// selection on activation must not take it away afterwards.
TEST_F(MainWindowTest, ComingBackSelectsTheTextButLeavesTheFocusWhereTheUserPutsIt) {
    SignIn();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Text typed before leaving the window, which activation is expected to select.
    window.memo00Text->setPlainText(QStringLiteral("Rozepsano"));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    // What the click does once the window is active again.
    const QMetaObject::Connection click = QObject::connect(
        &window, &TfrmMainDorin::activated, &window,
        [this] { window.combo0Prijemce->setFocus(Qt::MouseFocusReason); }, Qt::QueuedConnection);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(WaitFor([&] { return window.combo0Prijemce->hasFocus(); }));
    // The 50 ms pause gives delayed activation work a chance to take the focus back before it is
    // checked.
    QTest::qWait(50);
    EXPECT_TRUE(window.combo0Prijemce->hasFocus());
    // The whole draft is selected, even though the focus stays in the recipient box.
    EXPECT_EQ(window.memo00Text->textCursor().selectedText(), QStringLiteral("Rozepsano"));

    // The click may also arrive before the activation.
    QObject::disconnect(click);
    window.memo00Text->setFocus();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Second order: the focus is moved while the window is still inactive, before it is activated
    // again.
    window.combo0Prijemce->setFocus(Qt::MouseFocusReason);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::qWait(50);
    EXPECT_TRUE(window.combo0Prijemce->hasFocus());
}

TEST_F(MainWindowTest, DraggingTheSplitterReportsTheSidebarsWidthDownToThirtyPixels) {
    SignIn();
    // Starts from a known sidebar width of 200, so the drag results below are exact.
    window.SetSidebarWidth(200);
    ASSERT_TRUE(WaitFor([&] { return window.pSidebar->width() == 200; }));
    QSignalSpy widths(&window, &TfrmMainDorin::sidebarWidthChanged);
    // Handle 1 lies between the splitter's first and second widgets, which is the sidebar's left
    // edge.
    QSplitterHandle* handle = window.splitSidebar->handle(1);
    // Press, move and release on the handle, all at mid-height and starting 2 pixels into it.
    const auto drag = [&](int dx) {
        const QPoint start(2, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTest::mouseMove(handle, start + QPoint(dx, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(dx, 0));
    };
    drag(-40); // the handle is on the sidebar's left: leftwards widens it
    ASSERT_FALSE(widths.isEmpty());
    // 200 + 40 = 240: moving left by 40 widens the sidebar by 40.
    EXPECT_EQ(widths.last().at(0).toInt(), 240);
    EXPECT_EQ(window.pSidebar->width(), 240);
    // 240 - 400 would be negative, so the width stops at its 30-pixel minimum.
    drag(400);
    EXPECT_EQ(widths.last().at(0).toInt(), 30);
    EXPECT_EQ(window.pSidebar->width(), 30);
    // The window's own layouts are not the user's choice.
    const auto reported = widths.count();
    window.ShowLoginShape();
    window.SetSidebarWidth(100);
    QApplication::processEvents();
    EXPECT_EQ(widths.count(), reported);
}

// The place stored at the end of a run is where the next run puts the window, to the pixel,
// whether it was closed in its normal state or maximised.
TEST_F(MainWindowTest, TheStoredPlaceComesBackExactlyAlsoAfterClosingMaximised) {
    // The settings are keyed by the primary screen's size, so that each screen resolution keeps
    // its own place.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    TNSetup setup("KalveraAppSetup", screen.width(), screen.height());
    window.SetSettings(&setup);
    SignIn();
    window.resize(500, 400);
    window.move(60, 50);
    ASSERT_TRUE(WaitFor([&] { return window.frameGeometry().topLeft() == QPoint(60, 50); }));
    const QRect normalFrame = window.frameGeometry();
    // The frame's corner differs from the client area's corner. Without that difference, comparing
    // frames could not tell the two apart.
    ASSERT_NE(window.geometry().topLeft(), normalFrame.topLeft()) << "the window has a frame";

    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        if (maximised) {
            window.showMaximized();
            ASSERT_TRUE(WaitFor([&] { return window.isMaximized(); }));
        }
        // StoreGeometry also takes the window out of the maximised state, which the next wait
        // shows. The normal frame stored is therefore the same in both rounds.
        window.StoreGeometry(); // as the run ends
        ASSERT_TRUE(WaitFor([&] { return !window.isMaximized(); }));
        // The key carries the screen size; on a 1920x1080 screen it reads
        // Maximalizovano_1920x1080. It holds whether the window was maximised when the run ended.
        EXPECT_EQ(setup.GetBool(QStringLiteral("Maximalizovano_%1x%2")
                                    .arg(screen.width())
                                    .arg(screen.height())
                                    .toStdString()),
                  maximised);

        // The next run's window.
        TNGlobalState nextState;
        TfrmMainDorin next(nextState);
        next.SetSettings(&setup);
        next.ShowWorkingShape();
        next.SelectPage(QStringLiteral("Message"));
        next.show();
        // RestoreGeometry is called after show, as in a run. The maximise timer is then stopped so
        // that the restored normal frame can be measured before any maximising.
        next.RestoreGeometry();
        next.timerMaximize->stop(); // the normal place, before it is maximised again
        // On failure, the frame actually restored is printed.
        EXPECT_TRUE(WaitFor([&] { return next.frameGeometry() == normalFrame; }))
            << next.frameGeometry().x() << "," << next.frameGeometry().y() << " "
            << next.frameGeometry().width() << "x" << next.frameGeometry().height();
    }
}

// The sending-progress page disables the quick panel, the contact list and the send command. Only
// the cancel button stays usable, and the row of return buttons stays hidden until sending has
// finished.
TEST_F(MainWindowTest, ProgressAndConfirmationPagesLockTheComposeControls) {
    SignIn();
    window.SelectPage(QStringLiteral("PrubehOdesilani"));
    EXPECT_FALSE(window.pFast->isEnabled());
    EXPECT_FALSE(window.listKontakty->isEnabled());
    EXPECT_FALSE(window.mnuSend->isEnabled());
    EXPECT_FALSE(window.p1Tlacitka->isVisible());
    EXPECT_TRUE(window.btn1ZrusitOdesilaniSMS->isEnabled());
    EXPECT_EQ(window.windowTitle(),
              QString::fromUtf8("Odesílám zprávu | SMS Virnel © Kalvera s.r.o. 2013"));

    // The button row is shown by hand so that btn1Zpet can be clicked, as it would be once sending
    // finished. Going back re-enables the compose controls.
    window.p1Tlacitka->show();
    window.btn1Zpet->click();
    EXPECT_EQ(window.ActivePage(), QStringLiteral("Message"));
    EXPECT_TRUE(window.pFast->isEnabled());
    EXPECT_TRUE(window.mnuSend->isEnabled());
}

TEST_F(MainWindowTest, TheMessageTextTakesTheMaximumOnceTheUserTypes) {
    SignIn();
    // 482 is two above the usual 480. The typing below should bring the limit back to 480.
    window.memo00Text->setMaxLength(482); // a gate change allows two more for restored texts
    window.memo00Text->setFocus();
    // 481 typed characters leave 480 in the text, and the limit is back at 480.
    Type(window.memo00Text, QString(481, QLatin1Char('a')));
    EXPECT_EQ(window.memo00Text->toPlainText().size(), 480);
    EXPECT_EQ(window.memo00Text->maxLength(), 480);
}

// Each dialog, once opened, opens another one inside itself. This continues until UniDialog
// refuses once kMaxDialogs dialogs are open. The refusal returns -1 and shows one error box, and
// closing then unwinds every level back to the first call, which returns 0.
TEST_F(MainWindowTest, The33rdNestedDialogIsRefused) {
    int opened = 0;
    int refusedSlot = 0;
    // Each dialog, once it shows, opens the next one inside it and closes when that returns.
    QObject::connect(&window, &TfrmMainDorin::dialogOpened, &window, [&](TfrmUnidlgDorin* d) {
        ++opened;
        // The single-shot uses d as its context and only runs after the dialog has been shown. The
        // nested call therefore happens inside that dialog's own event loop.
        QTimer::singleShot(0, d, [&, d] {
            const int slot = window.UniDialog(QStringLiteral("OProgramu"), 0);
            if (slot < 0)
                refusedSlot = slot;
            // Slots count from 0. While dialog d is open and its nested call has returned, d->slot
            // + 1 dialogs are still open; for example, the first dialog (slot 0) sees 1.
            EXPECT_EQ(window.OpenDialogCount(), d->slot + 1) << "the open ones stay";
            d->btnZavrit->click();
        });
    });
    EXPECT_EQ(window.UniDialog(QStringLiteral("OProgramu"), 0), 0);
    EXPECT_EQ(opened, TfrmMainDorin::kMaxDialogs);
    EXPECT_EQ(refusedSlot, -1);
    EXPECT_EQ(window.OpenDialogCount(), 0);
    const std::vector<platform::MessageRequest> shown = MessageBoxes::TakeAnswered();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "CHYBA");
    // The expected text is converted with ToWin1250, because the message boxes are recorded in
    // that encoding.
    EXPECT_EQ(shown[0].text, ToWin1250("Dialogové okno se nepodařilo otevřít!"));
}

// Without the stores a page that works on them cannot be prepared.
TEST_F(MainWindowTest, APageThatCannotBePreparedIsReportedAndFreesItsSlot) {
    QSignalSpy opened(&window, &TfrmMainDorin::dialogOpened);
    // The call still returns 0, but no dialog is shown, the slot it held is released and one error
    // box reports the failed preparation.
    EXPECT_EQ(window.UniDialog(QStringLiteral("Kredit"), 0), 0);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(window.OpenDialogCount(), 0);
    const std::vector<platform::MessageRequest> shown = MessageBoxes::TakeAnswered();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, ToWin1250("Chyba při inicializaci dialogového okna!"));
}

// A non-zero windowRequest in the shared state is carried out on the GUI side through the
// windowRequest signal. windowBusy is true while the handler runs. Afterwards the request is reset
// to 0 and windowBusy is cleared, which a polling loop can observe.
TEST_F(MainWindowTest, WindowRequestsRunWhileTheWindowIsBusy) {
    std::vector<std::pair<int, bool>> applied;
    QObject::connect(&window, &TfrmMainDorin::windowRequest, &window,
                     [&](int command) { applied.emplace_back(command, state.windowBusy.load()); });
    state.windowRequest = 2;
    // The request is picked up without any call from the test, so the test waits until it has been
    // taken and reset.
    ASSERT_TRUE(WaitFor([&] { return state.windowRequest == 0; }));
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], std::make_pair(2, true));
    EXPECT_FALSE(state.windowBusy);
}

// --- Start-up: the sign-in page first, the working pages right after its first paint.

// Records whether the working pages existed when the window was first painted.
class FirstPaintProbe : public QObject {
public:
    // Watches the window's events from the moment it is built, so the first paint is not missed.
    explicit FirstPaintProbe(TfrmMainDorin& window) : window_(window) {
        window_.installEventFilter(this);
    }
    // Stays empty until the window's first paint. It then holds whether the working pages existed
    // at that paint, and later paints never change it.
    std::optional<bool> builtAtFirstPaint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Paint && !builtAtFirstPaint)
            builtAtFirstPaint = window_.workingPagesBuilt();
        // The base filter lets every event through, so the window still paints normally.
        return QObject::eventFilter(watched, event);
    }

private:
    TfrmMainDorin& window_;
};

// The navigation column paints its own look: white at rest, the hover gradient on the page shown.
// The password box hides what is typed behind asterisks.
TEST_F(MainWindowTest, TheShownPagesButtonIsLitAndThePasswordShowsAsterisks) {
    SignIn();
    window.btnMessage->setChecked(true);
    window.btnMail->setChecked(false);
    // Samples the pixel 1 pixel in from the left, at mid-height, from an image of the button as
    // drawn.
    const auto leftEdge = [](QWidget& button) {
        return button.grab().toImage().pixelColor(1, button.height() / 2);
    };
    EXPECT_EQ(leftEdge(*window.btnMail), QColor(Qt::white));
    // Between the gradient's ends, FFEEB8 at the top and FFC300 at the bottom.
    const QColor lit = leftEdge(*window.btnMessage);
    EXPECT_EQ(lit.red(), 0xFF);
    // Strict bounds on green and blue place the colour strictly inside the gradient, not at either
    // end.
    EXPECT_GT(lit.green(), 0xC3);
    EXPECT_LT(lit.green(), 0xEE);
    EXPECT_GT(lit.blue(), 0x00);
    EXPECT_LT(lit.blue(), 0xB8);

    window.edit9Pass->setText(QStringLiteral("tajne"));
    // Five typed characters show as five asterisks.
    EXPECT_EQ(window.edit9Pass->displayText(), QStringLiteral("*****"));
}

TEST_F(MainWindowTest, TheInformationBarShowsANoticeAsPlainText) {
    SignIn();
    const QString markup = QStringLiteral("<b>Akce</b> <a href=\"https://example.cz\">zde</a>");
    // The notice's text contains markup on purpose. The label must show it as literal characters.
    window.QueueNotice(markup, QString(), 1);
    ASSERT_TRUE(WaitFor([&] { return window.labelInfo->text() == markup; }));
    EXPECT_EQ(window.labelInfo->textFormat(), Qt::PlainText);
    // The label asks for at least the width of the raw markup, so the tags and all are shown in
    // full instead of being cut off.
    EXPECT_GE(window.labelInfo->sizeHint().width(),
              window.labelInfo->fontMetrics().horizontalAdvance(markup));
}

// The text a reader sees in the hint that the widget shows when the mouse rests on it.
QString ShownHint(QWidget& widget) {
    // Sends the same help event a resting mouse produces, at (2, 2) inside the widget, and then
    // looks for the visible tooltip window among the top-level widgets.
    const QPoint at(2, 2);
    QHelpEvent event(QEvent::ToolTip, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
    QLabel* tip = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            tip = qobject_cast<QLabel*>(top);
    if (tip == nullptr)
        return QStringLiteral("(no hint shown)");
    QString shown = tip->text();
    // A tip shown as rich text is turned into the plain text a reader would see, so markup that
    // was rendered no longer equals the input. For example, "&amp;" would read "&".
    if (tip->textFormat() == Qt::RichText ||
        (tip->textFormat() == Qt::AutoText && Qt::mightBeRichText(shown))) {
        QTextDocument document;
        document.setHtml(shown);
        shown = document.toPlainText();
    }
    // Hides the tip so that the next call cannot find this one still open.
    QToolTip::hideText();
    return shown;
}

// Hints that carry texts from below the window (the information bar's, the status panels') show
// them as they stand: tags and links in the service's text are neither formatting nor live.
TEST_F(MainWindowTest, HintsShowTheirTextsAsPlainText) {
    SignIn();
    QtWindowPort port{window};
    const QString markup =
        QStringLiteral("<b>Akce</b> <a href=\"https://example.cz\">zde</a> &amp; dál\n2. řádek");
    window.QueueNotice(QStringLiteral("Oznámení"), markup, 1);
    ASSERT_TRUE(WaitFor([&] { return window.labelInfo->text() == QStringLiteral("Oznámení"); }));
    // Both status panels get the same markup through the port as their hint; the colours passed in
    // are only what the call requires.
    port.SetStatusPanel(TNWindowPort::kCreditPanel, "Kredit", ToCz(markup));
    port.SetConnectionIndicator(0x00FF00, 0x008000, ToCz(markup));
    const std::pair<const char*, QWidget*> hinted[] = {
        {"information bar", window.labelInfo},
        {"credit panel", window.statusView->panel(StatusBarView::kCredit)},
        {"connection indicator", window.statusView->panel(StatusBarView::kConnection)},
    };
    // Each hint must read exactly as the raw markup, tags, entity and line break included.
    for (const auto& [name, widget] : hinted)
        EXPECT_EQ(ShownHint(*widget).toStdString(), markup.toStdString()) << name;
}

// The program's style reads a standard icon only when it is drawn and keeps the sizes drawn; what
// it draws is the platform style's own icon, at every size, also when asked again.
TEST(ProgramStyleTest, StandardIconsDrawAsThePlatformStylesAtEverySize) {
    // The program installs a proxy style, which the test needs in order to reach the platform
    // style underneath it.
    auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_DirHomeIcon, QStyle::SP_FileIcon, QStyle::SP_DialogHelpButton}) {
        const QIcon base = style->baseStyle()->standardIcon(which);
        // A second round asks for each icon again, so that an icon served again is checked as well
        // as the first one drawn.
        for (int round = 0; round < 2; ++round) {
            const QIcon icon = style->standardIcon(which);
            ASSERT_FALSE(icon.isNull());
            for (const int size : {16, 24, 32, 64}) {
                SCOPED_TRACE(testing::Message() << which << " at " << size);
                // The size the icon reports and its normal and disabled pixmaps must all equal the
                // base style's, at each size.
                EXPECT_EQ(icon.actualSize(QSize(size, size)), base.actualSize(QSize(size, size)));
                EXPECT_EQ(icon.pixmap(size).toImage(), base.pixmap(size).toImage());
                EXPECT_EQ(icon.pixmap(size, QIcon::Disabled).toImage(),
                          base.pixmap(size, QIcon::Disabled).toImage());
            }
        }
    }
}

// Before the window is shown, none of the working pages or their controls exist. They are built
// only after the sign-in page's first paint, and the sign-in page stays active afterwards.
TEST(MainWindowStartTest, TheSignInPageIsPaintedBeforeTheWorkingPagesAreBuilt) {
    TNGlobalState state;
    TfrmMainDorin window{state};
    // Installed before show, so the first paint event is seen.
    FirstPaintProbe probe(window);
    EXPECT_FALSE(window.workingPagesBuilt());
    EXPECT_EQ(window.memo00Text, nullptr);
    EXPECT_EQ(window.pFast, nullptr);
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("list1Stav")), nullptr);
    window.ShowLoginShape();
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.workingPagesBuilt(); }));
    ASSERT_TRUE(probe.builtAtFirstPaint.has_value());
    // At the first paint the working pages were not yet built, so the sign-in page appeared
    // without waiting for them.
    EXPECT_FALSE(*probe.builtAtFirstPaint);
    EXPECT_EQ(window.ActivePage(), QStringLiteral("Login"));
    EXPECT_NE(window.memo00Text, nullptr);
    EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("btn2OK")), nullptr);
    ASSERT_NE(window.pFast, nullptr);
    EXPECT_FALSE(window.pFast->isVisible()); // the sign-in page shows no quick panel
    // The text-editing commands reach the compose page's controls too.
    EXPECT_NE(window.popupText, nullptr);
}

// Whatever needs a working page before the first paint (the controller through the port, a
// page switch, a start hidden in the tray) builds them there and then.
TEST(MainWindowStartTest, WhateverNeedsAWorkingPageFirstBuildsThem) {
    // Each entry is one kind of early need. Each runs on a fresh window that has never been
    // painted, and must leave the working pages built.
    const std::vector<std::pair<const char*, std::function<void(TfrmMainDorin&)>>> needs = {
        {"the port sets a compose control",
         [](TfrmMainDorin& w) {
             QtWindowPort port{w};
             port.SetText("memo00Text", "Ahoj");
             // The port may hand the text over later, so the test waits for the build before
             // reading it back.
             ASSERT_TRUE(WaitFor([&] { return w.workingPagesBuilt(); }));
             EXPECT_EQ(w.memo00Text->toPlainText(), QStringLiteral("Ahoj"));
         }},
        {"the port selects the progress page",
         [](TfrmMainDorin& w) {
             QtWindowPort port{w};
             port.SelectPage("gDesk", "PrubehOdesilani");
             ASSERT_TRUE(WaitFor([&] { return w.ActivePage() == "PrubehOdesilani"; }));
             // The cancel button gets the focus when the window is visible; a window that is not
             // shown cannot take the focus.
             EXPECT_TRUE(w.btn1ZrusitOdesilaniSMS->hasFocus() || !w.isVisible());
         }},
        {"a progress line", [](TfrmMainDorin& w) { w.AddProgressLine(QStringLiteral("x")); }},
        {"the sidebar is placed",
         [](TfrmMainDorin& w) { w.PlaceSidebar(SettingsToggles::kSidebarLeft, 150); }},
        {"a start hidden in the tray", [](TfrmMainDorin& w) { w.HideToTray(); }},
        {"the quick panel is placed at the bottom",
         [](TfrmMainDorin& w) {
             w.PlaceQuickPanel(SettingsToggles::kQuickPanelBottom);
             // The central widget's layout is a vertical column. Placing the quick panel at the
             // bottom puts it directly below the page area pDesk.
             const auto* column = static_cast<QVBoxLayout*>(w.centralWidget()->layout());
             EXPECT_EQ(column->indexOf(w.pFast), column->indexOf(w.pDesk) + 1);
         }},
    };
    for (const auto& [what, need] : needs) {
        SCOPED_TRACE(what);
        TNGlobalState state;
        TfrmMainDorin window{state};
        ASSERT_FALSE(window.workingPagesBuilt());
        need(window);
        EXPECT_TRUE(window.workingPagesBuilt());
        // list1Stav belongs to the progress page, so a non-null pointer shows that the pages
        // really exist, not just the flag.
        EXPECT_NE(window.list1Stav, nullptr);
    }
}

} // namespace
