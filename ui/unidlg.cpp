// The universal dialog's frame: heading, notebook, button bar, menu, sizing and saving per page.
#include "ui/unidlg.h"

#include "app/GlobalObjects.h"
#include "app/TNApplication.h"
#include "app/TNGlobal.h"
#include "net/BackgroundExchange.h"
#include "platform/Shell.h"
#include "ui/Text.h"
#include "ui/TextEditing.h"
#include "ui/Widgets.h"
#include "ui/hlavni.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Background of the dialog's palette, of every page panel from AddPage and the lower end of the
// button bar's gradient.
constexpr unsigned kDialogColour = 0xEFEBD7;
// Fixed height of the heading panel; AktivujDialog counts it into the dialog's height only while
// the heading is visible.
constexpr int kHeadingHeight = 56;
// Fixed height of the bottom bar, likewise counted by AktivujDialog only while the bar is visible.
constexpr int kBarHeight = 36;
// Width of both bar buttons on most pages, and the fallback when the page is not in the table.
constexpr int kButtonWidth = 93;
// pBottom0Resize centres buttons of this height: in a panel 35 px tall, the top is (35 − 25) / 2 =
// 5.
constexpr int kButtonHeight = 25;
// Wide save button for the list pages, whose save captions are whole sentences.
constexpr int kListButtonWidth = 289;
// Width of both buttons on the contact editor.
constexpr int kContactButtonWidth = 69;

// Auto-default is off, so a focused button does not take Enter; only the button marked default
// (Save, or Close when saving is hidden) does.
QPushButton* NewBarButton(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QPushButton(Qz(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(UiFont("Arial", 9, true));
    button->setAutoDefault(false);
    return button;
}

} // namespace

// One screen of the dialog: its texts, its design size and how the button bar looks on it.
// Texts left empty are made when the page is prepared.
struct TfrmUnidlgDorin::Page {
    // Compared with pageName by FindPage; AktivujDialog switches to gUni's direct child named "p"
    // followed by this name.
    const char* name;
    // Shown as the window title and the heading; NastavTlacitka also puts the window title into
    // both buttons' tooltips.
    const char* caption;
    const char* subtitle;
    // Design size of the page area; AktivujDialog fixes the dialog to this width and to this
    // height plus the visible heading, bar and menu.
    int width;
    int height;
    const char* saveCaption; // null: "Uložit"
    // Fixed widths NastavTlacitka gives Save and Close; pBottom0Resize lines them up from the
    // right edge using them.
    int saveWidth;
    int closeWidth;
    // When false, NastavTlacitka hides and disables Save and makes Close the default button.
    bool saveShown;
    // Pages that work on the stores cannot be shown without them.
    bool needsStores;
    // The list pages show their own menus.
    bool listPage;
    // "Uložit" stores the window's values, the settings and the users file.
    bool savesSettings;
};

// Linear search of a static table, so the returned pointer stays valid for the program's life; an
// unknown name gives null, and callers then keep the design defaults.
const TfrmUnidlgDorin::Page* TfrmUnidlgDorin::FindPage(const QString& name) {
    // Field order: name, caption, subtitle, width, height, save caption, save width, close width,
    // save shown, needs stores, list page, saves settings. OProgramu is the only entry that needs
    // no stores.
    static const Page kPages[] = {
        {"OProgramu", "", "", 417, 257, nullptr, kButtonWidth, kButtonWidth, false, false, false,
         false},
        {"Proxy", "Proxy server", "Pokud používáte proxy server, nastavte jej zde", 341, 276,
         nullptr, kButtonWidth, kButtonWidth, true, true, false, true},
        {"SMSmanager", "Účet SMSmanager", "Údaje účtu SMSmanager.cz pro hromadné odesílání", 341,
         206, nullptr, kButtonWidth, kButtonWidth, true, true, false, true},
        {"AdresarKontaktu", "Adresář kontaktů", "Zde můžete spravovat Vaše kontakty", 589, 385,
         "Nastavit vybraný kontakt jako příjemce SMS", kListButtonWidth, kButtonWidth, true, true,
         true, false},
        {"NovyKontakt", "", "", 453, 225, nullptr, kContactButtonWidth, kContactButtonWidth, true,
         true, false, false},
        {"Archiv", "Archív odeslaných SMS", "Zde můžete spravovat Vaše odeslané SMS zprávy", 653,
         461, "Použít vybranou SMS jako novou zprávu", kListButtonWidth, kButtonWidth, true, true,
         true, false},
        {"Podpis", "Automatický podpis", "Nastavte si automatické vkládání podpisu", 413, 201,
         nullptr, kButtonWidth, kButtonWidth, true, true, false, true},
        {"Kredit", "Kredit, ceny a možnosti SMS",
         "Informace o stavu Vašeho kreditu, cenách SMS a možnostech odesílání", 469, 361, nullptr,
         kButtonWidth, kButtonWidth, false, true, false, true},
    };
    // The match is exact and case-sensitive.
    for (const Page& page : kPages)
        if (name == QLatin1String(page.name))
            return &page;
    return nullptr;
}

// The main window is the Qt parent as well as main_, so the dialog lives no longer than it.
TfrmUnidlgDorin::TfrmUnidlgDorin(TfrmMainDorin& main, UnidlgServices* services)
    : QDialog(&main), main_(main), services_(services) {
    setObjectName(QStringLiteral("frmUnidlgDorin"));
    setFont(UiFont("Arial", 8));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Rgb(kDialogColour));
    setPalette(palette);
    setAutoFillBackground(true);
    // BuildFrame must run first: it creates gUni, which the pages go into, and the menu whose Edit
    // menu TextEditing::Install fills.
    BuildFrame();
    BuildAboutPage();
    BuildProxyPage();
    BuildSmsManagerPage();
    BuildContactPage();
    BuildSignaturePage();
    BuildCreditPage();
    BuildAddressBookPage();
    BuildArchivePage();
    popupText = TextEditing::Install(*this, *mnuUpravy, TextEditing::DialogNames());
    // A starting size only; AktivujDialog fixes the size per page.
    resize(909, 573);
}

