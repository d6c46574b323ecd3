/*
 * Reads and writes the stored proxy values, reduces them to what a transfer uses, fills the
 * settings page from the system's proxy, and tests a connection through the page's values.
 * NactiNastaveniProxy reads the six stored values as they are, and EffectiveProxy drops whatever
 * the switches turn off; ProxyFromSetup and ProxySourceFrom chain the two. CheckConnection runs
 * one plain exchange through the effective proxy and compares the body with a fixed check text,
 * and ReportConnectionCheck turns its outcome into a message.
 */
#include "net/ProxySettings.h"

#include "core/TNString.h"
#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "platform/Messages.h"
#include "platform/SystemProxy.h"
#include "storage/TNSetup.h"

namespace {

constexpr const char* kUse = "Proxy_Pouzivat";
constexpr const char* kHost = "Proxy_Host";
constexpr const char* kPort = "Proxy_Port";
constexpr const char* kAuthenticate = "Proxy_Overovat";
constexpr const char* kUser = "Proxy_User";
constexpr const char* kPassword = "Proxy_Pass";

constexpr std::string_view kCheckText = "[ServerCheck:1:]";
constexpr const char* kNoConnection =
    "Spojení se serverem se nepodařilo navázat.\nOvěřte, zda je počítač skutečně připojen k "
    "internetu, případně změňte nastavení proxy serveru.";

void Show(const char* title, const char* text, platform::MessageIcon icon) {
    platform::MessageRequest request;
    request.title = Cz(title).str();
    request.text = Cz(text).str();
    request.icon = icon;
    platform::ShowMessage(request);
}

} // namespace

// A stored host with use off yields no proxy, so Transfer goes direct; a stored user with
// authenticate off yields no Basic auth. Values kept while a switch is off never reach a transfer.
ProxySettings EffectiveProxy(const ProxySettings& values) {
    ProxySettings effective;
    if (!values.use)
        return effective;
    effective.use = true;
    effective.host = values.host;
    effective.port = values.port;
    if (values.authenticate) {
        effective.authenticate = true;
        effective.user = values.user;
        effective.password = values.password;
    }
    return effective;
}

// The values are returned unfiltered, so the page can show a host or user that is switched off.
ProxySettings NactiNastaveniProxy(const TNSetup& setup) {
    ProxySettings values;
    values.use = setup.GetBool(kUse);
    values.host = setup.GetText(kHost);
    values.port = setup.GetText(kPort);
    values.authenticate = setup.GetBool(kAuthenticate);
    values.user = setup.GetText(kUser);
    values.password = setup.GetText(kPassword);
    return values;
}

void UlozNastaveniProxy(const ProxySettings& values, TNSetup& setup) {
    setup.SetInt(kUse, values.use ? 1 : 0, TNSetupItem::kBool);
    setup.SetText(kHost, values.host, TNSetupItem::kText16);
    setup.SetText(kPort, values.port, TNSetupItem::kText16);
    setup.SetInt(kAuthenticate, values.authenticate ? 1 : 0, TNSetupItem::kBool);
    setup.SetText(kUser, values.user, TNSetupItem::kText16);
    setup.SetText(kPassword, values.password, TNSetupItem::kText16);
}

ProxySettings ProxyFromSetup(const TNSetup& setup) {
    return EffectiveProxy(NactiNastaveniProxy(setup));
}

// The lambda holds a reference to setup, which must outlive the source. Each call reads the values
// again, so a later save applies to the next transfer.
ProxySource ProxySourceFrom(const TNSetup& setup) {
    return [&setup] { return ProxyFromSetup(setup); };
}

// Host fields follow use alone; credential fields need both switches. For example, use false with
// authenticate true gives {false, false}.
ProxyPageStates ProxyPageEnabledStates(bool use, bool authenticate) {
    return {use, use && authenticate};
}

// Splits at the last colon, so "host:3128" gives "host" and "3128". Text without a colon becomes
// the whole host with an empty port, which Transfer then rejects as "invalid proxy port".
void SplitProxyServer(const std::string& server, std::string& host, std::string& port) {
    const auto colon = server.rfind(':');
    if (colon == std::string::npos) {
        host = server;
        port.clear();
        return;
    }
    host = server.substr(0, colon);
    port = server.substr(colon + 1);
}

// Returns -1 when the system cannot be read, leaving the page unchanged. Returns 0 when no system
// proxy is set, which turns use off, and 1 when host and port are taken. In the last two cases
// authenticate is cleared, while user and password are left as they were.
int TakeSystemProxy(ProxySettings& page) {
    platform::SystemProxy system;
    if (!platform::ReadSystemProxy(system)) {
        Show("Chyba",
             "Při zjišťování nastavení došlo k neznámé chybě!\nZkuste akci opakovat.\nV případě "
             "dalších neúspěchů kontaktujte výrobce.",
             platform::MessageIcon::Error);
        return -1;
    }
    page.authenticate = false;
    if (!system.enabled) {
        page.use = false;
        Show("Nenastaveno",
             "Nastavení proxy serveru nebylo nalezeno.\nProxy server pravděpodobně není potřeba "
             "nastavovat.",
             platform::MessageIcon::Information);
        return 0;
    }
    page.use = true;
    // The system's server text is Windows-1250 to the program like every other text.
    SplitProxyServer(ToWin1250(system.server), page.host, page.port);
    Show("Hotovo",
         "Nastavení proxy serveru bylo úspěšně zjištěno a nastaveno.\nNyní otestujte správnost "
         "nastavení.",
         platform::MessageIcon::Information);
    return 1;
}

// Only an exchange with no response gives NoReply. Any status, even an error page, reaches the
// body comparison and gives Mismatch unless the body equals the check text exactly.
ConnectionCheck CheckConnection(const ProxySettings& page, std::string_view testUrl) {
    try {
        // The plain client: its own protocol version, no user agent, no extra lines.
        net::HttpRequest request;
        request.url = testUrl;
        request.http10 = true;
        request.proxy = EffectiveProxy(page);
        net::HttpReply reply;
        if (!net::Transfer(request, reply))
            return ConnectionCheck::NoReply;
        return reply.body == kCheckText ? ConnectionCheck::Confirmed : ConnectionCheck::Mismatch;
    } catch (...) {
        return ConnectionCheck::Exception;
    }
}

void ReportConnectionCheck(ConnectionCheck outcome) {
    switch (outcome) {
    case ConnectionCheck::Confirmed:
        Show("Úspěšné spojení",
             "Spojení proběhlo úspěšně.\nUložte nastavení proxy serveru a pokračujte v práci.",
             platform::MessageIcon::Information);
        break;
    case ConnectionCheck::Mismatch:
        Show("Chyba",
             "Spojení bylo navázáno, ale kontrolní řetězec nesouhlasí.\nNastavení proxy serveru "
             "je ale pravděpodobně správné.\nV případě potíží kontaktujte výrobce programu.",
             platform::MessageIcon::Warning);
        break;
    case ConnectionCheck::NoReply:
        Show("Chyba", kNoConnection, platform::MessageIcon::Error);
        break;
    // Shows the same text as NoReply, only under a different title.
    case ConnectionCheck::Exception:
        Show("Výjimka", kNoConnection, platform::MessageIcon::Error);
        break;
    }
}
