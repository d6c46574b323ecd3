/*
 * Tests the TextEditing commands: a hidden "Úpravy" menu and a Czech context popup are installed
 * into a dialog, and their items, keys, popup routing and per-control behaviour are checked.
 * TextEditingDialogTest builds a dialog with one control of each kind, calls TextEditing::Install
 * and waits until the window is active, since both key shortcuts and focus need an active window.
 * Each Case puts a marker on the clipboard, arranges a control's state, focuses it, presses the
 * keys and then checks the clipboard and the control. MainWindowTextEditingTest repeats the checks
 * on the main window's own edit menu and popup, with its Ctrl+D, Ctrl+B and Shift+Del keys.
 */
#include "ui/TextEditing.h"
#include "net/TNGlobalState.h"
#include "tests/ui/GuiTestSupport.h"
#include "ui/hlavni.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace {

using TextEditing::Command;

// Put on the clipboard before a command, so a command that must copy nothing is shown to have done
// so when this exact text is still there afterwards.
constexpr const char* kUntouched = "(clipboard before)";

// Reads the clipboard as plain text; every expectation about what a command copied goes through
// here.
QString Clipboard() {
    return QGuiApplication::clipboard()->text();
}

// The captions of a menu's shown items, separators as "-".
QStringList ShownItems(const QMenu& menu) {
    QStringList items;
    // Only visible actions are listed, so the hidden, disabled "Opakovat" items stay out of lists
    // compared with kItems.
    for (const QAction* action : menu.actions())
        if (action->isVisible())
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
}

// The expected captions, in order, of both the hidden menu and the popup, in the dialog and in the
// main window alike.
const QStringList kItems = {QString::fromUtf8("Zpět"),
                            QStringLiteral("-"),
                            QString::fromUtf8("Kopírovat"),
                            QStringLiteral("Vyjmout"),
                            QString::fromUtf8("Vložit"),
                            QStringLiteral("Odstranit"),
                            QStringLiteral("-"),
                            QString::fromUtf8("Vybrat vše"),
                            QString::fromUtf8("Kopírovat vše")};

// What a right click delivers: the press (which may move the focus) and the menu request, to the
// innermost widget under the mouse.
void RightClick(QWidget* target) {
    // A point just inside the widget; the context event gets the same point in both local and
    // global coordinates.
    const QPoint at(4, 4);
    // The press comes first, so any focus change a real right click causes happens before the menu
    // request.
    QTest::mouseClick(target, Qt::RightButton, {}, at);
    // The menu request is sent explicitly after the press, and always to the target widget itself.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
}

// The menu request alone, as the keyboard's menu key or a click that did not focus sends it.
void MenuRequest(QWidget* target) {
    // Keyboard reason and no press before it, so any focus change can only come from the handling
    // of the menu request.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4),
                            target->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(target, &event);
}