TfrmUnidlgDorin::~TfrmUnidlgDorin() {
    // A connection test still running is given up with the dialog; its hourglass goes too.
    if (proxyTest_ && proxyTest_->UnderWay())
        main_.SetBusyCursor(false);
}

// Menu bar, heading, notebook and bar are stacked with no margins or spacing, so the dialog's
// height is exactly the sum AktivujDialog computes.
void TfrmUnidlgDorin::BuildFrame() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildMenu();
    layout->setMenuBar(JvMainMenu1);

    // The heading's texts start empty; NastavNadpis fills and places them.
    pNadpis = new GradientPanel("pNadpis", 0xFFC300, 0xFFEEB8, this);
    pNadpis->setFixedHeight(kHeadingHeight);
    const ShadowTitle title =
        NewShadowTitle("labelNadpis", "labelNadpisStin", QString(), UiFont("Arial", 14, true),
                       0xFFFFFF, 0x000000, 1, pNadpis);
    labelNadpis = title.label;
    labelNadpisStin = title.shadow;
    const ShadowTitle subtitle =
        NewShadowTitle("labelSubNadpis", "labelSubNadpisStin", QString(), UiFont("Arial", 9, true),
                       0xFFFFFF, 0x3B3B3B, 1, pNadpis);
    labelSubNadpis = subtitle.label;
    labelSubNadpisStin = subtitle.shadow;
    layout->addWidget(pNadpis);

    // One panel per page; stretch 1 gives the notebook all height the heading and bar leave.
    gUni = new QStackedWidget(this);
    gUni->setObjectName(QStringLiteral("gUni"));
    layout->addWidget(gUni, 1);
    // pBottom only exists after this call, so it must come before adding the bar.
    BuildBottomBar();
    layout->addWidget(pBottom);
}

