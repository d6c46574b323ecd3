#pragma once

// dorin-cli run in this process against a real kalvera-service, with a home of its own.
#include "app/Deployment.h"
#include "app/TNApplication.h"
#include "cli/Cli.h"
#include "net/HttpTransfer.h"
#include "tests/support/InstallationRoots.h"
#include "tests/support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct CliResult {
    int code = -1;
    std::string out;
    std::string err;
};

inline std::ostream& operator<<(std::ostream& os, const CliResult& r) {
    return os << "exit " << r.code << "\n--- out:\n" << r.out << "--- err:\n" << r.err;
}

// The identity block pointed at the service (or at nothing listening, for `unreachable`).
inline void PointAt(const ServiceFixture& service, bool unreachable = false) {
    Deployment deployment;
    // Port 1 on loopback: nobody listens there.
    deployment.serviceSecureBase = unreachable ? "https://127.0.0.1:1" : service.httpsUrl();
    deployment.servicePlainBase = unreachable ? "http://127.0.0.1:1" : service.httpUrl();
    deployment.webHost = "127.0.0.1";
    deployment.caFile = service.caCertificate().string();
    Application().Fill(deployment);
    net::Configure({deployment.caFile, false});
}

// The user's runtime folder, where the desktop program's single-instance lock lives.
inline void UseRuntimeFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

// One computer's installation: its data folders and files beside the program.
class CliHome {
public:
    explicit CliHome(const std::filesystem::path& folder)
        : folder_(folder), roots_(InstallationRoots(folder)) {}

    const TNFolderRoots& roots() const { return roots_; }
    std::filesystem::path File(const std::string& name, const std::string& bytes) const {
        const auto path = folder_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    CliResult Run(const std::vector<std::string>& args, const std::string& input = {}) const {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        cli::Terminal terminal{in, out, err, false};
        CliResult result;
        result.code = cli::Run(args, terminal, roots_);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    CliResult Login(const std::string& email, const std::string& password) const {
        return Run({"login", email, "--password-file", File("password", password + "\n").string()});
    }

private:
    std::filesystem::path folder_;
    TNFolderRoots roots_;
};
