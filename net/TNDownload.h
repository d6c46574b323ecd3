#pragma once

#include "core/TNString.h"
#include "net/ProxySettings.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace net {
struct HttpReply;
class KeptConnection;
} // namespace net

// The HTTP downloader of the account, synchronisation and sending traffic. One object serves one
// piece of work on one thread; between its requests it carries the cookies and a referer, and it
// follows redirects itself:
//   - at most kMaxRedirects in a row, then the request fails;
//   - only to http and https, never from https down to http;
//   - a target that starts with "/" stays on the scheme and host of the request that redirected;
//   - a 303 answer to a POST is followed with a GET without the body (the server has taken the
//     form; sending it again would repeat the action), every other redirect repeats the request.
// Each request opens a connection of its own and reads the proxy values afresh, unless
// KeepConnection was called: then the requests share one kept-alive connection (a new one only
// after a failed exchange).
class TNDownload {
public:
    static constexpr const char* kDefaultUserAgent =
        "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";
    static constexpr int kMaxRedirects = 10;
    // A longer referer is not sent.
    static constexpr int kMaxRefererLength = 512;

    explicit TNDownload(ProxySource proxy = {});
    ~TNDownload();
    TNDownload(const TNDownload&) = delete;
    TNDownload& operator=(const TNDownload&) = delete;

    // The following requests go over one connection kept open between them.
    void KeepConnection();

    // One request without a body ("GET") on an absolute URL. True when a final response arrived,
    // whatever its status; false when none could be obtained.
    bool Request(std::string_view method, std::string_view url);
    // One POST of the body, sent unchanged as application/x-www-form-urlencoded.
    bool Post(std::string_view url, std::string_view body);

    // The final response's body up to its first zero byte.
    const TNString& document() const { return document_; }
    int resultCode() const { return resultCode_; }
    const TNString& resultText() const { return resultText_; }
    // Header lines of the last response, each ended by CR LF.
    const TNString& responseHeaders() const { return responseHeaders_; }
    // One "name=value" line per cookie, each ended by CR LF.
    const TNString& cookies() const { return cookies_; }
    const TNString& referer() const { return referer_; }
    // Host (and port) of the last URL that contained "http://".
    const TNString& host() const { return host_; }
    const TNString& userAgent() const { return userAgent_; }

    void SetUserAgent(std::string_view text) { userAgent_.Assign(text); }
    void SetCookies(std::string_view text) { cookies_.Assign(text); }
    void SetReferer(std::string_view text) { referer_.Assign(text); }

private:
    bool Exchange(std::string method, std::string url, std::optional<std::string> body);
    bool ExchangeOnce(const std::string& method, const std::string& url,
                      const std::optional<std::string>& body, net::HttpReply& reply);
    void NoteHost(std::string_view url);
    void KeepCookies(const net::HttpReply& reply);
    std::string CookieLine() const;

    ProxySource proxy_;
    std::unique_ptr<net::KeptConnection> connection_;
    TNString userAgent_{kDefaultUserAgent};
    TNString referer_;
    TNString host_;
    TNString cookies_;
    TNString responseHeaders_;
    TNString document_;
    int resultCode_ = 0;
    TNString resultText_;
};