void TfrmUnidlgDorin::BuildMenu() {
    JvMainMenu1 = new QMenuBar(this);
    JvMainMenu1->setObjectName(QStringLiteral("JvMainMenu1"));
    // The menu and its menu action get the same object name.
    const auto menu = [this](const char* name, const char* caption) {
        QMenu* added = JvMainMenu1->addMenu(Qz(caption));
        added->setObjectName(QString::fromLatin1(name));
        added->menuAction()->setObjectName(QString::fromLatin1(name));
        return added;
    };
    const auto item = [this](QMenu* menu, const char* name, const char* caption,
                             const char* shortcut) {
        QAction* action = menu->addAction(Qz(caption));
        action->setObjectName(QString::fromLatin1(name));
        // An empty shortcut string gives an empty key sequence, so that item has no shortcut.
        action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        // The menus stay hidden on most pages; the dialog itself carries their shortcuts.
        addAction(action);
        return action;
    };
    mnuSoubor = menu("mnuSoubor", "Soubor");
    mnuKonec = item(mnuSoubor, "mnuKonec", "Zavřít toto okno", "");
    // The text-editing commands fill this menu; it is never shown.
    mnuUpravy = menu("mnuUpravy", "Úpravy");
    mnuKontakty = menu("mnuKontakty", "Kontakty");
    mnuArchiv = menu("mnuArchiv", "Archív");
    mnuNapoveda = menu("mnuNapoveda", "Nápověda");
    mnuOProgramu = item(mnuNapoveda, "mnuOProgramu", "O programu...", "Shift+F1");
    mnuHomepage = item(mnuNapoveda, "mnuHomepage", "Domovská www stránka...", "");
    mnuDiskusniForum = item(mnuNapoveda, "mnuDiskusniForum", "Diskusní fórum...", "");
    // The bar starts hidden; AktivujDialog shows the menus a page needs.
    ShowMenus(false, false);

    connect(mnuKonec, &QAction::triggered, this, &TfrmUnidlgDorin::btnZavritClick);
    // The about box is opened through the main window only when this dialog is not already showing
    // it.
    connect(mnuOProgramu, &QAction::triggered, this, [this] {
        if (pageName != QLatin1String("OProgramu"))
            main_.UniDialog(QStringLiteral("OProgramu"), 0);
    });
    connect(mnuHomepage, &QAction::triggered, this,
            [] { platform::OpenDocument(Application().productPageUrl); });
}

// Every top item is hidden unless the page shows it; without a shown item there is no menu bar.
void TfrmUnidlgDorin::ShowMenus(bool contacts, bool archive) {
    // File and Help appear only next to a list menu: for Archiv, File, Archive and Help show,
    // Contacts stays hidden.
    const bool list = contacts || archive;
    mnuSoubor->menuAction()->setVisible(list);
    mnuUpravy->menuAction()->setVisible(false);
    mnuKontakty->menuAction()->setVisible(contacts);
    mnuArchiv->menuAction()->setVisible(archive);
    mnuNapoveda->menuAction()->setVisible(list);
    JvMainMenu1->setVisible(list);
}

void TfrmUnidlgDorin::BuildBottomBar() {
    // The outer panel's colour shows only through the one-pixel top margin; its fixed height is
    // the kBarHeight AktivujDialog counts.
    pBottom = new ColourPanel("pBottom", kBevelShadow, this);
    pBottom->setFixedHeight(kBarHeight);
    auto* column = NewColumn(pBottom);
    // A one-pixel line above the bar's background.
    column->setContentsMargins(0, 1, 0, 0);
    pBottom0 = new GradientPanel("pBottom0", 0xFBFBFB, kDialogColour, pBottom);
    column->addWidget(pBottom0);
    // Empty here; NastavTlacitka keeps it hidden while it has no text.
    labelNapoveda = NewLink("labelNapoveda", QString(), pBottom0);
    labelNapoveda->setToolTip(Qz("Zobrazí nápovědu k tomuto tématu [F1]"));
    btnUlozit = NewBarButton("btnUlozit", "Uložit", pBottom0);
    // Enter saves; NastavTlacitka makes Close the default on pages without Save.
    btnUlozit->setDefault(true);
    btnZavrit = NewBarButton("btnZavrit", "Zavřít", pBottom0);
    connect(btnUlozit, &QPushButton::clicked, this, &TfrmUnidlgDorin::btnUlozitClick);
    connect(btnZavrit, &QPushButton::clicked, this, &TfrmUnidlgDorin::btnZavritClick);
    // The buttons are placed by hand, not by a layout, so each resize of the panel reruns
    // pBottom0Resize through eventFilter.
    pBottom0->installEventFilter(this);
}