// Closes active popups until none is left; the loop ends once activePopupWidget returns nullptr,
// so nested popups are closed too.
void ClosePopups() {
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

// A plain dialog with one control of every kind and a hidden "Úpravy" menu, as the universal
// dialog installs it.
class TextEditingDialogTest;

// One command on one kind of control, run by the hidden menu's key as the user presses it.
struct Case {
    // Label shown by SCOPED_TRACE when an expectation in this case fails.
    const char* what;
    // Key sequence text, parsed by QKeySequence and sent to whichever widget has the focus.
    const char* keys;
    std::function<QWidget*(TextEditingDialogTest&)> arrange; // returns the control to focus
    // Checks the clipboard and the controls after the keys were pressed.
    std::function<void(TextEditingDialogTest&)> expect;
};

// Each test gets a fresh dialog, so one case's text, selection or popup cannot leak into the next.
class TextEditingDialogTest : public ::testing::Test {
public:
    // All controls are added before Install runs; a control added later needs
    // NastavTextovePopupMenu, as RightClickInATextControlShowsTheCzechMenuAndFocusesIt shows.
    TextEditingDialogTest() {
        auto* layout = new QVBoxLayout(&dialog);
        // The untitled second menu is handed to Install, and the tests expect it to come out
        // named, titled "Úpravy" and hidden.
        auto* bar = new QMenuBar(&dialog);
        layout->setMenuBar(bar);
        bar->addMenu(QStringLiteral("Soubor"));
        upravy = bar->addMenu(QString());
        for (QWidget* control : std::initializer_list<QWidget*>{edit, password, memo, spin, combo,
                                                                gates, date, time, list, button})
            layout->addWidget(control);
        // Password echo mode lets the cases check that copy-all and cut never put the password on
        // the clipboard.
        password->setEchoMode(QLineEdit::Password);
        // The range has to reach 1234 for the spin box's copy-all case.
        spin->setRange(0, 99999);
        combo->setEditable(true);
        // Item 0, "777111222", is the text the combo cases select, cut and paste into.
        combo->addItems({"777111222", "602333444"});
        // Not editable, so this combo has no line edit; it stands for "a combo box without an edit
        // part".
        gates->addItems({"Kalvera SMS", QString::fromUtf8("Jiná brána")});
        // A fixed date, so kDateText and the picker expectations agree.
        date->setDate(QDate(2026, 12, 14));
        time->setTime(QTime(13, 45));
        // Extended selection is what lets select-all mark all 60 rows instead of one.
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (int row = 0; row < 60; ++row)
            list->addItem(QStringLiteral("Kontakt %1").arg(row));
        // 60 rows in 100 pixels forces a scroll bar, so keeping the scroll value 25 is a real
        // check.
        list->setFixedHeight(100);

        // Install returns the context popup; the tests compare it with the active popup widget.
        popup = TextEditing::Install(dialog, *upravy, TextEditing::DialogNames());
        dialog.show();
        dialog.activateWindow();
        // Shortcuts and focus waits only work in an active window, so every test would fail here
        // first.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    // Closes any menu left open by a failed assertion before the dialog is destroyed.
    ~TextEditingDialogTest() override { ClosePopups(); }

    // Spin, date, time and editable combo boxes hand the focus to an inner line edit, so the focus
    // on a direct child counts as well.
    void Focus(QWidget* control) {
        control->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(WaitFor([&] {
            return dialog.focusWidget() != nullptr &&
                   (dialog.focusWidget() == control ||
                    dialog.focusWidget()->parentWidget() == control);
        }));
    }
    // Keys go where the keyboard sends them: to the widget with the focus.
    void Press(const char* keys) {
        // Keys go to the widget that has the focus, as real key presses do, so shortcut routing is
        // exercised too.
        QTest::keySequence(QApplication::focusWidget(), QKeySequence(QString::fromLatin1(keys)));
    }
    // Searches the whole dialog, menus included, by object name; nullptr when no action has that
    // name.
    QAction* Item(const char* name) const {
        return dialog.findChild<QAction*>(QString::fromLatin1(name));
    }
    // The clipboard is reset before arrange, so a paste case's clipboard text, set inside arrange,
    // survives until the keys are pressed.
    void Run(const Case& c) {
        SCOPED_TRACE(c.what);
        QGuiApplication::clipboard()->setText(QString::fromLatin1(kUntouched));
        QWidget* control = c.arrange(*this);
        Focus(control);
        Press(c.keys);
        c.expect(*this);
    }

    // Declared before the controls: members are initialised in declaration order, so the dialog
    // exists when each control is created with it as parent.
    QDialog dialog;
    QMenu* upravy = nullptr;
    QMenu* popup = nullptr;
    QLineEdit* edit = new QLineEdit(QStringLiteral("Alpha Beta"), &dialog);
    QLineEdit* password = new QLineEdit(QStringLiteral("tajne heslo"), &dialog);
    QPlainTextEdit* memo = new QPlainTextEdit(QStringLiteral("line one\nline two"), &dialog);
    QSpinBox* spin = new QSpinBox(&dialog);
    QComboBox* combo = new QComboBox(&dialog);
    QComboBox* gates = new QComboBox(&dialog);
    QDateEdit* date = new QDateEdit(&dialog);
    QTimeEdit* time = new QTimeEdit(&dialog);
    QListWidget* list = new QListWidget(&dialog);
    QPushButton* button = new QPushButton(QStringLiteral("OK"), &dialog);
};

TEST_F(TextEditingDialogTest, TheHiddenMenuCarriesTheItemsAndKeys) {
    EXPECT_EQ(upravy->objectName(), QStringLiteral("mnuUpravy"));
    EXPECT_EQ(upravy->title(), QString::fromUtf8("Úpravy"));
    // Only the menu's entry is hidden; its items stay in the dialog's actions, as checked below,
    // so their keys still work.
    EXPECT_FALSE(upravy->menuAction()->isVisible());
    EXPECT_EQ(ShownItems(*upravy), kItems);
    // In the dialog "Odstranit" is Ctrl+Del; the main window uses Ctrl+D instead.
    const std::pair<const char*, const char*> keys[] = {
        {"mnuZpet", "Ctrl+Z"},        {"mnuKopirovat", "Ctrl+C"},   {"mnuVyjmout", "Ctrl+X"},
        {"mnuVlozit", "Ctrl+V"},      {"mnuOdstranit", "Ctrl+Del"}, {"mnuVybratVse", "Ctrl+A"},
        {"mnuKopirovatVse", "Ctrl+B"}};
    for (const auto& [name, key] : keys) {
        SCOPED_TRACE(name);
        ASSERT_NE(Item(name), nullptr);
        EXPECT_EQ(Item(name)->shortcut(), QKeySequence(QString::fromLatin1(key)));
        EXPECT_TRUE(Item(name)->isEnabled());
        EXPECT_TRUE(dialog.actions().contains(Item(name))); // keeps its key though hidden
    }
    // The redo items exist in both menus but are hidden and disabled, so ShownItems leaves them
    // out.
    for (const char* redo : {"mnuOpakovat", "pmnuOpakovat"}) {
        SCOPED_TRACE(redo);
        ASSERT_NE(Item(redo), nullptr);
        EXPECT_FALSE(Item(redo)->isVisible());
        EXPECT_FALSE(Item(redo)->isEnabled());
        EXPECT_EQ(Item(redo)->text(), QStringLiteral("Opakovat"));
    }
    // Only the menu bar's redo item has a key; the popup's one is checked for existence only.
    EXPECT_EQ(Item("mnuOpakovat")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));

    EXPECT_EQ(popup->objectName(), QStringLiteral("popupText"));
    EXPECT_EQ(ShownItems(*popup), kItems);
    for (const char* name : {"pmnuZpet", "pmnuKopirovat", "pmnuVyjmout", "pmnuVlozit",
                             "pmnuOdstranit", "pmnuVybratVse", "pmnuKopirovatVse"})
        EXPECT_NE(Item(name), nullptr) << name;
}

// Qt's own English menu never shows; the Czech one does, and the control clicked gets the
// focus so that the commands act on it.
TEST_F(TextEditingDialogTest, RightClickInATextControlShowsTheCzechMenuAndFocusesIt) {
    // Where the click lands, and the control that takes the focus.
    const std::tuple<const char*, QWidget*, QWidget*> targets[] = {
        {"line edit", edit, edit},
        {"password", password, password},
        {"multi-line edit", memo->viewport(), memo},
        {"spin box", spin->findChild<QLineEdit*>(), spin},
        {"editable combo box", combo->lineEdit(), combo},
        {"combo box", gates, gates},
        {"date picker", date->findChild<QLineEdit*>(), date},
        {"time picker", time->findChild<QLineEdit*>(), time}};
    // Each control is tried twice: with a right click, and with a bare menu request that has no
    // press before it.
    for (const auto& [what, target, control] : targets) {
        SCOPED_TRACE(what);
        ASSERT_NE(target, nullptr);
        // The focus starts on the button, so a move of the focus to the control can be observed.
        Focus(button);
        RightClick(target);
        ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() != nullptr; }));
        EXPECT_EQ(QApplication::activePopupWidget(), popup);
        ClosePopups();

        // Without a click before it, the menu's opening step moves the focus.
        Focus(button);
        MenuRequest(target);
        ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }));
        // The focus lands on the owning control, not on the inner widget that got the request.
        EXPECT_EQ(dialog.focusWidget(), control);
        ClosePopups();
    }

    // The list and the button keep what they had: no text menu there.
    Focus(button);
    MenuRequest(list->viewport());
    MenuRequest(button);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // A control added later gets the menu once the window attaches it again.
    auto* later = new QLineEdit(QStringLiteral("pozdeji"), &dialog);
    dialog.layout()->addWidget(later);
    later->show();
    TextEditing::NastavTextovePopupMenu(dialog, *popup);
    MenuRequest(later);
    ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() != nullptr; }));
    EXPECT_EQ(QApplication::activePopupWidget(), popup);
    EXPECT_EQ(dialog.focusWidget(), later);
}

