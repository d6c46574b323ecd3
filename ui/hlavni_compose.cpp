// The page "Message": the compose area and the contacts sidebar.
#include "ui/hlavni.h"

#include "net/TNGlobalState.h"
#include "ui/Text.h"
#include "ui/Widgets.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Background of pMessage0; with that panel's 1 px contents margins it shows as a 1 px frame around
// the title, recipient row, text area and options row.
constexpr unsigned kComposeFrame = 0xFFC300;
// Shared by the recipient row, the panel around the text area, the options row and the lower end
// of the title gradient, so these rows read as one surface.
constexpr unsigned kRowColour = 0xFFDD71;
// Row height forced by ContactRowDelegate::sizeHint; with setUniformItemSizes on listKontakty
// every contact row is this tall, whatever the font.
constexpr int kContactRowHeight = 18;
constexpr unsigned kSplitterColour = 0xFBFBFB;
// Fixed width of combo0Brana; LayoutRecipientRow passes the same value when it places the box at
// the row's right edge.
constexpr int kGateBoxWidth = 120;

// Contact rows of 18 px with the name 6 px in; without the focus the selected or current row
// keeps a quiet sand colour instead of the platform's highlight.
class ContactRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Keeps the base delegate's width and replaces only the height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kContactRowHeight};
    }

    // Three cases. If the list lacks the focus and the row is selected or current, the background
    // is sand and the text black. If the list has the focus and the row is selected, the palette's
    // Active highlight colours are used. Otherwise the background is white and the text black. A
    // focused list's current but unselected row therefore looks plain.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // If option.widget is not an item view, `focused` and `current` stay false, so a selected
        // row falls into the unfocused sand case.
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const bool focused = view != nullptr && view->hasFocus();
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const bool current = view != nullptr && view->currentIndex() == index;
        QColor background = Qt::white;
        QColor text = Qt::black;
        if (!focused && (selected || current)) {
            background = Rgb(0xDED9BC);
        } else if (selected) {
            // The Active colour group is taken whatever the window's state, so a focused selection
            // keeps the same highlight colours.
            background = option.palette.color(QPalette::Active, QPalette::Highlight);
            text = option.palette.color(QPalette::Active, QPalette::HighlightedText);
        }
        // Save and restore keep the pen and font set here from carrying over to whatever the
        // painter draws next.
        painter->save();
        painter->fillRect(option.rect, background);
        painter->setPen(text);
        painter->setFont(option.font);
        // The name starts 6 px in and 1 px down, top-aligned on a single line within the 18 px
        // row.
        const QRect textRect = option.rect.adjusted(6, 1, 0, 0);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

