#pragma once

class TNDirs;
struct TNContext;

// The storage mode: local folders of this computer, or a configuration folder at the root of the
// disk that holds the program (to carry the program and its data on a removable disk).
namespace portable_mode {

// At start, before any data is read: the mode from "portable.dat" in the program folder; in
// portable mode the folder "Users" is made there. True in portable mode.
bool ReadAtStart(TNDirs& dirs);

// The menu's switch: asks, switches (the flag written, the user's folders of the mode resolved),
// reports, and writes the users file, the settings, the contacts and the archive into the folders
// of the mode now in force. Nothing changes when the user says no, or when the portable folder
// cannot be made. True when the user confirmed.
bool Switch(TNContext& ctx);

} // namespace portable_mode