// The focus stays on the line edit while the menu is opened on the date picker; the commands must
// act on the picker.
TEST_F(TextEditingDialogTest, PopupItemsActOnThePickerTheMenuWasOpenedOn) {
    QGuiApplication::clipboard()->setText(QString::fromLatin1(kUntouched));
    // The picker's value in the system's short format, which is what copy and cut put on the
    // clipboard.
    const QString shown = QLocale::system().toString(QDate(2026, 12, 14), QLocale::ShortFormat);
    Focus(edit);
    MenuRequest(date->findChild<QLineEdit*>());
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }));
    Item("pmnuKopirovat")->trigger();
    ClosePopups();
    EXPECT_EQ(Clipboard(), shown);

    QGuiApplication::clipboard()->setText(QString::fromLatin1(kUntouched));
    Focus(edit);
    MenuRequest(date->findChild<QLineEdit*>());
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }));
    Item("pmnuVyjmout")->trigger();
    ClosePopups();
    EXPECT_EQ(Clipboard(), shown);
    // Cut on a picker copies only; the date stays and the line edit that had the focus is
    // untouched.
    EXPECT_EQ(date->date(), QDate(2026, 12, 14));
    EXPECT_EQ(edit->text(), QStringLiteral("Alpha Beta"));
}

using T = TextEditingDialogTest;

