// The contact editor "NovyKontakt": a new contact (item -1, or -2 with the compose page's
// recipient) or the contact of that index.
#include "ui/unidlg.h"

#include "addressbook/TNGates.h"
#include "app/ContactEditing.h"
#include "app/GlobalObjects.h"
#include "core/TNStringList.h"
#include "sending/TNOdesilanaZprava.h"
#include "ui/Text.h"
#include "ui/Widgets.h"
#include "ui/hlavni.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Typing limits: 256 for name and e-mail, 9 for the phone number, 32000 for the note; ShowWhole
// can raise a limit to a stored value's length.
constexpr int kTextFieldLength = 256;
constexpr int kPhoneLength = 9;
constexpr int kNoteLength = 32000;
// Left edge of every field; the captions stand at x 12.
constexpr int kFieldLeft = 120;

QLineEdit* NewContactEdit(const char* name, int maxLength, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    // Every contact edit goes through KeepWin1250, as does the note memo.
    KeepWin1250(*edit);
    return edit;
}

// A stored value is shown whole, also when the service or an older program stored more than the
// field takes from the keyboard: the limit then stands at the value's length, so that saving an
// unedited field keeps it and an edit can only shorten it.
void ShowWhole(QLineEdit& edit, const QString& value, int limit) {
    // With limit 9, a stored 12-character number sets the limit to 12, while a 5-character one
    // keeps 9.
    edit.setMaxLength(std::max<int>(limit, static_cast<int>(value.size())));
    edit.setText(value);
}

void ShowWhole(MessageTextEdit& memo, const QString& value, int limit) {
    // The memo's length is measured by CzLength rather than QString::size.
    memo.setMaxLength(std::max(limit, CzLength(value)));
    memo.setPlainText(value);
}

QComboBox* NewList(const char* name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    return combo;
}

QDate ShownDate(const TNTime& time) {
    const QDate date(time.year, time.month, time.day);
    // A stored date that does not form a valid date, such as day 0, is shown as 1 January 1980,
    // and saving without a change writes that date back.
    return date.isValid() ? date : QDate(1980, 1, 1);
}

} // namespace

void TfrmUnidlgDorin::BuildContactPage() {
    pNovyKontakt = AddPage("pNovyKontakt", 453, 225);
    // Caption rows step by 27 px from 12; the fields below sit 3 px higher (9, 36, 63, 90, 117) so
    // their text lines up with the captions.
    const struct {
        const char* name;
        const char* caption;
        int top;
    } labels[] = {{"label7CeleJmeno", "Celé jméno:", 12},
                  {"label7MobilniTelefon", "Mobilní telefon:", 39},
                  {"label7Email", "E-mail:", 66},
                  {"label7DatumNarozeni", "Datum narození:", 93},
                  {"label7Poznamka", "Poznámka:", 120}};
    // The captions are kept in table order so that NameField below can pair caption i with field
    // i; reordering one list means reordering the other.
    std::vector<QLabel*> captions;
    for (const auto& label : labels) {
        captions.push_back(NewLabel(label.name, Qz(label.caption), pNovyKontakt));
        captions.back()->move(12, label.top);
    }

    edit7CeleJmeno = NewContactEdit("edit7CeleJmeno", kTextFieldLength, pNovyKontakt);
    edit7CeleJmeno->setFont(UiFont("Tahoma", 8, true));
    edit7CeleJmeno->setGeometry(kFieldLeft, 9, 321, 21);

    combo7Predvolba = NewList("combo7Predvolba", pNovyKontakt);
    // "+420" is the only prefix, so any stored prefixIndex other than 0 is shown as no selection.
    combo7Predvolba->addItem(QStringLiteral("+420"));
    combo7Predvolba->setGeometry(kFieldLeft, 36, 56, 21);
    edit7MobilniTelefon = NewContactEdit("edit7MobilniTelefon", kPhoneLength, pNovyKontakt);
    edit7MobilniTelefon->setFont(UiFont("Tahoma", 9));
    // The phone edit starts 60 px right of the prefix combo and the gate combo 166 px right, on
    // the same 36 px row.
    edit7MobilniTelefon->setGeometry(kFieldLeft + 60, 36, 100, 21);
    combo7Brana = NewList("combo7Brana", pNovyKontakt);
    combo7Brana->setGeometry(kFieldLeft + 166, 36, 155, 21);

    edit7Email = NewContactEdit("edit7Email", kTextFieldLength, pNovyKontakt);
    edit7Email->setGeometry(kFieldLeft, 63, 321, 21);

    date7DatumNarozeni = new QDateEdit(pNovyKontakt);
    date7DatumNarozeni->setObjectName(QStringLiteral("date7DatumNarozeni"));
    date7DatumNarozeni->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    date7DatumNarozeni->setCalendarPopup(true);
    date7DatumNarozeni->setGeometry(kFieldLeft, 90, 110, 21);
    check7Upozornovat = new QCheckBox(Qz("Upozorňovat"), pNovyKontakt);
    check7Upozornovat->setObjectName(QStringLiteral("check7Upozornovat"));
    check7Upozornovat->setToolTip(Qz("Upozorňovat na narozeniny"));
    check7Upozornovat->move(kFieldLeft + 120, 92);

    memo7Poznamka = new MessageTextEdit(pNovyKontakt);
    memo7Poznamka->setObjectName(QStringLiteral("memo7Poznamka"));
    memo7Poznamka->setMaxLength(kNoteLength);
    memo7Poznamka->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo7Poznamka->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo7Poznamka->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    KeepWin1250(*memo7Poznamka);
    memo7Poznamka->setGeometry(kFieldLeft, 117, 321, 96);
    // Same order as the captions: name, phone, e-mail, birthday, note.
    const std::array<QWidget*, 5> fields{edit7CeleJmeno, edit7MobilniTelefon, edit7Email,
                                         date7DatumNarozeni, memo7Poznamka};
    for (std::size_t i = 0; i < fields.size(); ++i)
        NameField(*captions[i], *fields[i]);
    combo7Predvolba->setAccessibleName(Qz("Předvolba"));
    combo7Brana->setAccessibleName(Qz("Brána"));

    // Qt emits activated and textEdited only for the user's own choice or typing, not for
    // setCurrentIndex or setText, so ActivateContact calls combo7BranaChange itself.
    connect(combo7Brana, &QComboBox::activated, this, &TfrmUnidlgDorin::combo7BranaChange);
    connect(edit7MobilniTelefon, &QLineEdit::textEdited, this,
            &TfrmUnidlgDorin::edit7MobilniTelefonChange);
}

