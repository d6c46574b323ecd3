// The status bar's links, the information bar's notices and the program's sounds, in the whole
// desktop program against a real kalvera-service.
#include "net/TNContext.h"
#include "tests/support/RecordingAudio.h"
#include "tests/ui/DesktopFixture.h"
#include "update/TNUpdate.h"

#include <QAction>
#include <QEnterEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const char* const kNewVersionText =
    "Na internetu je pro Vás zdarma k dispozici aktualizace aplikace. Stahujte ZDE.";
const char* const kDownloadedText =
    "Byla stažena data pro aktualizaci aplikace. Při ukončení bude program aktualizován.";

class StatusBarTest : public DesktopTest {
protected:
    // An account of its own on a service of its own, signed in, with the sound thread running.
    void SignInWithSounds(std::int64_t credit = 100000,
                          const std::function<void()>& beforeSignIn = {}) {
        ASSERT_TRUE(own.ok()) << own.error();
        const ServiceAccount account{"zvuk@example.cz", "hesloZvuk1", credit};
        ASSERT_TRUE(own.AddAccount(account));
        Open(own, "home", &audio);
        if (beforeSignIn)
            beforeSignIn();
        SignIn(account.email, account.password);
        // The sign-in's first exchange brings the account's credit; a test that makes the program
        // believe in another credit does so after it.
        WaitForIdleWorker();
        ASSERT_TRUE(WaitFor([&] { return desktop->sound() != nullptr; }));
        ASSERT_TRUE(WaitFor([&] { return desktop->sound()->Loaded(TZvuk::kQueued); }));
        audio.Clear();
    }

    void StartSend(const char* text) {
        QLineEdit* recipient = window().combo0Prijemce->lineEdit();
        recipient->clear();
        QTest::keyClicks(recipient, QStringLiteral("608111222"));
        window().memo00Text->setFocus();
        QTest::keyClicks(window().memo00Text, QString::fromLatin1(text));
        ASSERT_TRUE(window().btn0Odeslat->isEnabled());
        QTest::mouseClick(window().btn0Odeslat, Qt::LeftButton);
    }

    // Waits until the window asked for `sound` and the sound thread has taken the request.
    bool SoundHandled(QSignalSpy& requests, int sound) {
        return WaitFor(
            [&] {
                for (const QList<QVariant>& request : requests)
                    if (request.at(0).toInt() == sound)
                        return desktop->sound()->request() == TZvuk::kNoRequest;
                return false;
            },
            kServiceTimeoutMs);
    }

    // The worker's sounds reach the sound thread through the window thread; while the test
    // handles no events, the queue sound of the send has the sound thread to itself.
    void ExpectQueueSoundFirst() {
        ASSERT_TRUE(WaitWithoutEvents([&] { return !audio.Taken().empty(); }));
        EXPECT_EQ(audio.Sounds().front(), TZvuk::kQueued);
    }

    ServiceFixture own;
    RecordingAudio audio;
};

TEST_F(StatusBarTest, ASendPlaysTheQueueSoundThenTheAllSentSound) {
    SignInWithSounds();
    QSignalSpy requests(&window(), &TfrmMainDorin::soundRequested);
    StartSend("Zvuk odeslani");
    ExpectQueueSoundFirst();
    ASSERT_TRUE(SoundHandled(requests, TZvuk::kAllSent));
    ASSERT_EQ(audio.Sounds(), (std::vector<int>{TZvuk::kQueued, TZvuk::kAllSent}));
    const std::string file =
        TempFolder::ReadFile(folder.path() / "home/program" / TZvuk::SoundFile(TZvuk::kAllSent));
    ASSERT_GT(file.size(), 44u);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(audio.Taken()[1].wav, std::vector<std::uint8_t>(file.begin(), file.end()))
        << "played from the file's image in memory";
}

