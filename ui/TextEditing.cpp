/*
 * Gives a window one edit menu and one text pop-up menu whose seven commands act on whichever
 * control has the focus when they fire. Install fills both menus from a Names set, creates a
 * TextControlFilter owned by the window, and installs it on the text controls the window has at
 * that moment. The filter replaces their context menus with the pop-up and lets the menu's keys
 * win over the controls' own keys. RunOn maps inner line edits and viewports to their owning
 * control, then sends each command to a handler for that kind of control. NastavTextovePopupMenu
 * attaches controls added later to the same filter.
 */
#include "ui/TextEditing.h"

#include "ui/Text.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>

namespace TextEditing {
namespace {

// Indexed like kCommands and the item-name arrays: FillMenu walks all of them with one index, so
// they must keep the same order and the same length of seven.
constexpr std::array<const char*, 7> kCaptions = {
    "Zpět", "Kopírovat", "Vyjmout", "Vložit", "Odstranit", "Vybrat vše", "Kopírovat vše"};
// The keys in the order of kCommands; "Odstranit" takes the window's own key.
constexpr std::array<const char*, 7> kKeys = {"Ctrl+Z", "Ctrl+C", "Ctrl+X", "Ctrl+V",
                                              nullptr,  "Ctrl+A", "Ctrl+B"};
// The delete command's position in every array; its key comes from the Names set, and a separator
// follows it.
constexpr int kDeleteItem = 4;
// The filter's object name, by which FilterOf finds an installed filter among the window's
// children.
constexpr const char* kFilterName = "textEditingFilter";

void SetClipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

// Right clicks and keys land on the inner line edit of a combo or spin box and on the viewport
// of a multi-line box; the control is their owner.
QWidget* OwningControl(QWidget* widget) {
    // Null comes back as null, so a window without a focus widget runs no command.
    if (widget == nullptr)
        return nullptr;
    QWidget* parent = widget->parentWidget();
    if (qobject_cast<QLineEdit*>(widget) != nullptr &&
        (qobject_cast<QComboBox*>(parent) != nullptr ||
         qobject_cast<QAbstractSpinBox*>(parent) != nullptr))
        return parent;
    // A list view is a scroll area too, so a click on its viewport maps to the list, which lets
    // RunOn reach RunOnList.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(parent);
        area != nullptr && area->viewport() == widget)
        return area;
    return widget;
}

// Lists are not in this set, so the filter is never installed on them; they still take commands
// through the focus widget.
bool IsTextControl(const QWidget* control) {
    return qobject_cast<const QLineEdit*>(control) != nullptr ||
           qobject_cast<const QComboBox*>(control) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(control) != nullptr ||
           qobject_cast<const QTextEdit*>(control) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(control) != nullptr;
}

// --- Line edits and multi-line boxes.

// A password never leaves its box, not even by cutting.
void Cut(QLineEdit& edit) {
    if (edit.echoMode() == QLineEdit::Normal)
        edit.cut();
}
template <class Box> void Cut(Box& box) {
    box.cut();
}

// Only the selection goes; without one nothing is deleted.
void DeleteSelection(QLineEdit& edit) {
    // Without a selection, del() would delete the character after the caret; the check limits the
    // command to a selection.
    if (edit.hasSelectedText())
        edit.del();
}
template <class Box> void DeleteSelection(Box& box) {
    QTextCursor cursor = box.textCursor();
    cursor.removeSelectedText();
    box.setTextCursor(cursor);
}

template <class Box> void RunOnTextBox(Command command, Box& box) {
    // A read-only box keeps Copy, Select all and Copy all, and the editing commands do nothing
    // there. Copy all leaves the whole text selected.
    const bool editable = !box.isReadOnly();
    switch (command) {
    case Command::Undo:
        if (editable)
            box.undo();
        break;
    case Command::Copy:
        box.copy();
        break;
    case Command::Cut:
        if (editable)
            Cut(box);
        break;
    case Command::Paste:
        if (editable)
            box.paste();
        break;
    case Command::Delete:
        if (editable)
            DeleteSelection(box);
        break;
    case Command::SelectAll:
        box.selectAll();
        break;
    case Command::CopyAll:
        box.selectAll();
        box.copy();
        break;
    }
}

// --- Combo boxes: only the edit part of an editable box holds text to select.

bool CopySelected(const QLineEdit* edit) {
    // Returns whether anything was copied. A combo box without an edit, or an empty selection,
    // copies nothing and leaves the clipboard as it was.
    if (edit == nullptr || edit->selectedText().isEmpty())
        return false;
    SetClipboard(edit->selectedText());
    return true;
}

void RunOnCombo(Command command, QComboBox& combo) {
    QLineEdit* edit = combo.lineEdit();
    switch (command) {
    case Command::Undo:
        // Undo does nothing on a combo box.
        break;
    case Command::Copy:
        CopySelected(edit);
        break;
    case Command::Cut:
        if (CopySelected(edit))
            edit->insert(QString());
        break;
    case Command::Paste:
        if (edit != nullptr)
            edit->insert(QGuiApplication::clipboard()->text());
        break;
    case Command::Delete:
        // Delete clears the box's choice, editable or not, rather than a selection of text.
        combo.setCurrentIndex(-1);
        break;
    case Command::SelectAll:
        if (edit != nullptr)
            edit->selectAll();
        break;
    case Command::CopyAll:
        if (edit != nullptr)
            edit->selectAll();
        CopySelected(edit);
        break;
    }
}

// --- Date and time pickers: their value as the system writes it.

QString PickerText(const QDateTimeEdit& picker) {
    const QLocale locale = QLocale::system();
    // A picker that shows any date section gives its date alone, even when it also shows a time;
    // otherwise it gives its time. Both use the system's short locale format.
    if ((picker.displayedSections() & QDateTimeEdit::DateSections_Mask) != 0)
        return locale.toString(picker.date(), QLocale::ShortFormat);
    return locale.toString(picker.time(), QLocale::ShortFormat);
}

void RunOnPicker(Command command, const QDateTimeEdit& picker) {
    // Cut only copies, since a picker's value is not removed; every other command is ignored.
    if (command == Command::Copy || command == Command::Cut || command == Command::CopyAll)
        SetClipboard(PickerText(picker));
}

// --- Lists: every row selected without moving the current row or the scroll position.

void RunOnList(Command command, QListView& list) {
    // Only the two selecting commands act on a list.
    if (command != Command::SelectAll && command != Command::CopyAll)
        return;
    // Updates stay off while selecting, so the jump made by selectAll and the return to the old
    // scroll position are not painted.
    list.setUpdatesEnabled(false);
    const QModelIndex current = list.currentIndex();
    const int top = list.verticalScrollBar()->value();
    list.selectAll();
    if (list.selectionModel() != nullptr)
        list.selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    list.verticalScrollBar()->setValue(top);
    list.setUpdatesEnabled(true);
}

// Watches a window's text controls: opens popupText instead of Qt's own menu, and lets the
// window's text-editing keys win over the controls' own handling of the same keys.
class TextControlFilter : public QObject {
public:
    // Owned by the window, so it is deleted with it. The pop-up is held through a QPointer because
    // it may be deleted first.
    TextControlFilter(QWidget& window, QMenu& popup) : QObject(&window), popup_(&popup) {
        setObjectName(QString::fromLatin1(kFilterName));
    }
    void GiveKeysFirst(QAction* action) { keysFirst_.append(action); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ContextMenu)
            return OpenPopup(static_cast<QWidget*>(watched),
                             *static_cast<QContextMenuEvent*>(event));
        // Only keys of enabled, registered actions are claimed; every other event, other keys
        // included, goes on to the control unchanged.
        if (event->type() == QEvent::ShortcutOverride &&
            KeyBelongsToMenu(*static_cast<QKeyEvent*>(event))) {
            // Not taken by the control: the shortcut runs instead of the control's own key.
            event->ignore();
            // The ignored override tells Qt that the control does not want the key, so the
            // shortcut fires the action. Returning true keeps the event from the control.
            return true;
        }
        return false;
    }

private:
    // The pop-up's open step: the control gets the focus first, so that the commands act on it;
    // a rich-text box is left as it is.
    bool OpenPopup(QWidget* watched, QContextMenuEvent& event) {
        // Returning false when the pop-up is gone lets the control show its own menu.
        if (popup_ == nullptr)
            return false;
        QWidget* control = OwningControl(watched);
        // The focus goes to the owning control, not to the inner edit or viewport that got the
        // click.
        if (qobject_cast<QTextEdit*>(control) == nullptr)
            control->setFocus(Qt::OtherFocusReason);
        popup_->popup(event.globalPos());
        event.accept();
        return true;
    }