void TfrmUnidlgDorin::ActivateContact() {
    GlobalObjects& objects = services_->objects;
    TNStringList entries;
    // The gate list is refilled on every activation so that its positions match those that
    // PositionOf and GateIdAt use.
    objects.gates.FillBox(entries);
    combo7Brana->clear();
    for (int i = 0; i < entries.count(); ++i)
        combo7Brana->addItem(FromCz(entries[i].view()));

    // Begin prepares the edit buffer for item; it is copied under the lock into a local so the
    // widgets are filled without holding it.
    contact_editing::Begin(objects.contacts, item);
    TNKontakt shown;
    {
        auto lock = objects.contacts.lock();
        shown.CopyFrom(objects.contacts.editBuffer);
    }
    ShowWhole(*edit7CeleJmeno, FromCz(shown.fullName.view()), kTextFieldLength);
    combo7Predvolba->setCurrentIndex(
        shown.prefixIndex < combo7Predvolba->count() ? shown.prefixIndex : -1);
    ShowWhole(*edit7MobilniTelefon, FromCz(shown.phone().view()), kPhoneLength);
    combo7Brana->setCurrentIndex(objects.gates.PositionOf(shown.gateId()));
    ShowWhole(*edit7Email, FromCz(shown.email().view()), kTextFieldLength);
    date7DatumNarozeni->setDate(ShownDate(shown.birthday));
    check7Upozornovat->setChecked(shown.notify);
    ShowWhole(*memo7Poznamka, FromCzLines(shown.note.view()), kNoteLength);
    // For a new contact from the recipient, the phone number and the gate are overwritten from the
    // main window's compose fields, the number shown whole even past 9 characters.
    if (item == contact_editing::kNewContactFromRecipient) {
        // The number as it is sent: "+420 777 111 222" is 777111222.
        const std::string typed = ToCz(main_.combo0Prijemce->currentText());
        ShowWhole(*edit7MobilniTelefon, FromCz(TNOdesilanaZprava::CleanNumber(typed).view()),
                  kPhoneLength);
        combo7Brana->setCurrentIndex(main_.combo0Brana->currentIndex());
    }
    edit7CeleJmeno->setFocus();
    // Runs last so that the shown gate becomes the service's gate whatever was stored or copied.
    combo7BranaChange();
}

// The only gate offered for a contact is the service's own.
void TfrmUnidlgDorin::combo7BranaChange() {
    const TNGates& gates = services_->objects.gates;
    // Any other gate snaps back to the service gate's position, so a user picking another gate
    // sees the combo return at once.
    if (gates.GateIdAt(combo7Brana->currentIndex()) != TNGates::kServiceGate)
        combo7Brana->setCurrentIndex(gates.PositionOf(TNGates::kServiceGate));
}

// The automatic gate choice for a typed number gives the service's gate, whatever the number.
void TfrmUnidlgDorin::edit7MobilniTelefonChange() {
    // Only a plain new contact (item -1) is affected; typing into an existing contact or one made
    // from the recipient leaves the gate as it is.
    if (item != contact_editing::kNewContact)
        return;
    combo7Brana->setCurrentIndex(services_->objects.gates.PositionOf(TNGates::kServiceGate));
    combo7BranaChange();
}

// False while the dialog is to stay open or has closed without saving.
bool TfrmUnidlgDorin::SaveContact() {
    GlobalObjects& objects = services_->objects;
    {
        // Every field is written into the shared edit buffer under the lock; contact_editing::Save
        // then reads the buffer for item.
        auto lock = objects.contacts.lock();
        TNKontakt& buffer = objects.contacts.editBuffer;
        buffer.fullName.Assign(ToCz(edit7CeleJmeno->text()));
        // No selected prefix (-1) is stored as index 0.
        buffer.prefixIndex = std::max(0, combo7Predvolba->currentIndex());
        buffer.phone().Assign(ToCz(edit7MobilniTelefon->text()));
        buffer.itemInfo[TNKontakt::kPhoneItem] =
            objects.gates.GateIdAt(combo7Brana->currentIndex());
        buffer.email().Assign(ToCz(edit7Email->text()));
        const QDate birthday = date7DatumNarozeni->date();
        buffer.birthday.SetDate(birthday.day(), birthday.month(), birthday.year());
        buffer.notify = check7Upozornovat->isChecked();
        buffer.note.Assign(ToCzLines(memo7Poznamka->toPlainText()));
    }
    // Saved reports success; NameMissing keeps the dialog open with the focus on the name;
    // NotAdded closes it through reject, so nothing is stored.
    switch (contact_editing::Save(objects.context, item)) {
    case contact_editing::SaveResult::Saved:
        return true;
    case contact_editing::SaveResult::NameMissing:
        edit7CeleJmeno->setFocus();
        return false;
    case contact_editing::SaveResult::NotAdded:
        reject();
        return false;
    }
    // Reached only by a result outside the three handled values.
    return false;
}
