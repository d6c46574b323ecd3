#pragma once

#include "service/OutboxMessage.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What an administration command of kalvera-service printed and returned.
struct ServiceCommandResult {
    int exitCode = -1;
    std::string output;
    std::string errors;
};

// A Kalvera account to add; money in hundredths of a crown.
struct ServiceAccount {
    std::string email;
    std::string password;
    std::int64_t credit = 0;
    std::int64_t price = 300;
    bool unlimited = false;
    bool canSyncContacts = true;
};

// What --seed-demo created (the passwords are new random ones each time).
struct DemoCredentials {
    std::string email;
    std::string password;
    std::int64_t credit = 0;
    std::int64_t price = 0;
    std::string smsManagerUsername;
    std::string smsManagerPassword;
    std::string smsManagerPasswordSha1;
    std::int64_t smsManagerCredit = 0;
    std::string smsManagerSender;
};

// One accepted message of the service's outbox, as `--list-outbox` lists it (texts in UTF-8).
using OutboxEntry = kalvera::OutboxMessage;

// A real kalvera-service on free loopback ports with a fresh temporary data folder, for tests.
// The constructor starts it and waits for its ports file; the destructor stops it (SIGTERM) and
// removes the folder. Nothing here throws: check ok() and error().
class ServiceFixture {
public:
    // extraArgs go to the serving command line (for example {"--host", "kalvera.test"}).
    explicit ServiceFixture(std::vector<std::string> extraArgs = {});
    ~ServiceFixture();
    ServiceFixture(const ServiceFixture&) = delete;
    ServiceFixture& operator=(const ServiceFixture&) = delete;

    bool ok() const { return running_; }
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }

    const std::filesystem::path& dataFolder() const { return data_; }
    int httpsPort() const { return httpsPort_; }
    int httpPort() const { return httpPort_; }
    int smsManagerPort() const { return smsManagerPort_; }
    // Base URLs without a trailing slash, e.g. "https://127.0.0.1:40123".
    std::string httpsUrl() const;
    std::string httpUrl() const;
    std::string smsManagerUrl() const;
    // The API script's path and query for this client version.
    static std::string ApiPath();
    // The PEM of the service's self-signed certificate: the CA file of a client.
    std::filesystem::path caCertificate() const;
    // The update signing key's public half, 64 lower-case hex characters.
    std::string updatePublicKey() const;

    // Runs `kalvera-service --data <folder> args...` with `input` on its standard input.
    ServiceCommandResult Run(const std::vector<std::string>& args,
                             const std::string& input = {}) const;
    // The same, but a command still running after `limit` is killed (exit code -1), so that a
    // command which should end at once cannot hang the test.
    ServiceCommandResult Run(const std::vector<std::string>& args, const std::string& input,
                             std::chrono::milliseconds limit) const;
    bool AddAccount(const ServiceAccount& account) const;
    bool AddSmsManagerAccount(const std::string& username, const std::string& password,
                              std::int64_t credit, std::int64_t priceHigh = 150,
                              std::int64_t priceLowcost = 90,
                              const std::vector<std::string>& senders = {}) const;
    std::optional<DemoCredentials> SeedDemo() const;
    std::vector<OutboxEntry> ListOutbox() const;
    // Files with their target folders ("?" = the program folder).
    bool
    PublishUpdate(int version,
                  const std::vector<std::pair<std::filesystem::path, std::string>>& files) const;

    // SIGTERM and wait; true when the service ended by itself with status 0.
    bool Stop();
    // The same with a bound: a service still running after `limit` is killed and counts as not
    // ended cleanly.
    bool Stop(std::chrono::milliseconds limit);

private:
    bool Start(const std::vector<std::string>& extraArgs);
    bool WaitForPorts();

    std::filesystem::path root_;
    std::filesystem::path data_;
    pid_t pid_ = -1;
    bool running_ = false;
    std::string error_;
    int httpsPort_ = 0;
    int httpPort_ = 0;
    int smsManagerPort_ = 0;
};
