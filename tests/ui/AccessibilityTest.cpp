// Both windows as a screen reader reads them, through Qt's accessibility interface: every control
// a user can act on has a name and takes the keyboard focus, every field label names its field,
// and nothing is read twice.
#include "tests/ui/DesktopFixture.h"

#include "ui/StoreList.h"
#include "ui/Text.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QToolButton>

namespace {

using AccessibilityTest = DesktopTest;

QString Describe(QAccessibleInterface& node) {
    const QWidget* widget = qobject_cast<const QWidget*>(node.object());
    const QString name = widget != nullptr ? widget->objectName() : QString();
    return (name.isEmpty() ? QString::fromLatin1(node.object()->metaObject()->className()) : name) +
           QStringLiteral(" (role ") + QString::number(node.role()) + QLatin1Char(')');
}

bool Actionable(QAccessibleInterface& node) {
    QAccessibleActionInterface* actions = node.actionInterface();
    return actions != nullptr &&
           actions->actionNames().contains(QAccessibleActionInterface::pressAction());
}

// A label of a field: "Name:" and the like; it names the widget it is the buddy of.
bool FieldLabel(const QLabel& label) {
    return label.text().trimmed().endsWith(QLatin1Char(':'));
}

// The field tells a screen reader which label it is labelled by.
bool LabelledBy(QAccessibleInterface& field, QAccessibleInterface& label) {
    for (const auto& [other, relation] : field.relations(QAccessible::Label))
        if (other->object() == label.object())
            return true;
    return false;
}

QString Stripped(QString text) {
    return text.remove(QLatin1Char('&')).trimmed();
}

// What a screen reader would stumble over in the shown part of the tree under `node`.
void Walk(QAccessibleInterface& node, QStringList& problems) {
    if (node.state().invisible)
        return;
    auto* widget = qobject_cast<QWidget*>(node.object());
    const QString name = node.text(QAccessible::Name).trimmed();
    const bool focusable = node.state().focusable;
    const bool clickable =
        Actionable(node) || (widget != nullptr && widget->testAttribute(Qt::WA_SetCursor) &&
                             widget->cursor().shape() == Qt::PointingHandCursor);
    if ((focusable || clickable) && name.isEmpty())
        problems << QStringLiteral("no name: ") + Describe(node);
    if (clickable && widget != nullptr && !(widget->focusPolicy() & Qt::TabFocus))
        problems << QStringLiteral("clickable, no Tab focus: ") + Describe(node);
    if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && FieldLabel(*label)) {
        QAccessibleInterface* buddy = label->buddy() != nullptr
                                          ? QAccessible::queryAccessibleInterface(label->buddy())
                                          : nullptr;
        if (buddy == nullptr || !LabelledBy(*buddy, node) ||
            (buddy->role() == QAccessible::EditableText &&
             buddy->text(QAccessible::Name).trimmed() != Stripped(label->text())))
            problems << QStringLiteral("label names no field: ") + Describe(node);
    }
    // A text drawn over a copy of itself (a heading over its shadow) is read once.
    QList<QAccessibleInterface*> texts;
    for (int i = 0; i < node.childCount(); ++i) {
        QAccessibleInterface* child = node.child(i);
        if (child == nullptr)
            continue;
        if (!child->state().invisible && child->role() == QAccessible::StaticText &&
            !child->text(QAccessible::Name).isEmpty()) {
            for (QAccessibleInterface* seen : texts)
                if (seen->text(QAccessible::Name) == child->text(QAccessible::Name) &&
                    seen->rect().intersects(child->rect()))
                    problems << QStringLiteral("read twice: ") + Describe(*child);
            texts << child;
        }
        Walk(*child, problems);
    }
}

QStringList Problems(QWidget& window) {
    QStringList problems;
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    if (root == nullptr)
        return {QStringLiteral("no accessible interface")};
    Walk(*root, problems);
    return problems;
}

