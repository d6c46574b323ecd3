// The address book page "AdresarKontaktu": the contacts by name; a contact can be set as the
// recipient, added, edited or deleted.
#include "ui/unidlg.h"

#include "app/GlobalObjects.h"
#include "app/TNGlobal.h"
#include "ui/StoreList.h"
#include "ui/Text.h"
#include "ui/Widgets.h"
#include "ui/hlavni.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

constexpr const char* kRecipientCaption = "Nastavit jako příjemce SMS";
constexpr const char* kNewCaption = "Přidat nový kontakt...";
constexpr const char* kEditCaption = "Upravit kontakt / Detail...";

} // namespace

// Every item in the Kontakty menu, the right-click pop-up and the toolbar is built into widgets
// and menus that the dialog already owns, so this must run after the frame and the menu bar exist
// (mnuKontakty is used below).
void TfrmUnidlgDorin::BuildAddressBookPage() {
    // 589 by 385 is the page's design size; the toolbar p6Fast is fixed at 39 px, and
    // BuildListFrame places the search field, the returned list body and the status line around
    // it.
    pAdresarKontaktu = AddPage("pAdresarKontaktu", 589, 385);
    p6Fast = new ColourPanel("p6Fast", 0xEFEBD7, pAdresarKontaktu);
    p6Fast->setFixedHeight(39);
    p6Fast->SetBottomLine(kBevelShadow);
    auto* tools = new QHBoxLayout(p6Fast);
    tools->setContentsMargins(4, 4, 4, 4);
    btn6NovyKontakt = NewPageButton("btn6NovyKontakt", "Nový kontakt", p6Fast);
    btn6UpravitKontakt = NewPageButton("btn6UpravitKontakt", "Upravit / Detail", p6Fast);
    btn6VymazatKontakt = NewPageButton("btn6VymazatKontakt", "Vymazat", p6Fast);
    btnNastavitJakoPrijeme = NewPageButton("btnNastavitJakoPrijeme", kRecipientCaption, p6Fast);
    for (QToolButton* button :
         {btn6NovyKontakt, btn6UpravitKontakt, btn6VymazatKontakt, btnNastavitJakoPrijeme})
        tools->addWidget(button);
    tools->addStretch(1);

    QWidget* body = BuildListFrame(*pAdresarKontaktu, p6Fast, edit6Hledat, "edit6Hledat",
                                   label6StatusText, "label6StatusText");
    // The list goes into the body that BuildListFrame returns; the Contacts kind makes it show
    // contact rows.
    list6Kontakty = new StoreListView("list6Kontakty", 48, StoreListModel::Kind::Contacts, body);
    PlaceFramedList(*body, *list6Kontakty);
    list6Kontakty->setAccessibleName(Qz("Adresář kontaktů"));

    // Each action exists twice, in the Kontakty menu and in the right-click pop-up, and both
    // copies are tied to one handler below; ContactSelected therefore has to enable and disable
    // both copies.
    mnuNastavitJakoPrijemce =
        NewMenuItem(*mnuKontakty, "mnuNastavitJakoPrijemce", "Nastavit kontakt jako příjemce SMS");
    mnuKontakty->addSeparator();
    mnuPridatNovyKontakt = NewMenuItem(*mnuKontakty, "mnuPridatNovyKontakt", kNewCaption);
    mnuUpravitKontakt = NewMenuItem(*mnuKontakty, "mnuUpravitKontakt", kEditCaption);
    mnuVymazatKontakt = NewMenuItem(*mnuKontakty, "mnuVymazatKontakt", "Vymazat kontakt");
    popupAdresar = new QMenu(this);
    popupAdresar->setObjectName(QStringLiteral("popupAdresar"));
    pmnuNastavitJakoPrijemce =
        NewMenuItem(*popupAdresar, "pmnuNastavitJakoPrijemce", kRecipientCaption);
    popupAdresar->addSeparator();
    pmnuPridatNovyKontakt = NewMenuItem(*popupAdresar, "pmnuPridatNovyKontakt", kNewCaption);
    pmnuUpravitKontakt = NewMenuItem(*popupAdresar, "pmnuUpravitKontakt", kEditCaption);
    pmnuVymazatKontakt = NewMenuItem(*popupAdresar, "pmnuVymazatKontakt", "Vymazat kontakt");

    // Wires both menu copies and the toolbar button of one action to the same member handler, so
    // the three ways to start an action always do the same thing.
    const auto connectAll = [this](std::initializer_list<QAction*> actions, QToolButton* button,
                                   void (TfrmUnidlgDorin::*handler)()) {
        for (QAction* action : actions)
            connect(action, &QAction::triggered, this, handler);
        connect(button, &QToolButton::clicked, this, handler);
    };
    // Setting the recipient runs btnUlozitClick, the same handler as the Uložit button and the
    // Enter key on the list.
    connectAll({mnuNastavitJakoPrijemce, pmnuNastavitJakoPrijemce}, btnNastavitJakoPrijeme,
               &TfrmUnidlgDorin::btnUlozitClick);
    connectAll({mnuPridatNovyKontakt, pmnuPridatNovyKontakt}, btn6NovyKontakt,
               &TfrmUnidlgDorin::NewContactClicked);
    connectAll({mnuUpravitKontakt, pmnuUpravitKontakt}, btn6UpravitKontakt,
               &TfrmUnidlgDorin::EditContact);
    connectAll({mnuVymazatKontakt, pmnuVymazatKontakt}, btn6VymazatKontakt,
               &TfrmUnidlgDorin::DeleteContactClicked);
    // currentRowChanged keeps dialogSelection and the enabled state in step; rowPressed only
    // records the pressed row and opens the pop-up on a right click.
    connect(list6Kontakty, &StoreListView::currentRowChanged, this,
            &TfrmUnidlgDorin::ContactSelected);
    connect(list6Kontakty, &StoreListView::rowPressed, this, &TfrmUnidlgDorin::ContactPressed);
    connect(list6Kontakty, &StoreListView::enterPressed, this, &TfrmUnidlgDorin::btnUlozitClick);
    connect(list6Kontakty, &StoreListView::deletePressed, this,
            &TfrmUnidlgDorin::DeleteContactClicked);
    connect(list6Kontakty, &StoreListView::rowDoubleClicked, this,
            &TfrmUnidlgDorin::ContactDoubleClicked);
    // The status line counts the rows left after filtering: with 40 contacts and 3 matching the
    // search text it shows 3.
    connect(edit6Hledat, &QLineEdit::textChanged, this, [this](const QString& text) {
        list6Kontakty->rows().SetFilter(text);
        label6StatusText->setText(Qz("Počet kontaktů ve Vašem adresáři: ") +
                                  QString::number(list6Kontakty->rows().rowCount()));
    });
}