// Selects 4 characters from position 6 of "Alpha Beta", which is "Beta".
QWidget* EditWithBeta(T& t) {
    t.edit->setText(QStringLiteral("Alpha Beta"));
    t.edit->setSelection(6, 4);
    return t.edit;
}
// "line one\n" takes positions 0-8 and "line " 9-13, so positions 14-17 select "two".
QWidget* MemoWithTwo(T& t) {
    t.memo->setPlainText(QStringLiteral("line one\nline two"));
    QTextCursor cursor = t.memo->textCursor();
    cursor.setPosition(14);
    cursor.setPosition(17, QTextCursor::KeepAnchor);
    t.memo->setTextCursor(cursor);
    return t.memo;
}
// Selects the first 3 characters of "777111222", which is "777".
QWidget* ComboWithPrefix(T& t) {
    t.combo->setCurrentIndex(0);
    t.combo->lineEdit()->setSelection(0, 3);
    return t.combo;
}
QWidget* ComboWithoutSelection(T& t) {
    t.combo->setCurrentIndex(0);
    t.combo->lineEdit()->deselect();
    return t.combo;
}
// Index 1 is "Jiná brána"; the delete case expects the index to become -1.
QWidget* Gates(T& t) {
    t.gates->setCurrentIndex(1);
    return t.gates;
}
QWidget* Date(T& t) {
    t.date->setDate(QDate(2026, 12, 14));
    return t.date;
}
// Rows 0-59; row 30 current, the view scrolled to row 25.
QWidget* ScrolledList(T& t) {
    // The selection is cleared first, so only the current row (30) is selected before the keys.
    t.list->clearSelection();
    t.list->setCurrentRow(30);
    t.list->verticalScrollBar()->setValue(25);
    return t.list;
}

// Computed at static initialisation with the system locale, the same way the picker test computes
// it.
const QString kDateText = QLocale::system().toString(QDate(2026, 12, 14), QLocale::ShortFormat);

