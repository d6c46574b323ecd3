// The page "SMSmanager": the user's own SMSmanager account for the SMSmanager gates and bulk
// sending, and the check of its login.
#include "ui/unidlg.h"

#include "app/GlobalObjects.h"
#include "app/SmsManagerAccount.h"
#include "ui/Text.h"
#include "ui/Widgets.h"
#include "ui/hlavni.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Login and password accept up to 64 characters; the sender accepts 12, the digit count the hint
// below asks for.
constexpr int kAccountFieldLength = 64;
constexpr int kSenderLength = 12;

} // namespace

// Builds the account page once; ActivateSmsManager fills it, the button checks the login, and
// SaveSmsManager stores it.
void TfrmUnidlgDorin::BuildSmsManagerPage() {
    pSMSmanager = AddPage("pSMSmanager", 341, 206);
    const struct {
        QLabel** label;
        const char* labelName;
        const char* caption;
        QLineEdit** edit;
        const char* editName;
        int maxLength;
        int top;
    } fields[] = {
        {&labelSMSmanagerLogin, "labelSMSmanagerLogin", "Uživatelské jméno:", &editSMSmanagerLogin,
         "editSMSmanagerLogin", kAccountFieldLength, 12},
        {&labelSMSmanagerPass, "labelSMSmanagerPass", "Heslo:", &editSMSmanagerPass,
         "editSMSmanagerPass", kAccountFieldLength, 40},
        {&labelSMSmanagerSender, "labelSMSmanagerSender",
         "Číslo odesílatele:", &editSMSmanagerSender, "editSMSmanagerSender", kSenderLength, 68},
    };
    // All edits start at x = 130 and are 199 wide; each label sits 3 pixels below its edit's top.
    for (const auto& field : fields) {
        *field.label = NewLabel(field.labelName, Qz(field.caption), pSMSmanager);
        (*field.label)->move(12, field.top + 3);
        *field.edit = NewWin1250Edit(field.editName, field.maxLength, pSMSmanager);
        (*field.edit)->setGeometry(130, field.top, 199, 21);
        NameField(**field.label, **field.edit);
    }
    editSMSmanagerPass->setEchoMode(QLineEdit::Password);
    labelSMSmanagerSenderInfo =
        NewLabel("labelSMSmanagerSenderInfo",
                 Qz("Nepovinné: 12 číslic začínajících 420, např. 420777123456."), pSMSmanager);
    // Two lines in the field's width, so the example is never cut off.
    labelSMSmanagerSenderInfo->setWordWrap(true);
    labelSMSmanagerSenderInfo->setGeometry(130, 92, 199, 30);
    labelOveritSMSmanager =
        NewLabel("labelOveritSMSmanager", Qz("Ověření účtu u služby SMSmanager.cz:"), pSMSmanager);
    labelOveritSMSmanager->move(12, 130);
    btnOveritSMSmanager = new QPushButton(Qz("Ověřit přihlašovací údaje"), pSMSmanager);
    btnOveritSMSmanager->setObjectName(QStringLiteral("btnOveritSMSmanager"));
    btnOveritSMSmanager->setGeometry(12, 148, 317, 25);
    btnOveritSMSmanager->setAutoDefault(false);
    labelOveritSMSmanager->setBuddy(btnOveritSMSmanager);
    connect(btnOveritSMSmanager, &QPushButton::clicked, this,
            &TfrmUnidlgDorin::btnOveritSMSmanagerClick);
}

namespace {

// Login, password and sender, in the order of the account values.
smsmanager_account::Values PageValues(const TfrmUnidlgDorin& page) {
    return {ToCz(page.editSMSmanagerLogin->text()), ToCz(page.editSMSmanagerPass->text()),
            ToCz(page.editSMSmanagerSender->text())};
}

} // namespace

void TfrmUnidlgDorin::ActivateSmsManager() {
    const smsmanager_account::Values values = smsmanager_account::Load(services_->objects.setup);
    editSMSmanagerLogin->setText(FromCz(values.login));
    editSMSmanagerPass->setText(FromCz(values.password));
    editSMSmanagerSender->setText(FromCz(values.sender));
    editSMSmanagerLogin->setFocus();
}

// The check runs on the window thread, so the busy cursor covers it from start to end, and the
// report comes from CheckAndReport itself.
void TfrmUnidlgDorin::btnOveritSMSmanagerClick() {
    main_.SetBusyCursor(true);
    smsmanager_account::CheckAndReport(services_->objects.context, PageValues(*this));
    main_.SetBusyCursor(false);
}

// When Save refuses the values, nothing is stored, the caret goes to the sender field and the
// caller gets false.
bool TfrmUnidlgDorin::SaveSmsManager() {
    if (smsmanager_account::Save(PageValues(*this), services_->objects.setup))
        return true;
    editSMSmanagerSender->setFocus();
    return false;
}