TEST_F(StatusBarTest, ARefusedSendPlaysTheErrorSound) {
    // The service has no credit for the message; the program believes there is.
    SignInWithSounds(0);
    desktop->state().credit = 100000;
    QSignalSpy requests(&window(), &TfrmMainDorin::soundRequested);
    StartSend("Bez kreditu");
    ExpectQueueSoundFirst();
    ASSERT_TRUE(SoundHandled(requests, TZvuk::kError));
    EXPECT_EQ(audio.Sounds(), (std::vector<int>{TZvuk::kQueued, TZvuk::kError}));
    EXPECT_TRUE(own.ListOutbox().empty());
}

TEST_F(StatusBarTest, AMissingErrorFileSilencesOnlyTheErrorSound) {
    prepareProgramFolder = [](const std::filesystem::path& program) {
        std::filesystem::remove(program / TZvuk::SoundFile(TZvuk::kError));
    };
    SignInWithSounds(0);
    desktop->state().credit = 100000;
    EXPECT_FALSE(desktop->sound()->Loaded(TZvuk::kError));
    QSignalSpy requests(&window(), &TfrmMainDorin::soundRequested);
    StartSend("Bez kreditu");
    // Otherwise the error's request can take the queue sound's place before it is played.
    ExpectQueueSoundFirst();
    ASSERT_TRUE(SoundHandled(requests, TZvuk::kError));
    EXPECT_EQ(audio.Sounds(), std::vector<int>{TZvuk::kQueued});
}

TEST_F(StatusBarTest, WithPovolitZvukOffNothingPlaysAndRequestsAreConsumed) {
    SignInWithSounds();
    QAction* item = window().findChild<QAction*>(QStringLiteral("mnuPovolitZvuk"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isChecked()) << "on by default";
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(desktop->sound()->enabled());
    EXPECT_FALSE(desktop->controller().context().setup.GetBool("PovolitZvuk"));

    QSignalSpy requests(&window(), &TfrmMainDorin::soundRequested);
    StartSend("Potichu");
    ASSERT_TRUE(SoundHandled(requests, TZvuk::kAllSent));
    EXPECT_TRUE(audio.Taken().empty());

    item->trigger();
    EXPECT_TRUE(desktop->sound()->enabled());
    EXPECT_TRUE(desktop->controller().context().setup.GetBool("PovolitZvuk"));
}

// The heights of the information bar after each step of its slide-in.
class SlideRecorder {
public:
    explicit SlideRecorder(TfrmMainDorin& w) {
        QObject::connect(w.timerAnimace, &QTimer::timeout, &w,
                         [this, &w] { heights.push_back(w.pInfo->height()); });
    }
    std::vector<int> heights;
};

TEST_F(StatusBarTest, NoticesSlideInAndTheNewestShowsUntilClosed) {
    ASSERT_EQ(own.Run({"--newest-version", "410"}).exitCode, 0);
    std::unique_ptr<SlideRecorder> slide;
    RecordOpenedAddresses();
    SignInWithSounds(100000, [&] { slide = std::make_unique<SlideRecorder>(window()); });
    TfrmMainDorin& w = window();
    // The sign-in's synchronisation announced the newer version; no update thread runs here.
    ASSERT_TRUE(WaitFor([&] { return w.labelInfo->text() == U(kNewVersionText); }));
    ASSERT_TRUE(WaitFor([&] { return !w.timerAnimace->isActive(); }));
    EXPECT_EQ(w.pInfo->height(), 29);
    EXPECT_EQ(w.labelInfo->toolTip(), U("Kliknutím otevřete domovskou www stránku programu"));
    const std::vector<int> expected{5, 10, 15, 20, 25, 29};
    ASSERT_GE(slide->heights.size(), expected.size());
    EXPECT_EQ(std::vector<int>(slide->heights.begin(), slide->heights.begin() + 6), expected);

    // From another thread: the first notice again (kept once), then the update's notice, which
    // shows at once over the first and rings.
    TNWindowPort& port = desktop->controller().context().port;
    std::thread([&port] {
        TNUpdate::QueueNewVersionNotice(port);
        port.QueueNotice(ToWin1250(kDownloadedText), TNUpdate::kUpdateDownloadedNotice);
    }).join();
    ASSERT_TRUE(WaitFor([&] { return w.labelInfo->text() == U(kDownloadedText); }));
    ASSERT_TRUE(WaitFor([&] { return w.pInfo->height() == 29; }));
    EXPECT_EQ(w.labelInfo->toolTip(), U("Kliknutím získáte více informací."));
    ASSERT_TRUE(WaitFor([&] { return !audio.Taken().empty(); }));
    EXPECT_EQ(audio.Sounds().front(), TZvuk::kInfo);

    // Its click explains it and closes it; the first notice, queued once, comes back.
    MessageBoxes::TakeAnswered();
    QTest::mouseClick(w.labelInfo, Qt::LeftButton);
    const auto boxes = BoxesTitled("Automatická aktualizace");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              ToWin1250("Program právě dokončil stahování souborů nové verze.\nPo ukončení "
                        "programu bude provedena aktualizace souborů a příště již spustíte novou "
                        "verzi."));
    ASSERT_TRUE(WaitFor([&] { return w.labelInfo->text() == U(kNewVersionText); }));
    ASSERT_TRUE(WaitFor([&] { return w.pInfo->height() == 29; }));

    // Its click opens the download page; nothing is left to show.
    QTest::mouseClick(w.labelInfo, Qt::LeftButton);
    EXPECT_EQ(Opened(1), std::vector<std::string>{Application().downloadPageUrl});
    EXPECT_EQ(w.pInfo->height(), 0);
    EXPECT_EQ(Tag(w.labelInfo), -1);
    QTest::qWait(200);
    EXPECT_EQ(w.pInfo->height(), 0) << "the notice was queued once, and no slide goes on";
}

