#pragma once

#include <functional>
#include <string>
#include <string_view>

class TNSetup;

// The six proxy values as the user enters them on the proxy page and as the settings store keeps
// them. Texts are Windows-1250 bytes.
struct ProxySettings {
    bool use = false;          // "Proxy_Pouzivat"
    std::string host;          // "Proxy_Host"
    std::string port;          // "Proxy_Port", kept as text
    bool authenticate = false; // "Proxy_Overovat"
    std::string user;          // "Proxy_User"
    std::string password;      // "Proxy_Pass"
};

// Where a sender finds the proxy values; called afresh for every request, so a change saved on
// the proxy page takes effect with the next request. An empty source means no proxy.
using ProxySource = std::function<ProxySettings()>;

// What a request takes of the values: host and port only when the proxy is on, user and password
// only when authentication is on as well; everything else is empty.
ProxySettings EffectiveProxy(const ProxySettings& values);

// The page's values from the settings store, and back (booleans and 16-bit-length texts).
ProxySettings NactiNastaveniProxy(const TNSetup& setup);
void UlozNastaveniProxy(const ProxySettings& values, TNSetup& setup);
// The values a request uses, read from the settings store.
ProxySettings ProxyFromSetup(const TNSetup& setup);
// A source that reads the store on every call; the store must outlive the source.
ProxySource ProxySourceFrom(const TNSetup& setup);

// Which of the page's controls are enabled: host, port and the authentication check box while the
// proxy is on; user and password while both are on.
struct ProxyPageStates {
    bool hostAndPort = false;
    bool userAndPassword = false;
};
ProxyPageStates ProxyPageEnabledStates(bool use, bool authenticate);

// "host:port" split at its last colon; a text without a colon is all host with an empty port.
void SplitProxyServer(const std::string& server, std::string& host, std::string& port);

// Fills the page's values from the system's proxy and tells the user the outcome in a message box.
// Returns 1 when a proxy was found (proxy on, authentication off, host and port set), 0 when the
// system names none (both off) and -1 when the system's value cannot be used (values unchanged).
int TakeSystemProxy(ProxySettings& page);

// The proxy page's connection test: one GET of the service's test page through the values on the
// page (not the saved ones). The page answers with exactly "[ServerCheck:1:]".
//
// The caller shows a busy cursor around CheckConnection and then calls ReportConnectionCheck,
// so the message box never appears under the busy cursor.
enum class ConnectionCheck {
    Confirmed, // the page answered with the check text
    Mismatch,  // an answer came, but not the check text
    NoReply,   // no answer: no connection, refused, time-out, the proxy refused us
    Exception, // the test failed inside the program
};

ConnectionCheck CheckConnection(const ProxySettings& page, std::string_view testUrl);
// The outcome's message box ("Úspěšné spojení", or one of the error boxes).
void ReportConnectionCheck(ConnectionCheck outcome);