// The new panel joins gUni's stack so AktivujDialog can switch to it.
ColourPanel* TfrmUnidlgDorin::AddPage(const char* name, int width, int height) {
    auto* page = new ColourPanel(name, kDialogColour, gUni);
    page->resize(width, height);
    gUni->addWidget(page);
    return page;
}

// Stacks toolbar, search row, list body and status panel; search and status are set to the new
// widgets, and the empty body is returned for the caller to fill.
QWidget* TfrmUnidlgDorin::BuildListFrame(ColourPanel& page, ColourPanel* toolbar,
                                         QLineEdit*& search, const char* searchName,
                                         QLabel*& status, const char* statusName) {
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    toolbar->SetBorder(0, 0);
    column->addWidget(toolbar);
    // The search field narrows the list as the user types.
    search = new QLineEdit(&page);
    search->setObjectName(QString::fromLatin1(searchName));
    search->setPlaceholderText(Qz("Hledat podle jména, čísla nebo textu"));
    search->setClearButtonEnabled(true);
    search->setAccessibleName(Qz("Hledat"));
    auto* searchRow = new QHBoxLayout();
    searchRow->setContentsMargins(4, 4, 4, 0);
    searchRow->addWidget(search);
    column->addLayout(searchRow);
    // The list sits framed in 1 px inside a 4 px margin.
    auto* body = new QWidget(&page);
    // The body takes the spare height; the status panel keeps its fixed 27 px.
    column->addWidget(body, 1);
    auto* statusPanel = new QFrame(&page);
    statusPanel->setFrameShape(QFrame::Panel);
    statusPanel->setFrameShadow(QFrame::Sunken);
    statusPanel->setFixedHeight(27);
    status = NewLabel(statusName, QString(), statusPanel);
    status->setFont(UiFont("Tahoma", 8));
    auto* statusRow = new QHBoxLayout(statusPanel);
    statusRow->setContentsMargins(6, 0, 6, 0);
    statusRow->addWidget(status);
    column->addWidget(statusPanel);
    return body;
}

// Texts are set first, then NastavNadpis and NastavTlacitka decide what is visible, and only then
// is the height summed, so it matches what is shown. False only when the page needs stores and
// there are none.
bool TfrmUnidlgDorin::AktivujDialog() {
    const Page* page = FindPage(pageName);
    if (page == nullptr)
        return true; // the window stays as designed
    if (page->needsStores && services_ == nullptr)
        return false;
    gUni->setCurrentWidget(
        gUni->findChild<QWidget*>(QLatin1Char('p') + pageName, Qt::FindDirectChildrenOnly));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ShowMenus(pageName == QLatin1String("AdresarKontaktu"), pageName == QLatin1String("Archiv"));

    QString caption = Qz(page->caption);
    QString subtitle = Qz(page->subtitle);
    // PrepareAbout fills the subtitle label, whose text becomes the subtitle.
    if (pageName == QLatin1String("OProgramu")) {
        PrepareAbout();
        caption = Qz("O programu ") + FromCz(Application().fullProductName);
        subtitle = labelSubNadpis->text();
    } else if (pageName == QLatin1String("NovyKontakt")) {
        // The contact counts as existing when item is a valid index into the contacts; the heading
        // gets shorter texts than the window title, so the general NastavNadpis call below skips
        // this page.
        const bool existing = services_->objects.contacts.IsIndex(item);
        caption = Qz(existing ? "Upravit kontakt" : "Přidat nový kontakt do adresáře");
        subtitle = Qz(existing ? "Upravte údaje kontaktu, které chcete změnit"
                               : "Vyplňte údaje pro vytvoření nového kontaktu");
        NastavNadpis(Qz(existing ? "Upravit kontakt" : "Nový kontakt"), subtitle, true);
    } else if (pageName == QLatin1String("Kredit")) {
        PrepareCredit();
    } else if (pageName == QLatin1String("AdresarKontaktu")) {
        LoadContacts();
    } else if (pageName == QLatin1String("Archiv")) {
        LoadArchive();
    }
    setWindowTitle(caption);
    // The about heading shows the product name alone, while the window title adds the "O programu"
    // prefix.
    if (pageName == QLatin1String("OProgramu"))
        NastavNadpis(FromCz(Application().fullProductName), subtitle, true);
    else if (pageName != QLatin1String("NovyKontakt"))
        NastavNadpis(caption, subtitle, true);
    NastavTlacitka(true);

    // For Archiv with everything shown: 461 + 56 + 36 + the menu bar's size hint.
    const int height = page->height + (pNadpis->isVisibleTo(this) ? kHeadingHeight : 0) +
                       (pBottom->isVisibleTo(this) ? kBarHeight : 0) +
                       (JvMainMenu1->isVisibleTo(this) ? JvMainMenu1->sizeHint().height() : 0);
    // A fixed size also keeps the user from resizing the dialog.
    setFixedSize(page->width, height);
    // Before the first show the frame may be unknown, so showEvent centres again.
    CentreOverMain();
    return true;
}