std::string Listed(const QString& page, const QStringList& problems) {
    return (page + QStringLiteral(":\n  ") + problems.join(QStringLiteral("\n  "))).toStdString();
}

TEST_F(AccessibilityTest, EveryPageOfBothWindowsNamesItsControlsAndLetsTheKeyboardReachThem) {
    Open(*service);
    // The sign-in page, and the proxy page it opens.
    QStringList login = Problems(window());
    EXPECT_TRUE(login.isEmpty()) << Listed(QStringLiteral("Login"), login);
    QStringList proxy{QStringLiteral("not opened")};
    ASSERT_TRUE(InDialog([&] { emit window().label9Proxy->clicked(); },
                         [&](TfrmUnidlgDorin& d) { proxy = Problems(d); }));
    EXPECT_TRUE(proxy.isEmpty()) << Listed(QStringLiteral("Proxy"), proxy);

    SignIn(demo.email, demo.password);
    ASSERT_TRUE(WaitFor([&] { return window().listKontakty->count() > 0; }, kServiceTimeoutMs));
    // The working window with its information bar and the sent band shown.
    window().QueueNotice(Qz("Nová verze programu je k dispozici"), Qz("Stáhnout"), 1);
    window().p0Odeslano->show();
    ASSERT_TRUE(WaitFor([&] { return window().pInfo->height() > 0; }));
    QStringList compose = Problems(window());
    EXPECT_TRUE(compose.isEmpty()) << Listed(QStringLiteral("Message"), compose);

    for (const char* page : {"OProgramu", "SMSmanager", "AdresarKontaktu", "NovyKontakt", "Archiv",
                             "Podpis", "Kredit"}) {
        QStringList found{QStringLiteral("not opened")};
        ASSERT_TRUE(InDialog([&] { window().UniDialog(QString::fromLatin1(page), -1); },
                             [&](TfrmUnidlgDorin& d) { found = Problems(d); }))
            << page;
        EXPECT_TRUE(found.isEmpty()) << Listed(QString::fromLatin1(page), found);
    }
}

// Keys go where a keyboard's would: to the widget that has the focus.
QWidget* Focused() {
    return QApplication::focusWidget();
}

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ASSERT_NE(Focused(), nullptr);
    QTest::keyClick(Focused(), key, modifiers);
}

void TypeText(const QString& text) {
    ASSERT_NE(Focused(), nullptr);
    QTest::keyClicks(Focused(), text);
}

// The dialog takes the activation as a desktop's window manager hands it over (offscreen, a
// shown dialog is not made the active window).
void Activate(QWidget& dialog) {
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_EQ(QApplication::activeWindow(), &dialog);
}

