#pragma once

#include <QList>

#include <array>

class QAction;
class QMenu;
class QWidget;

// The text-editing commands that both windows offer in their "Úpravy" menu and in the Czech
// pop-up menu of their text controls. A command acts on the window's active control (the one
// with the input focus), not on the control that was clicked, and decides what to do by the
// kind of that control:
// - line edits, multi-line edits and spin boxes: their own undo, copy, cut, paste, delete of
//   the selection and select all (read-only boxes are not changed, a password is never copied);
// - combo boxes: copy and cut take the selected text of the edit part only when it is not
//   empty, paste replaces the selected text, delete deselects the item (which empties an
//   editable box), select all selects the edit part's text, undo does nothing;
// - date and time pickers: copy and cut put the shown value on the clipboard as text in the
//   system's short date (or time) format and leave the value; the rest does nothing;
// - lists: select all selects every row (in a list that allows it), keeping the current and
//   the top row; the rest does nothing;
// - anything else (buttons, labels…): nothing.
namespace TextEditing {

enum class Command { Undo, Copy, Cut, Paste, Delete, SelectAll, CopyAll };
inline constexpr std::array<Command, 7> kCommands = {
    Command::Undo,   Command::Copy,      Command::Cut,    Command::Paste,
    Command::Delete, Command::SelectAll, Command::CopyAll};

// Runs a command on the window's active control.
void Run(Command command, QWidget& window);
// Runs a command on that control (an inner line edit counts as its combo or spin box).
void RunOn(Command command, QWidget* control);

// The object names and keys of one window's items, in the order of kCommands.
struct Names {
    const char* menu;                      // the "Úpravy" menu
    std::array<const char*, 7> menuItems;  // its items
    const char* deleteKey;                 // the shortcut of "Odstranit"
    std::array<const char*, 7> popupItems; // the items of popupText
    const char* redoItem;                  // a hidden, disabled "Opakovat" (nullptr: none)
    const char* redoPopupItem;
    bool hiddenMenu; // the menu is never shown
};
// mnuEdit: mnuUndo … mnuCopyAll, "Odstranit" Ctrl+D; popupText: pmnuZpet … MenuItem2 ….
const Names& MainWindowNames();
// mnuUpravy: mnuZpet … mnuKopirovatVse, "Odstranit" Ctrl+Del; popupText: pmnuZpet …
// pmnuVybratVse …; a hidden, disabled "Opakovat" (Ctrl+O) in both.
const Names& DialogNames();

// Gives a window its text-editing commands, once, after its controls exist:
// - fills `editMenu` (named and titled "Úpravy" here) with the seven items and their keys;
//   for a dialog the menu is hidden and its items are added to the window as well, so that
//   their keys keep working;
// - creates the window's pop-up `popupText` and attaches it, in place of Qt's own menu, to
//   every line edit, combo box, multi-line edit, spin box and date or time picker of the
//   window (NastavTextovePopupMenu); opening it first gives the control the focus, so that
//   the commands act on it;
// - makes the items' keys, and those of `keysFirst`, win over a text control's own handling
//   of the same key (a text box would otherwise take Shift+Del as cut, Ctrl+Del as delete
//   word, or Ctrl+C in a date picker as copy of one field).
// Returns popupText.
//
// The universal dialog, at the end of its constructor (its pages built):
//     mnuUpravy = JvMainMenu1->addMenu(QString());
//     popupText = TextEditing::Install(*this, *mnuUpravy, TextEditing::DialogNames());
QMenu* Install(QWidget& window, QMenu& editMenu, const Names& names,
               const QList<QAction*>& keysFirst = {});

// Attaches popupText to the window's text controls again: for controls created after Install.
void NastavTextovePopupMenu(QWidget& window, QMenu& popupText);

} // namespace TextEditing