TEST_F(StatusBarTest, ClosingANoticeBringsBackTheOneBefore) {
    SignInWithSounds();
    TfrmMainDorin& w = window();
    TNWindowPort& port = desktop->controller().context().port;
    TNUpdate::QueueNewVersionNotice(port);
    port.QueueNotice(ToWin1250(kDownloadedText), TNUpdate::kUpdateDownloadedNotice);
    ASSERT_TRUE(WaitFor([&] { return w.labelInfo->text() == U(kDownloadedText); }));
    w.btnInfoZavrit->click();
    ASSERT_TRUE(WaitFor([&] { return w.labelInfo->text() == U(kNewVersionText); }));
    ASSERT_TRUE(WaitFor([&] { return w.pInfo->height() == 29; }));
    w.btnInfoZavrit->click();
    EXPECT_EQ(w.pInfo->height(), 0);
    EXPECT_TRUE(w.labelInfo->text().isEmpty());
}

TEST_F(StatusBarTest, EachClickablePanelActsAndShowsItsHover) {
    RecordOpenedAddresses();
    SignInWithSounds();
    RecordDialogs();
    StatusBarView& bar = *window().statusView;
    for (int panel : {StatusBarView::kVersion, StatusBarView::kCredit})
        QTest::mouseClick(bar.panel(panel), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return dialogs.size() == 2; }));
    EXPECT_EQ(dialogs, (QStringList{QStringLiteral("OProgramu 0"), QStringLiteral("Kredit 0")}));

    for (int panel : {StatusBarView::kNews, StatusBarView::kSocial, StatusBarView::kSupport})
        QTest::mouseClick(bar.panel(panel), Qt::LeftButton);
    const TNApplication& app = Application();
    EXPECT_EQ(Opened(3),
              (std::vector<std::string>{app.newsChannelUrl, app.socialPageUrl, app.supportUrl}));

    // Panels without a click code do nothing.
    QTest::mouseClick(bar.panel(StatusBarView::kConnectionText), Qt::LeftButton);
    QTest::mouseClick(bar.panel(StatusBarView::kStatusText), Qt::LeftButton);
    QTest::qWait(100);
    EXPECT_EQ(dialogs.size(), 2);
    EXPECT_FALSE(bar.panel(StatusBarView::kAccount)->isVisible());

    StatusPanel* support = bar.panel(StatusBarView::kSupport);
    auto* label = support->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(support, &enter);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(label->font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(support, &leave);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_FALSE(label->font().underline());
}

