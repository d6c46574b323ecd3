#pragma once

#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

class ColourPanel;
class GradientPanel;
class IconView;
class LinkLabel;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QWindow;
class StatusBarView;
class TNSetup;
class TfrmUnidlgDorin;
struct UnidlgServices;
struct TNGlobalState;

// The message text box: plain text with a character limit that counts line breaks as two, the
// way the system counts and stores them.
class MessageTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MessageTextEdit(QWidget* parent);
    int maxLength() const { return maxLength_; }
    void setMaxLength(int length);

private:
    void KeepWithinLimit(int position, int added);
    int maxLength_ = 482;
};

// The program's main window. It has two shapes: the small fixed sign-in window showing the page
// "Login", and the working window with the menu, the quick panel, the navigation column, the
// compose page with the contacts sidebar and the status bar. Controls carry their names as
// object names; the controller drives them through the window port, and the handlers that need
// the controller's stores are connected to the controls' signals by the application.
class TfrmMainDorin : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMaxDialogs = 32;
    // The margin of the desk around the pages (the sign-in shape is sized from it).
    static constexpr int kDeskBorder = 4;

    explicit TfrmMainDorin(TNGlobalState& state, QWidget* parent = nullptr);
    ~TfrmMainDorin() override;

    // The window is made with the sign-in page; what that page does not show (the quick panel,
    // the compose page with the sidebar, the progress and confirmation pages) and the
    // text-editing commands are built after its first paint, or at once by whatever needs them
    // first. Their controls are null until then.
    void BuildWorkingPages();
    bool workingPagesBuilt() const { return workingPagesBuilt_; }

    // Window operations.
    void ShowLoginShape();
    void ShowWorkingShape();
    void ShowApplication();
    // Hides the window; the tray icon stays as the way back. Without a tray host the window is
    // minimised instead.
    void HideToTray();
    void SelectPage(const QString& page);
    QString ActivePage() const;
    void DisableKomponentOkna(bool disable);
    void NastavFocus();
    void NastavKontaktniPolozky(bool enable);
    // Opens the universal dialog on a page, modally; returns when it is closed: the slot it
    // used, or -1.
    int UniDialog(const QString& page, int item);
    // Safe from any thread: the worker holds back its synchronisation while a dialog is open.
    int OpenDialogCount() const { return openDialogCount_.load(); }
    // The dialog open in that slot, or null.
    TfrmUnidlgDorin* OpenDialog(int slot) const;
    // The controller and the stores the dialog's pages work on; without them only the about box
    // opens.
    void SetDialogServices(UnidlgServices* services) { dialogServices_ = services; }
    // The dialog's save takes the focus step back until the compose page is entered again.
    void SetFocusAllowed(bool allowed) { focusAllowed_ = allowed; }
    // Another instance of the program was started: this window and its open dialogs come
    // forward, the innermost dialog on top.
    void RestoreInstance();
    // Closing while signed in hides the window unless the settings allow closing.
    void SetExitAllowed(bool allowed) { exitAllowed_ = allowed; }
    // Sets exitRequested and closes: the "Konec" commands.
    void ExitProgram();
    // Centres the window in the work area, 30 px above the centre.
    void CentreInWorkArea();
    // The information bar: a notice of a kind (0 new version, 6 update downloaded), kept once
    // per kind; the newest slides in.
    void QueueNotice(const QString& text, const QString& hint, int kind);
    // The information bar closed and every notice waiting for it gone (nobody is signed in).
    void ForgetNotices();
    void AddProgressLine(const QString& line);
    void SetBusyCursor(bool busy);
    // A geometry key of the settings for the current screen size ("OknoX_1024x768").
    std::string GeometryKey(const char* name) const;
    // The signed-in user's settings, where the window keeps its geometry per screen size; null
    // while nobody is signed in.
    void SetSettings(TNSetup* setup) { setup_ = setup; }
    // Runs on every tick of timerUpdateUI instead of the window's own handling of the window
    // requests (which emits windowRequest).
    void SetRequestHandler(std::function<void()> handler) { requestHandler_ = std::move(handler); }
    void LayoutRecipientRow();
    // The contacts sidebar gets that width (at least 30 px); the compose area the rest.
    void SetSidebarWidth(int width);
    int SidebarWidth() const;
    // The quick panel hidden (0), at the top (1) or at the bottom (3).
    void PlaceQuickPanel(int position);
    // The contacts sidebar hidden (0), docked right (2) or left (4) with that width.
    void PlaceSidebar(int position, int width);
    // "Šířka okna": the window's outer width.
    void SetWindowWidth(int width);
    // Stores the geometry under the current screen size's keys; nothing on the page "Login" or
    // while the window waits hidden after an autostart.
    void StoreGeometry();
    // Gives the window the size and place stored for the current screen size.
    void RestoreGeometry();

    // --- "Soubor": the import of numbers and the storage mode.
    // The open dialog `openImport`: given the folder it starts in, the chosen file or an empty
    // text. Tests answer it in place of the dialog.
    using ImportFileChooser = std::function<QString(QWidget* parent, const QString& startFolder)>;
    static void SetImportFileChooser(ImportFileChooser chooser);
    // "Import a hromadné odeslání...".
    void ImportNumbers();
    // "Režim portable...".
    void SwitchPortableMode();
    // mnuPortable ticked in portable mode.
    void ShowPortableTick();

    // --- Regions and tool panels.
    ColourPanel* pFast = nullptr;
    ColourPanel* pFastTop = nullptr;
    ColourPanel* pFastTop0 = nullptr;
    ColourPanel* pFastTop1 = nullptr;
    ColourPanel* pFast0 = nullptr;
    QToolButton* btnNovaZprava = nullptr;
    QToolButton* btnVymazatText = nullptr;
    QToolButton* btnOdeslat = nullptr;
    QToolButton* btnFastDoporucit = nullptr;
    QToolButton* btnArchiv = nullptr;
    QToolButton* btnAdresarKontaktu2 = nullptr;
    ColourPanel* pDesk = nullptr;
    ColourPanel* pMenu = nullptr;
    QToolButton* btnHome = nullptr;
    QToolButton* btnMessage = nullptr;
    QToolButton* btnMail = nullptr;
    QToolButton* btnContacts = nullptr;
    ColourPanel* pMenuRightSep = nullptr;
    ColourPanel* pDesk0 = nullptr;
    ColourPanel* pDesk1 = nullptr;
    QWidget* pInfo = nullptr;
    GradientPanel* pInfo0 = nullptr;
    IconView* imgInfo = nullptr;
    LinkLabel* labelInfo = nullptr;
    QToolButton* btnInfoZavrit = nullptr;
    QStackedWidget* gDesk = nullptr;
    StatusBarView* statusView = nullptr;

    // --- Main menu.
    QMenuBar* MainMenu2 = nullptr;
    // "Úpravy" and the pop-up of the text controls: the text-editing commands.
    QMenu* mnuEdit = nullptr;
    QMenu* popupText = nullptr;
    QAction* mnuNovaZprava = nullptr;
    QAction* mnuImport = nullptr;
    QAction* mnuPortable = nullptr;
    QAction* mnuKonec = nullptr;
    QAction* mnuSend = nullptr;
    QAction* mnuSend2 = nullptr;
    QAction* mnuSend3 = nullptr;
    QAction* mnuCredit = nullptr;
    QAction* mnuDeleteText = nullptr;
    QAction* mnuArchive = nullptr;
    QAction* mnuAfterSentArchive = nullptr;
    QAction* mnuAfterSentDeleteText = nullptr;
    QAction* mnuAfterSentDeleteRecipient = nullptr;
    QAction* mnuAdresarKontaktu = nullptr;
    QAction* mnuPridatNovyKontakt = nullptr;
    QAction* mnuUpravitKontakt = nullptr;
    QAction* mnuVymazatKontakt = nullptr;
    QAction* mnuUpravitAktualnihoPrijemce = nullptr;
    QAction* mnuLogin = nullptr;
    QAction* mnuShowTrayIcon = nullptr;

    // --- Page "Login".
    ColourPanel* pLogin = nullptr;
    ColourPanel* p9Top = nullptr;
    QLabel* label9Title = nullptr;
    QLabel* label9TitleShadow = nullptr;
    QLabel* label9TitleLogin = nullptr;
    QLabel* label9TitleLoginShadow = nullptr;
    QLabel* label9Login = nullptr;
    QComboBox* edit9Login = nullptr;
    QLabel* label9LoginTest = nullptr;
    QLabel* label9Pass = nullptr;
    QLineEdit* edit9Pass = nullptr;
    QCheckBox* check9AutoLogin = nullptr;
    QPushButton* btn9Login = nullptr;
    QPushButton* btn9NewAccount = nullptr;
    LinkLabel* label9Help = nullptr;
    LinkLabel* label9ForgotPassword = nullptr;
    LinkLabel* label9Proxy = nullptr;

    // --- Page "Message": compose area.
    ColourPanel* pMessage = nullptr;
    QSplitter* splitSidebar = nullptr;
    ColourPanel* pMessage0 = nullptr;
    GradientPanel* pMessageTitle = nullptr;
    QLabel* labelMessageTitle = nullptr;
    QLabel* labelMessageTitleS = nullptr;
    ColourPanel* p0Prijemce = nullptr;
    QLabel* label0Recipient = nullptr;
    QComboBox* combo0Prijemce = nullptr;
    LinkLabel* label0RecipientName = nullptr;
    QComboBox* combo0Brana = nullptr;
    ColourPanel* p0Plocha0 = nullptr;
    ColourPanel* pTextAd = nullptr;
    ColourPanel* pTextAd1 = nullptr;
    LinkLabel* labelTextAdTitle = nullptr;
    LinkLabel* labelTextAdText = nullptr;
    QLabel* labelTextAdClose = nullptr;
    ColourPanel* p0Plocha1 = nullptr;
    MessageTextEdit* memo00Text = nullptr;
    GradientPanel* p0Odeslano = nullptr;
    QLabel* label0Odeslano = nullptr;
    QToolButton* btn0OdeslanoZavrit = nullptr;
    ColourPanel* p0Moznosti = nullptr;
    QCheckBox* check0Archivovat = nullptr;
    QCheckBox* check0VymazatText = nullptr;
    QCheckBox* check0VymazatCislo = nullptr;
    LinkLabel* label0CisloOdesilatele = nullptr;
    QComboBox* combo0CisloOdesilatele = nullptr;
    QPushButton* btn0Odeslat = nullptr;

    // --- Page "Message": contacts sidebar.
    QWidget* pSidebar = nullptr;
    ColourPanel* pKontakty = nullptr;
    GradientPanel* pMenuNadpis = nullptr;
    QLabel* labelKontakty = nullptr;
    QLabel* labelKontaktyStin = nullptr;
    QWidget* p0ContactsGroups = nullptr;
    QComboBox* combo0Groups = nullptr;
    QListWidget* listKontakty = nullptr;
    ColourPanel* pMoznosti = nullptr;
    QWidget* pMoznosti0 = nullptr;
    QPushButton* btnAdresarKontaktu = nullptr;
    QPushButton* btnPridatNovyKontakt = nullptr;
    QPushButton* btnUpravitKontakt = nullptr;
    QPushButton* btnVymazatKontakt = nullptr;
    QMenu* popupRKontakty = nullptr;
    QAction* pmnuNastavitJakoPrijemce = nullptr;
    QAction* pmnuAdresarKontaktu = nullptr;
    QAction* pmnuPridatNovyKontakt = nullptr;
    QAction* pmnuUpravitKontakt = nullptr;
    QAction* pmnuVymazatKontakt = nullptr;
    QAction* pmnuSyncAllContacts = nullptr;
    QAction* pmnuOProgramu = nullptr;

    // --- Page "PrubehOdesilani".
    ColourPanel* p1Plocha4 = nullptr;
    QLabel* label0Odesilam = nullptr;
    QLabel* label1PrijemePopis = nullptr;
    QLabel* label1Prijemce = nullptr;
    QLabel* label1BranaPopis = nullptr;
    QLabel* label1Brana = nullptr;
    QPushButton* btn1ZrusitOdesilaniSMS = nullptr;
    QListWidget* list1Stav = nullptr;
    ColourPanel* p1Tlacitka = nullptr;
    QLabel* label1Info = nullptr;
    QPushButton* btn1Zpet = nullptr;

    // --- Page "ZpravaOdeslana".
    QLabel* label2ZpravaBylaUspesneOdeslana = nullptr;
    QLabel* label2MuzetePoslatDalsi = nullptr;
    QPushButton* btn2OK = nullptr;

    // --- Tray.
    QSystemTrayIcon* trayIcon = nullptr;
    QMenu* popupTray = nullptr;
    QAction* pmnuCorrectWindowPosition = nullptr;
    QAction* pmnuClose = nullptr;

    // --- Timers.
    QTimer* timerStart = nullptr;
    QTimer* timerAnimace = nullptr;
    QTimer* timerHodiny = nullptr;
    QTimer* timerOdeslano = nullptr;
    QTimer* timerReklama = nullptr;
    QTimer* timerMainFromOnline = nullptr;
    QTimer* timerAutoLogin = nullptr;
    QTimer* timerInfoPruh = nullptr;
    QTimer* timerMaximize = nullptr;
    QTimer* timerFocus = nullptr;
    QTimer* timerUpdateUI = nullptr;

