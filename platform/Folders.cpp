/*
 * Maps the user's folders to Qt's standard locations and reads the running program's path from
 * /proc/self/exe. A path's mount point is found by climbing to its deepest existing ancestor and
 * asking QStorageInfo. Each lookup that fails yields an empty path.
 */
#include "platform/Folders.h"

#include <QStandardPaths>
#include <QStorageInfo>
#include <QString>

#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

fs::path StandardFolder(QStandardPaths::StandardLocation location) {
    const QString folder = QStandardPaths::writableLocation(location);
    if (folder.isEmpty())
        return {};
    return fs::path(folder.toStdString());
}

// The deepest part of the path that exists, so that the mount point of a folder not created yet
// is still found.
fs::path DeepestExisting(fs::path path) {
    std::error_code error;
    // Making the path absolute first lets a relative path climb through its real parents. An error
    // leaves it empty, and the loop then skips.
    path = fs::absolute(path, error).lexically_normal();
    // The root check ends the climb, because "/".parent_path() is "/" again and would loop
    // forever.
    while (!path.empty() && !fs::exists(path, error) && path != path.root_path())
        path = path.parent_path();
    return path;
}

} // namespace

fs::path UserDataHome() {
    return StandardFolder(QStandardPaths::GenericDataLocation);
}

fs::path DocumentsFolder() {
    return StandardFolder(QStandardPaths::DocumentsLocation);
}

fs::path DesktopFolder() {
    return StandardFolder(QStandardPaths::DesktopLocation);
}

fs::path HomeFolder() {
    return StandardFolder(QStandardPaths::HomeLocation);
}

fs::path ConfigHome() {
    return StandardFolder(QStandardPaths::GenericConfigLocation);
}

fs::path SystemConfigFolder() {
    return "/etc";
}

fs::path ExecutablePath() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    // An unreadable link gives an empty path, and ExecutableFolder then returns empty too.
    if (error)
        return {};
    return executable;
}

fs::path ExecutableFolder() {
    return ExecutablePath().parent_path();
}

fs::path MountPointOf(const fs::path& path) {
    const fs::path existing = DeepestExisting(path);
    if (existing.empty())
        return {};
    const QStorageInfo storage(QString::fromStdString(existing.string()));
    // Without valid storage information, the path's own root, such as "/", stands in as the mount
    // point.
    if (!storage.isValid())
        return existing.root_path();
    return fs::path(storage.rootPath().toStdString());
}

} // namespace platform