// Object names are taken as Latin-1, so `name` must be plain ASCII like the control names passed
// in; caption and hint go through Qz.
QCheckBox* NewCheck(const char* name, const char* caption, const char* hint, QWidget* parent) {
    auto* box = new QCheckBox(Qz(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(Qz(hint));
    return box;
}

// Sidebar command buttons: flat, 23 px high, with the navigation style applied after the flat flag
// is set.
QPushButton* NewSidebarButton(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QPushButton(Qz(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedHeight(23);
    button->setFlat(true);
    StyleNavigationButton(*button);
    return button;
}

} // namespace

// Fills the column of the already added page "Message", so that page must exist before this runs.
// A horizontal splitter holds the compose area on the left and the sidebar on the right; the
// sidebar's splitter movements are reported as sidebarWidthChanged.
void TfrmMainDorin::BuildComposePage() {
    QVBoxLayout* page = PageColumn("Message");
    pMessage = new ColourPanel("pMessage", 0xEFEBD7, page->parentWidget());
    page->addWidget(pMessage);
    auto* layout = NewColumn(pMessage);

    splitSidebar = new QSplitter(Qt::Horizontal, pMessage);
    splitSidebar->setObjectName(QStringLiteral("splitSidebar"));
    // Opaque resize relayouts both sides while dragging. Non-collapsible children stop either side
    // from being dragged to zero, so the sidebar keeps at least its 30 px minimum width.
    splitSidebar->setHandleWidth(5);
    splitSidebar->setOpaqueResize(true);
    splitSidebar->setChildrenCollapsible(false);
    splitSidebar->addWidget(BuildComposeArea(splitSidebar));
    splitSidebar->addWidget(BuildSidebar(splitSidebar));
    // Handle 1 lies between the two widgets; it exists only once the second widget has been added,
    // so this must follow both addWidget calls.
    SetColours(*splitSidebar->handle(1), Qt::black, Rgb(kSplitterColour));
    // With stretch 1 against 0, extra window width goes to the compose area and the sidebar keeps
    // its width on resize.
    splitSidebar->setStretchFactor(0, 1);
    splitSidebar->setStretchFactor(1, 0);
    // Starting proportions only, before any stored width is applied.
    splitSidebar->setSizes({600, 180});
    // Only the user's dragging sets the width, not the layouts of the window's shapes.
    connect(splitSidebar, &QSplitter::splitterMoved, this,
            [this] { emit sidebarWidthChanged(SidebarWidth()); });
    layout->addWidget(splitSidebar);
}

// Stacks the title bar, the recipient row, the text area (with the ad line and the sent band) and
// the options row in pMessage0. It returns that panel for the splitter to own.
QWidget* TfrmMainDorin::BuildComposeArea(QWidget* parent) {
    pMessage0 = new ColourPanel("pMessage0", kComposeFrame, parent);
    pMessage0->setContentsMargins(1, 1, 1, 1);
    auto* layout = NewColumn(pMessage0);

    pMessageTitle = new GradientPanel("pMessageTitle", 0xFFEEB8, kRowColour, pMessage0);
    const ShadowTitle title =
        FillTitleBar(*pMessageTitle, "imgMessageTitle", windowIcon(), "labelMessageTitle",
                     "labelMessageTitleS", Qz("Psát zprávu"));
    labelMessageTitle = title.label;
    labelMessageTitleS = title.shadow;
    layout->addWidget(pMessageTitle);

    // This row has no layout: LayoutRecipientRow places its four controls by hand, so any new
    // control here needs a place computed there.
    p0Prijemce = new ColourPanel("p0Prijemce", kRowColour, pMessage0);
    p0Prijemce->setFont(UiFont("Tahoma", 8));
    label0Recipient = NewLabel("label0Recipient", Qz("Příjemce:"), p0Prijemce);
    combo0Prijemce = new QComboBox(p0Prijemce);
    combo0Prijemce->setObjectName(QStringLiteral("combo0Prijemce"));
    // Editable with NoInsert: a typed number stays in the edit field and Enter does not add it to
    // the drop-down list. The edit field takes at most 64 characters.
    combo0Prijemce->setEditable(true);
    combo0Prijemce->setInsertPolicy(QComboBox::NoInsert);
    combo0Prijemce->setMaxVisibleItems(25);
    combo0Prijemce->lineEdit()->setMaxLength(64);
    KeepWin1250(*combo0Prijemce);
    // Events of the recipient combo, and below of the row panel and the message text, go through
    // this window's eventFilter.
    combo0Prijemce->installEventFilter(this);
    label0RecipientName = new LinkLabel("label0RecipientName", Qz("[Nový kontakt]"),
                                        {0x000000, false}, {0x0000FF, true}, p0Prijemce);
    label0RecipientName->setFont(UiFont("Arial", 8, true));
    SetTag(label0RecipientName, -2);
    combo0Brana = new QComboBox(p0Prijemce);
    combo0Brana->setObjectName(QStringLiteral("combo0Brana"));
    combo0Brana->setFixedWidth(kGateBoxWidth);
    NameField(*label0Recipient, *combo0Prijemce);
    // The gate box has no label of its own, so it is named directly for accessibility.
    combo0Brana->setAccessibleName(Qz("Brána"));
    p0Prijemce->installEventFilter(this);
    layout->addWidget(p0Prijemce);
    // At build time the row has no final width, so this call mainly fixes the row's height; the
    // horizontal places are right only once it runs again with the real width.
    LayoutRecipientRow();

    p0Plocha0 = new ColourPanel("p0Plocha0", kRowColour, pMessage0);
    p0Plocha0->setContentsMargins(1, 1, 1, 1);
    auto* area = NewColumn(p0Plocha0);
    pTextAd = new ColourPanel("pTextAd", 0xEFEFEF, p0Plocha0);
    // The 1 px bottom margin lets pTextAd's colour show as a line under the inner white panel.
    pTextAd->setContentsMargins(0, 0, 0, 1);
    pTextAd->setFixedHeight(30);
    pTextAd1 = new ColourPanel("pTextAd1", 0xFBFBFB, pTextAd);
    auto* ad = new QHBoxLayout(pTextAd1);
    ad->setContentsMargins(6, 0, 4, 0);
    labelTextAdTitle =
        new LinkLabel("labelTextAdTitle", QString(), {0x5D5D5D, false}, {0xFF0000, true}, pTextAd1);
    labelTextAdTitle->setFont(UiFont("Arial", 8, true));
    labelTextAdText =
        new LinkLabel("labelTextAdText", QString(), {0x5D5D5D, false}, {0x0000FF, true}, pTextAd1);
    labelTextAdText->setFont(UiFont("Arial", 7));
    labelTextAdClose = NewLabel("labelTextAdClose", QStringLiteral("REKLAMA"), pTextAd1);
    SetColours(*labelTextAdClose, Qt::lightGray);
    ad->addWidget(labelTextAdTitle);
    ad->addWidget(labelTextAdText, 1);
    ad->addWidget(labelTextAdClose);
    NewColumn(pTextAd)->addWidget(pTextAd1);
    // No source of ads exists, so the line keeps its zero height.
    pTextAd->hide();
    area->addWidget(pTextAd);

    // White panel with 4 px padding, so the frameless editor's text sits 4 px away from the sand
    // border.
    p0Plocha1 = new ColourPanel("p0Plocha1", 0xFFFFFF, p0Plocha0);
    p0Plocha1->setContentsMargins(4, 4, 4, 4);
    memo00Text = new MessageTextEdit(p0Plocha1);
    memo00Text->setObjectName(QStringLiteral("memo00Text"));
    memo00Text->setFrameShape(QFrame::NoFrame);
    memo00Text->setFont(UiFont("Arial", 9));
    // With the scroll bar always present, the text width does not change when the text starts to
    // overflow.
    memo00Text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Same as MessageTextEdit's default. The editor counts each line break as two characters, so
    // 482 counts line breaks double.
    memo00Text->setMaxLength(482);
    KeepWin1250(*memo00Text);
    memo00Text->installEventFilter(this);
    NewColumn(p0Plocha1)->addWidget(memo00Text);
    NameField(*labelMessageTitle, *memo00Text);
    area->addWidget(p0Plocha1, 1);

    // Band shown after sending; it starts hidden, and its X button hides it through the direct
    // connection below, with no handler of the window involved.
    p0Odeslano = new GradientPanel("p0Odeslano", 0x316AC5, 0x024283, p0Plocha0);
    p0Odeslano->setFixedHeight(24);
    auto* band = new QHBoxLayout(p0Odeslano);
    band->setContentsMargins(8, 0, 1, 0);
    label0Odeslano = NewLabel("label0Odeslano", Qz("Tato zpráva byla odeslána."), p0Odeslano);
    label0Odeslano->setFont(UiFont("Arial", 9, true));
    SetColours(*label0Odeslano, Qt::white);
    btn0OdeslanoZavrit = new QToolButton(p0Odeslano);
    btn0OdeslanoZavrit->setObjectName(QStringLiteral("btn0OdeslanoZavrit"));
    btn0OdeslanoZavrit->setText(QStringLiteral("X"));
    btn0OdeslanoZavrit->setToolTip(Qz("Zavřít informační pruh"));
    btn0OdeslanoZavrit->setAccessibleName(btn0OdeslanoZavrit->toolTip());
    StyleCloseButton(*btn0OdeslanoZavrit);
    band->addWidget(label0Odeslano, 1);
    band->addWidget(btn0OdeslanoZavrit);
    p0Odeslano->hide();
    connect(btn0OdeslanoZavrit, &QToolButton::clicked, p0Odeslano, &QWidget::hide);
    area->addWidget(p0Odeslano);
    // Stretch 1 gives the text area all remaining height; the title, recipient row and 57 px
    // options row keep their sizes.
    layout->addWidget(p0Plocha0, 1);

    // Three after-send check boxes on the left, a stretch, then the sender number row over a
    // right-aligned send button.
    p0Moznosti = new ColourPanel("p0Moznosti", kRowColour, pMessage0);
    p0Moznosti->setFixedHeight(57);
    auto* options = new QHBoxLayout(p0Moznosti);
    options->setContentsMargins(6, 2, 4, 4);
    auto* checks = new QVBoxLayout();
    checks->setSpacing(0);
    check0Archivovat = NewCheck("check0Archivovat", "Archivovat",
                                "Po odeslání uložit zprávu do archívu SMS", p0Moznosti);
    check0VymazatText = NewCheck("check0VymazatText", "Vymazat text",
                                 "Po odeslání vymazat text napsané zprávy", p0Moznosti);
    check0VymazatCislo = NewCheck("check0VymazatCislo", "Vymazat číslo",
                                  "Po odeslání nastavit prázdné číslo příjemce", p0Moznosti);
    // The order of this list is the top-to-bottom order of the check boxes.
    for (QCheckBox* box : {check0Archivovat, check0VymazatText, check0VymazatCislo})
        checks->addWidget(box);
    options->addLayout(checks);
    options->addStretch();
    auto* send = new QVBoxLayout();
    send->setSpacing(3);
    auto* sender = new QHBoxLayout();
    sender->setSpacing(4);
    label0CisloOdesilatele =
        NewLink("label0CisloOdesilatele", Qz("Číslo odesílatele SMS:"), p0Moznosti);
    combo0CisloOdesilatele = new QComboBox(p0Moznosti);
    combo0CisloOdesilatele->setObjectName(QStringLiteral("combo0CisloOdesilatele"));
    // Same width as the send button's minimum, so the box and the button line up at the right
    // edge.
    combo0CisloOdesilatele->setFixedWidth(145);
    NameField(*label0CisloOdesilatele, *combo0CisloOdesilatele);
    sender->addStretch();
    sender->addWidget(label0CisloOdesilatele);
    sender->addWidget(combo0CisloOdesilatele);
    btn0Odeslat = new QPushButton(Qz("Odeslat zprávu"), p0Moznosti);
    btn0Odeslat->setObjectName(QStringLiteral("btn0Odeslat"));
    btn0Odeslat->setFont(UiFont("Arial", 9, true));
    btn0Odeslat->setMinimumWidth(145);
    send->addLayout(sender);
    send->addWidget(btn0Odeslat, 0, Qt::AlignRight);
    options->addLayout(send);
    layout->addWidget(p0Moznosti);
    return pMessage0;
}

// Builds the title, the group box, the contact list and four command buttons in a framed column,
// plus the right-click menu. The 30 px minimum width is what the splitter cannot go below.
// SidebarEvent reads events of both the list and its viewport, since mouse events arrive at the
// viewport and keys at the list.
QWidget* TfrmMainDorin::BuildSidebar(QWidget* parent) {
    pSidebar = new QWidget(parent);
    pSidebar->setObjectName(QStringLiteral("pSidebar"));
    pSidebar->setMinimumWidth(30);
    pSidebar->installEventFilter(this);
    auto* outer = NewColumn(pSidebar);
    pKontakty = new ColourPanel("pKontakty", 0xDCD9C8, pSidebar);
    pKontakty->setContentsMargins(1, 1, 1, 1);
    outer->addWidget(pKontakty);
    auto* layout = NewColumn(pKontakty);

    pMenuNadpis = new GradientPanel("pMenuNadpis", 0xFBFBFB, 0xDDDACA, pKontakty);
    const ShadowTitle title = FillTitleBar(
        *pMenuNadpis, "imgKontakty", style()->standardIcon(QStyle::SP_FileDialogContentsView),
        "labelKontakty", "labelKontaktyStin", Qz("Kontakty (0)"));
    labelKontakty = title.label;
    labelKontaktyStin = title.shadow;
    layout->addWidget(pMenuNadpis);

    p0ContactsGroups = new QWidget(pKontakty);
    p0ContactsGroups->setObjectName(QStringLiteral("p0ContactsGroups"));
    auto* groups = new QVBoxLayout(p0ContactsGroups);
    groups->setContentsMargins(0, 0, 0, 1);
    combo0Groups = new QComboBox(p0ContactsGroups);
    combo0Groups->setObjectName(QStringLiteral("combo0Groups"));
    combo0Groups->setFont(UiFont("Tahoma", 8));
    // The group box starts with a single entry for all groups.
    combo0Groups->addItem(Qz("Všechny skupiny"));
    combo0Groups->setAccessibleName(Qz("Skupina kontaktů"));
    groups->addWidget(combo0Groups);
    layout->addWidget(p0ContactsGroups);

    listKontakty = new QListWidget(pKontakty);
    listKontakty->setObjectName(QStringLiteral("listKontakty"));
    listKontakty->setFrameShape(QFrame::NoFrame);
    listKontakty->setFont(UiFont("Arial", 8));
    listKontakty->setUniformItemSizes(true);
    listKontakty->setAccessibleName(Qz("Kontakty"));
    listKontakty->setItemDelegate(new ContactRowDelegate(listKontakty));
    listKontakty->setToolTip(Qz("Kliknutím vložíte kontakt jako příjemce zprávy\nDvojitým "
                                "kliknutím otevřete kontakt pro úpravy\nPravým tlačítkem myši "
                                "zobrazíte možnosti"));
    // A right click emits customContextMenuRequested instead of a platform context menu; it is
    // connected below to popupRKontakty.
    listKontakty->setContextMenuPolicy(Qt::CustomContextMenu);
    listKontakty->installEventFilter(this);
    listKontakty->viewport()->installEventFilter(this);
    // The tag holds the mouse button of the current press, 0 when none; SidebarEvent sets and
    // clears it, and the itemClicked handler reads it.
    SetTag(listKontakty, 0);
    layout->addWidget(listKontakty, 1);

    pMoznosti = new ColourPanel("pMoznosti", 0x7F9DB9, pKontakty);
    pMoznosti->setFixedHeight(92);
    pMoznosti->setContentsMargins(1, 1, 1, 1); // the frame colour
    pMoznosti0 = new QWidget(pMoznosti);
    pMoznosti0->setObjectName(QStringLiteral("pMoznosti0"));
    NewColumn(pMoznosti)->addWidget(pMoznosti0);
    auto* buttons = NewColumn(pMoznosti0);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnAdresarKontaktu =
        NewSidebarButton("btnAdresarKontaktu", "Otevřít adresář kontaktů", pMoznosti0);
    btnPridatNovyKontakt =
        NewSidebarButton("btnPridatNovyKontakt", "Přidat nový kontakt", pMoznosti0);
    btnUpravitKontakt = NewSidebarButton("btnUpravitKontakt", "Upravit kontakt", pMoznosti0);
    btnVymazatKontakt = NewSidebarButton("btnVymazatKontakt", "Vymazat kontakt", pMoznosti0);
    for (QPushButton* button :
         {btnAdresarKontaktu, btnPridatNovyKontakt, btnUpravitKontakt, btnVymazatKontakt})
        buttons->addWidget(button);
    buttons->addStretch();
    layout->addWidget(pMoznosti);

    // Parented to the window, not the list, so the menu lives as long as the window.
    popupRKontakty = new QMenu(this);
    popupRKontakty->setObjectName(QStringLiteral("popupRKontakty"));
    // Each entry writes its new action into the member through `action`. The members are set in
    // table order, and a separator follows an entry whose flag is true.
    struct Item {
        QAction** action;
        const char* name;
        const char* caption;
        bool separatorAfter;
    };
    const Item items[] = {
        {&pmnuNastavitJakoPrijemce, "pmnuNastavitJakoPrijemce", "Nastavit jako příjemce SMS", true},
        {&pmnuAdresarKontaktu, "pmnuAdresarKontaktu", "Otevřít Adresář kontaktů...", true},
        {&pmnuPridatNovyKontakt, "pmnuPridatNovyKontakt", "Přidat nový kontakt...", false},
        {&pmnuUpravitKontakt, "pmnuUpravitKontakt", "Upravit kontakt / Detail...", false},
        {&pmnuVymazatKontakt, "pmnuVymazatKontakt", "Vymazat kontakt", true},
        {&pmnuSyncAllContacts, "pmnuSyncAllContacts", "Synchronizovat všechny kontakty", true},
        {&pmnuOProgramu, "pmnuOProgramu", "O programu...", false},
    };
    for (const Item& item : items) {
        QAction* action = popupRKontakty->addAction(Qz(item.caption));
        action->setObjectName(QString::fromLatin1(item.name));
        *item.action = action;
        if (item.separatorAfter)
            popupRKontakty->addSeparator();
    }

    // Fires for mouse and keyboard changes alike, with -1 when SidebarEvent clears the current
    // row.
    connect(listKontakty, &QListWidget::currentRowChanged, this,
            [this](int row) { emit sidebarRowSelected(row); });
    connect(listKontakty, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Only a click whose press used the left button chooses the row; right clicks open the
        // menu and leave the recipient unchanged.
        if (Tag(listKontakty) == Qt::LeftButton)
            emit sidebarRowChosen(listKontakty->row(item));
    });
    connect(listKontakty, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& position) {
                // The position is in viewport coordinates, so it is mapped from the viewport, not
                // from the list, to place the menu under the cursor.
                popupRKontakty->popup(listKontakty->viewport()->mapToGlobal(position));
            });
    NastavKontaktniPolozky(false);
    return pSidebar;
}

// Mouse and keys of the contacts sidebar: a click takes the contact as the recipient, a keyboard
// move only selects it; Enter takes it, Delete deletes it; a double click edits it, or opens a new
// contact when it falls below the rows.
bool TfrmMainDorin::SidebarEvent(QObject* watched, QEvent* event) {
    if (listKontakty == nullptr)
        return false; // still being built
    if (watched == listKontakty->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The filter runs before the viewport handles the press, so the button is recorded
            // before the itemClicked that follows the release.
            SetTag(listKontakty, mouse->button());
            // A press below the last row clears the current row and selection, so a double click
            // there emits sidebarRowOpened(-1).
            if (listKontakty->itemAt(mouse->position().toPoint()) == nullptr) {
                listKontakty->setCurrentRow(-1);
                listKontakty->clearSelection();
            }
        }
        if (event->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, this, [this] { SetTag(listKontakty, 0); });
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            emit sidebarRowOpened(listKontakty->currentRow());
        // Viewport events are never consumed, so the list's own selection, click and double-click
        // handling still run.
        return false;
    }
    if (watched == listKontakty && event->type() == QEvent::FocusOut)
        listKontakty->viewport()->update();
    if (watched == listKontakty && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int row = listKontakty->currentRow();
        // Enter and Delete are consumed so the list does nothing else with them; `row` is -1 when
        // no row is current.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit sidebarRowChosen(row);
            return true;
        }
        if (key == Qt::Key_Delete) {
            emit sidebarDeletePressed(row);
            return true;
        }
    }
    return false;
}

