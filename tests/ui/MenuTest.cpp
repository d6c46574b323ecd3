// The main menu's settings, panel positions, start-up entry, web pages and shortcuts, and the tray
// menu, in the whole desktop program against a real kalvera-service.
#include "app/SettingsToggles.h"
#include "net/TNServiceApi.h"
#include "storage/TNSetup.h"
#include "tests/ui/DesktopFixture.h"

#include <QAction>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class MenuTest : public DesktopTest {
protected:
    void OpenSignedIn() {
        Open(*service);
        SignIn(demo.email, demo.password);
    }
    void SignOutAndIn() {
        SignOut();
        SignIn(demo.email, demo.password);
    }
    // "Konec", then the program started again and signed in: by itself when the password was
    // remembered (signing out forgets it).
    void Restart() {
        window().mnuKonec->trigger();
        desktop.reset();
        Open(*service);
        if (window().edit9Pass->text().isEmpty())
            SignIn(demo.email, demo.password);
        ASSERT_TRUE(WaitFor([&] { return window().ActivePage() == QLatin1String("Message"); },
                            kServiceTimeoutMs));
    }
    QAction* Item(const char* name) {
        QAction* item = window().findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    TNSetup& Settings() { return desktop->objects().setup; }
    fs::path AutostartFolder() { return folder / "home/home/.config/autostart"; }
    int AutostartEntries() {
        int count = 0;
        if (fs::exists(AutostartFolder()))
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(AutostartFolder()))
                ++count;
        return count;
    }
    // Where a widget stands below the menu bar.
    QRect Placed(const QWidget* widget) {
        return QRect(widget->mapTo(window().centralWidget(), QPoint(0, 0)), widget->size());
    }
};

struct FlagCase {
    const char* item;
    const char* key;
    bool negated; // ticked while the flag is off
};

const FlagCase kFlags[] = {
    {"mnuViewContactsOptions", "ZobrazitMoznostiKontaktu", false},
    {"mnuShowStatusBar", "ShowStatusBar", false},
    {"mnuAfterSentArchive", "Archivovat", false},
    {"mnuAfterSentDeleteText", "VymazatText", false},
    {"mnuAfterSentDeleteRecipient", "VymazatCislo", false},
    {"mnuAutorun", "SettingsStartup", false},
    {"mnuDontExit", "SettingsAppExitAllowed", true},
    {"mnuShowTrayIcon", "ShowTrayIcon", false},
    {"mnuPovolitZvuk", "PovolitZvuk", false},
    {"mnuAutomatickeNastaveniOperatoraPodlePredvolby",
     "AutomatickeNastaveniOperatoraPodlePredvolby", false},
    {"mnuPovolitAutomatickyRestart", "PovolitAutomatickyRestart3", false},
    {"mnuPovolitAutomatickouAktualizaci", "PovolitAutomatickouAktualizaci", false},
    {"mnuPriVypadkuOdeslatPlacenouSMS", "PriVypadkuOdeslatPlacenouSMS", false},
    {"mnuZavritHorniReklamniPruh", "ZavritHorniReklamniPruh", false},
    {"mnuZakazatDialogovouReklamu", "ZakazatDialogovouReklamu", false},
    {"mnuZakazatInfoPanelAds", "ShowInfoPanelAds", true},
};

// Each flag item, clicked once: the setting turns over and the tick shows the stored value, also
// after signing out and in and after a restart.
TEST_F(MenuTest, EveryFlagItemStoresThenTicksAndKeepsItsValue) {
    const ScopedTrayHost tray(true); // the tray icon's item needs one
    OpenSignedIn();
    std::vector<bool> changed;
    for (const FlagCase& c : kFlags) {
        const bool before = Settings().GetBool(c.key);
        EXPECT_EQ(Item(c.item)->isChecked(), before != c.negated) << c.item << " at sign-in";
        Item(c.item)->trigger();
        changed.push_back(!before);
        EXPECT_EQ(Settings().GetBool(c.key), !before) << c.item;
        EXPECT_EQ(Item(c.item)->isChecked(), !before != c.negated) << c.item;
    }
    EXPECT_EQ(BoxesTitled("Automatická aktualizace").size(), 1u);
    // What the changed flags show at once: no contact options, no status bar, the compose page's
    // boxes as the after-send items.
    EXPECT_FALSE(window().pMoznosti->isVisible());
    EXPECT_FALSE(window().statusView->isVisible());
    EXPECT_EQ(window().check0Archivovat->isChecked(), Settings().GetBool("Archivovat"));
    EXPECT_EQ(window().check0VymazatCislo->isChecked(), Settings().GetBool("VymazatCislo"));

    const auto expectKept = [&](const char* when) {
        for (std::size_t i = 0; i < std::size(kFlags); ++i) {
            const FlagCase& c = kFlags[i];
            EXPECT_EQ(Settings().GetBool(c.key), changed[i]) << c.item << when;
            EXPECT_EQ(Item(c.item)->isChecked(), changed[i] != c.negated) << c.item << when;
        }
        EXPECT_FALSE(window().pMoznosti->isVisible()) << when;
        EXPECT_FALSE(window().statusView->isVisible()) << when;
    };
    SignOutAndIn();
    expectKept(" after signing out and in");
    Restart();
    expectKept(" after a restart");
}

