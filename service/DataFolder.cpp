/*
 * Lays out the data folder and guards it: Create makes the folder owner-only, WritePorts and
 * RemovePorts manage the ports file, and FolderLock holds an exclusive flock on a file until it is
 * destroyed.
 */
#include "service/DataFolder.h"

#include "service/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kalvera {

bool DataFolder::Create() const {
    std::error_code error;
    std::filesystem::create_directories(root_, error);
    if (error) {
        return false;
    }
    // Replace sets exactly 0700, so a folder that already existed with wider rights is tightened
    // too.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    return !error;
}

bool DataFolder::WritePorts(const Ports& ports) const {
    const std::string text = "https=" + std::to_string(ports.https) +
                             "\nhttp=" + std::to_string(ports.http) +
                             "\nsmsmanager=" + std::to_string(ports.smsManager) + "\n";
    return WriteFileAtomically(portsFile(), text);
}

void DataFolder::RemovePorts() const {
    std::error_code error;
    std::filesystem::remove(portsFile(), error);
}

FolderLock::FolderLock(const std::filesystem::path& file, Wait wait) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Wait::No adds LOCK_NB, so a lock held elsewhere fails at once instead of blocking; the
    // descriptor is then closed and ok() reports false.
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | (wait == Wait::No ? LOCK_NB : 0)) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

} // namespace kalvera