TEST_F(TextEditingDialogTest, EachCommandDoesItsThingByKindOfControl) {
    const Case cases[] = {
        // Line edits: the control's own operations.
        {"copy, line edit", "Ctrl+C", EditWithBeta,
         [](T& t) {
             EXPECT_EQ(Clipboard(), QStringLiteral("Beta"));
             EXPECT_EQ(t.edit->text(), QStringLiteral("Alpha Beta"));
         }},
        {"cut, line edit", "Ctrl+X", EditWithBeta,
         [](T& t) {
             EXPECT_EQ(Clipboard(), QStringLiteral("Beta"));
             // The trailing space stays: the cut removed exactly the selection "Beta".
             EXPECT_EQ(t.edit->text(), QStringLiteral("Alpha "));
         }},
        {"paste, line edit", "Ctrl+V",
         [](T& t) {
             EditWithBeta(t);
             QGuiApplication::clipboard()->setText(QStringLiteral("Gamma"));
             return t.edit;
         },
         [](T& t) { EXPECT_EQ(t.edit->text(), QStringLiteral("Alpha Gamma")); }},
        // Ctrl+Del is "Odstranit", not the box's delete-word.
        {"delete, line edit", "Ctrl+Del", EditWithBeta,
         [](T& t) {
             EXPECT_EQ(t.edit->text(), QStringLiteral("Alpha "));
             EXPECT_EQ(Clipboard(), QString::fromLatin1(kUntouched));
         }},
        {"delete without a selection, line edit", "Ctrl+Del",
         [](T& t) {
             t.edit->setText(QStringLiteral("Alpha Beta"));
             t.edit->setCursorPosition(0);
             return t.edit;
         },
         [](T& t) { EXPECT_EQ(t.edit->text(), QStringLiteral("Alpha Beta")); }},
        {"select all, line edit", "Ctrl+A", EditWithBeta,
         [](T& t) { EXPECT_EQ(t.edit->selectedText(), QStringLiteral("Alpha Beta")); }},
        {"copy all, line edit", "Ctrl+B", EditWithBeta,
         [](T&) { EXPECT_EQ(Clipboard(), QStringLiteral("Alpha Beta")); }},
        {"undo, line edit", "Ctrl+Z",
         [](T& t) {
             t.edit->setText(QStringLiteral("Alpha"));
             t.edit->setCursorPosition(5);
             // The inserted "!" is the one step that Ctrl+Z takes back.
             t.edit->insert(QStringLiteral("!"));
             return t.edit;
         },
         [](T& t) { EXPECT_EQ(t.edit->text(), QStringLiteral("Alpha")); }},
        // A password never reaches the clipboard, and cutting it changes nothing.
        {"copy all, password", "Ctrl+B", [](T& t) { return t.password; },
         [](T&) { EXPECT_EQ(Clipboard(), QString::fromLatin1(kUntouched)); }},
        {"cut, password", "Ctrl+X",
         [](T& t) {
             t.password->selectAll();
             return t.password;
         },
         [](T& t) {
             EXPECT_EQ(Clipboard(), QString::fromLatin1(kUntouched));
             // Neither the clipboard nor the selected password text changes.
             EXPECT_EQ(t.password->text(), QStringLiteral("tajne heslo"));
         }},
        // Multi-line edits.
        {"cut, multi-line edit", "Ctrl+X", MemoWithTwo,
         [](T& t) {
             EXPECT_EQ(Clipboard(), QStringLiteral("two"));
             EXPECT_EQ(t.memo->toPlainText(), QStringLiteral("line one\nline "));
         }},
        {"delete, multi-line edit", "Ctrl+Del", MemoWithTwo,
         [](T& t) {
             EXPECT_EQ(t.memo->toPlainText(), QStringLiteral("line one\nline "));
             EXPECT_EQ(Clipboard(), QString::fromLatin1(kUntouched));
         }},
        {"copy all, multi-line edit", "Ctrl+B", MemoWithTwo,
         [](T&) { EXPECT_EQ(Clipboard(), QStringLiteral("line one\nline two")); }},
        {"paste, multi-line edit", "Ctrl+V",
         [](T& t) {
             MemoWithTwo(t);
             QGuiApplication::clipboard()->setText(QStringLiteral("2"));
             return t.memo;
         },
         [](T& t) { EXPECT_EQ(t.memo->toPlainText(), QStringLiteral("line one\nline 2")); }},
        {"copy all, spin box", "Ctrl+B",
         [](T& t) {
             t.spin->setValue(1234);
             return t.spin;
         },
         [](T&) { EXPECT_EQ(Clipboard(), QStringLiteral("1234")); }},
        // Editable combo box: the selected text of its edit part.
        {"copy, combo box", "Ctrl+C", ComboWithPrefix,
         [](T&) { EXPECT_EQ(Clipboard(), QStringLiteral("777")); }},
        {"copy without a selection, combo box", "Ctrl+C", ComboWithoutSelection,
         [](T&) { EXPECT_EQ(Clipboard(), QString::fromLatin1(kUntouched)); }},
        {"cut, combo box", "Ctrl+X", ComboWithPrefix,
         [](T& t) {
             EXPECT_EQ(Clipboard(), QStringLiteral("777"));
             // "777111222" less its first three characters, "777", gives "111222".
             EXPECT_EQ(t.combo->currentText(), QStringLiteral("111222"));
         }},
        {"paste, combo box", "Ctrl+V",
         [](T& t) {
             QGuiApplication::clipboard()->setText(QStringLiteral("608"));
             // The clipboard is set before the selection is made, and after Run's reset, so "608"
             // is pasted over "777".
             return ComboWithPrefix(t);
         },
         [](T& t) { EXPECT_EQ(t.combo->currentText(), QStringLiteral("608111222")); }},
        {"delete deselects the item and empties the box", "Ctrl+Del", ComboWithoutSelection,
         [](T& t) {
             // The box is emptied by deselecting the item, and count 2 shows that no item was
             // removed.
             EXPECT_EQ(t.combo->currentIndex(), -1);
             EXPECT_EQ(t.combo->currentText(), QString());
             EXPECT_EQ(t.combo->count(), 2);
         }},
        {"select all, combo box", "Ctrl+A", ComboWithoutSelection,
         [](T& t) { EXPECT_EQ(t.combo->lineEdit()->selectedText(), QStringLiteral("777111222")); }},
        {"copy all, combo box", "Ctrl+B", ComboWithoutSelection,
         [](T&) { EXPECT_EQ(Clipboard(), QStringLiteral("777111222")); }},
        {"undo does nothing, combo box", "Ctrl+Z",
         [](T& t) {
             ComboWithoutSelection(t);
             t.combo->lineEdit()->end(false);
             // Appends "9"; the expectation shows Ctrl+Z leaves "7771112229" as it is.
             t.combo->lineEdit()->insert(QStringLiteral("9"));
             return t.combo;
         },
         [](T& t) { EXPECT_EQ(t.combo->currentText(), QStringLiteral("7771112229")); }},
        // A combo box without an edit part has no text to select.
        {"copy, list combo box", "Ctrl+C", Gates,
         [](T&) { EXPECT_EQ(Clipboard(), QString::fromLatin1(kUntouched)); }},
        {"copy all, list combo box", "Ctrl+B", Gates,
         [](T&) { EXPECT_EQ(Clipboard(), QString::fromLatin1(kUntouched)); }},
        {"paste, list combo box", "Ctrl+V", Gates,
         [](T& t) { EXPECT_EQ(t.gates->currentIndex(), 1); }},
        {"delete, list combo box", "Ctrl+Del", Gates,
         [](T& t) { EXPECT_EQ(t.gates->currentIndex(), -1); }},
        // Pickers: the value as the system writes it; the value itself stays.
        {"copy, date picker", "Ctrl+C", Date, [](T&) { EXPECT_EQ(Clipboard(), kDateText); }},
        {"cut, date picker", "Ctrl+X", Date,
         [](T& t) {
             EXPECT_EQ(Clipboard(), kDateText);
             EXPECT_EQ(t.date->date(), QDate(2026, 12, 14));
         }},
        {"copy all, date picker", "Ctrl+B", Date, [](T&) { EXPECT_EQ(Clipboard(), kDateText); }},
        {"paste, date picker", "Ctrl+V",
         [](T& t) {
             QGuiApplication::clipboard()->setText(QStringLiteral("1.1.2000"));
             return Date(t);
         },
         [](T& t) { EXPECT_EQ(t.date->date(), QDate(2026, 12, 14)); }},
        {"delete, date picker", "Ctrl+Del", Date,
         [](T& t) {
             EXPECT_EQ(t.date->date(), QDate(2026, 12, 14));
             // The picker still shows the date in its own display format; nothing was erased.
             EXPECT_EQ(t.date->text(),
                       QLocale().toString(QDate(2026, 12, 14), t.date->displayFormat()));
         }},
        {"undo does nothing, date picker", "Ctrl+Z",
         [](T& t) {
             Date(t);
             t.date->setCurrentSection(QDateTimeEdit::DaySection);
             // One step up in the day section turns 14 into 15, and Ctrl+Z does not take it back.
             t.date->stepBy(1);
             return t.date;
         },
         [](T& t) { EXPECT_EQ(t.date->date(), QDate(2026, 12, 15)); }},
        {"copy, time picker", "Ctrl+C", [](T& t) { return t.time; },
         [](T&) {
             EXPECT_EQ(Clipboard(),
                       QLocale::system().toString(QTime(13, 45), QLocale::ShortFormat));
         }},
        // Lists: every row, the current row and the scroll position kept; nothing copied.
        {"select all, list", "Ctrl+A", ScrolledList,
         [](T& t) {
             // All 60 rows get selected, yet the current row stays 30 and the view stays scrolled
             // to 25.
             EXPECT_EQ(t.list->selectedItems().size(), 60);
             EXPECT_EQ(t.list->currentRow(), 30);
             EXPECT_EQ(t.list->verticalScrollBar()->value(), 25);
         }},
        {"copy all, list", "Ctrl+B", ScrolledList,
         [](T& t) {
             EXPECT_EQ(t.list->selectedItems().size(), 60);
             EXPECT_EQ(Clipboard(), QString::fromLatin1(kUntouched));
         }},
        {"copy, list", "Ctrl+C", ScrolledList,
         [](T& t) {
             EXPECT_EQ(Clipboard(), QString::fromLatin1(kUntouched));
             // Copy selects nothing more: only the current row remains selected.
             EXPECT_EQ(t.list->selectedItems().size(), 1); // the current row only
         }},
    };
    // All cases run in one dialog; each arrange resets the state that its own case relies on.
    for (const Case& c : cases)
        Run(c);
}

