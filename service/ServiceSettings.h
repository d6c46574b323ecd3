#pragma once

#include "service/Database.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kalvera {

// The pop-up notice that every accepted synchronisation carries; texts are Windows-1250 bytes.
struct Notice {
    std::int64_t id = 0;
    std::string title;
    std::string text;
    std::string link;
};

// Service-wide values set by the administration commands.
class ServiceSettings {
public:
    static constexpr std::int64_t kDefaultNewestVersion = 409;
    static constexpr std::int64_t kDefaultSyncInterval = 3600;

    explicit ServiceSettings(Database& db) : db_(db) {}

    std::int64_t NewestVersion();
    bool SetNewestVersion(std::int64_t version);
    std::int64_t SyncInterval();
    bool SetSyncInterval(std::int64_t seconds);
    std::optional<Notice> CurrentNotice();
    bool SetNotice(const Notice& notice);
    bool ClearNotice();

private:
    std::optional<std::string> Get(const char* name);
    std::int64_t GetNumber(const char* name, std::int64_t fallback);
    bool Set(const char* name, std::string_view value);

    Database& db_;
};

} // namespace kalvera