// Tab until the focus reaches `target` (an editable box's line counts as the box); fails, naming
// the controls passed, when a round of the window's focus chain does not reach it.
::testing::AssertionResult TabTo(QWidget* target) {
    QStringList passed;
    for (int i = 0; i < 80; ++i) {
        QWidget* focused = Focused();
        if (focused == nullptr)
            return ::testing::AssertionFailure() << "nothing has the focus";
        if (focused == target || focused->parentWidget() == target)
            return ::testing::AssertionSuccess();
        passed << focused->objectName();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return ::testing::AssertionFailure()
           << "Tab passes " << passed.join(QLatin1Char(' ')).toStdString();
}

TEST_F(AccessibilityTest, TheKeyboardAloneSignsInOpensTheProxyPageSendsAndReusesAMessage) {
    Open(*service);
    MakeActive();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));

    // The proxy page from the sign-in page's link, closed with Esc.
    ASSERT_TRUE(TabTo(window().label9Proxy));
    QString opened;
    bool closedByEscape = false;
    ASSERT_TRUE(InDialog([&] { Press(Qt::Key_Return); },
                         [&](TfrmUnidlgDorin& d) {
                             opened = d.pageName;
                             Activate(d);
                             ASSERT_NE(Focused(), nullptr);
                             Press(Qt::Key_Escape);
                             closedByEscape = !d.isVisible();
                         }));
    EXPECT_EQ(opened, QStringLiteral("Proxy"));
    EXPECT_TRUE(closedByEscape);
    MakeActive();

    // Sign in: e-mail, Tab, password, Enter.
    ASSERT_TRUE(TabTo(window().edit9Login));
    Press(Qt::Key_A, Qt::ControlModifier);
    TypeText(QString::fromStdString(demo.email));
    Press(Qt::Key_Tab);
    EXPECT_EQ(Focused(), window().edit9Pass);
    TypeText(QString::fromStdString(demo.password));
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return window().ActivePage() == QLatin1String("Message"); },
                        kServiceTimeoutMs));
    // The working window is shown anew in its own shape; the desktop activates it.
    MakeActive();

    // Write and send: recipient, text, then the send button with Space.
    const QString text = QStringLiteral("Jen klavesnice");
    ASSERT_TRUE(TabTo(window().combo0Prijemce));
    Press(Qt::Key_A, Qt::ControlModifier);
    TypeText(QStringLiteral("608111222"));
    ASSERT_TRUE(TabTo(window().memo00Text));
    TypeText(text);
    if (!window().check0Archivovat->isChecked()) {
        ASSERT_TRUE(TabTo(window().check0Archivovat));
        Press(Qt::Key_Space);
    }
    const int archived = ArchivedCount();
    ASSERT_TRUE(TabTo(window().btn0Odeslat));
    Press(Qt::Key_Space);
    ASSERT_TRUE(WaitFor([&] { return ArchivedCount() == archived + 1; }, kServiceTimeoutMs));
    ASSERT_TRUE(WaitFor([&] { return window().ActivePage() == QLatin1String("Message"); },
                        kServiceTimeoutMs));
    EXPECT_EQ(service->ListOutbox().back().text, text.toStdString());

    // The archive from the navigation button; Enter on the newest message takes it back.
    ASSERT_TRUE(TabTo(window().memo00Text));
    Press(Qt::Key_A, Qt::ControlModifier);
    Press(Qt::Key_Delete);
    ASSERT_TRUE(window().memo00Text->toPlainText().isEmpty());
    ASSERT_TRUE(TabTo(window().btnMail));
    opened.clear();
    ASSERT_TRUE(InDialog([&] { Press(Qt::Key_Space); },
                         [&](TfrmUnidlgDorin& d) {
                             opened = d.pageName;
                             Activate(d);
                             ASSERT_TRUE(TabTo(d.list12Archiv));
                             Press(Qt::Key_Home);
                             Press(Qt::Key_Return);
                             EXPECT_FALSE(d.isVisible());
                         }));
    EXPECT_EQ(opened, QStringLiteral("Archiv"));
    EXPECT_EQ(window().memo00Text->toPlainText(), text);
}

// One round of Tab from the focused control: the controls it passes, in order (a date box's
// sections count once).
QStringList TabRound() {
    QStringList passed;
    QWidget* start = Focused();
    if (start == nullptr)
        return {QStringLiteral("nothing has the focus")};
    QWidget* focused = start;
    do {
        if (passed.isEmpty() || passed.back() != focused->objectName())
            passed << focused->objectName();
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = Focused();
    } while (focused != nullptr && focused != start && passed.size() < 80);
    return passed;
}

QStringList Names(const char* spaced) {
    return QString::fromLatin1(spaced).split(QLatin1Char(' '));
}

