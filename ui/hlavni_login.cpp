// The page "Login": the sign-in form of the window's small shape.
#include "ui/hlavni.h"

#include "app/TNApplication.h"
#include "ui/Text.h"
#include "ui/Widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Fill of the 69-pixel header strip.
constexpr unsigned kHeaderColour = 0xFFC300;

// A label in bold Arial 8, used for the field names.
QLabel* NewBoldLabel(const char* name, const char* text, QWidget* parent) {
    QLabel* label = NewLabel(name, Qz(text), parent);
    label->setFont(UiFont("Arial", 8, true));
    return label;
}

} // namespace

// The page "Login" is one panel holding a column: the header strip, the sign-in grid, a stretch,
// then the links grid, so the links stay at the bottom as the page grows.
void TfrmMainDorin::BuildLoginPage() {
    QVBoxLayout* page = AddPage("Login");
    pLogin = new ColourPanel("pLogin", 0xFBFBFB, page->parentWidget());
    page->addWidget(pLogin);
    QVBoxLayout* layout = NewColumn(pLogin);

    p9Top = new ColourPanel("p9Top", kHeaderColour, pLogin);
    p9Top->setFixedHeight(69);
    auto* logo = NewLabel("img9Logo", QString(), p9Top);
    // The logo is the window icon at 48 × 48, placed by hand inside the header, which has no
    // layout.
    logo->setPixmap(windowIcon().pixmap(48, 48));
    logo->setGeometry(12, 10, 48, 48);
    MarkDecorative(*logo);
    const QString productLine = FromCz(Application().productLine);
    // Each title is a label plus a shadow label; LayoutLoginTitles positions all four, so it is
    // called only after both titles exist.
    const ShadowTitle login =
        NewShadowTitle("label9TitleLogin", "label9TitleLoginShadow", Qz("Přihlášení uživatele"),
                       UiFont("Arial", 20, true), 0xFFFFFF, 0x000000, 2, p9Top);
    label9TitleLogin = login.label;
    label9TitleLoginShadow = login.shadow;
    const ShadowTitle title = NewShadowTitle("label9Title", "label9TitleShadow", productLine,
                                             UiFont("Arial", 14), 0x000000, 0xFFFFFF, 1, p9Top);
    label9Title = title.label;
    label9TitleShadow = title.shadow;
    LayoutLoginTitles();
    layout->addWidget(p9Top);

    auto* form = new QGridLayout();
    form->setContentsMargins(36, 16, 36, 0);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(4);
    label9Login = NewBoldLabel("label9Login", "E-mail:", pLogin);
    edit9Login = new QComboBox(pLogin);
    edit9Login->setObjectName(QStringLiteral("edit9Login"));
    edit9Login->setEditable(true);
    // NoInsert keeps a typed address from being added to the list when Enter is pressed; the text
    // starts as "@" and is cut at 256 characters.
    edit9Login->setInsertPolicy(QComboBox::NoInsert);
    edit9Login->setMaxVisibleItems(25);
    edit9Login->lineEdit()->setMaxLength(256);
    edit9Login->setEditText(QStringLiteral("@"));
    KeepWin1250(*edit9Login);
    label9LoginTest = NewLabel("label9LoginTest",
                               Qz("Pokud ještě nemáte Uživatelský účet, klikněte dole\nna "
                                  "tlačítko \"Nemám účet - Vytvořit nový\""),
                               pLogin);
    label9LoginTest->setFont(UiFont("Arial", 7));
    label9LoginTest->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label9LoginTest->setWordWrap(true);
    // Two lines of 7-point text, shown grey and right-aligned under the e-mail field.
    label9LoginTest->setMinimumHeight(28);
    QPalette grey = label9LoginTest->palette();
    grey.setColor(QPalette::WindowText, Rgb(0x808080));
    label9LoginTest->setPalette(grey);
    label9Pass = NewBoldLabel("label9Pass", "Heslo:", pLogin);
    edit9Pass = new QLineEdit(pLogin);
    edit9Pass->setObjectName(QStringLiteral("edit9Pass"));
    // The password is masked and cut at 35 characters.
    edit9Pass->setMaxLength(35);
    edit9Pass->setEchoMode(QLineEdit::Password);
    KeepWin1250(*edit9Pass);
    check9AutoLogin =
        new QCheckBox(Qz("Přihlašovat na tomto počítači automaticky\n(pamatovat heslo)"), pLogin);
    check9AutoLogin->setObjectName(QStringLiteral("check9AutoLogin"));
    // Automatic sign-in is on until the user clears it.
    check9AutoLogin->setChecked(true);
    btn9Login = new QPushButton(Qz("Přihlásit"), pLogin);
    btn9Login->setObjectName(QStringLiteral("btn9Login"));
    btn9Login->setDefault(true);
    btn9Login->setMinimumSize(110, 27);
    btn9Login->setFont(UiFont("Arial", 9, true));
    // Starts disabled; pressLogin below clicks it only while it is enabled, so Enter cannot sign
    // in while the button is off.
    btn9Login->setEnabled(false);

    NameField(*label9Login, *edit9Login);
    NameField(*label9Pass, *edit9Pass);
    // Only column 1 stretches: the password field grows with it, while the e-mail field, the hint
    // and the checkbox span columns 1 and 2, and the button sits at the right of column 2.
    form->addWidget(label9Login, 0, 0);
    form->addWidget(edit9Login, 0, 1, 1, 2);
    form->addWidget(label9LoginTest, 1, 1, 1, 2);
    form->addWidget(label9Pass, 2, 0);
    form->addWidget(edit9Pass, 2, 1);
    form->addWidget(check9AutoLogin, 3, 1, 1, 2);
    form->addWidget(btn9Login, 4, 2, Qt::AlignRight);
    form->setColumnStretch(1, 1);
    layout->addLayout(form);
    layout->addStretch();

    // The help, forgotten-password and proxy links share row 0 at left, centre and right; the
    // new-account button spans all three columns below them.
    auto* links = new QGridLayout();
    links->setContentsMargins(36, 0, 36, 12);
    links->setVerticalSpacing(8);
    label9Help = NewLink("label9Help", Qz("Rychlá nápověda"), pLogin);
    label9ForgotPassword = NewLink("label9ForgotPassword", Qz("Zapomenuté heslo?"), pLogin);
    label9Proxy = new LinkLabel("label9Proxy", Qz("[Nastavení proxy serveru]"), {0x000000, false},
                                {0xFF0000, true}, pLogin);
    label9Proxy->setToolTip(
        Qz("Pokud by se připojení nezdařilo, zkontrolujte nastavení proxy serveru."));
    btn9NewAccount = new QPushButton(Qz("Nemám účet - Vytvořit nový"), pLogin);
    btn9NewAccount->setObjectName(QStringLiteral("btn9NewAccount"));
    btn9NewAccount->setToolTip(Qz("Kliknutím otevřete www stránku s formulářem pro vytvoření "
                                  "nového Uživatelského účtu."));
    btn9NewAccount->setMinimumHeight(25);
    links->addWidget(label9Help, 0, 0);
    links->addWidget(label9ForgotPassword, 0, 1, Qt::AlignCenter);
    links->addWidget(label9Proxy, 0, 2, Qt::AlignRight);
    links->addWidget(btn9NewAccount, 1, 0, 1, 3);
    layout->addLayout(links);

    // Enter signs in from either field, as the page's default button did.
    auto pressLogin = [this] {
        if (btn9Login->isEnabled())
            btn9Login->click();
    };
    // The returnPressed signal comes from the combo's own line edit, not from the combo.
    connect(edit9Login->lineEdit(), &QLineEdit::returnPressed, this, pressLogin);
    connect(edit9Pass, &QLineEdit::returnPressed, this, pressLogin);
}

// Title at x 72, y 4 and product line at x 74, y 40; the last argument matches the value each
// title was created with.
void TfrmMainDorin::LayoutLoginTitles() {
    PlaceShadowTitle({label9TitleLogin, label9TitleLoginShadow}, 72, 4, 2);
    PlaceShadowTitle({label9Title, label9TitleShadow}, 74, 40, 1);
}
