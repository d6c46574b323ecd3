#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class BackgroundExchange;
class ColourPanel;
class GlobalObjects;
class GradientPanel;
class LinkLabel;
class MessageTextEdit;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QToolButton;
class StoreListView;
class QStackedWidget;
class TNGlobal;
class TfrmMainDorin;

// What the dialog's pages work on besides the main window: the controller and the stores.
struct UnidlgServices {
    TNGlobal& controller;
    GlobalObjects& objects;
};

// The universal dialog: one window for every secondary screen. Its notebook `gUni` holds a page
// per screen; AktivujDialog prepares the page named by `pageName` and sizes the window to it, with
// the heading above and the bar of the two buttons below. The main window opens it modally
// (UniDialog); closing it any other way than by "Uložit" stores nothing.
class TfrmUnidlgDorin : public QDialog {
    Q_OBJECT
public:
    // Without services only the pages that need no stores can be prepared (the about box).
    TfrmUnidlgDorin(TfrmMainDorin& main, UnidlgServices* services);
    ~TfrmUnidlgDorin() override;

    // Page name, item (the contact's index, -1 a new contact, -2 a new contact from the
    // recipient), the slot in the main window, and whether "Uložit" succeeded.
    QString pageName;
    int item = 0;
    int slot = -1;
    bool saved = false;

    // Prepares the page; false when it cannot be shown.
    bool AktivujDialog();
    void NastavNadpis(const QString& title, const QString& subtitle, bool show);
    void NastavTlacitka(bool show);
    // A second instance of the program asks the running one to come forward.
    void RestoreMainWindow();
    void btnUlozitClick();
    void btnZavritClick();

    // --- Frame.
    GradientPanel* pNadpis = nullptr;
    QLabel* labelNadpis = nullptr;
    QLabel* labelNadpisStin = nullptr;
    QLabel* labelSubNadpis = nullptr;
    QLabel* labelSubNadpisStin = nullptr;
    QStackedWidget* gUni = nullptr;
    ColourPanel* pBottom = nullptr;
    GradientPanel* pBottom0 = nullptr;
    LinkLabel* labelNapoveda = nullptr;
    QPushButton* btnUlozit = nullptr;
    QPushButton* btnZavrit = nullptr;

    // --- Menu.
    QMenuBar* JvMainMenu1 = nullptr;
    QMenu* mnuSoubor = nullptr;
    QAction* mnuKonec = nullptr;
    QMenu* mnuUpravy = nullptr;
    // The Czech pop-up of the text controls.
    QMenu* popupText = nullptr;
    QMenu* mnuKontakty = nullptr;
    QMenu* mnuArchiv = nullptr;
    QMenu* mnuNapoveda = nullptr;
    QAction* mnuOProgramu = nullptr;
    QAction* mnuHomepage = nullptr;
    QAction* mnuDiskusniForum = nullptr;

    // --- Page "OProgramu".
    ColourPanel* pOProgramu = nullptr;
    QLabel* label1Nadpis = nullptr;
    QLabel* label1NadpisStin = nullptr;
    QLabel* label1Verze = nullptr;
    QLabel* label1Popis = nullptr;

    // --- Page "Proxy".
    ColourPanel* pProxy = nullptr;
    QCheckBox* checkPouzivatProxy = nullptr;
    QLabel* labelProxyHost = nullptr;
    QLineEdit* editProxyHost = nullptr;
    QLabel* labelProxyPort = nullptr;
    QLineEdit* editProxyPort = nullptr;
    QCheckBox* checkPouzivatOvereniProxy = nullptr;
    QLabel* labelProxyUser = nullptr;
    QLineEdit* editProxyUser = nullptr;
    QLabel* labelProxyPass = nullptr;
    QLineEdit* editProxyPass = nullptr;
    QPushButton* btnAutoProxy = nullptr;
    QLabel* labelNastaveniProxy = nullptr;
    QPushButton* btnNastaveniProxy = nullptr;

    // --- Page "SMSmanager".
    ColourPanel* pSMSmanager = nullptr;
    QLabel* labelSMSmanagerLogin = nullptr;
    QLineEdit* editSMSmanagerLogin = nullptr;
    QLabel* labelSMSmanagerPass = nullptr;
    QLineEdit* editSMSmanagerPass = nullptr;
    QLabel* labelSMSmanagerSender = nullptr;
    QLineEdit* editSMSmanagerSender = nullptr;
    QLabel* labelSMSmanagerSenderInfo = nullptr;
    QLabel* labelOveritSMSmanager = nullptr;
    QPushButton* btnOveritSMSmanager = nullptr;

    // --- Page "NovyKontakt".
    ColourPanel* pNovyKontakt = nullptr;
    QLineEdit* edit7CeleJmeno = nullptr;
    QComboBox* combo7Predvolba = nullptr;
    QLineEdit* edit7MobilniTelefon = nullptr;
    QComboBox* combo7Brana = nullptr;
    QLineEdit* edit7Email = nullptr;
    QDateEdit* date7DatumNarozeni = nullptr;
    QCheckBox* check7Upozornovat = nullptr;
    MessageTextEdit* memo7Poznamka = nullptr;

    // --- Page "Podpis".
    ColourPanel* pPodpis = nullptr;
    QCheckBox* check26VkladatPodpis = nullptr;
    QLabel* label26TextPodpisu = nullptr;
    MessageTextEdit* memo26TextPodpisu = nullptr;

