#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The user's start-up entry of a program: a desktop entry file "<name>.desktop" in the desktop's
// autostart folder, which the session starts at every sign-in (the XDG autostart convention).
class Autostart {
public:
    // `folder` is the autostart folder (empty: the desktop has none, nothing is ever written);
    // `name` is the program's name as the session lists it, UTF-8.
    Autostart(std::filesystem::path folder, std::string name);

    // The autostart folder under the user's configuration folder ($XDG_CONFIG_HOME or
    // ~/.config), empty when the desktop reports none.
    static std::filesystem::path FolderIn(const std::filesystem::path& configHome);

    std::filesystem::path File() const;
    // Removes the entry, and when enabled writes it anew: `executable` started with `argument`.
    // False when the entry could not be removed or written, or the path cannot be written into
    // a desktop entry (a line break in it).
    bool Set(bool enabled, const std::filesystem::path& executable,
             const std::string& argument) const;
    bool Exists() const;

    // The Exec value that starts `executable` with `argument`, quoted and escaped as desktop
    // entries require; empty when the path holds a control character.
    static std::string ExecLine(const std::filesystem::path& executable,
                                const std::string& argument);

private:
    std::filesystem::path folder_;
    std::string name_;
};

} // namespace platform