void TfrmUnidlgDorin::LoadContacts() {
    TNKontakty& contacts = services_->objects.contacts;
    {
        // The rows are copied out of the store under its lock; the lock ends at the brace, before
        // the status line and the selection update run.
        auto lock = contacts.lock();
        list6Kontakty->rows().SetRows(ListRows::FromContacts(contacts));
    }
    label6StatusText->setText(Qz("Počet kontaktů ve Vašem adresáři: ") +
                              QString::number(list6Kontakty->rows().rowCount()));
    // After a reload the current row may point to another entry or to none, so the selection and
    // the enabled actions are recomputed from it.
    ContactSelected(list6Kontakty->CurrentRow());
}

void TfrmUnidlgDorin::ContactSelected(int row) {
    // EntryAt turns a shown row, which the filter may have thinned, into the store index; a
    // negative result means no contact, and then every action that needs one is disabled, Uložit
    // included.
    const int entry = list6Kontakty->rows().rows().EntryAt(row);
    services_->objects.contacts.dialogSelection = entry;
    const bool selected = entry >= 0;
    for (QAction* action : {mnuNastavitJakoPrijemce, mnuUpravitKontakt, mnuVymazatKontakt,
                            pmnuNastavitJakoPrijemce, pmnuUpravitKontakt, pmnuVymazatKontakt})
        action->setEnabled(selected);
    for (QWidget* widget :
         {static_cast<QWidget*>(btn6UpravitKontakt), static_cast<QWidget*>(btn6VymazatKontakt),
          static_cast<QWidget*>(btnUlozit)})
        widget->setEnabled(selected);
}

void TfrmUnidlgDorin::ContactPressed(int row, Qt::MouseButton button, QPoint at) {
    // Remembered for ContactDoubleClicked, which decides from it between a new contact and setting
    // this one as the recipient.
    services_->objects.contacts.dialogRememberedRow = row;
    if (button == Qt::RightButton)
        popupAdresar->popup(at);
}

// The selected contact, or -1 after telling the user to select one for the action.
int TfrmUnidlgDorin::SelectedContactFor(const char* message) {
    TNKontakty& contacts = services_->objects.contacts;
    bool valid = false;
    {
        auto lock = contacts.lock();
        // The stored selection is checked against the store under its lock, since the contact it
        // names may have been deleted since it was selected.
        valid = contacts.IsIndex(contacts.dialogSelection);
    }
    if (valid)
        return contacts.dialogSelection;
    TellUser("Vyberte kontakt", message);
    return -1;
}

void TfrmUnidlgDorin::NewContactClicked() {
    // The address book's own way to a new contact leaves the capacity to the editor.
    main_.UniDialog(QStringLiteral("NovyKontakt"), -1);
    // UniDialog is modal, so when it returns the contact may already have been added; reloading
    // shows it.
    LoadContacts();
}

void TfrmUnidlgDorin::EditContact() {
    const int selected =
        SelectedContactFor("Není vybrán žádný kontakt k úpravě!\nKliknutím v okně Kontakty "
                           "vyberte kontakt a akci opakujte.");
    if (selected < 0)
        return;
    // After the modal editor returns, the list is reloaded and the same contact is selected again
    // by its store index; a changed name may have moved it to another row, which RowOf finds.
    main_.UniDialog(QStringLiteral("NovyKontakt"), selected);
    LoadContacts();
    list6Kontakty->SetCurrentRow(list6Kontakty->rows().rows().RowOf(selected));
}

void TfrmUnidlgDorin::DeleteContactClicked() {
    const int selected =
        SelectedContactFor("Není vybrán žádný kontakt k vymazání!\nKliknutím v okně Kontakty "
                           "vyberte kontakt a akci opakujte.");
    if (selected < 0)
        return;
    // LoadContacts re-reads the store after the deletion, and the selection then follows whatever
    // row is current.
    services_->controller.DeleteContact(selected);
    LoadContacts();
}

void TfrmUnidlgDorin::ContactDoubleClicked() {
    // With no row remembered from the last press (a value below zero) a double click starts a new
    // contact; otherwise it acts as Uložit on the selection.
    if (services_->objects.contacts.dialogRememberedRow < 0)
        NewContactClicked();
    else
        btnUlozitClick();
}
