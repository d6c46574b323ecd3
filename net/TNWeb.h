#pragma once

#include "core/TNString.h"
#include "net/ProxySettings.h"
#include "net/TNWebData.h"

#include <memory>
#include <string_view>

// The simple sender of the update service: one request over HTTP/1.0 through the user's proxy,
// without cookies and without following redirects; the whole reply body is the result.
class TNWeb {
public:
    static constexpr const char* kUserAgent =
        "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727)";
    // The body when the exchange ended in an exception.
    static constexpr const char* kExceptionText = "Nastala vyjimka...";

    void SetProxy(bool useProxy, std::string_view host, std::string_view port, bool authenticate,
                  std::string_view user, std::string_view password);
    void SetProxy(const ProxySettings& values) { proxy_ = values; }

    // 1: a reply arrived (any status) and its body, every byte of it, is in body(); an empty body
    // reads "OK". -1: no reply (body empty). -2: an exception (body kExceptionText).
    // With parse, a reply is also parsed into parsed().
    int WebSend(std::string_view method, std::string_view url, bool parse);

    const TNString& body() const { return body_; }
    const TNWebData* parsed() const { return parsed_.get(); }

private:
    TNString body_;
    std::unique_ptr<TNWebData> parsed_;
    ProxySettings proxy_;
};

// One GET through a new TNWeb with the proxy read from `proxy`. Returns the body: empty when no
// reply came, "OK" for an empty reply, TNWeb::kExceptionText after an exception. With parse and
// items, items receives the reply's records (and is left alone when no reply came).
TNString HttpSend(const ProxySource& proxy, std::string_view url, TNWebData* items, bool parse);
