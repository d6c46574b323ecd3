#pragma once

#include <optional>

class TNDirs;
struct TNContext;

// The storage mode: local folders of this computer, or a configuration folder at the root of the
// disk that holds the program (to carry the program and its data on a removable disk).
namespace portable_mode {

// At start, before any data is read: the mode from "portable.dat" in the program folder; in
// portable mode the folder "Users" is made there. True in portable mode.
bool ReadAtStart(TNDirs& dirs);

// The menu's switch, in two steps so that the window never waits for an exchange under way.
// Confirm asks (entering, after preparing the portable folder; nothing changes when the user says
// no or the folder cannot be made) and returns the mode the user confirmed. Complete switches (the
// flag written, the user's folders of the mode resolved), ticks the menu item from the mode,
// reports when asked to, and writes the users file, the settings, the contacts and the archive
// into the folders of the mode now in force. A background exchange writes the stores too:
// Complete comes once none is under way.
std::optional<bool> Confirm(TNContext& ctx);
void Complete(TNContext& ctx, bool portable, bool report);

// The menu item that shows the mode.
constexpr const char* kMenuItem = "mnuPortable";

} // namespace portable_mode
