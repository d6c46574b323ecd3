// The archive page "Archiv": the sent messages, newest first, with a preview of the selected one;
// a message can be taken as the new message or deleted.
#include "ui/unidlg.h"

#include "app/ArchiveController.h"
#include "app/GlobalObjects.h"
#include "app/TNGlobal.h"
#include "core/Win1250.h"
#include "platform/Messages.h"
#include "storage/TNSetup.h"
#include "ui/StoreList.h"
#include "ui/Text.h"
#include "ui/Widgets.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by the toolbar button and both menu items that take a message as the new SMS.
constexpr const char* kReuseCaption = "Použít jako novou SMS";

} // namespace

void TfrmUnidlgDorin::TellUser(const char* title, const char* text) {
    // Both texts are converted through Cz before reaching the platform message box, which shows
    // only an OK button and no icon.
    platform::ShowMessage({Cz(title).str(), Cz(text).str(), platform::MessageIcon::None,
                           platform::MessageButtons::Ok});
}

void TfrmUnidlgDorin::SaveListPage() {
    // The action is chosen by pageName: on "Archiv" the selected archived message is reused, on
    // any other page the selected contact becomes the recipient; both read the dialogSelection set
    // by the list's selection handler.
    if (pageName == QLatin1String("Archiv"))
        archive_control::ReuseArchivedMessage(services_->controller,
                                              services_->objects.archive.dialogSelection);
    else
        services_->controller.SetRecipientFromContact(services_->objects.contacts.dialogSelection);
    // The recipient now comes from this page, not from the sidebar's contact.
    services_->controller.ClearContactSelection();
}

