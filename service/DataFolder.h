#pragma once

#include <filesystem>
#include <string>

namespace kalvera {

// The listening ports, as the ports file records them once every listener is bound.
struct Ports {
    int https = 0;
    int http = 0;
    int smsManager = 0;
};

// Everything the service keeps: the database, the TLS key and certificate, the update signing
// key with its public key in hex, the files of published updates, the ports file and the log.
class DataFolder {
public:
    explicit DataFolder(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path database() const { return root_ / "kalvera.db"; }
    std::filesystem::path certificate() const { return root_ / "tls-cert.pem"; }
    std::filesystem::path tlsKey() const { return root_ / "tls-key.pem"; }
    std::filesystem::path signingKey() const { return root_ / "update-signing-key.pem"; }
    std::filesystem::path publicKey() const { return root_ / "update-public-key.txt"; }
    std::filesystem::path updates() const { return root_ / "updates"; }
    std::filesystem::path portsFile() const { return root_ / "ports"; }
    std::filesystem::path log() const { return root_ / "service.log"; }
    std::filesystem::path lockFile() const { return root_ / ".lock"; }
    std::filesystem::path serveLockFile() const { return root_ / ".serving"; }

    // Creates the folder, readable by its owner only.
    bool Create() const;
    // "https=<port>\nhttp=<port>\nsmsmanager=<port>\n", written atomically.
    bool WritePorts(const Ports& ports) const;
    void RemovePorts() const;

private:
    std::filesystem::path root_;
};

// An exclusive lock on a file, held for the object's life: a service and an administration
// command that start together on a new folder must not make two different keys, and two
// services must not serve one folder.
class FolderLock {
public:
    enum class Wait { Yes, No };
    explicit FolderLock(const std::filesystem::path& file, Wait wait = Wait::Yes);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace kalvera
