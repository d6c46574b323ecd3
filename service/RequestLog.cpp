/*
 * Appends one line per handled request to a log file that is made owner-only before it is opened.
 * The method, path and note pass through LogSafe.
 */
#include "service/RequestLog.h"

#include "service/Files.h"

#include <ctime>

namespace kalvera {

namespace {

// The log names accounts' requests: only the owner reads it.
const std::filesystem::path& OwnerOnly(const std::filesystem::path& file) {
    MakeOwnerOnly(file);
    return file;
}

} // namespace

// OwnerOnly runs in the member initialiser, so permissions are set before the stream opens the
// file for appending.
RequestLog::RequestLog(const std::filesystem::path& file) : out_(OwnerOnly(file), std::ios::app) {}

void RequestLog::Write(std::string_view listener, const HttpRequest& request,
                       const HttpReply& reply) {
    // The timestamp is made before the mutex is taken; the lock covers only the write and flush,
    // so lines from concurrent threads never interleave.
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::lock_guard lock(mutex_);
    out_ << stamp << ' ' << listener << ' ' << LogSafe(request.method, 16) << ' '
         << LogSafe(request.path) << ' ' << reply.status << ' ' << LogSafe(reply.logNote) << '\n';
    out_.flush();
}

std::string LogSafe(std::string_view text, std::size_t maxLength) {
    std::string out;
    // The cut comes first, so the output has exactly min(size, maxLength) bytes.
    for (char c : text.substr(0, maxLength)) {
        // Any byte outside 0x20 to 0x7e, newlines and non-ASCII bytes included, becomes '?'.
        out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    }
    return out;
}

} // namespace kalvera
