// The page "Proxy": the proxy values, taking the system's proxy and the connection test.
#include "ui/unidlg.h"

#include "app/GlobalObjects.h"
#include "net/BackgroundExchange.h"
#include "net/ProxySettings.h"
#include "ui/Text.h"
#include "ui/Widgets.h"
#include "ui/hlavni.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kProxyFieldLength = 256;

// Makes a checkbox with a Qz caption and a Latin-1 object name.
QCheckBox* NewProxyCheck(const char* name, const char* caption, QWidget* parent) {
    auto* box = new QCheckBox(Qz(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

// Builds the proxy page once; ActivateProxy fills it, checkPouzivatProxyClick keeps the enabled
// states in step with the two boxes, and SaveProxy stores it.
void TfrmUnidlgDorin::BuildProxyPage() {
    pProxy = AddPage("pProxy", 341, 276);
    checkPouzivatProxy = NewProxyCheck("checkPouzivatProxy", "Používat Proxy server", pProxy);
    checkPouzivatProxy->move(12, 10);
    // One row per label and edit; indent is the label's x and width the edit's width.
    const struct {
        QLabel** label;
        const char* labelName;
        const char* caption;
        QLineEdit** edit;
        const char* editName;
        int indent;
        int top;
        int width;
    } fields[] = {
        {&labelProxyHost, "labelProxyHost", "Adresa serveru:", &editProxyHost, "editProxyHost", 28,
         36, 199},
        {&labelProxyPort, "labelProxyPort", "Port:", &editProxyPort, "editProxyPort", 28, 62, 60},
        {&labelProxyUser, "labelProxyUser", "Uživatelské jméno:", &editProxyUser, "editProxyUser",
         44, 120, 179},
        {&labelProxyPass, "labelProxyPass", "Heslo:", &editProxyPass, "editProxyPass", 44, 146,
         179},
    };
    // Each edit's right edge is at x = 329. The host edit starts at 329 − 199 = 130 and the port
    // edit at 269, and each label sits 3 pixels lower than its edit.
    for (const auto& field : fields) {
        *field.label = NewLabel(field.labelName, Qz(field.caption), pProxy);
        (*field.label)->move(field.indent, field.top + 3);
        *field.edit = NewWin1250Edit(field.editName, kProxyFieldLength, pProxy);
        (*field.edit)->setGeometry(329 - field.width, field.top, field.width, 21);
        NameField(**field.label, **field.edit);
    }
    // The password is shown masked.
    editProxyPass->setEchoMode(QLineEdit::Password);
    checkPouzivatOvereniProxy =
        NewProxyCheck("checkPouzivatOvereniProxy", "Používat ověření uživatele", pProxy);
    // At x = 28, level with the host and port labels; the user and password rows beneath it are
    // indented further, to 44.
    checkPouzivatOvereniProxy->move(28, 94);

    btnAutoProxy = new QPushButton(Qz("Zjistit nastavení proxy serveru automaticky"), pProxy);
    btnAutoProxy->setObjectName(QStringLiteral("btnAutoProxy"));
    btnAutoProxy->setGeometry(12, 180, 317, 25);
    labelNastaveniProxy =
        NewLabel("labelNastaveniProxy", Qz("Ověření nastavení připojení:"), pProxy);
    labelNastaveniProxy->move(12, 218);
    btnNastaveniProxy = new QPushButton(pProxy);
    // Gives the test button its idle caption and enables it before it is placed.
    ShowProxyTestRunning(false);
    btnNastaveniProxy->setObjectName(QStringLiteral("btnNastaveniProxy"));
    btnNastaveniProxy->setGeometry(12, 236, 317, 25);
    labelNastaveniProxy->setBuddy(btnNastaveniProxy);
    // With auto-default off, Enter in an edit does not press these buttons.
    for (QAbstractButton* button : {btnAutoProxy, btnNastaveniProxy})
        static_cast<QPushButton*>(button)->setAutoDefault(false);

    // Both boxes share one handler, because either box changes which fields are enabled.
    for (QCheckBox* box : {checkPouzivatProxy, checkPouzivatOvereniProxy}) {
        connect(box, &QCheckBox::clicked, this, &TfrmUnidlgDorin::checkPouzivatProxyClick);
        // A key released on either box (the space bar ticks it) sets the states as well.
        box->installEventFilter(this);
    }
    connect(btnAutoProxy, &QPushButton::clicked, this, &TfrmUnidlgDorin::btnAutoProxyClick);
    connect(btnNastaveniProxy, &QPushButton::clicked, this,
            &TfrmUnidlgDorin::btnNastaveniProxyClick);
}

namespace {

// Reads the page's six controls into proxy settings; ShowValues is its mirror, field for field.
ProxySettings PageValues(const TfrmUnidlgDorin& page) {
    ProxySettings values;
    values.use = page.checkPouzivatProxy->isChecked();
    values.host = ToCz(page.editProxyHost->text());
    values.port = ToCz(page.editProxyPort->text());
    values.authenticate = page.checkPouzivatOvereniProxy->isChecked();
    values.user = ToCz(page.editProxyUser->text());
    values.password = ToCz(page.editProxyPass->text());
    return values;
}

void ShowValues(TfrmUnidlgDorin& page, const ProxySettings& values) {
    page.checkPouzivatProxy->setChecked(values.use);
    page.editProxyHost->setText(FromCz(values.host));
    page.editProxyPort->setText(FromCz(values.port));
    page.checkPouzivatOvereniProxy->setChecked(values.authenticate);
    page.editProxyUser->setText(FromCz(values.user));
    page.editProxyPass->setText(FromCz(values.password));
}

} // namespace

// setChecked does not emit clicked, so after the stored values are loaded the enabled states are
// set explicitly.
void TfrmUnidlgDorin::ActivateProxy() {
    ShowValues(*this, NactiNastaveniProxy(services_->objects.setup));
    checkPouzivatProxyClick();
    checkPouzivatProxy->setFocus();
}

// ProxyPageEnabledStates decides from the two boxes; the authentication box is enabled together
// with host and port.
void TfrmUnidlgDorin::checkPouzivatProxyClick() {
    const ProxyPageStates states = ProxyPageEnabledStates(checkPouzivatProxy->isChecked(),
                                                          checkPouzivatOvereniProxy->isChecked());
    for (QWidget* control :
         std::initializer_list<QWidget*>{labelProxyHost, editProxyHost, labelProxyPort,
                                         editProxyPort, checkPouzivatOvereniProxy})
        control->setEnabled(states.hostAndPort);
    for (QWidget* control : std::initializer_list<QWidget*>{labelProxyUser, editProxyUser,
                                                            labelProxyPass, editProxyPass})
        control->setEnabled(states.userAndPassword);
}

// Starts from what is on the page, so any field that TakeSystemProxy leaves alone keeps the user's
// value.
void TfrmUnidlgDorin::btnAutoProxyClick() {
    ProxySettings values = PageValues(*this);
    // The values are not stored here: the user saves them with "Uložit".
    if (TakeSystemProxy(values) >= 0)
        ShowValues(*this, values);
    // Runs even when nothing was found, so the enabled states match the boxes again.
    checkPouzivatProxyClick();
}

// Checks the connection with the values on the page, on a worker thread.
void TfrmUnidlgDorin::btnNastaveniProxyClick() {
    // Created on the first click. Its poster queues each finished task onto this object's thread,
    // so the result is shown from the window thread.
    if (!proxyTest_)
        proxyTest_ = std::make_unique<BackgroundExchange>([this](BackgroundExchange::Task task) {
            QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
        });
    // A second click during a running test does nothing; the disabled button normally prevents it
    // already.
    if (proxyTest_->UnderWay())
        return;
    main_.SetBusyCursor(true);
    ShowProxyTestRunning(true);
    // The test runs while the dialog stays usable; closing the dialog gives it up.
    proxyTest_->Start(
        [this, values = PageValues(*this), url = services_->objects.context.service.testUrl] {
            const ConnectionCheck outcome = CheckConnection(values, url);
            // The returned task is what the poster queues; it restores the cursor and the button
            // before reporting.
            return BackgroundExchange::Task([this, outcome] {
                main_.SetBusyCursor(false);
                ShowProxyTestRunning(false);
                ReportConnectionCheck(outcome);
            });
        });
}

// While a test runs, the button shows a progress caption and is disabled.
void TfrmUnidlgDorin::ShowProxyTestRunning(bool running) {
    btnNastaveniProxy->setText(running ? Qz("Probíhá ověřování připojení...")
                                       : Qz("Ověřit správnost nastavení připojení"));
    btnNastaveniProxy->setEnabled(!running);
}

// Stores the values as they stand on the page, not as the last test saw them.
void TfrmUnidlgDorin::SaveProxy() {
    UlozNastaveniProxy(PageValues(*this), services_->objects.setup);
}
