#pragma once

#include "net/HttpTransfer.h"
#include "service/Tls.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

// A self-signed certificate and its key in a folder of their own.
struct Certificate {
    std::filesystem::path pem;
    std::filesystem::path key;
    bool ok = false;

    explicit Certificate(const std::filesystem::path& folder)
        : pem(folder / "cert.pem"), key(folder / "key.pem"),
          ok(kalvera::EnsureCertificate(pem, key)) {}
};

// A fixture server whose certificate the program trusts through the deployment's CA file.
class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(certificate.ok);
        net::Configure({certificate.pem.string(), false});
        net::AllowTransfers();
        server = std::make_unique<FixtureServer>(certificate.pem, certificate.key);
        ASSERT_TRUE(server->ok());
    }
    void TearDown() override {
        server.reset();
        net::Configure({});
        net::AllowTransfers();
    }

    TempFolder folder;
    Certificate certificate{folder.path()};
    std::unique_ptr<FixtureServer> server;
};

// A real tinyproxy on a free loopback port that asks for Basic authentication.
class TinyProxy {
public:
    static constexpr const char* kProgram = "/usr/bin/tinyproxy";

    TinyProxy(const std::filesystem::path& folder, const std::string& user,
              const std::string& password);
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    bool ok() const { return pid_ > 0; }
    int port() const { return port_; }
    std::string Log() const { return TempFolder::ReadFile(log_); }

private:
    bool Launch(const std::filesystem::path& folder, const std::string& user,
                const std::string& password);
    void Stop();

    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path log_;
};
