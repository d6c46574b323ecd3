#pragma once

#include "core/TNString.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TNContext;
class TNWindowPort;

// The body of one request to the service's API script: "ApiReq=<name>", then "&<field>=<value>"
// for each field in the order added. Text values are form-encoded (letters and digits stay, a
// space becomes "+", every other byte "%XX"); numbers are written in decimal as they are, so a
// negative number keeps its "-".
class ApiRequest {
public:
    explicit ApiRequest(std::string_view name);

    ApiRequest& Text(std::string_view field, std::string_view value);
    ApiRequest& Number(std::string_view field, std::int64_t value);

    const std::string& body() const { return body_; }

private:
    ApiRequest& Field(std::string_view field, std::string_view encodedValue);

    std::string body_;
};

// Posts the request to the secure endpoint, through the user's proxy settings as they are now.
// True with the reply's text when a reply came (whatever its status), false when none did.
bool PostApiRequest(const TNContext& context, const ApiRequest& request, TNString& reply);

// Reading a reply: elements are found by name in any letter case, values are the raw text
// between the tags. A missing element is nullopt, so the caller can leave its state alone.
std::optional<TNString> ReplyText(const TNString& reply, const char* name,
                                  bool decodeEntities = false);
std::optional<std::int32_t> ReplyNumber(const TNString& reply, const char* name);

// The account check of the login page. 1: the service has an account for the address, 2: it has
// none, 255: the reply said neither, 0: no reply. Updates the connection indicator.
std::int32_t CheckEmailExists(const TNContext& context, const TNString& email);

// The connection indicator: 1 connected, -1 not connected (any other state changes nothing).
// The hint carries the current local time. Safe from any thread: the port queues the change.
void ShowConnectionState(const TNContext& context, int state);

// The sign-on link that logs the browser into the user's web account and forwards it to the
// target. Secure scheme: the link carries the account's sign-on hash.
std::string SignOnLink(const TNContext& context, std::string_view target);
bool OpenSignOnLink(const TNContext& context, std::string_view target);

// The recommendation page with the signed-in account's name and e-mail.
std::string RecommendationPageUrl(const TNContext& context);
bool OpenNewAccountPage(const TNContext& context);
bool OpenPasswordRecoveryPage(const TNContext& context);
bool OpenRecommendationPage(const TNContext& context);