// The compose page's check box and the menu item are one setting.
TEST_F(MenuTest, TheAfterSendBoxAndItsItemShowEachOthersChange) {
    OpenSignedIn();
    QAction* item = Item("mnuAfterSentDeleteText");
    ASSERT_TRUE(window().check0VymazatText->isChecked());
    item->trigger();
    EXPECT_FALSE(window().check0VymazatText->isChecked());
    window().check0VymazatText->click();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(Settings().GetBool("VymazatText"));
}

TEST_F(MenuTest, PanelsStandWhereTheMenuPutsThemAlsoAfterSignInAndRestart) {
    OpenSignedIn();
    // window(), not a reference kept: a restart makes a new window.
    const auto quickPanelBelowDesk = [&] {
        return Placed(window().pFast).top() >= Placed(window().pDesk).bottom() &&
               Placed(window().pFast).bottom() < Placed(window().statusView).top();
    };
    const auto sidebarLeft = [&] {
        return Placed(window().pSidebar).right() < Placed(window().pMessage0).left() &&
               window().SidebarWidth() == Settings().GetInt("SirkaSidebaru");
    };
    ASSERT_TRUE(Placed(window().pFast).bottom() < Placed(window().pDesk).top());
    ASSERT_TRUE(Placed(window().pSidebar).left() > Placed(window().pMessage0).right());

    Item("mnuViewFastBottom")->trigger();
    Item("mnuViewSidebarLeft")->trigger();
    EXPECT_EQ(Settings().GetInt("PoziceFastu"), 3);
    EXPECT_EQ(Settings().GetInt("PoziceSidebaru"), 4);
    EXPECT_TRUE(WaitFor(quickPanelBelowDesk));
    EXPECT_TRUE(WaitFor(sidebarLeft)) << window().SidebarWidth();

    SignOutAndIn();
    EXPECT_TRUE(WaitFor(quickPanelBelowDesk)) << "after signing out and in";
    EXPECT_TRUE(WaitFor(sidebarLeft)) << "after signing out and in";
    Restart();
    EXPECT_TRUE(Item("mnuViewFastBottom")->isChecked());
    EXPECT_TRUE(Item("mnuViewSidebarLeft")->isChecked());
    EXPECT_TRUE(WaitFor(quickPanelBelowDesk)) << "after a restart";
    EXPECT_TRUE(WaitFor(sidebarLeft)) << "after a restart";

    // Hidden panels stay hidden when the compose page comes back.
    Item("mnuViewFastHide")->trigger();
    Item("mnuViewSidebarHide")->trigger();
    window().SelectPage(QStringLiteral("ZpravaOdeslana"));
    window().SelectPage(QStringLiteral("Message"));
    EXPECT_FALSE(window().pFast->isVisible());
    EXPECT_FALSE(window().pSidebar->isVisible());
    EXPECT_TRUE(WaitFor([&] { return Placed(window().pDesk).top() == 0; }));

    Item("mnuViewFastTop")->trigger();
    Item("mnuViewSidebarRight")->trigger();
    EXPECT_EQ(Settings().GetInt("PoziceSidebaru"), 2);
    EXPECT_TRUE(WaitFor([&] {
        return Placed(window().pFast).bottom() < Placed(window().pDesk).top() &&
               Placed(window().pSidebar).left() > Placed(window().pMessage0).right() &&
               window().SidebarWidth() == Settings().GetInt("SirkaSidebaru");
    }));
}

// On, on again (the next sign-in writes it anew), off, on: one entry that starts this program
// hidden, or none.
TEST_F(MenuTest, TheStartupEntryIsOneAutostartFileOrNone) {
    OpenSignedIn();
    const fs::path entry = AutostartFolder() / "Kalvera-SMS-Virnel.desktop";
    ASSERT_TRUE(fs::exists(entry));
    const std::string content = TempFolder::ReadFile(entry);
    EXPECT_NE(
        content.find("Exec=\"" + fs::canonical("/proc/self/exe").string() + "\" \"-autorun\""),
        std::string::npos)
        << content;
    SignOutAndIn();
    EXPECT_EQ(AutostartEntries(), 1);

    Item("mnuAutorun")->trigger();
    EXPECT_EQ(AutostartEntries(), 0);
    EXPECT_FALSE(Item("mnuAutorun")->isChecked());
    SignOutAndIn();
    EXPECT_EQ(AutostartEntries(), 0);
    Item("mnuAutorun")->trigger();
    EXPECT_EQ(AutostartEntries(), 1);
    EXPECT_TRUE(Item("mnuAutorun")->isChecked());
}