TEST_F(TextEditingDialogTest, WithTheFocusOnAButtonNothingChanges) {
    EditWithBeta(*this);
    ComboWithPrefix(*this);
    Gates(*this);
    ScrolledList(*this);
    Focus(button);
    // Clipboard "Gamma" would show up in a control after a paste, and would be replaced after any
    // copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("Gamma"));
    // The items are triggered directly as well as by keys, so neither path may act on the button's
    // window.
    for (const char* item : {"mnuZpet", "mnuKopirovat", "mnuVyjmout", "mnuVlozit", "mnuOdstranit",
                             "mnuVybratVse", "mnuKopirovatVse", "pmnuKopirovatVse"})
        Item(item)->trigger();
    for (const char* keys : {"Ctrl+C", "Ctrl+Del", "Ctrl+A", "Ctrl+B"})
        Press(keys);
    EXPECT_EQ(Clipboard(), QStringLiteral("Gamma"));
    EXPECT_EQ(edit->text(), QStringLiteral("Alpha Beta"));
    EXPECT_EQ(edit->selectedText(), QString()); // the line edit let it go with the focus
    EXPECT_EQ(combo->currentText(), QStringLiteral("777111222"));
    EXPECT_EQ(gates->currentIndex(), 1);
    EXPECT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->verticalScrollBar()->value(), 25);
    EXPECT_EQ(date->date(), QDate(2026, 12, 14));
}

