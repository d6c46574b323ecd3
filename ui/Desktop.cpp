/*
 * Builds and wires one run of the desktop program. The constructor creates the state, window,
 * port, global objects and controller in member order, and passes the controller a set of window
 * hooks. It then connects the window's controls, timers and signals to controller operations; the
 * working pages are connected at once, or when the window reports them built. Start shows the
 * sign-in page and starts the start timer, whose ticks create the sound thread once and drive the
 * controller. Shutdown, which the destructor also runs, stops the timers and the worker while this
 * thread keeps handling events. Free functions answer tray availability, with an override for
 * tests.
 */
#include "ui/Desktop.h"

#include "app/SettingsToggles.h"
#include "app/TNApplication.h"
#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "net/TNServiceApi.h"
#include "net/TNSync.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "storage/ProgramFiles.h"
#include "ui/Text.h"
#include "ui/Widgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <thread>

namespace {

// A function-local static holds the test override, created on the first call; nullopt means no
// override is set.
std::optional<bool>& TrayHostForTests() {
    static std::optional<bool> available;
    return available;
}

// Falls back to 1024x768 when no primary screen is reported, so the global objects always get a
// nonzero size.
QSize ScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->size() : QSize(1024, 768);
}

// The automatic login: a first tick makes the page look busy and comes back after 100 ms.
constexpr int kAutoLoginPreparedTag = 1;
// AutoLoginTick reads a tag of 0 as the first tick and then sets kAutoLoginPreparedTag, so every
// later tick is not first.
constexpr int kAutoLoginSecondInterval = 100;

// The same command behind buttons and menu items.
void ConnectEach(QObject& context, std::initializer_list<QObject*> senders,
                 const std::function<void()>& action) {
    // A button is connected by clicked and a menu action by triggered. A sender of any other kind
    // is skipped, and so is a null one from a failed findChild, because qobject_cast of null
    // yields null.
    for (QObject* sender : senders) {
        if (auto* button = qobject_cast<QAbstractButton*>(sender))
            QObject::connect(button, &QAbstractButton::clicked, &context, action);
        else if (auto* item = qobject_cast<QAction*>(sender))
            QObject::connect(item, &QAction::triggered, &context, action);
    }
}

} // namespace

