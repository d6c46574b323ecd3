/*
 * Builds requests for the service's API script, posts them and reads named values from the
 * replies. ApiRequest collects a form body, PostApiRequest sends it through a TNDownload set up
 * from the current proxy settings, and ReplyText and ReplyNumber pick out elements by name. The
 * account check and the connection indicator's colours and text are built on these. So are the
 * links opened in the system's handler, made from service addresses in the context and values from
 * the settings and the users store.
 */
#include "net/TNServiceApi.h"

#include "core/TNCommon.h"
#include "core/TNTime.h"
#include "core/Win1250.h"
#include "net/ProxySettings.h"
#include "net/TNContext.h"
#include "net/TNDownload.h"
#include "net/TNWindowPort.h"
#include "platform/Shell.h"
#include "storage/TNSetup.h"
#include "storage/TNUsers.h"

#include <initializer_list>
#include <string>

namespace {

// Indicator colours as 0xRRGGBB: lime with green when connected, red with maroon when not.
constexpr unsigned kLime = 0x00FF00;
constexpr unsigned kGreen = 0x008000;
constexpr unsigned kRed = 0xFF0000;
constexpr unsigned kMaroon = 0x800000;

std::string Encoded(std::string_view value) {
    return TNCommon::UrlEncode(value);
}

std::string NowText() {
    TNTime now;
    now.SetNow();
    TNString text;
    // TNTime formats the current local time in its Czech form; both indicator texts carry it.
    now.FormatCzech(text);
    return text.str();
}

// A Czech text (UTF-8 in the source) with each "%s" filled in turn with a Windows-1250 text.
std::string CzFormat(std::string_view utf8Format, std::initializer_list<std::string> values) {
    // Only the format is converted; the values are inserted untouched, so they must already be
    // Windows-1250. The search resumes after each insertion, so a "%s" inside a value is never
    // replaced. Surplus values are ignored, and surplus "%s" stay in the text.
    std::string text = Cz(utf8Format).str();
    std::size_t at = 0;
    for (const std::string& value : values) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        at += value.size();
    }
    return text;
}

std::string SignedInEmail(const TNContext& context) {
    const TNUsers& users = context.users;
    if (users.currentIndex < 0 || users.currentIndex >= users.count())
        return {};
    return users[users.currentIndex].displayName.str();
}

bool Opened(const std::string& url) {
    // Results of 32 or less count as a failure to open.
    return platform::OpenDocument(url) > 32;
}

} // namespace

ApiRequest::ApiRequest(std::string_view name) : body_("ApiReq=") {
    // The request's name is the script's own word ("user-email-exists"): it goes as it is.
    body_.append(name);
}

ApiRequest& ApiRequest::Text(std::string_view field, std::string_view value) {
    return Field(field, Encoded(value));
}

ApiRequest& ApiRequest::Number(std::string_view field, std::int64_t value) {
    return Field(field, std::to_string(value));
}

ApiRequest& ApiRequest::Field(std::string_view field, std::string_view encodedValue) {
    // Field names are appended unencoded. Only Text encodes its value; Number's digits need no
    // encoding.
    body_.append("&").append(field).append("=").append(encodedValue);
    return *this;
}

bool PostApiRequest(const TNContext& context, const ApiRequest& request, TNString& reply) {
    TNDownload download(ProxySourceFrom(context.setup));
    // Cleared first, so a failed post leaves an empty reply.
    reply.Clear();
    // False only when Post itself fails; the HTTP status is not looked at here.
    if (!download.Post(context.service.apiUrlSecure, request.body()))
        return false;
    reply.Assign(download.document());
    return true;
}

std::optional<TNString> ReplyText(const TNString& reply, const char* name, bool decodeEntities) {
    TNString value;
    if (!TNString::GetTagValue(reply, name, nullptr, decodeEntities, value))
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> ReplyNumber(const TNString& reply, const char* name) {
    const auto text = ReplyText(reply, name);
    if (!text)
        return std::nullopt;
    // A present element whose text is not a number still yields whatever ParseInt makes of it, not
    // nullopt.
    return TNCommon::ParseInt(text->data());
}

std::int32_t CheckEmailExists(const TNContext& context, const TNString& email) {
    TNString reply;
    if (!PostApiRequest(context, ApiRequest("user-email-exists").Text("Email", email.view()),
                        reply)) {
        // No reply turns the indicator red and returns 0, which RunPendingAccountCheck passes on
        // without changing the hint.
        ShowConnectionState(context, -1);
        return 0;
    }
    ShowConnectionState(context, 1);
    // The value is compared exactly: "ok" in small letters is no answer of ours.
    const TNString result = ReplyText(reply, "result").value_or(TNString());
    if (result.view() == "OK")
        return 1;
    if (result.view() == "0")
        return 2;
    return 255;
}

void ShowConnectionState(const TNContext& context, int state) {
    if (state == 1) {
        // The service's web host fills the first "%s" and the current time the second.
        context.port.SetConnectionIndicator(
            kLime, kGreen,
            CzFormat("Aplikace je připojena k serveru %s zabezpečeným kanálem.\nPoslední "
                     "synchronizace: %s",
                     {context.service.webHost, NowText()}));
    } else if (state == -1) {
        context.port.SetConnectionIndicator(
            kRed, kMaroon,
            CzFormat("Aplikace není připojena k serveru\nJste připojeni k internetu?\nPoslední "
                     "pokus o připojení: %s",
                     {NowText()}));
    }
}

std::string SignOnLink(const TNContext& context, std::string_view target) {
    // The hash goes as it came: the service made it of letters and digits.
    return context.service.apiUrlSecure +
           "&ApiReq=dologin&Email=" + Encoded(SignedInEmail(context)) +
           "&Hash=" + context.g.webLoginHash.Get().str() + "&Link=" + Encoded(target);
}

bool OpenSignOnLink(const TNContext& context, std::string_view target) {
    return Opened(SignOnLink(context, target));
}

std::string RecommendationPageUrl(const TNContext& context) {
    // Both values are read from the settings at each call, as EnterUserSession stored them for the
    // signed-in account.
    return context.service.productPageUrl +
           "recommend.php?Username=" + Encoded(context.setup.GetText("SmsUcet_Username")) +
           "&Email=" + Encoded(context.setup.GetText("SmsUcet_Email"));
}

bool OpenNewAccountPage(const TNContext& context) {
    return Opened(context.service.newAccountUrl);
}

bool OpenPasswordRecoveryPage(const TNContext& context) {
    return Opened(context.service.passwordRecoveryUrl);
}

bool OpenRecommendationPage(const TNContext& context) {
    return Opened(RecommendationPageUrl(context));
}