void TfrmUnidlgDorin::BuildArchivePage() {
    // 653 by 461 is the page's design size; this toolbar is 41 px high, two more than the address
    // book's.
    pArchiv = AddPage("pArchiv", 653, 461);
    p12Fast = new ColourPanel("p12Fast", 0xEFEBD7, pArchiv);
    p12Fast->setFixedHeight(41);
    p12Fast->SetBottomLine(kBevelShadow);
    auto* tools = new QHBoxLayout(p12Fast);
    tools->setContentsMargins(4, 4, 4, 4);
    btn12VymazatZpravuZArchivu =
        NewPageButton("btn12VymazatZpravuZArchivu", "Vymazat zprávu", p12Fast);
    btn12PouzitJakoNovouZpravu =
        NewPageButton("btn12PouzitJakoNovouZpravu", kReuseCaption, p12Fast);
    // The check box's state is a setting written on each click (see the handler below), not when
    // the dialog is saved.
    check12PouzitCislo = new QCheckBox(Qz("Do nové SMS použít i číslo příjemce"), p12Fast);
    check12PouzitCislo->setObjectName(QStringLiteral("check12PouzitCislo"));
    for (QWidget* widget : {static_cast<QWidget*>(btn12VymazatZpravuZArchivu),
                            static_cast<QWidget*>(btn12PouzitJakoNovouZpravu),
                            static_cast<QWidget*>(check12PouzitCislo)})
        tools->addWidget(widget);
    tools->addStretch(1);

    QWidget* body = BuildListFrame(*pArchiv, p12Fast, edit12Hledat, "edit12Hledat",
                                   label12StatusText, "label12StatusText");
    // The list body holds a vertical splitter with the list above and the preview below, starting
    // at 280 and 100 px and resized live while the handle is dragged.
    split12Archiv = new QSplitter(Qt::Vertical, body);
    split12Archiv->setObjectName(QStringLiteral("split12Archiv"));
    split12Archiv->setHandleWidth(4);
    split12Archiv->setOpaqueResize(true);
    auto* listHolder = new QWidget(split12Archiv);
    list12Archiv =
        new StoreListView("list12Archiv", 49, StoreListModel::Kind::Messages, listHolder);
    PlaceFramedList(*listHolder, *list12Archiv);
    list12Archiv->setAccessibleName(Qz("Archív odeslaných SMS"));

    // Frames from outside in: 1 px like the list, 5 px grey, 1 px black, 1 px white, 4 px white.
    p12Nahled = new ColourPanel("p12Nahled", 0xACA899, split12Archiv);
    p12Nahled->SetBorder(1, 0x7F9DB9);
    auto* outer = NewColumn(p12Nahled);
    outer->setContentsMargins(5, 5, 5, 5);
    // The two nested white panels carry their own one-pixel borders, which SetPreviewFocused
    // recolours; they are kept in members for that.
    previewFrameOuter_ = new ColourPanel("", 0xFFFFFF, p12Nahled);
    outer->addWidget(previewFrameOuter_);
    previewFrameInner_ = new ColourPanel("", 0xFFFFFF, previewFrameOuter_);
    NewColumn(previewFrameOuter_)->addWidget(previewFrameInner_);
    // Starts in the unfocused look: black outer border, white inner border.
    SetPreviewFocused(false);
    QWidget* inside = previewFrameInner_;
    auto* preview = NewColumn(inside);
    preview->setContentsMargins(4, 4, 4, 4);
    edit12NahledKomu = new QLineEdit(inside);
    edit12NahledKomu->setObjectName(QStringLiteral("edit12NahledKomu"));
    edit12NahledKomu->setReadOnly(true);
    edit12NahledKomu->setAccessibleName(Qz("Příjemce"));
    edit12NahledKomu->setFrame(false);
    edit12NahledKomu->setFont(UiFont("Arial", 9, true));
    auto* headerLine = new ColourPanel("", 0xDED9BC, inside);
    headerLine->setFixedHeight(1);
    memo12Nahled = new QPlainTextEdit(inside);
    memo12Nahled->setObjectName(QStringLiteral("memo12Nahled"));
    memo12Nahled->setReadOnly(true);
    memo12Nahled->setAccessibleName(Qz("Text zprávy"));
    memo12Nahled->setFrameShape(QFrame::NoFrame);
    memo12Nahled->setFont(UiFont("Courier New", 10));
    SetColours(*memo12Nahled, Rgb(kNavy));
    memo12Nahled->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The dialog's eventFilter receives the preview's events before the preview does.
    memo12Nahled->installEventFilter(this);
    preview->addWidget(edit12NahledKomu);
    preview->addWidget(headerLine);
    preview->addWidget(memo12Nahled, 1);
    split12Archiv->addWidget(listHolder);
    split12Archiv->addWidget(p12Nahled);
    split12Archiv->setSizes({280, 100});
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(split12Archiv);

    // As on the address book page each action has a menu copy and a pop-up copy; deleting the
    // whole archive has no toolbar button, only these two items.
    mnuPouzitJakoNovouZpravu = NewMenuItem(*mnuArchiv, "mnuPouzitJakoNovouZpravu", kReuseCaption);
    mnuArchiv->addSeparator();
    mnuVymazatZpravuZArchivu =
        NewMenuItem(*mnuArchiv, "mnuVymazatZpravuZArchivu", "Vymazat zprávu z archívu");
    mnuVymazatCelyArchiv = NewMenuItem(*mnuArchiv, "mnuVymazatCelyArchiv", "Vymazat celý archív");
    popupArchiv = new QMenu(this);
    popupArchiv->setObjectName(QStringLiteral("popupArchiv"));
    pmnuPouzitJakoNovouZpravu =
        NewMenuItem(*popupArchiv, "pmnuPouzitJakoNovouZpravu", kReuseCaption);
    popupArchiv->addSeparator();
    pmnuVymazatZpravuZArchivu =
        NewMenuItem(*popupArchiv, "pmnuVymazatZpravuZArchivu", "Vymazat zprávu");
    pmnuVymazatCelyArchiv =
        NewMenuItem(*popupArchiv, "pmnuVymazatCelyArchiv", "Vymazat všechny zprávy z archívu");

    for (QAction* action : {mnuPouzitJakoNovouZpravu, pmnuPouzitJakoNovouZpravu})
        connect(action, &QAction::triggered, this, &TfrmUnidlgDorin::btnUlozitClick);
    connect(btn12PouzitJakoNovouZpravu, &QToolButton::clicked, this,
            &TfrmUnidlgDorin::btnUlozitClick);
    for (QAction* action : {mnuVymazatZpravuZArchivu, pmnuVymazatZpravuZArchivu})
        connect(action, &QAction::triggered, this, &TfrmUnidlgDorin::DeleteMessageClicked);
    connect(btn12VymazatZpravuZArchivu, &QToolButton::clicked, this,
            &TfrmUnidlgDorin::DeleteMessageClicked);
    for (QAction* action : {mnuVymazatCelyArchiv, pmnuVymazatCelyArchiv})
        connect(action, &QAction::triggered, this, &TfrmUnidlgDorin::DeleteAllClicked);
    // services_ may be null when the dialog was built without services; the choice is stored as 1
    // or 0 with the bool kind.
    connect(check12PouzitCislo, &QCheckBox::clicked, this, [this](bool checked) {
        if (services_ != nullptr)
            services_->objects.setup.SetInt("DoNoveZpravyPouzitCisloPrijemce", checked ? 1 : 0,
                                            TNSetupItem::kBool);
    });
    // Selection changes update dialogSelection and the enabled state; presses record the row for
    // the double-click test.
    connect(list12Archiv, &StoreListView::currentRowChanged, this,
            &TfrmUnidlgDorin::MessageSelected);
    connect(list12Archiv, &StoreListView::rowPressed, this, &TfrmUnidlgDorin::MessagePressed);
    connect(list12Archiv, &StoreListView::enterPressed, this, &TfrmUnidlgDorin::btnUlozitClick);
    connect(list12Archiv, &StoreListView::deletePressed, this,
            &TfrmUnidlgDorin::DeleteMessageClicked);
    connect(list12Archiv, &StoreListView::rowDoubleClicked, this,
            &TfrmUnidlgDorin::MessageDoubleClicked);
    // Narrows the shown messages by the search text; the status line then counts only the matching
    // rows.
    connect(edit12Hledat, &QLineEdit::textChanged, this, [this](const QString& text) {
        list12Archiv->rows().SetFilter(text);
        label12StatusText->setText(Qz("Počet odeslaných zpráv ve Vašem archívu: ") +
                                   QString::number(list12Archiv->rows().rowCount()));
    });
}