TEST_F(MenuTest, WithNeukoncovatProgramUntickedTheCloseBoxEndsTheProgram) {
    OpenSignedIn();
    QSignalSpy closed(&window(), &TfrmMainDorin::windowClosed);
    ASSERT_TRUE(Item("mnuDontExit")->isChecked());
    Item("mnuDontExit")->trigger();
    window().close();
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MenuTest, SirkaOknaGivesTheWindow846Pixels) {
    OpenSignedIn();
    Item("mnuWindowWidth870shadow")->trigger();
    EXPECT_TRUE(WaitFor([&] { return window().frameGeometry().width() == 846; }))
        << window().frameGeometry().width();
}

// Every web page goes to the desktop's browser at the service's addresses.
TEST_F(MenuTest, WebPagesOpenAtTheServicesAddresses) {
    RecordOpenedAddresses();
    Open(*service);
    window().btn9NewAccount->click();
    emit window().label9ForgotPassword->clicked();
    SignIn(demo.email, demo.password);
    Item("mnuHomepage")->trigger();
    Item("mnuSupport")->trigger();
    Item("mnuDoporucitProgram")->trigger();
    window().btnFastDoporucit->click();

    const std::string base = service->httpUrl();
    const std::string recommendation = RecommendationPageUrl(desktop->controller().context());
    EXPECT_EQ(recommendation.rfind(base + "/products/sms-virnel/recommend.php?Username=", 0), 0u)
        << recommendation;
    // Each address goes to a browser process of its own, and two started at once may write in
    // either order: what is compared is which pages opened.
    std::vector<std::string> opened = Opened(6);
    std::vector<std::string> expected{base + "/cs/user/new.php",
                                      base + "/cs/user/get-password.php",
                                      base + "/products/sms-virnel/",
                                      base + "/?go=support",
                                      recommendation,
                                      recommendation};
    std::sort(opened.begin(), opened.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(opened, expected);
    EXPECT_NE(recommendation.find("&Email="), std::string::npos) << recommendation;
}

// "Nová SMS" starts a message to somebody new: the recipient box takes the focus.
TEST_F(MenuTest, NewMessagePutsTheFocusInTheRecipientBox) {
    OpenSignedIn();
    MakeActive();
    for (QWidget* trigger : std::vector<QWidget*>{window().btnNovaZprava, nullptr}) {
        window().memo00Text->setFocus();
        ASSERT_TRUE(WaitFor([&] { return window().memo00Text->hasFocus(); }));
        if (trigger != nullptr)
            QTest::mouseClick(trigger, Qt::LeftButton);
        else
            window().mnuNovaZprava->trigger();
        EXPECT_TRUE(WaitFor([&] { return window().combo0Prijemce->hasFocus(); }))
            << (trigger != nullptr ? "button" : "menu");
    }
}

// The shortcuts of the menu, also those given at run time.
TEST_F(MenuTest, ShortcutsReachTheirItems) {
    OpenSignedIn();
    RecordDialogs();
    MakeActive();
    const bool archived = Settings().GetBool("Archivovat");
    QTest::keyClick(&window(), Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(Settings().GetBool("Archivovat"), !archived);
    const bool cleared = Settings().GetBool("VymazatCislo");
    QTest::keyClick(&window(), Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(Settings().GetBool("VymazatCislo"), !cleared);
    QSignalSpy second(window().mnuSend2, &QAction::triggered);
    QSignalSpy third(window().mnuSend3, &QAction::triggered);
    QTest::keyClick(&window(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(&window(), Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(second.count(), 1);
    EXPECT_EQ(third.count(), 1);
    // Ctrl with the Enter of the numeric keypad is Ctrl+Enter too.
    QTest::keyClick(&window(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(second.count(), 2);

    QTest::keyClick(&window(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    MakeActive(); // the offscreen platform does not hand the activation back from a dialog
    QTest::keyClick(&window(), Qt::Key_F8);
    EXPECT_TRUE(WaitFor([&] { return dialogs.size() == 2; }));
    EXPECT_EQ(dialogs, (QStringList{QStringLiteral("NovyKontakt -1"), QStringLiteral("Archiv 0")}));
}

// "Upravit pozici okna" brings a window that went off the screen back to the middle.
TEST_F(MenuTest, TheTrayMenuPutsTheWindowBackInTheWorkArea) {
    const ScopedTrayHost tray(true);
    OpenSignedIn();
    TfrmMainDorin& w = window();
    const QRect area = w.screen()->availableGeometry();
    w.move(area.right() + 500, area.bottom() + 500);
    w.HideToTray();
    ASSERT_FALSE(w.isVisible());
    w.pmnuCorrectWindowPosition->trigger();
    EXPECT_TRUE(w.isVisible());
    const QRect frame = w.frameGeometry();
    EXPECT_LE(frame.height(), area.height());
    EXPECT_EQ(frame.left(), area.left() + area.width() / 2 - frame.width() / 2);
    EXPECT_EQ(frame.top(), area.top() + area.height() / 2 - frame.height() / 2 - 30);
}

} // namespace
