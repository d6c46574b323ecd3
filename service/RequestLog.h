#pragma once

#include "service/Http.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

namespace kalvera {

// One line per request: time, listener, method, path, status and the handler's note. Queries
// and bodies, which carry passwords and sign-on hashes, are never written.
class RequestLog {
public:
    explicit RequestLog(const std::filesystem::path& file);
    void Write(std::string_view listener, const HttpRequest& request, const HttpReply& reply);

private:
    std::mutex mutex_;
    std::ofstream out_;
};

// Printable ASCII only, at most maxLength bytes: outside text cannot forge log lines.
std::string LogSafe(std::string_view text, std::size_t maxLength = 200);

} // namespace kalvera
