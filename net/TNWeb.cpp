/*
 * Sends one request through net::Transfer with the stored proxy settings and turns the outcome
 * into a result code and a body. HttpSend wraps a throwaway TNWeb around a single GET and copies
 * its parsed records out.
 */
#include "net/TNWeb.h"

#include "net/HttpTransfer.h"

void TNWeb::SetProxy(bool useProxy, std::string_view host, std::string_view port, bool authenticate,
                     std::string_view user, std::string_view password) {
    proxy_.use = useProxy;
    proxy_.host = host;
    proxy_.port = port;
    proxy_.authenticate = authenticate;
    proxy_.user = user;
    proxy_.password = password;
}

int TNWeb::WebSend(std::string_view method, std::string_view url, bool parse) {
    try {
        net::HttpRequest request;
        request.method = method;
        request.url = url;
        request.http10 = true;
        request.userAgent = kUserAgent;
        // With the configuration's proxyBypass set, the request carries no proxy and the stored
        // settings go unused.
        if (!net::CurrentConfig().proxyBypass)
            request.proxy = EffectiveProxy(proxy_);
        net::HttpReply reply;
        if (!net::Transfer(request, reply)) {
            body_.Assign("");
            return -1;
        }
        // An empty reply body becomes "OK", so a caller can tell an empty reply from no reply,
        // whose body stays empty.
        body_.Assign(reply.body.empty() ? std::string_view("OK") : std::string_view(reply.body));
        if (parse) {
            // Each parsing send replaces the previous parse with a fresh TNWebData, so records
            // never pile up across calls.
            parsed_ = std::make_unique<TNWebData>();
            parsed_->Parse(body_);
        }
        return 1;
    } catch (...) {
        body_.Assign(kExceptionText);
        return -2;
    }
}

TNString HttpSend(const ProxySource& proxy, std::string_view url, TNWebData* items, bool parse) {
    try {
        TNWeb web;
        // Without a proxy source the TNWeb keeps its default ProxySettings.
        if (proxy)
            web.SetProxy(proxy());
        // The result code is dropped; the body alone tells the caller the outcome.
        web.WebSend("GET", url, parse);
        if (parse && items != nullptr && web.parsed() != nullptr)
            items->CopyFrom(*web.parsed());
        return web.body();
    } catch (...) {
        return TNString(TNWeb::kExceptionText);
    }
}