// Main frame at left 100, 800 wide, dialog frame 600 wide: left = 100 + 400 − 300 = 200.
void TfrmUnidlgDorin::CentreOverMain() {
    const QRect owner = main_.frameGeometry();
    const QRect frame = frameGeometry();
    move(owner.left() + owner.width() / 2 - frame.width() / 2,
         owner.top() + owner.height() / 2 - frame.height() / 2);
}

// Label and shadow always carry the same text; the heading shows only when asked and when the
// ZobrazovatRozsirenyTitulek setting is on or there are no services.
void TfrmUnidlgDorin::NastavNadpis(const QString& title, const QString& subtitle, bool show) {
    for (QLabel* label : {labelNadpis, labelNadpisStin})
        label->setText(title);
    for (QLabel* label : {labelSubNadpis, labelSubNadpisStin})
        label->setText(subtitle);
    PlaceShadowTitle({labelNadpis, labelNadpisStin}, 12, 6, 1);
    PlaceShadowTitle({labelSubNadpis, labelSubNadpisStin}, 14, 32, 1);
    const bool wanted =
        services_ == nullptr || services_->objects.setup.GetBool("ZobrazovatRozsirenyTitulek");
    pNadpis->setVisible(show && wanted);
    pNadpis->setEnabled(show && wanted);
}

// Resets both buttons before applying the page's captions and widths; the tooltips read the window
// title, so it must be set first, as AktivujDialog does.
void TfrmUnidlgDorin::NastavTlacitka(bool show) {
    const Page* page = FindPage(pageName);
    const QString caption = windowTitle();
    for (QPushButton* button : {btnUlozit, btnZavrit}) {
        button->setVisible(true);
        button->setEnabled(true);
    }
    btnZavrit->setText(Qz("Zavřít"));
    btnZavrit->setToolTip(Qz("Zavře okno ") + caption + Qz(" bez uložení změn"));
    btnZavrit->setFixedWidth(page != nullptr ? page->closeWidth : kButtonWidth);
    btnUlozit->setText(
        Qz(page != nullptr && page->saveCaption != nullptr ? page->saveCaption : "Uložit"));
    btnUlozit->setToolTip(Qz("Uloží provedené změny a zavře okno ") + caption);
    btnUlozit->setFixedWidth(page != nullptr ? page->saveWidth : kButtonWidth);
    // On OProgramu and Kredit only Close remains.
    if (page != nullptr && !page->saveShown) {
        btnUlozit->setVisible(false);
        btnUlozit->setEnabled(false);
        btnZavrit->setToolTip(Qz("Zavře okno ") + caption);
        btnZavrit->setDefault(true);
    }
    labelNapoveda->setText(QString());
    // An empty link shows nothing and is not reached with Tab either.
    labelNapoveda->setVisible(!labelNapoveda->text().isEmpty());
    pBottom->setFixedHeight(kBarHeight);
    pBottom->setVisible(show);
    pBottom->setEnabled(show);
    // The widths just changed, so the buttons are placed again.
    pBottom0Resize();
}