void TfrmMainDorin::LayoutRecipientRow() {
    // Must run on the window's thread. The working pages are built first because this row's
    // controls are null until then.
    AssertWindowThread(*this);
    BuildWorkingPages();
    const int w = p0Prijemce->width();
    const int top = 4;
    label0Recipient->adjustSize();
    label0RecipientName->adjustSize();
    const int comboHeight = combo0Prijemce->sizeHint().height();
    // The combo starts 10 px right of the label's width: 4 px margin plus 6 px gap.
    const int x = label0Recipient->width() + 4 + 6;
    label0Recipient->move(4, top + (comboHeight - label0Recipient->height()) / 2);
    // Example: a 500 px row gives gateLeft = 500 - 120 - 1 = 379; an 80 px link then starts at 379
    // - 80 - 4 = 295. With a 50 px label (x = 60) the combo gets 295 - 4 - 60 = 231 px. With no
    // link text it gets 375 - 60 = 315 px.
    const int gateLeft = w - combo0Brana->width() - 1;
    combo0Brana->setGeometry(gateLeft, top, kGateBoxWidth, comboHeight);
    const bool hasLink = !label0RecipientName->text().isEmpty();
    const int linkLeft = gateLeft - label0RecipientName->width() - 4;
    label0RecipientName->move(linkLeft, top + (comboHeight - label0RecipientName->height()) / 2);
    label0RecipientName->setVisible(hasLink);
    const int comboRight = hasLink ? linkLeft - 4 : gateLeft - 4;
    // Never narrower than 40 px, even when the row is too narrow for the label, link and gate box.
    combo0Prijemce->setGeometry(x, top, qMax(40, comboRight - x), comboHeight);
    // The row height follows the combo: 4 px above and below, so a 22 px combo gives a 30 px row.
    p0Prijemce->setFixedHeight(top + comboHeight + 4);
}
