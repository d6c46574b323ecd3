/*
 * Decides from the headers alone whether a request is refused before its body is read, and returns
 * the reply to send. The checks run in a fixed order, so the first rule that fails decides the
 * status and note.
 */
#include "service/RequestFraming.h"

#include "service/Form.h"

#include <algorithm>

namespace kalvera {

namespace {

HttpReply Refusal(int status, const char* text, const char* note) {
    return HttpReply{status, "text/plain", text, note};
}

// Only these methods may carry a body, and each of them must state a length.
bool TakesBody(const std::string& method) {
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" ||
           method == "PRI";
}

bool IsDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<HttpReply> CheckFraming(const httplib::Request& request, std::size_t maxBody) {
    // Any Transfer-Encoding header, whatever its value, is refused.
    if (request.has_header("Transfer-Encoding")) {
        return Refusal(411, "length required", "body without a length");
    }
    if (request.get_header_value_count("Content-Length") > 1) {
        return Refusal(400, "bad request", "two body lengths");
    }
    const bool hasLength = request.has_header("Content-Length");
    const std::string length = request.get_header_value("Content-Length");
    if (!hasLength) {
        if (TakesBody(request.method)) {
            return Refusal(411, "length required", "body without a length");
        }
        return std::nullopt;
    }
    // Empty values, signs and spaces fail IsDigits, so "+5" or " 5" gives 400.
    if (!IsDigits(length)) {
        return Refusal(400, "bad request", "bad body length");
    }
    const auto value = ParseNumber(length);
    // A digit string that ParseNumber cannot read is refused as too large.
    if (!value || static_cast<std::uint64_t>(*value) > maxBody) {
        return Refusal(413, "request too large", "body too large");
    }
    // "Content-Length: 0" on a GET passes.
    if (*value > 0 && !TakesBody(request.method)) {
        return Refusal(400, "bad request", "body on a request without one");
    }
    // rfind with position 0 is a case-insensitive prefix test on the lowered type.
    if (AsciiLower(request.get_header_value("Content-Type")).rfind("multipart/", 0) == 0) {
        return Refusal(415, "unsupported media type", "multipart body");
    }
    return std::nullopt;
}

} // namespace kalvera