signals:
    // A worker's window request (1 synchronised, 2 refill the sidebar, 3 close for update,
    // -1 not connected, -2 account refused), applied while windowBusy is set.
    void windowRequest(int command);
    // The close goes ahead: store everything now.
    void storeBeforeClose();
    // The window has closed (a downloaded update may be installed).
    void windowClosed();
    // The sidebar: the current row changed (-1 none; a keyboard move or a click).
    void sidebarRowSelected(int row);
    // A row was clicked with the left button, or Enter was pressed on it: take it as recipient.
    void sidebarRowChosen(int row);
    // A row was double-clicked (-1: none selected).
    void sidebarRowOpened(int row);
    void sidebarDeletePressed(int row);
    // The user dragged the splitter to give the sidebar that width.
    void sidebarWidthChanged(int width);
    // The focus left the recipient box.
    void recipientLeft();
    // The window became the application's active window again after another of its windows (a
    // dialog, a message box), or for the first time.
    void activated();
    void noticeClicked(int kind);
    void soundRequested(int sound);
    void statusPanelClicked(int clickCode);
    // A dialog's page is prepared and the dialog is about to show modally.
    void dialogOpened(TfrmUnidlgDorin* dialog);
    // The working pages exist now (see BuildWorkingPages).
    void workingPagesReady();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Notice {
        QString text;
        QString hint;
        int kind;
        qint64 added;
    };

    void BuildMenu();
    void BuildQuickPanel(QWidget* central);
    void BuildDesk(QWidget* central);
    // Tab follows the window's reading order: quick panel (at the top), navigation, information
    // bar, the page, the sidebar, quick panel (at the bottom), then the status bar left to right.
    void OrderFocusChain();
    void BuildInfoBar(QWidget* parent);
    void BuildLoginPage();
    void BuildComposePage();
    QWidget* BuildComposeArea(QWidget* parent);
    QWidget* BuildSidebar(QWidget* parent);
    void BuildProgressPage();
    void BuildConfirmationPage();
    void BuildTray();
    void BuildTimers();
    // A page of the notebook and the column that holds its content; the column of a page added.
    QVBoxLayout* AddPage(const char* name);
    QVBoxLayout* PageColumn(const char* name) const;

    void OnPageChanged();
    void OnFocusWindowChanged(QWindow* now);
    void FormActivate();
    void OnSentCountdownTick();
    void OnFocusTick();
    void OnUpdateUiTick();
    void OnInfoTick();
    void OnAnimationTick();
    void RemoveShownNotice();
    void LayoutLoginTitles();
    bool SidebarEvent(QObject* watched, QEvent* event);
    bool RecipientListOpening(Qt::FocusReason reason) const;
    void LayoutProgressPage();
    void ApplyTrayVisibility();
    void ApplyTrayHost();
    void ShowQuickPanel();
    void HideQuickPanel();
    void FitInWorkArea();

    TNGlobalState& state_;
    TNSetup* setup_ = nullptr;
    UnidlgServices* dialogServices_ = nullptr;
    std::array<QPointer<TfrmUnidlgDorin>, kMaxDialogs> dialogSlots_{};
    std::function<void()> requestHandler_;
    std::atomic<int> openDialogCount_{0};
    std::vector<Notice> notices_;
    int slideStep_ = 0;
    bool exitAllowed_ = false;
    bool focusAllowed_ = false;
    bool hiddenToTray_ = false;
    bool workingPagesBuilt_ = false;
    bool workingPagesQueued_ = false;
    int quickPanelPosition_ = 1;
    QPointer<QWindow> lastFocusWindow_;
    // The control that had the focus when another window took it.
    QPointer<QWidget> focusWhenLeft_;
};
