#include "net/ProxySettings.h"

#include "core/Win1250.h"
#include "platform/Messages.h"
#include "platform/ProtectedData.h"
#include "platform/SystemProxy.h"
#include "storage/TNSetup.h"
#include "tests/net/ScopedVariable.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ProxyValueCase {
    const char* value;
    bool readable;
    bool enabled;
    const char* server;
};

class SystemProxyValues : public ::testing::TestWithParam<ProxyValueCase> {};

TEST_P(SystemProxyValues, GiveHostAndPortWithoutSchemeOrSlash) {
    const ProxyValueCase& c = GetParam();
    platform::SystemProxy proxy;
    proxy.enabled = !c.enabled; // must be overwritten
    EXPECT_EQ(platform::ParseProxyValue(c.value, proxy), c.readable) << c.value;
    if (c.readable) {
        EXPECT_EQ(proxy.enabled, c.enabled) << c.value;
        EXPECT_EQ(proxy.server, c.server) << c.value;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SystemProxyValues,
    ::testing::Values(ProxyValueCase{"", true, false, ""}, ProxyValueCase{"   ", true, false, ""},
                      ProxyValueCase{"proxy.firma.cz:3128", true, true, "proxy.firma.cz:3128"},
                      ProxyValueCase{"http://proxy:8080/", true, true, "proxy:8080"},
                      ProxyValueCase{"HTTP://Proxy:8080", true, true, "Proxy:8080"},
                      ProxyValueCase{" http://10.0.0.1:3128/ ", true, true, "10.0.0.1:3128"},
                      ProxyValueCase{"http://user:heslo@proxy:3128/", true, true, "proxy:3128"},
                      // Without a port, the port of the proxy's scheme: 80 for http.
                      ProxyValueCase{"proxy", true, true, "proxy:80"},
                      ProxyValueCase{"http://proxy.example", true, true, "proxy.example:80"},
                      ProxyValueCase{"http://proxy.example:/", true, true, "proxy.example:80"},
                      ProxyValueCase{"http://[::1]/", true, true, "[::1]:80"},
                      ProxyValueCase{"[::1]:3128", true, true, "[::1]:3128"},
                      ProxyValueCase{"https://proxy:443", false, false, ""},
                      ProxyValueCase{"socks5://proxy:1080", false, false, ""},
                      ProxyValueCase{"http://", false, false, ""},
                      ProxyValueCase{":3128", false, false, ""}));

TEST(SplitProxyServer, SplitsAtTheLastColon) {
    struct Case {
        const char* server;
        const char* host;
        const char* port;
    };
    const Case cases[] = {
        {"proxy:3128", "proxy", "3128"}, {"a:b:8080", "a:b", "8080"},     {"proxy", "proxy", ""},
        {"proxy:", "proxy", ""},         {"[::1]:3128", "[::1]", "3128"},
    };
    for (const Case& c : cases) {
        std::string host = "old";
        std::string port = "old";
        SplitProxyServer(c.server, host, port);
        EXPECT_EQ(host, c.host) << c.server;
        EXPECT_EQ(port, c.port) << c.server;
    }
}

// No proxy variable from the machine running the tests counts.
struct ProxyEnvironment {
    ScopedVariable lower{"http_proxy", nullptr};
    ScopedVariable upper{"HTTP_PROXY", nullptr};
};

TEST(ReadSystemProxy, PrefersTheLowerCaseVariable) {
    ProxyEnvironment environment;
    platform::SystemProxy proxy;
    ASSERT_TRUE(platform::ReadSystemProxy(proxy));
    EXPECT_FALSE(proxy.enabled);

    environment.upper.Set("http://upper:1/");
    ASSERT_TRUE(platform::ReadSystemProxy(proxy));
    EXPECT_EQ(proxy.server, "upper:1");

    environment.lower.Set("lower:2");
    ASSERT_TRUE(platform::ReadSystemProxy(proxy));
    EXPECT_TRUE(proxy.enabled);
    EXPECT_EQ(proxy.server, "lower:2");
}

TEST(TakeSystemProxy, HasThreeOutcomesWithTheirMessages) {
    ProxyEnvironment environment;
    RecordedMessages recorded;
    ProxySettings page{false, "old", "1", true, "jan", "heslo"};

    environment.lower.Set("http://proxy.firma.cz:3128/");
    EXPECT_EQ(TakeSystemProxy(page), 1);
    EXPECT_TRUE(page.use);
    EXPECT_FALSE(page.authenticate);
    EXPECT_EQ(page.host, "proxy.firma.cz");
    EXPECT_EQ(page.port, "3128");

    environment.lower.Set("http://proxy.example");
    EXPECT_EQ(TakeSystemProxy(page), 1);
    EXPECT_EQ(page.host, "proxy.example");
    EXPECT_EQ(page.port, "80");

    environment.lower.Set("socks5://proxy:1080");
    const ProxySettings before = page;
    EXPECT_EQ(TakeSystemProxy(page), -1);
    EXPECT_EQ(page.host, before.host);
    EXPECT_TRUE(page.use);

    environment.lower.Set(nullptr);
    page.authenticate = true;
    EXPECT_EQ(TakeSystemProxy(page), 0);
    EXPECT_FALSE(page.use);
    EXPECT_FALSE(page.authenticate);

    ASSERT_EQ(recorded.messages.size(), 4u);
    recorded.messages.erase(recorded.messages.begin() + 1);
    EXPECT_EQ(recorded.messages[0].title, "Hotovo");
    EXPECT_EQ(recorded.messages[0].text,
              ToWin1250("Nastavení proxy serveru bylo úspěšně zjištěno a nastaveno.\nNyní "
                        "otestujte správnost nastavení."));
    EXPECT_EQ(recorded.messages[1].title, "Chyba");
    EXPECT_EQ(recorded.messages[1].text,
              ToWin1250("Při zjišťování nastavení došlo k neznámé chybě!\nZkuste akci "
                        "opakovat.\nV případě dalších neúspěchů kontaktujte výrobce."));
    EXPECT_EQ(recorded.messages[2].title, "Nenastaveno");
    EXPECT_EQ(recorded.messages[2].text,
              ToWin1250("Nastavení proxy serveru nebylo nalezeno.\nProxy server "
                        "pravděpodobně není potřeba nastavovat."));
    for (const auto& message : recorded.messages)
        EXPECT_EQ(message.buttons, platform::MessageButtons::Ok);
}

TEST(ProxyPage, EnabledStatesFollowBothCheckBoxes) {
    EXPECT_FALSE(ProxyPageEnabledStates(false, true).hostAndPort);
    EXPECT_FALSE(ProxyPageEnabledStates(false, true).userAndPassword);
    EXPECT_TRUE(ProxyPageEnabledStates(true, false).hostAndPort);
    EXPECT_FALSE(ProxyPageEnabledStates(true, false).userAndPassword);
    EXPECT_TRUE(ProxyPageEnabledStates(true, true).userAndPassword);
}

TEST(ProxyPage, RequestsTakeHostOnlyWhenOnAndCredentialsOnlyWithAuthentication) {
    const ProxySettings all{true, "proxy", "3128", true, "jan", "heslo"};
    EXPECT_EQ(EffectiveProxy(all).user, "jan");
    EXPECT_EQ(EffectiveProxy(all).password, "heslo");

    ProxySettings noAuth = all;
    noAuth.authenticate = false;
    EXPECT_EQ(EffectiveProxy(noAuth).host, "proxy");
    EXPECT_EQ(EffectiveProxy(noAuth).port, "3128");
    EXPECT_EQ(EffectiveProxy(noAuth).user, "");
    EXPECT_EQ(EffectiveProxy(noAuth).password, "");

    ProxySettings off = all;
    off.use = false;
    EXPECT_EQ(EffectiveProxy(off).host, "");
    EXPECT_EQ(EffectiveProxy(off).user, "");
}

TEST(ProxyPage, SavedValuesReadBackAfterTheSettingsFileRoundTrip) {
    TempFolder config;
    TempFolder data;
    platform::SetProtectionKeyFile(config / "key");
    const auto file = data / "setup-dorin.dat";
    const ProxySettings typed{true, "proxy.firma.cz", "3128", true, "jan", "Tajne-heslo-42"};
    {
        TNSetup setup("KalveraAppSetup", 1280, 1024);
        const ProxySettings defaults = NactiNastaveniProxy(setup);
        EXPECT_FALSE(defaults.use);
        EXPECT_FALSE(defaults.authenticate);
        EXPECT_EQ(defaults.host, "");
        UlozNastaveniProxy(typed, setup);
        ASSERT_TRUE(setup.Save(file));
    }
    // Neither in clear nor in the complemented form of plain strings.
    const std::string bytes = TempFolder::ReadFile(file);
    std::string complemented = typed.password;
    for (char& c : complemented)
        c = static_cast<char>(~c);
    EXPECT_EQ(bytes.find(typed.password), std::string::npos);
    EXPECT_EQ(bytes.find(complemented), std::string::npos);

    TNSetup reread("KalveraAppSetup", 1280, 1024);
    ASSERT_TRUE(reread.Load(file));
    const ProxySettings page = NactiNastaveniProxy(reread);
    EXPECT_TRUE(page.use);
    EXPECT_EQ(page.host, typed.host);
    EXPECT_EQ(page.port, typed.port);
    EXPECT_TRUE(page.authenticate);
    EXPECT_EQ(page.user, typed.user);
    EXPECT_EQ(page.password, typed.password);

    // A request reads the store afresh each time.
    const ProxySource source = ProxySourceFrom(reread);
    EXPECT_EQ(source().password, typed.password);
    ProxySettings changed = typed;
    changed.authenticate = false;
    UlozNastaveniProxy(changed, reread);
    EXPECT_EQ(source().user, "");
    EXPECT_EQ(source().host, "proxy.firma.cz");
}

} // namespace