// While the preview's text has the focus its two innermost frames turn blue.
void TfrmUnidlgDorin::SetPreviewFocused(bool focused) {
    // Focused, both borders turn 0x316AC5; unfocused, the outer is black and the inner white.
    previewFrameOuter_->SetBorder(1, focused ? 0x316AC5 : 0x000000);
    previewFrameInner_->SetBorder(1, focused ? 0x316AC5 : 0xFFFFFF);
}

void TfrmUnidlgDorin::LoadArchive() {
    TNArchiv& archive = services_->objects.archive;
    // The rows are built into a local under the archive's lock and handed to the list after it
    // ends.
    ListRows rows;
    {
        auto lock = archive.lock();
        rows = ListRows::FromArchive(archive);
    }
    // Outside the lock: narrowing the new rows by the search text takes it.
    list12Archiv->rows().SetRows(std::move(rows));
    // The check box is refreshed from the setting on every load.
    check12PouzitCislo->setChecked(
        services_->objects.setup.GetBool("DoNoveZpravyPouzitCisloPrijemce"));
    label12StatusText->setText(Qz("Počet odeslaných zpráv ve Vašem archívu: ") +
                               QString::number(list12Archiv->rows().rowCount()));
    // The current row may now point to another message or to none, so the selection, the enabled
    // actions and the preview are recomputed.
    MessageSelected(list12Archiv->CurrentRow());
}