// --- The main window.

class MainWindowTextEditingTest : public ::testing::Test {
protected:
    // The working pages exist before each test, so both menus and the compose controls can be
    // found.
    void SetUp() override { window.BuildWorkingPages(); }
    void SignIn() {
        // The working shape on the message page is what a signed-in user sees; the compose
        // controls must be shown for right clicks to reach them.
        window.ShowWorkingShape();
        window.SelectPage(QStringLiteral("Message"));
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void FocusText() {
        window.memo00Text->setFocus();
        ASSERT_TRUE(WaitFor([&] { return window.memo00Text->hasFocus(); }));
    }
    QAction* Item(const char* name) const {
        return window.findChild<QAction*>(QString::fromLatin1(name));
    }

    TNGlobalState state;
    // Declared after state, which is therefore initialised first and can be handed to the window.
    TfrmMainDorin window{state};
};

TEST_F(MainWindowTextEditingTest, TheEditMenuStandsSecondWithItsKeys) {
    QStringList menus;
    for (const QAction* action : window.MainMenu2->actions())
        menus << action->text();
    ASSERT_GE(menus.size(), 3);
    // "Úpravy" must come second, between "Soubor" and "Zobrazit".
    EXPECT_EQ(menus.mid(0, 3), QStringList({"Soubor", QString::fromUtf8("Úpravy"), "Zobrazit"}));
    EXPECT_EQ(window.mnuEdit->objectName(), QStringLiteral("mnuEdit"));
    EXPECT_EQ(ShownItems(*window.mnuEdit), kItems);
    const std::pair<const char*, const char*> keys[] = {
        {"mnuUndo", "Ctrl+Z"},   {"mnuCopy", "Ctrl+C"},   {"mnuCut", "Ctrl+X"},
        {"mnuPaste", "Ctrl+V"},  {"mnuDelete", "Ctrl+D"}, {"mnuSelectAll", "Ctrl+A"},
        {"mnuCopyAll", "Ctrl+B"}};
    for (const auto& [name, key] : keys) {
        SCOPED_TRACE(name);
        ASSERT_NE(Item(name), nullptr);
        EXPECT_EQ(Item(name)->shortcut(), QKeySequence(QString::fromLatin1(key)));
    }
    EXPECT_EQ(ShownItems(*window.popupText), kItems);
    for (const char* name : {"pmnuZpet", "pmnuKopirovat", "pmnuVyjmout", "pmnuVlozit",
                             "pmnuOdstranit", "MenuItem2", "pmnuKopirovatVse"})
        EXPECT_NE(Item(name), nullptr) << name;
    // The main window has no redo item at all, unlike the dialog.
    EXPECT_EQ(Item("mnuOpakovat"), nullptr);
}

TEST_F(MainWindowTextEditingTest, TheComposeAndSignInControlsHaveTheCzechMenu) {
    SignIn();
    const std::pair<const char*, QWidget*> targets[] = {
        {"recipient", window.combo0Prijemce->lineEdit()},
        {"gate", window.combo0Brana},
        {"message text", window.memo00Text->viewport()},
        {"sender", window.combo0CisloOdesilatele},
        {"groups", window.combo0Groups}};
    for (const auto& [what, target] : targets) {
        SCOPED_TRACE(what);
        // The focus starts on the send button, away from each target.
        window.btn0Odeslat->setFocus();
        RightClick(target);
        ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() != nullptr; }));
        EXPECT_EQ(QApplication::activePopupWidget(), window.popupText);
        ClosePopups();
    }

    // The sign-in controls are reached after switching to the login shape; they get bare menu
    // requests, without a click.
    window.ShowLoginShape();
    window.SelectPage(QStringLiteral("Login"));
    for (QWidget* target : {static_cast<QWidget*>(window.edit9Login->lineEdit()),
                            static_cast<QWidget*>(window.edit9Pass)}) {
        MenuRequest(target);
        ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() != nullptr; }));
        EXPECT_EQ(QApplication::activePopupWidget(), window.popupText);
        ClosePopups();
    }
}

