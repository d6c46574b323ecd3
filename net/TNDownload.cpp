/*
 * Carries out TNDownload's requests. Request and Post pass through Exchange, which repeats
 * ExchangeOnce along redirects and keeps the final answer's body and status text. ExchangeOnce
 * builds each request from the proxy source, the user agent, the referer and the stored cookies,
 * then hands it to net::Transfer over the kept connection when there is one. Cookies are stored as
 * CR LF separated name=value lines; KeepCookies merges in each answer's Set-Cookie headers and
 * CookieLine sends them back.
 */
#include "net/TNDownload.h"

#include "net/HttpTransfer.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kPlain = "http://";
constexpr std::string_view kSecure = "https://";
constexpr std::string_view kLocation = "Location: ";
constexpr std::string_view kLineEnd = "\r\n";
constexpr int kSeeOther = 303;

// Trims only spaces and tabs.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Every code from 300 to 307 counts as a redirect, but Exchange follows one only when the reply
// has a Location line.
bool IsRedirect(int code) {
    return code >= 300 && code <= 307;
}

// The target of a "Location: " line (exact letter case, at the start of a line), if any.
std::optional<std::string> LocationOf(const net::HttpReply& reply) {
    for (const std::string& line : reply.headerLines) {
        if (line.starts_with(kLocation))
            return line.substr(kLocation.size());
    }
    return std::nullopt;
}

// Scheme and host part of an absolute URL: "https://host:port".
std::string_view OriginOf(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {};
    const auto end = url.find_first_of("/?#", scheme + 3);
    return url.substr(0, end);
}

// Where a redirect leads, or nothing when it must not be followed.
std::optional<std::string> RedirectUrl(std::string_view current, std::string_view target) {
    if (target.starts_with("/")) {
        const std::string_view origin = OriginOf(current);
        if (origin.empty())
            return std::nullopt;
        return std::string(origin) + std::string(target);
    }
    const bool fromSecure = net::StartsWithNoCase(current, kSecure);
    if (net::StartsWithNoCase(target, kSecure) ||
        (net::StartsWithNoCase(target, kPlain) && !fromSecure))
        return std::string(target);
    return std::nullopt;
}

// Every line ends in CR LF, the last one included; no lines give an empty text.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text.append(line).append(kLineEnd);
    return text;
}

// Accepts LF or CR LF line ends and drops empty lines.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace

TNDownload::TNDownload(ProxySource proxy) : proxy_(std::move(proxy)) {}

TNDownload::~TNDownload() = default;

void TNDownload::KeepConnection() {
    // Calling it again keeps the existing connection.
    if (!connection_)
        connection_ = std::make_unique<net::KeptConnection>();
}

bool TNDownload::Request(std::string_view method, std::string_view url) {
    return Exchange(std::string(method), std::string(url), std::nullopt);
}

bool TNDownload::Post(std::string_view url, std::string_view body) {
    return Exchange("POST", std::string(url), std::string(body));
}

bool TNDownload::Exchange(std::string method, std::string url, std::optional<std::string> body) {
    try {
        // A 3xx reply without a Location line is final. With kMaxRedirects 10, ten redirects are
        // followed and the eleventh fails.
        for (int redirects = 0;; ++redirects) {
            net::HttpReply reply;
            if (!ExchangeOnce(method, url, body, reply))
                return false;
            const std::optional<std::string> target =
                IsRedirect(resultCode_) ? LocationOf(reply) : std::nullopt;
            if (!target) {
                // The referer becomes the host noted from the last plain URL, not the full URL.
                // The body stops at its first zero byte.
                referer_.Assign(host_);
                resultText_.Assign(reply.statusText);
                const std::string_view whole = reply.body;
                document_.Assign(whole.substr(0, whole.find('\0')));
                return true;
            }
            std::optional<std::string> next = RedirectUrl(url, *target);
            if (!next || redirects == kMaxRedirects) {
                resultText_.Assign(reply.statusText);
                return false;
            }
            // Only a 303 after a request with a body switches to a GET. Every other redirect
            // repeats the method and the body; Request never has a body.
            if (resultCode_ == kSeeOther && body) {
                method = "GET";
                body.reset();
            }
            url = std::move(*next);
        }
    } catch (...) {
        return false;
    }
}