// The version panel's text colour tells how an update goes (silver, black, blue); a hover shows
// the link look only while the mouse is over the panel, and the update's colour comes back after
// it.
TEST_F(StatusBarTest, TheVersionPanelKeepsTheUpdatesColourAfterAHover) {
    SignInWithSounds();
    StatusPanel* version = window().statusView->panel(StatusBarView::kVersion);
    auto* label = version->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    const auto shown = [&] { return label->palette().color(QPalette::WindowText); };
    const auto enter = [&] {
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(version, &event);
    };
    const auto leave = [&] {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(version, &event);
    };
    TNWindowPort& port = desktop->controller().context().port;
    for (const unsigned colour : {TNUpdate::kSilver, TNUpdate::kBlack, TNUpdate::kBlue}) {
        SCOPED_TRACE(testing::Message() << std::hex << colour);
        // A hover before the change, as when the mouse has passed over the panel once.
        enter();
        leave();
        port.SetTextColour("panelVersion", colour);
        EXPECT_EQ(shown(), Rgb(colour));
        enter();
        EXPECT_EQ(shown(), QColor(Qt::blue));
        EXPECT_TRUE(label->font().underline());
        leave();
        EXPECT_EQ(shown(), Rgb(colour));
        EXPECT_FALSE(label->font().underline());
    }
}

TEST_F(StatusBarTest, HidingTheStatusBarGivesTheDeskTheFullHeightAndIsKept) {
    SignInWithSounds();
    TfrmMainDorin& w = window();
    QAction* item = w.findChild<QAction*>(QStringLiteral("mnuShowStatusBar"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isChecked());
    ASSERT_TRUE(w.statusView->isVisible());
    const int deskHeight = w.pDesk->height();
    const int barHeight = w.statusView->height();

    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(w.statusView->isVisible());
    EXPECT_FALSE(desktop->controller().context().setup.GetBool("ShowStatusBar"));
    EXPECT_TRUE(WaitFor([&] { return w.pDesk->height() >= deskHeight + barHeight; }))
        << w.pDesk->height() << " after " << deskHeight;

    // The next sign-in applies the stored choice.
    desktop->controller().AktivujNastaveni();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(w.statusView->isVisible());
    item->trigger();
    EXPECT_TRUE(w.statusView->isVisible());
    EXPECT_TRUE(desktop->controller().context().setup.GetBool("ShowStatusBar"));
}

TEST_F(StatusBarTest, TheActiveTabsStatusTextIsWhatTheWidePanelShows) {
    SignInWithSounds();
    TNGlobal& c = desktop->controller();
    ASSERT_EQ(c.tabs().count(), 1);
    EXPECT_EQ(c.tabs()[0].caption, ToWin1250("Psát SMS"));
    EXPECT_EQ(c.tabs()[0].pageName, "PsatSMS");
    EXPECT_TRUE(c.tabs()[0].active);
    QTest::keyClicks(window().memo00Text, QStringLiteral("abc"));
    const QString counter = StatusText(StatusBarView::kStatusText);
    EXPECT_TRUE(counter.startsWith(U("Napsáno znaků: 3"))) << counter.toStdString();

    // Another tab's text waits until that tab is selected; the page stays where it is.
    c.SetTabStatus(2, "jinde");
    EXPECT_EQ(StatusText(StatusBarView::kStatusText), counter);
    c.SelectTab(2);
    EXPECT_EQ(StatusText(StatusBarView::kStatusText), QStringLiteral("jinde"));
    c.SelectTab(-1);
    EXPECT_EQ(StatusText(StatusBarView::kStatusText), counter);
    EXPECT_EQ(window().ActivePage(), QStringLiteral("Message"));
}

} // namespace
