#include "platform/SystemProxy.h"

#include <cctype>
#include <cstdlib>

namespace platform {
namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

// An HTTP proxy named without a port listens on the port of its scheme.
constexpr std::string_view kHttpPort = ":80";

// "host:port", "[v6]:port" or an unbracketed IPv6 address (whose colons are not a port); an empty
// port ("host:") is no port.
bool HasPort(std::string_view server) {
    const auto colon = server.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == server.size())
        return false;
    if (server.front() == '[')
        return server.find(']') < colon;
    return true;
}

} // namespace

bool ParseProxyValue(std::string_view value, SystemProxy& proxy) {
    proxy = SystemProxy();
    value = Trimmed(value);
    if (value.empty())
        return true;
    if (StartsWithNoCase(value, "http://"))
        value.remove_prefix(7);
    else if (value.find("://") != std::string_view::npos)
        return false; // https, socks and the like are not what the program can use
    // Credentials are entered on the proxy page, never taken from here.
    if (const auto at = value.rfind('@'); at != std::string_view::npos)
        value.remove_prefix(at + 1);
    if (const auto slash = value.find('/'); slash != std::string_view::npos)
        value = value.substr(0, slash);
    if (value.empty() || value.front() == ':')
        return false; // no host
    proxy.enabled = true;
    proxy.server = std::string(value);
    if (!HasPort(proxy.server)) {
        if (proxy.server.back() == ':')
            proxy.server.pop_back();
        proxy.server += kHttpPort;
    }
    return true;
}

bool ReadSystemProxy(SystemProxy& proxy) {
    // The lower-case name is the common one and wins, as in most HTTP tools.
    for (const char* name : {"http_proxy", "HTTP_PROXY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && !Trimmed(value).empty())
            return ParseProxyValue(value, proxy);
    }
    proxy = SystemProxy();
    return true;
}

} // namespace platform
