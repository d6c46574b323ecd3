#pragma once

#include <filesystem>

// The folders the desktop keeps for the user, and where the running program lies. Each is an
// absolute path, or empty when the system does not report it.
namespace platform {

std::filesystem::path UserDataHome(); // ~/.local/share
std::filesystem::path DocumentsFolder();
std::filesystem::path DesktopFolder(); // as the desktop names it (XDG user dirs)
std::filesystem::path HomeFolder();
std::filesystem::path ConfigHome();         // ~/.config
std::filesystem::path SystemConfigFolder(); // /etc
std::filesystem::path ExecutableFolder();
std::filesystem::path ExecutablePath(); // the running program itself
// The mount point of the file system that holds the path (the path need not exist yet).
std::filesystem::path MountPointOf(const std::filesystem::path& path);

} // namespace platform