TEST_F(MainWindowTextEditingTest, CtrlBCopiesTheWholeMessageText) {
    SignIn();
    window.memo00Text->setPlainText(QString::fromUtf8("Ahoj,\nzítra v osm."));
    FocusText();
    QGuiApplication::clipboard()->setText(QString::fromLatin1(kUntouched));
    // Ctrl+B copies the whole text and also selects it.
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(QStringLiteral("Ctrl+B")));
    EXPECT_EQ(Clipboard(), QString::fromUtf8("Ahoj,\nzítra v osm."));
    // "Ahoj," is 5 characters, the line break 1 and "zítra v osm." 12, so 18 characters are
    // selected.
    EXPECT_EQ(window.memo00Text->textCursor().selectedText().size(), 18);

    // Ctrl+D deletes only the selection.
    QTextCursor cursor = window.memo00Text->textCursor();
    cursor.setPosition(0);
    // Selects positions 0-6, that is "Ahoj," and the line break.
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    window.memo00Text->setTextCursor(cursor);
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(QStringLiteral("Ctrl+D")));
    EXPECT_EQ(window.memo00Text->toPlainText(), QString::fromUtf8("zítra v osm."));
}

// Shift+Del is "Vymazat text", also while the text box has the focus (which would cut with it).
TEST_F(MainWindowTextEditingTest, ShiftDelRunsVymazatTextInsteadOfCutting) {
    SignIn();
    window.memo00Text->setPlainText(QStringLiteral("Rozepsano"));
    FocusText();
    window.memo00Text->selectAll();
    QGuiApplication::clipboard()->setText(QString::fromLatin1(kUntouched));
    // Counts how often "Vymazat text" runs, to tell it apart from the text box's own handling of
    // Shift+Del.
    QSignalSpy deleteText(window.mnuDeleteText, &QAction::triggered);
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(QStringLiteral("Shift+Del")));
    EXPECT_EQ(deleteText.count(), 1);
    EXPECT_EQ(Clipboard(), QString::fromLatin1(kUntouched));
    // Nothing was cut: the clipboard keeps its marker and the text is unchanged.
    EXPECT_EQ(window.memo00Text->toPlainText(), QStringLiteral("Rozepsano"));

    // While sending, the command is off and the key is the box's own again.
    window.DisableKomponentOkna(true);
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(QStringLiteral("Shift+Del")));
    EXPECT_EQ(deleteText.count(), 1);
    // Re-enables the window's controls, undoing the disabling above.
    window.DisableKomponentOkna(false);
}

} // namespace