    bool KeyBelongsToMenu(const QKeyEvent& event) const {
        // The pressed combination is compared with every shortcut of each action, so any of an
        // action's keys matches.
        const QKeySequence pressed(event.keyCombination());
        for (const QPointer<QAction>& action : keysFirst_)
            if (action != nullptr && action->isEnabled() && action->shortcuts().contains(pressed))
                return true;
        return false;
    }

    QPointer<QMenu> popup_;
    QList<QPointer<QAction>> keysFirst_;
};

TextControlFilter* FilterOf(QWidget& window) {
    // Only a direct child of the window with the filter's name counts.
    return window.findChild<TextControlFilter*>(QString::fromLatin1(kFilterName),
                                                Qt::FindDirectChildrenOnly);
}

void Attach(QWidget& window, TextControlFilter& filter) {
    // Takes every descendant, so inner line edits and viewports get the filter too. Widgets whose
    // top-level window is another one, such as a child dialog, are skipped. Controls created after
    // this call are covered only when it runs again.
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    for (QWidget* widget : widgets)
        if (widget->window() == &window && IsTextControl(OwningControl(widget)))
            widget->installEventFilter(&filter);
}

QAction* AddItem(QMenu& menu, const char* name, const char* caption, const char* key) {
    QAction* action = menu.addAction(Qz(caption));
    action->setObjectName(QString::fromLatin1(name));
    if (key != nullptr)
        action->setShortcut(QKeySequence(QString::fromLatin1(key)));
    return action;
}

