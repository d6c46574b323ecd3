#pragma once

#include <string>

namespace kalvera {

// What the handlers see of a request, independent of the HTTP library.
struct HttpRequest {
    std::string method;
    std::string path;
    std::string target; // path and raw query, as sent
    std::string body;
    bool secure = false;
};

// Replies to the client are Windows-1250 text.
struct HttpReply {
    int status = 200;
    std::string contentType = "text/plain; charset=windows-1250";
    std::string body;
    // What the request log says beside method, path and status; never a secret.
    std::string logNote;
};

} // namespace kalvera