bool TNDownload::ExchangeOnce(const std::string& method, const std::string& url,
                              const std::optional<std::string>& body, net::HttpReply& reply) {
    net::HttpRequest request;
    // The proxy values are read for every hop, so a redirect also picks up changed values.
    request.proxy = proxy_ ? EffectiveProxy(proxy_()) : ProxySettings();
    NoteHost(url);
    request.method = method;
    request.url = url;
    request.userAgent = userAgent_.str();
    request.headerLines = {"Accept: text/html, application/xhtml+xml, */*",
                           "Accept-Language: cs-CZ,cs;q=0.9,en;q=0.8"};
    // An empty referer is sent as an empty Referer line.
    if (referer_.length() <= kMaxRefererLength)
        request.headerLines.push_back("Referer: " + referer_.str());
    if (std::string cookie = CookieLine(); !cookie.empty())
        request.headerLines.push_back(std::move(cookie));
    if (body) {
        request.hasBody = true;
        request.body = *body;
    }
    // Both results are cleared before sending, so a failed transfer never shows an earlier answer.
    // The code is then taken from the reply even when the transfer fails.
    resultCode_ = 0;
    resultText_.Assign("");
    const bool received = net::Transfer(request, reply, connection_.get());
    resultCode_ = reply.code;
    if (!received) {
        resultText_.Assign(reply.statusText);
        return false;
    }
    // Cookies and headers are taken only from received replies, including every redirect's reply.
    KeepCookies(reply);
    responseHeaders_.Assign(JoinLines(reply.headerLines));
    return true;
}

// The host of the last URL that names "http://" anywhere; a secure URL leaves it as it was.
void TNDownload::NoteHost(std::string_view url) {
    const auto scheme = url.find(kPlain);
    if (scheme == std::string_view::npos)
        return;
    const std::string_view rest = url.substr(scheme + kPlain.size());
    auto end = rest.find('/');
    if (end == std::string_view::npos)
        end = rest.find('?');
    host_.Assign(rest.substr(0, end));
}

// For example, two stored cookies give "Cookie: a=1; b=2". No cookies give an empty text, so no
// header is sent.
std::string TNDownload::CookieLine() const {
    std::string line;
    for (std::string_view cookie : SplitLines(cookies_.view()))
        line.append(line.empty() ? "Cookie: " : "; ").append(cookie);
    return line;
}

// Every "Set-Cookie:" adds its name=value, or replaces the value of a cookie of that name.
void TNDownload::KeepCookies(const net::HttpReply& reply) {
    // Everything after the first ';' (expiry and other attributes) is ignored, so a cookie meant
    // to expire only gets its value replaced. Names are matched exactly, with letter case. A
    // header without '=' or with an empty name is skipped.
    constexpr std::string_view kSetCookie = "Set-Cookie:";
    std::vector<std::string> kept;
    for (std::string_view line : SplitLines(cookies_.view()))
        kept.emplace_back(line);
    bool changed = false;
    for (const std::string& header : reply.headerLines) {
        if (!net::StartsWithNoCase(header, kSetCookie))
            continue;
        std::string_view pair = std::string_view(header).substr(kSetCookie.size());
        pair = Trimmed(pair.substr(0, pair.find(';')));
        const auto equals = pair.find('=');
        const std::string_view name = Trimmed(pair.substr(0, equals));
        if (equals == std::string_view::npos || name.empty())
            continue;
        const std::string cookie = std::string(name) + "=" + std::string(pair.substr(equals + 1));
        auto same = std::find_if(kept.begin(), kept.end(), [name](const std::string& k) {
            return k.size() > name.size() && k.compare(0, name.size(), name) == 0 &&
                   k[name.size()] == '=';
        });
        if (same != kept.end())
            *same = cookie;
        else
            kept.push_back(cookie);
        changed = true;
    }
    // The stored text is rewritten only after a change, and then always as CR LF lines, whatever
    // form SetCookies gave it.
    if (changed)
        cookies_.Assign(JoinLines(kept));
}