TEST_F(AccessibilityTest, LinksAndStatusPanelsActOnTheKeyboardAndOnAScreenReadersPress) {
    Open(*service);
    SignIn(demo.email, demo.password);
    const struct {
        int panel;
        Qt::Key key;
        const char* page;
    } panels[] = {{StatusBarView::kCredit, Qt::Key_Return, "Kredit"},
                  {StatusBarView::kVersion, Qt::Key_Space, "OProgramu"}};
    for (const auto& c : panels) {
        MakeActive(); // offscreen, the window is not activated again when a dialog closes
        StatusPanel* panel = window().statusView->panel(c.panel);
        ASSERT_TRUE(TabTo(panel)) << c.page;
        QString opened;
        ASSERT_TRUE(
            InDialog([&] { Press(c.key); }, [&](TfrmUnidlgDorin& d) { opened = d.pageName; }))
            << c.page;
        EXPECT_EQ(opened, QString::fromLatin1(c.page));
    }

    // A link as a screen reader finds it: its role, its text as name, its hint as description,
    // and a press that does what a click does.
    QAccessibleInterface* link =
        QAccessible::queryAccessibleInterface(window().label0CisloOdesilatele);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), window().label0CisloOdesilatele->text());
    QAccessibleInterface* credit =
        QAccessible::queryAccessibleInterface(window().statusView->panel(StatusBarView::kCredit));
    EXPECT_EQ(credit->text(QAccessible::Description),
              window().statusView->panel(StatusBarView::kCredit)->toolTip());
    QString opened;
    ASSERT_TRUE(InDialog(
        [&] { credit->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); },
        [&](TfrmUnidlgDorin& d) {
            opened = d.pageName;
            // The heading is read once: its shadow is not among its panel's children.
            QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(d.pNadpis);
            QList<QObject*> children;
            for (int i = 0; i < heading->childCount(); ++i)
                children << heading->child(i)->object();
            EXPECT_TRUE(children.contains(d.labelNadpis));
            EXPECT_FALSE(children.contains(d.labelNadpisStin));
            EXPECT_EQ(
                heading->indexOfChild(QAccessible::queryAccessibleInterface(d.labelNadpisStin)),
                -1);
        }));
    EXPECT_EQ(opened, QStringLiteral("Kredit"));
}

TEST_F(AccessibilityTest, TabFollowsTheReadingOrderOfEachPage) {
    Open(*service);
    MakeActive();
    // The form, its links, then the status bar from left to right; the sign-in button waits for
    // an address and a password.
    EXPECT_EQ(TabRound(), Names("edit9Login edit9Pass check9AutoLogin label9Help "
                                "label9ForgotPassword label9Proxy btn9NewAccount panelSupport "
                                "panelSocial panelNews panelVersion"));

    TypeLogin(demo.email, demo.password);
    QTest::keyClick(window().edit9Pass, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return window().ActivePage() == QLatin1String("Message"); },
                        kServiceTimeoutMs));
    MakeActive();
    // The quick panel along the top, the navigation column, the message, the sidebar, the status
    // bar; the send buttons wait for a recipient.
    window().btnNovaZprava->setFocus();
    EXPECT_EQ(TabRound(),
              Names("btnNovaZprava btnVymazatText btnFastDoporucit btnArchiv btnAdresarKontaktu2 "
                    "btnMessage btnMail btnContacts combo0Prijemce label0RecipientName combo0Brana "
                    "memo00Text check0Archivovat check0VymazatText check0VymazatCislo "
                    "label0CisloOdesilatele combo0Groups listKontakty btnAdresarKontaktu "
                    "btnPridatNovyKontakt panelCredit panelSupport panelSocial panelNews "
                    "panelVersion"));

    QStringList editor;
    ASSERT_TRUE(InDialog([&] { window().btnPridatNovyKontakt->click(); },
                         [&](TfrmUnidlgDorin& d) {
                             Activate(d);
                             editor = TabRound();
                         }));
    EXPECT_EQ(editor, Names("edit7CeleJmeno combo7Predvolba edit7MobilniTelefon combo7Brana "
                            "edit7Email date7DatumNarozeni check7Upozornovat memo7Poznamka "
                            "btnUlozit btnZavrit"));
}

} // namespace
