#pragma once

#include <string>
#include <string_view>

// The desktop's HTTP proxy: the environment's http_proxy (or HTTP_PROXY), as "host:port".
namespace platform {

struct SystemProxy {
    bool enabled = false; // a proxy is set
    std::string server;   // "host:port" without scheme, credentials or trailing "/"; a value
                          // without a port gets the port of http, 80
};

// False when the system names a proxy that is not an HTTP proxy or has no host; the result then
// says nothing. A system without a proxy gives true with enabled false.
bool ReadSystemProxy(SystemProxy& proxy);

// The same rules for one variable's value (an empty value means no proxy).
bool ParseProxyValue(std::string_view value, SystemProxy& proxy);

} // namespace platform
