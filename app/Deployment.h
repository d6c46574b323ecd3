#pragma once

#include "storage/ProgramFiles.h"

#include <filesystem>
#include <map>
#include <string>

// Where this installation finds its service. One file ("deployment.ini": next to the executable,
// else in ~/.config/dorin, else in /etc/dorin; program_files::FindDeploymentFile) sets the
// values; whatever it leaves out keeps the compiled default.
//
//   # comment
//   service.secure = https://www.kalvera.cz
//   service.plain = http://www.kalvera.cz
//   ...
struct Deployment {
    static constexpr const char* kFileName = program_files::kDeploymentFileName;

    std::string serviceSecureBase = "https://www.kalvera.cz"; // no trailing slash
    std::string servicePlainBase = "http://www.kalvera.cz";
    std::string webHost = "www.kalvera.cz"; // the host name shown to users
    std::string caFile;                     // extra CA certificates (PEM) besides the system store
    std::string updatePublicKey;            // Ed25519 public key, 64 hexadecimal characters
    std::string smsManagerApiBase = "https://http-api.smsmanager.cz";
    std::string smsManagerWebHost = "www.smsmanager.cz";
    std::string smsManagerSupport = "podpora@smsmanager.cz";

    // Reads "key = value" lines; unknown keys and malformed lines are ignored. A missing file
    // leaves the defaults. Returns false when the file exists but cannot be read.
    bool Load(const std::filesystem::path& file);
    // Applies parsed key/value pairs (the keys of the file format above).
    void Apply(const std::map<std::string, std::string>& values);
};