// Close sits 5 px from the right, Save 3 px left of it: panel 589 wide, Close 93, Save 289 gives
// Close at 491 and Save at 199.
void TfrmUnidlgDorin::pBottom0Resize() {
    const int top = (pBottom0->height() - kButtonHeight) / 2;
    btnZavrit->setGeometry(pBottom0->width() - 5 - btnZavrit->width(), top, btnZavrit->width(),
                           kButtonHeight);
    btnUlozit->setGeometry(btnZavrit->x() - 3 - btnUlozit->width(), top, btnUlozit->width(),
                           kButtonHeight);
    labelNapoveda->move(8, (pBottom0->height() - labelNapoveda->height()) / 2);
}

// Every event still goes on to QDialog::eventFilter, so none is swallowed here.
bool TfrmUnidlgDorin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pBottom0 && event->type() == QEvent::Resize)
        pBottom0Resize();
    else if ((watched == checkPouzivatProxy || watched == checkPouzivatOvereniProxy) &&
             event->type() == QEvent::KeyRelease)
        checkPouzivatProxyClick();
    else if (watched == memo12Nahled &&
             (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        SetPreviewFocused(event->type() == QEvent::FocusIn);
    return QDialog::eventFilter(watched, event);
}

// activated_ limits centring and per-page activation to the first show.
void TfrmUnidlgDorin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!activated_) {
        activated_ = true;
        // The window's frame is known only now.
        CentreOverMain();
        FormActivate();
    }
}

// Loading and focus per page, once the dialog shows.
void TfrmUnidlgDorin::FormActivate() {
    // The list pages reopen at the row or detail index remembered in the stores.
    if (pageName == QLatin1String("Proxy"))
        ActivateProxy();
    else if (pageName == QLatin1String("SMSmanager"))
        ActivateSmsManager();
    else if (pageName == QLatin1String("NovyKontakt"))
        ActivateContact();
    else if (pageName == QLatin1String("Podpis"))
        ActivateSignature();
    else if (pageName == QLatin1String("AdresarKontaktu"))
        ActivateList(*list6Kontakty, services_->objects.contacts.dialogRememberedRow);
    else if (pageName == QLatin1String("Archiv"))
        ActivateList(*list12Archiv, services_->objects.archive.detailIndex);
    // The bar has its final size only now, so the buttons are placed again.
    pBottom0Resize();
}

// Brings the main window back first, then raises this dialog above it.
void TfrmUnidlgDorin::RestoreMainWindow() {
    main_.ShowApplication();
    raise();
    activateWindow();
}

// A false from SaveSmsManager or SaveContact returns before accept, so the dialog stays open; only
// the list pages allow the main window's focus again here.
void TfrmUnidlgDorin::btnUlozitClick() {
    main_.SetFocusAllowed(false);
    const Page* page = FindPage(pageName);
    const bool listPage = page != nullptr && page->listPage;
    if (pageName == QLatin1String("Proxy")) {
        SaveProxy();
    } else if (pageName == QLatin1String("SMSmanager")) {
        if (!SaveSmsManager())
            return;
    } else if (pageName == QLatin1String("NovyKontakt")) {
        if (!SaveContact())
            return;
    } else if (pageName == QLatin1String("Podpis")) {
        SaveSignature();
    } else if (listPage) {
        SaveListPage();
        main_.SetFocusAllowed(true);
    }
    // The about box, the contact editor and the list pages leave the settings alone.
    if (page != nullptr && page->savesSettings)
        StoreSettings();
    // Set before accept, so whoever checks it after the dialog closes sees the save.
    saved = true;
    accept();
}

// Both the Close button and File's close item reject the dialog without saving.
void TfrmUnidlgDorin::btnZavritClick() {
    reject();
}

// Without services there is no controller, so nothing is stored.
void TfrmUnidlgDorin::StoreSettings() {
    if (services_ == nullptr)
        return;
    services_->controller.StoreDialogSettings();
}