// The seven items with separators after "Zpět" and "Odstranit"; a dialog's hidden, disabled
// "Opakovat" has no action.
void FillMenu(QWidget& window, QMenu& menu, const std::array<const char*, 7>& itemNames,
              const char* redoName, const char* deleteKey) {
    const bool withKeys = deleteKey != nullptr;
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        // The delete item takes deleteKey, and the others take kKeys only when deleteKey is set.
        // The pop-up is filled with deleteKey null, so its items get no keys and never compete
        // with the edit menu's. With MainWindowNames the undo item gets Ctrl+Z and the delete item
        // Ctrl+D.
        const char* key = i == kDeleteItem ? deleteKey : (withKeys ? kKeys[i] : nullptr);
        QAction* action = AddItem(menu, itemNames[i], kCaptions[i], key);
        const Command command = kCommands[i];
        // The command runs on the window's focus widget at the moment the item fires, not on a
        // control fixed now.
        QObject::connect(action, &QAction::triggered, &window,
                         [&window, command] { Run(command, window); });
        // The redo item goes right after the undo item and before its separator, hidden and
        // disabled, with Ctrl+O only when keys are given.
        if (i == 0 && redoName != nullptr) {
            QAction* redo = AddItem(menu, redoName, "Opakovat", withKeys ? "Ctrl+O" : nullptr);
            redo->setVisible(false);
            redo->setEnabled(false);
        }
        if (i == 0 || i == kDeleteItem)
            menu.addSeparator();
    }
}

} // namespace