void TfrmUnidlgDorin::ActivateList(StoreListView& list, int remembered) {
    // An empty list gets no current row and keeps the focus where it was; otherwise a remembered
    // row out of range falls back to row 0, so remembered 7 with 5 rows selects row 0, not row 4,
    // and the list takes the focus.
    const int rows = list.rows().rowCount();
    if (rows == 0) {
        list.SetCurrentRow(-1);
        return;
    }
    list.SetCurrentRow(remembered < 0 || remembered >= rows ? 0 : remembered);
    list.setFocus();
}

void TfrmUnidlgDorin::MessageSelected(int row) {
    // EntryAt turns the shown row into the archive index; a negative result disables every action
    // that needs a message, the number check box and Uložit included.
    const int entry = list12Archiv->rows().rows().EntryAt(row);
    services_->objects.archive.dialogSelection = entry;
    const bool selected = entry >= 0;
    for (QAction* action : {mnuPouzitJakoNovouZpravu, mnuVymazatZpravuZArchivu,
                            pmnuPouzitJakoNovouZpravu, pmnuVymazatZpravuZArchivu})
        action->setEnabled(selected);
    for (QWidget* widget :
         {static_cast<QWidget*>(btn12PouzitJakoNovouZpravu),
          static_cast<QWidget*>(btn12VymazatZpravuZArchivu),
          static_cast<QWidget*>(check12PouzitCislo), static_cast<QWidget*>(btnUlozit)})
        widget->setEnabled(selected);
    // The preview always follows the current row.
    ShowPreview();
}

void TfrmUnidlgDorin::MessagePressed(int row, Qt::MouseButton button, QPoint at) {
    // Unlike the contacts page, the pressed row goes into the archive's detailIndex, which
    // MessageDoubleClicked tests.
    services_->objects.archive.detailIndex = row;
    if (button == Qt::RightButton)
        popupArchiv->popup(at);
}

void TfrmUnidlgDorin::ShowPreview() {
    const int row = list12Archiv->CurrentRow();
    const ListRows& rows = list12Archiv->rows().rows();
    // With no valid current row, as with an empty list or a search that matches nothing, both
    // preview fields are cleared.
    if (!rows.IsRow(row)) {
        edit12NahledKomu->clear();
        memo12Nahled->clear();
        return;
    }
    const ListRows::Texts texts = rows.TextsOf(row);
    // The row's title goes into the recipient field; the text is converted line by line through
    // FromCzLines for the read-only memo.
    edit12NahledKomu->setText(FromCz(texts.title.view()));
    memo12Nahled->setPlainText(FromCzLines(texts.text.view()));
}

void TfrmUnidlgDorin::DeleteMessageClicked() {
    // The index is read first and then checked against the archive under its lock, since the
    // message it names may be gone; the deletion runs after the lock ends.
    const int entry = services_->objects.archive.dialogSelection;
    bool valid = false;
    {
        auto lock = services_->objects.archive.lock();
        valid = services_->objects.archive.IsIndex(entry);
    }
    if (!valid) {
        TellUser("Vyberte SMS",
                 "Není vybrána žádná SMS k vymazání!\nKliknutím vyberte SMS a akci opakujte.");
        return;
    }
    // The list is reloaded only when DeleteArchivedMessage returns true.
    if (archive_control::DeleteArchivedMessage(services_->controller.context(), entry))
        LoadArchive();
}

void TfrmUnidlgDorin::DeleteAllClicked() {
    // As with a single message, the list is reloaded only when the call returns true.
    if (archive_control::DeleteWholeArchive(services_->controller.context()))
        LoadArchive();
}

void TfrmUnidlgDorin::MessageDoubleClicked() {
    // A double click acts as Uložit only when the last press was on a row, that is detailIndex
    // zero or more.
    if (services_->objects.archive.detailIndex >= 0)
        btnUlozitClick();
}