    // --- Page "Kredit".
    ColourPanel* pKredit = nullptr;
    QLabel* label20Status = nullptr;
    QLabel* label20TotalCredit = nullptr;
    QLabel* label20SMSPrice = nullptr;
    QLabel* label20Info = nullptr;
    QPushButton* btn20Charge = nullptr;

    // --- Page "AdresarKontaktu".
    ColourPanel* pAdresarKontaktu = nullptr;
    ColourPanel* p6Fast = nullptr;
    QToolButton* btn6NovyKontakt = nullptr;
    QToolButton* btn6UpravitKontakt = nullptr;
    QToolButton* btn6VymazatKontakt = nullptr;
    QToolButton* btnNastavitJakoPrijeme = nullptr;
    QLineEdit* edit6Hledat = nullptr;
    StoreListView* list6Kontakty = nullptr;
    QLabel* label6StatusText = nullptr;
    QAction* mnuNastavitJakoPrijemce = nullptr;
    QAction* mnuPridatNovyKontakt = nullptr;
    QAction* mnuUpravitKontakt = nullptr;
    QAction* mnuVymazatKontakt = nullptr;
    QMenu* popupAdresar = nullptr;
    QAction* pmnuNastavitJakoPrijemce = nullptr;
    QAction* pmnuPridatNovyKontakt = nullptr;
    QAction* pmnuUpravitKontakt = nullptr;
    QAction* pmnuVymazatKontakt = nullptr;

    // --- Page "Archiv".
    ColourPanel* pArchiv = nullptr;
    ColourPanel* p12Fast = nullptr;
    QToolButton* btn12VymazatZpravuZArchivu = nullptr;
    QToolButton* btn12PouzitJakoNovouZpravu = nullptr;
    QCheckBox* check12PouzitCislo = nullptr;
    QLineEdit* edit12Hledat = nullptr;
    StoreListView* list12Archiv = nullptr;
    QSplitter* split12Archiv = nullptr;
    ColourPanel* p12Nahled = nullptr;
    QLineEdit* edit12NahledKomu = nullptr;
    QPlainTextEdit* memo12Nahled = nullptr;
    QLabel* label12StatusText = nullptr;
    QAction* mnuPouzitJakoNovouZpravu = nullptr;
    QAction* mnuVymazatZpravuZArchivu = nullptr;
    QAction* mnuVymazatCelyArchiv = nullptr;
    QMenu* popupArchiv = nullptr;
    QAction* pmnuPouzitJakoNovouZpravu = nullptr;
    QAction* pmnuVymazatZpravuZArchivu = nullptr;
    QAction* pmnuVymazatCelyArchiv = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Page;
    static const Page* FindPage(const QString& name);

    void BuildFrame();
    void BuildMenu();
    void BuildBottomBar();
    void BuildAboutPage();
    void BuildProxyPage();
    void BuildSmsManagerPage();
    void BuildContactPage();
    void BuildSignaturePage();
    void BuildCreditPage();
    void BuildAddressBookPage();
    void BuildArchivePage();
    // The toolbar and the status line of a list page, around its search field and list.
    QWidget* BuildListFrame(ColourPanel& page, ColourPanel* toolbar, QLineEdit*& search,
                            const char* searchName, QLabel*& status, const char* statusName);
    // A page of the notebook, of its design size.
    ColourPanel* AddPage(const char* name, int width, int height);
    void ShowMenus(bool contacts, bool archive);
    // Centred over the main window, frame included.
    void CentreOverMain();

    void FormActivate();
    void pBottom0Resize();
    // Settings and the users file written after a page's values went into the settings.
    void StoreSettings();

    void PrepareAbout();
    void PrepareCredit();
    void ActivateProxy();
    void checkPouzivatProxyClick();
    void btnAutoProxyClick();
    void btnNastaveniProxyClick();
    // The connection test's button while the test runs, and back.
    void ShowProxyTestRunning(bool running);
    void SaveProxy();
    void ActivateSmsManager();
    void btnOveritSMSmanagerClick();
    bool SaveSmsManager();
    void ActivateContact();
    void combo7BranaChange();
    void edit7MobilniTelefonChange();
    bool SaveContact();
    void ActivateSignature();
    void SaveSignature();
    void btn20ChargeClick();

    void LoadContacts();
    void ActivateList(StoreListView& list, int remembered);
    void ContactSelected(int row);
    void ContactPressed(int row, Qt::MouseButton button, QPoint at);
    void EditContact();
    int SelectedContactFor(const char* message);
    void DeleteContactClicked();
    void NewContactClicked();
    void ContactDoubleClicked();
    void LoadArchive();
    void MessageSelected(int row);
    void MessagePressed(int row, Qt::MouseButton button, QPoint at);
    void DeleteMessageClicked();
    void DeleteAllClicked();
    void MessageDoubleClicked();
    void ShowPreview();
    void SaveListPage();
    static void TellUser(const char* title, const char* text);
    void SetPreviewFocused(bool focused);

    TfrmMainDorin& main_;
    UnidlgServices* services_;
    bool activated_ = false;
    ColourPanel* previewFrameOuter_ = nullptr;
    ColourPanel* previewFrameInner_ = nullptr;
    // The proxy page's connection test, on a thread of its own; created by the first test.
    std::unique_ptr<BackgroundExchange> proxyTest_;
};