void RunOn(Command command, QWidget* control) {
    control = OwningControl(control);
    // The date-time picker is tested before the spin box it derives from. A spin box's commands go
    // to its direct inner line edit; without one, nothing happens.
    if (auto* picker = qobject_cast<QDateTimeEdit*>(control))
        return RunOnPicker(command, *picker);
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) {
        if (auto* edit = spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
            RunOnTextBox(command, *edit);
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return RunOnCombo(command, *combo);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return RunOnTextBox(command, *edit);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        return RunOnTextBox(command, *plain);
    if (auto* rich = qobject_cast<QTextEdit*>(control))
        return RunOnTextBox(command, *rich);
    if (auto* list = qobject_cast<QListView*>(control))
        RunOnList(command, *list);
}

void Run(Command command, QWidget& window) {
    RunOn(command, window.focusWidget());
}

const Names& MainWindowNames() {
    // The fields in the order Install reads them: menu name, menu item names, delete key, pop-up
    // item names, redo item name, redo pop-up item name, and whether the edit menu is hidden. The
    // main window has a visible edit menu and no redo items.
    static const Names names{
        "mnuEdit",
        {"mnuUndo", "mnuCopy", "mnuCut", "mnuPaste", "mnuDelete", "mnuSelectAll", "mnuCopyAll"},
        "Ctrl+D",
        {"pmnuZpet", "pmnuKopirovat", "pmnuVyjmout", "pmnuVlozit", "pmnuOdstranit", "MenuItem2",
         "pmnuKopirovatVse"},
        nullptr,
        nullptr,
        false};
    return names;
}

const Names& DialogNames() {
    // A dialog's edit menu is hidden, and both of its menus get a hidden redo item.
    static const Names names{"mnuUpravy",
                             {"mnuZpet", "mnuKopirovat", "mnuVyjmout", "mnuVlozit", "mnuOdstranit",
                              "mnuVybratVse", "mnuKopirovatVse"},
                             "Ctrl+Del",
                             {"pmnuZpet", "pmnuKopirovat", "pmnuVyjmout", "pmnuVlozit",
                              "pmnuOdstranit", "pmnuVybratVse", "pmnuKopirovatVse"},
                             "mnuOpakovat",
                             "pmnuOpakovat",
                             true};
    return names;
}

QMenu* Install(QWidget& window, QMenu& editMenu, const Names& names,
               const QList<QAction*>& keysFirst) {
    editMenu.setObjectName(QString::fromLatin1(names.menu));
    editMenu.setTitle(Qz("Úpravy"));
    FillMenu(window, editMenu, names.menuItems, names.redoItem, names.deleteKey);
    if (names.hiddenMenu) {
        // A hidden menu's items keep their keys only as actions of the window.
        editMenu.menuAction()->setVisible(false);
        // Separators are skipped; the redo item is added too, although it is invisible and
        // disabled.
        for (QAction* action : editMenu.actions())
            if (!action->isSeparator())
                window.addAction(action);
    }

    // The pop-up is a child of the window and is returned to the caller, who can pass it to
    // NastavTextovePopupMenu.
    auto* popup = new QMenu(&window);
    popup->setObjectName(QStringLiteral("popupText"));
    FillMenu(window, *popup, names.popupItems, names.redoPopupItem, nullptr);

    auto* filter = new TextControlFilter(window, *popup);
    // Only edit-menu items that have a key go to the filter; the pop-up's items have none.
    // keysFirst adds the caller's own actions, whose keys likewise win over the controls.
    for (QAction* action : editMenu.actions())
        if (!action->shortcut().isEmpty())
            filter->GiveKeysFirst(action);
    for (QAction* action : keysFirst)
        filter->GiveKeysFirst(action);
    // Attach runs last, once the filter knows its actions.
    Attach(window, *filter);
    return popup;
}

void NastavTextovePopupMenu(QWidget& window, QMenu& popupText) {
    // An installed filter is reused with its own pop-up, and popupText is then ignored; a new
    // filter around popupText is made only when none exists. Either way, Attach covers the
    // controls added since.
    TextControlFilter* filter = FilterOf(window);
    if (filter == nullptr)
        filter = new TextControlFilter(window, popupText);
    Attach(window, *filter);
}

} // namespace TextEditing