// An override set by tests wins; without one, Qt's check for a system tray is asked again on each
// call.
bool MayHideIntoTray() {
    return TrayHostForTests().value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void SetTrayHostForTests(std::optional<bool> available) {
    TrayHostForTests() = available;
}

// Members are built in their declaration order: window_ sees state_, port_ wraps window_, and
// controller_ gets the finished objects_. audio_ binds to the given output or to deviceAudio_,
// which is declared before audio_ and so already exists.
Desktop::Desktop(const TNFolderRoots& roots, TNAudioOutput* audio)
    : window_(state_), port_(window_),
      objects_(Application(), state_, port_, ScreenSize().width(), ScreenSize().height(), roots),
      controller_(objects_, Hooks(), platform::Autostart::FolderIn(roots.config)),
      soundsFolder_(program_files::DataFolderHolding(roots, TZvuk::kSoundsFolder)),
      audio_(audio != nullptr ? *audio : deviceAudio_) {
    // Transfers are allowed here; Shutdown aborts them again.
    net::AllowTransfers();
    // The worker holds its synchronisation back while a dialog is open, so a request that would
    // wait for a requested synchronisation waits for the dialog to close instead of freezing it.
    window_.SetRequestHandler([this] {
        // Requests are held back only when a dialog is open and a synchronisation is requested at
        // the same time. For example, one open dialog with syncRequested false is still handled.
        if (window_.OpenDialogCount() == 0 || !state_.syncRequested)
            controller_.HandleWindowRequests();
    });
    // These connections need only the controls that exist from the window's start; the working
    // pages' controls are connected below once they are built.
    ConnectSounds();
    ConnectStatusBarAndNotices();
    ConnectLoginPage();
    ConnectWindowEvents();
    ConnectSettingsMenu();
    // The working pages come after the sign-in page's first paint.
    if (window_.workingPagesBuilt())
        ConnectWorkingPages();
    else
        QObject::connect(&window_, &TfrmMainDorin::workingPagesReady, &window_,
                         [this] { ConnectWorkingPages(); });
    // The window keeps a pointer to dialogServices_, a member owned by this Desktop.
    window_.SetDialogServices(&dialogServices_);
    window_.ShowPortableTick();
}

// Shutdown runs here, so a Desktop that was never shut down still stops its worker. The sound
// thread is then released before the remaining members are destroyed in reverse declaration order.
Desktop::~Desktop() {
    Shutdown();
    zvuk_.reset();
}

// Each hook captures this, so the controller may call them only while this Desktop lives. They
// reach the window, which is already built when controller_ is constructed.
TNGlobal::WindowHooks Desktop::Hooks() {
    TNGlobal::WindowHooks hooks;
    hooks.storeGeometry = [this] { window_.StoreGeometry(); };
    hooks.restoreGeometry = [this] { window_.RestoreGeometry(); };
    hooks.setSettings = [this](TNSetup* setup) { window_.SetSettings(setup); };
    hooks.setExitAllowed = [this](bool allowed) { window_.SetExitAllowed(allowed); };
    hooks.showTrayIcon = [this](bool shown) { window_.mnuShowTrayIcon->setChecked(shown); };
    hooks.openDialogCount = [this] { return window_.OpenDialogCount(); };
    hooks.startTimers = [this] {
        window_.timerStart->start();
        window_.timerHodiny->start();
    };
    hooks.startAutomaticLogin = [this] {
        // A tag of 0 makes AutoLoginTick treat the next tick as the first. The 1 ms interval
        // brings that tick almost at once; the tick itself then slows the timer to 100 ms.
        SetTag(window_.timerAutoLogin, 0);
        window_.timerAutoLogin->start(1);
    };
    hooks.closeWindow = [this] { window_.close(); };
    hooks.hideInfoBar = [this] {
        // Collapses the information bar to zero height and tags it -1.
        window_.pInfo->setFixedHeight(0);
        SetTag(window_.pInfo, -1);
    };
    hooks.forgetNotices = [this] { window_.ForgetNotices(); };
    hooks.showRecipientLink = [this](const TNGlobal::RecipientLink& link) {
        // The working pages are built first, so the recipient label exists. Its tag keeps the
        // contact index, and adjustSize gives it its new width before the row is laid out.
        window_.BuildWorkingPages();
        LinkLabel* label = window_.label0RecipientName;
        label->setText(FromCz(link.text));
        label->setToolTip(PlainHint(FromCz(link.hint)));
        SetTag(label, link.contactIndex);
        label->adjustSize();
        window_.LayoutRecipientRow();
    };
    hooks.openDialog = [this](const std::string& page, int item) {
        // The page name is read as Latin-1.
        window_.UniDialog(QString::fromLatin1(page.c_str()), item);
    };
    hooks.enableContactActions = [this](bool enable) { window_.NastavKontaktniPolozky(enable); };
    hooks.placeQuickPanel = [this](int position) { window_.PlaceQuickPanel(position); };
    hooks.placeSidebar = [this](int position, int width) { window_.PlaceSidebar(position, width); };
    hooks.setSoundEnabled = [this](bool enabled) {
        // Before the sound thread exists this does nothing. StartSoundThread applies the sound
        // switch when it creates the thread, so the setting still takes effect.
        if (zvuk_)
            zvuk_->SetEnabled(enabled);
    };
    return hooks;
}

// The sign-in form is prepared in both cases. An autorun start waits in the tray instead of
// showing, and the start timer runs either way.
void Desktop::Start() {
    controller_.ShowLoginForm();
    if (Application().autorun)
        window_.HideToTray();
    else
        window_.show();
    window_.timerStart->start();
}

// AbandonLogin comes first, so a login reply that arrives while events are pumped below is not
// applied. The timers are stopped so no tick reaches the controller during teardown. workerStop
// and the aborted transfers let the worker leave its network waits.
void Desktop::Shutdown() {
    // Before the events below run: a login's reply that arrives now is not applied.
    controller_.AbandonLogin();
    for (QTimer* timer :
         {window_.timerStart, window_.timerHodiny, window_.timerUpdateUI, window_.timerAutoLogin})
        timer->stop();
    state_.workerStop = true;
    net::AbortTransfers();
    std::atomic<bool> stopped{false};
    // StopWorker and the update install run on a helper thread. This thread goes on handling
    // events, which the worker's reads and message boxes wait for. `stopped` is atomic because the
    // helper writes it while this thread reads it.
    std::thread stopper([this, &stopped] {
        controller_.StopWorker();
        controller_.InstallUpdateAtClose();
        stopped = true;
    });
    // Each pass handles pending events for at most 20 ms, then checks the flag again. join then
    // returns promptly, because the helper has finished its work.
    while (!stopped)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    stopper.join();
}

// ---- Sounds.

void Desktop::ConnectSounds() {
    TfrmMainDorin& w = window_;
    // timerStart is also connected in ConnectWindowEvents. This connection is made earlier, so on
    // each timeout the sound thread is created before the controller's StartTimerTick runs.
    QObject::connect(w.timerStart, &QTimer::timeout, &w, [this] { StartSoundThread(); });
    // Sound requests that arrive before the sound thread exists are dropped.
    QObject::connect(&w, &TfrmMainDorin::soundRequested, &w, [this](int sound) {
        if (zvuk_)
            zvuk_->Request(sound);
    });
}

void Desktop::StartSoundThread() {
    // Only the first tick creates the sound thread; every later start-timer tick returns here.
    if (zvuk_)
        return;
    zvuk_ = std::make_unique<TZvuk>(soundsFolder_, audio_);
    controller_.toggles().ApplySoundSwitch();
}

// ---- The status bar's links and the information bar's notices.

void Desktop::ConnectStatusBarAndNotices() {
    TfrmMainDorin& w = window_;
    // Click code 1 opens the about page, 2 to 4 open web addresses taken from Application, and 9
    // opens the credit page; any other code is ignored.
    QObject::connect(&w, &TfrmMainDorin::statusPanelClicked, &w, [&w](int clickCode) {
        const TNApplication& app = Application();
        switch (clickCode) {
        case 1:
            w.UniDialog(QStringLiteral("OProgramu"), 0);
            break;
        case 2:
            platform::OpenDocument(app.newsChannelUrl);
            break;
        case 3:
            platform::OpenDocument(app.socialPageUrl);
            break;
        case 4:
            platform::OpenDocument(app.supportUrl);
            break;
        case 9:
            w.UniDialog(QStringLiteral("Kredit"), 0);
            break;
        default:
            break;
        }
    });
    // Only the new-version and update-downloaded notices react to a click; other kinds do nothing.
    QObject::connect(&w, &TfrmMainDorin::noticeClicked, &w, [](int kind) {
        if (kind == QtWindowPort::kNewVersionNotice)
            platform::OpenDocument(Application().downloadPageUrl);
        else if (kind == QtWindowPort::kUpdateDownloadedNotice)
            platform::ShowMessage(
                {Cz("Automatická aktualizace").str(),
                 Cz("Program právě dokončil stahování souborů nové verze.\nPo ukončení programu "
                    "bude provedena aktualizace souborů a příště již spustíte novou verzi.")
                     .str(),
                 platform::MessageIcon::Information, platform::MessageButtons::Ok});
    });
}

// ---- The login page.

void Desktop::ConnectLoginPage() {
    // textEdited, unlike textChanged, fires only for user edits, so filling the field from code
    // does not call EmailChanged. Picking an entry from the list counts as a change too.
    TNLoginPage& page = controller_.loginPage();
    TfrmMainDorin& w = window_;
    QObject::connect(w.edit9Login->lineEdit(), &QLineEdit::textEdited, &w,
                     [&page] { page.EmailChanged(); });
    QObject::connect(w.edit9Login, &QComboBox::activated, &w, [&page] { page.EmailChanged(); });
    QObject::connect(w.edit9Pass, &QLineEdit::textEdited, &w, [&page] { page.PasswordChanged(); });
    QObject::connect(w.btn9Login, &QPushButton::clicked, &w,
                     [this] { controller_.LoginClicked(); });
    QObject::connect(w.timerAutoLogin, &QTimer::timeout, &w, [this] { AutoLoginTick(); });
    // A closed window ends the program: a login under way is given up at once.
    QObject::connect(&w, &TfrmMainDorin::windowClosed, &w, [this] { controller_.AbandonLogin(); });
    QObject::connect(w.btn9NewAccount, &QPushButton::clicked, &w,
                     [this] { OpenNewAccountPage(controller_.context()); });
    QObject::connect(w.label9ForgotPassword, &LinkLabel::clicked, &w,
                     [this] { OpenPasswordRecoveryPage(controller_.context()); });
    QObject::connect(w.label9Proxy, &LinkLabel::clicked, &w,
                     [this] { window_.UniDialog(QStringLiteral("Proxy"), 0); });
    QObject::connect(w.label9Help, &LinkLabel::clicked, &w, [] {
        platform::ShowMessage(
            {Cz("Rychlá nápověda k přihlášení").str(),
             Cz("Pro používání programu je nutné přihlášení k uživatelskému účtu, který si můžete "
                "zdarma vytvořit na internetové adrese ")
                     .str() +
                 Application().webHost +
                 Cz(", domovské stránce programu.\n\nPřihlášení slouží k odesílání SMS z Vašeho "
                    "účtu a k zálohování kontaktů. Jako heslo nepoužívejte heslo ke svému "
                    "e-mailu.")
                     .str(),
             platform::MessageIcon::Information, platform::MessageButtons::Ok});
    });
}

// Traced: startAutomaticLogin sets the tag to 0 and starts the timer at 1 ms. On the first tick
// the tag becomes 1, the interval becomes 100 ms, and AutomaticLogin(true) runs; a tick 100 ms
// later calls AutomaticLogin(false).
void Desktop::AutoLoginTick() {
    QTimer* timer = window_.timerAutoLogin;
    const bool first = Tag(timer) == 0;
    if (first) {
        SetTag(timer, kAutoLoginPreparedTag);
        timer->setInterval(kAutoLoginSecondInterval);
    }
    controller_.AutomaticLogin(first);
}

// ---- The compose page and the sidebar.

void Desktop::ConnectWorkingPages() {
    // Runs once the window has built its working pages, either directly from the constructor or
    // from workingPagesReady.
    ConnectComposePage();
    ConnectContactActions();
    ConnectCommands();
    ConnectDialogPages();
    ConnectWebPages();
}

void Desktop::ConnectComposePage() {
    TfrmMainDorin& w = window_;
    TNGlobal& c = controller_;
    QObject::connect(w.combo0Prijemce->lineEdit(), &QLineEdit::textEdited, &w,
                     [&c] { c.RecipientChanged(); });
    QObject::connect(w.combo0Prijemce, &QComboBox::activated, &w, [&c] { c.RecipientChanged(); });
    QObject::connect(w.combo0Brana, &QComboBox::activated, &w, [&c] { c.GateChanged(); });
    QObject::connect(w.combo0CisloOdesilatele, &QComboBox::activated, &w,
                     [&c] { c.SenderChanged(); });
    // Changes to the message text are not passed on while the sign-in page is the active page.
    QObject::connect(w.memo00Text, &QPlainTextEdit::textChanged, &w, [&c, &w] {
        if (w.ActivePage() != QLatin1String("Login"))
            c.TextChanged();
    });
    // The check boxes mirror the after-send items of the menu.
    const struct {
        QCheckBox* box;
        QAction* menuItem;
    } choices[] = {{w.check0Archivovat, w.mnuAfterSentArchive},
                   {w.check0VymazatText, w.mnuAfterSentDeleteText},
                   {w.check0VymazatCislo, w.mnuAfterSentDeleteRecipient}};
    // The flag key is the menu item's object name, copied into each connection, so a check box and
    // its menu item change the same flag. The box passes its new checked state.
    for (const auto& choice : choices) {
        const std::string item = choice.menuItem->objectName().toStdString();
        QObject::connect(choice.box, &QCheckBox::clicked, &w,
                         [&c, item](bool checked) { c.toggles().SetFlag(item, checked); });
    }
    // Clicking the recipient's name and the edit-recipient menu item lead to the same operation.
    QObject::connect(w.label0RecipientName, &LinkLabel::clicked, &w,
                     [&c] { c.RecipientNameClicked(); });
    QObject::connect(w.mnuUpravitAktualnihoPrijemce, &QAction::triggered, &w,
                     [&c] { c.RecipientNameClicked(); });
    QObject::connect(&w, &TfrmMainDorin::recipientLeft, &w, [&c] { c.RecipientLeft(); });
    QObject::connect(&w, &TfrmMainDorin::sidebarWidthChanged, &w,
                     [&c](int width) { c.SidebarWidthChanged(width); });
}

// The sidebar's rows and the contact actions of its buttons, its pop-up menu, the quick panel
// and the main menu.
void Desktop::ConnectContactActions() {
    TfrmMainDorin& w = window_;
    TNGlobal& c = controller_;
    // The sidebar's row signals map one to one onto controller operations; a delete key press
    // deletes like the delete buttons do.
    QObject::connect(&w, &TfrmMainDorin::sidebarRowSelected, &w, [&c] { c.VyberRychlyKontakt(); });
    QObject::connect(&w, &TfrmMainDorin::sidebarRowChosen, &w,
                     [&c] { c.SetSelectedAsRecipient(); });
    QObject::connect(&w, &TfrmMainDorin::sidebarRowOpened, &w,
                     [&c] { c.OpenSelectedOrNewContact(); });
    QObject::connect(&w, &TfrmMainDorin::sidebarDeletePressed, &w,
                     [&c] { c.DeleteSelectedContact(); });
    ConnectEach(w, {w.pmnuNastavitJakoPrijemce}, [&c] { c.SetSelectedAsRecipient(); });
    // Buttons, pop-up items and main-menu items that share a command are joined here, so each
    // sender in a list runs the same operation.
    ConnectEach(w,
                {w.btnAdresarKontaktu, w.btnAdresarKontaktu2, w.btnContacts, w.pmnuAdresarKontaktu,
                 w.mnuAdresarKontaktu},
                [&c] { c.OpenAddressBook(); });
    ConnectEach(w, {w.btnPridatNovyKontakt, w.pmnuPridatNovyKontakt, w.mnuPridatNovyKontakt},
                [&c] { c.NewContact(); });
    ConnectEach(w, {w.btnUpravitKontakt, w.pmnuUpravitKontakt, w.mnuUpravitKontakt},
                [&c] { c.EditSelectedContact(); });
    ConnectEach(w, {w.btnVymazatKontakt, w.pmnuVymazatKontakt, w.mnuVymazatKontakt},
                [&c] { c.DeleteSelectedContact(); });
    ConnectEach(w, {w.pmnuSyncAllContacts}, [&c] { c.SyncAllContacts(); });
}

// ---- Commands of the menu, the quick panel and the pages.

void Desktop::ConnectCommands() {
    TfrmMainDorin& w = window_;
    TNGlobal& c = controller_;
    // Five senders share Send.
    ConnectEach(w, {w.btn0Odeslat, w.btnOdeslat, w.mnuSend, w.mnuSend2, w.mnuSend3},
                [&c] { c.Send(); });
    // The new-message and delete-text commands both call NewMessage and differ only in its
    // argument.
    ConnectEach(w, {w.mnuNovaZprava, w.btnNovaZprava}, [&c] { c.NewMessage(true); });
    ConnectEach(w, {w.mnuDeleteText, w.btnVymazatText}, [&c] { c.NewMessage(false); });
    // The login menu item logs out.
    QObject::connect(w.mnuLogin, &QAction::triggered, &w, [&c] { c.LogOut(); });
    QObject::connect(w.btn1ZrusitOdesilaniSMS, &QPushButton::clicked, &w,
                     [&c] { c.CancelSending(); });
}

// The window's own events, from its first moment.
void Desktop::ConnectWindowEvents() {
    TfrmMainDorin& w = window_;
    TNGlobal& c = controller_;
    // This second timerStart connection runs after the sound connection made in ConnectSounds.
    QObject::connect(w.timerStart, &QTimer::timeout, &w, [&c] { c.StartTimerTick(); });
    QObject::connect(w.timerHodiny, &QTimer::timeout, &w, [&c] { c.ClockTick(); });
    QObject::connect(&w, &TfrmMainDorin::storeBeforeClose, &w, [&c] { c.StoreAll(true); });
    QObject::connect(&w, &TfrmMainDorin::activated, &w, [&c] { c.WindowActivated(); });
}

// ---- The settings of "Zobrazit", "SMS" and "Nastavení": each item stores, then ticks.

void Desktop::ConnectSettingsMenu() {
    TfrmMainDorin& w = window_;
    SettingsToggles& toggles = controller_.toggles();
    // Actions are found by object name among the window's children. A name that is not found gives
    // null, and connect with a null sender makes no connection.
    const auto item = [&w](const std::string& name) {
        return w.findChild<QAction*>(QString::fromStdString(name));
    };
    // Each flag item toggles the flag named like itself. The position items pass their position,
    // which is captured by value.
    for (const std::string& name : SettingsToggles::FlagItems())
        QObject::connect(item(name), &QAction::triggered, &w,
                         [&toggles, name] { toggles.Toggle(name); });
    for (const SettingsToggles::PositionItem& choice : SettingsToggles::QuickPanelItems())
        QObject::connect(
            item(choice.menuItem), &QAction::triggered, &w,
            [&toggles, position = choice.position] { toggles.ChooseQuickPanelPosition(position); });
    for (const SettingsToggles::PositionItem& choice : SettingsToggles::SidebarItems())
        QObject::connect(
            item(choice.menuItem), &QAction::triggered, &w,
            [&toggles, position = choice.position] { toggles.ChooseSidebarPosition(position); });
}

// ---- Web pages: the help menu and the recommendation, opened in the desktop's browser.

void Desktop::ConnectWebPages() {
    TfrmMainDorin& w = window_;
    // A lookup that finds no action gives null, which ConnectEach skips.
    const auto item = [&w](const char* name) {
        return w.findChild<QAction*>(QString::fromLatin1(name));
    };
    // The recommendation page opens with the controller's current context, which is read at click
    // time.
    ConnectEach(w, {item("mnuDoporucitProgram"), w.btnFastDoporucit},
                [this] { OpenRecommendationPage(controller_.context()); });
    ConnectEach(w, {item("mnuHomepage")},
                [] { platform::OpenDocument(Application().productPageUrl); });
    ConnectEach(w, {item("mnuSupport")}, [] { platform::OpenDocument(Application().supportUrl); });
}

// ---- The commands that open a page of the universal dialog.

void Desktop::ConnectDialogPages() {
    TfrmMainDorin& w = window_;
    // Each name is a string literal, so the pointer kept in each returned lambda stays valid.
    // Every page opens at item 0.
    const auto page = [&w](const char* name) {
        return [&w, name] { w.UniDialog(QString::fromLatin1(name), 0); };
    };
    const auto action = [&w](const char* name) {
        return w.findChild<QAction*>(QString::fromLatin1(name));
    };
    ConnectEach(w, {w.pmnuOProgramu, action("mnuOProgramu")}, page("OProgramu"));
    ConnectEach(w, {w.mnuCredit}, page("Kredit"));
    ConnectEach(w, {action("mnuProxyServer")}, page("Proxy"));
    ConnectEach(w, {action("mnuSMSmanager")}, page("SMSmanager"));
    ConnectEach(w, {action("mnuNastaveniPodpis")}, page("Podpis"));
    // Three senders open the archive page.
    ConnectEach(w, {w.mnuArchive, w.btnArchiv, w.btnMail}, page("Archiv"));
}
