/*
 * Sets up the state the listeners share. Open prepares the data folder step by step and opens the
 * database. RecordCall inserts a row noting the request and a few identifying query values of an
 * API call.
 */
#include "service/Service.h"

#include "service/Form.h"
#include "service/Tls.h"

#include <ctime>

namespace kalvera {

Service::Service(const std::filesystem::path& root, std::vector<std::string> hosts)
    : folder(root), ownHosts(std::move(hosts)) {}

bool Service::Open(std::string& error) {
    // The folder is created first. Then the lock is taken for the remaining steps and released
    // when Open returns.
    if (!folder.Create()) {
        error = "cannot create the data folder " + folder.root().string();
        return false;
    }
    FolderLock lock(folder.lockFile());
    if (!lock.ok()) {
        error = "cannot lock the data folder";
        return false;
    }
    // Each step stops Open at its first failure with a matching error text, and later steps are
    // not attempted.
    if (!EnsureCertificate(folder.certificate(), folder.tlsKey())) {
        error = "cannot make the TLS certificate";
        return false;
    }
    if (!signingKey.LoadOrCreate(folder.signingKey(), folder.publicKey())) {
        error = "cannot load or make the update signing key";
        return false;
    }
    if (!db.Open(folder.database())) {
        error = "cannot open the database " + folder.database().string();
        return false;
    }
    return true;
}

void Service::RecordCall(std::string_view request, const Form& query) {
    constexpr std::size_t kMaxValue = 32;
    // Each query value is cut to its first 32 bytes before it is stored.
    const auto value = [&](const char* name) { return query.Get(name).substr(0, kMaxValue); };
    // The call holds the database lock while inserting.
    auto lock = db.Lock();
    Statement insert(db, "INSERT INTO api_calls(time, request, app_id, app_prefix, version, file, "
                         "from_offset, max_length) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    // The result of Run is not passed on, so RecordCall gives callers no sign of success or
    // failure.
    insert.Bind(1, static_cast<std::int64_t>(std::time(nullptr)))
        .BindBytes(2, request.substr(0, kMaxValue))
        .BindBytes(3, value("AppID"))
        .BindBytes(4, value("AppPrefix"))
        .BindBytes(5, value("Version"))
        .BindBytes(6, value("File"))
        .BindBytes(7, value("From"))
        .BindBytes(8, value("MaxLength"))
        .Run();
}

} // namespace kalvera
