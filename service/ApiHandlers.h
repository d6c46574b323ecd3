#pragma once

#include "service/Http.h"

#include <string>

namespace kalvera {

class Service;

// The API script: POSTs "user-email-exists", "sync" and "send-sms", and the sign-on link
// "dologin" that a browser opens with GET.
HttpReply HandleApi(Service& service, const HttpRequest& request);

// Why an account with too many wrong passwords of late is refused for a while.
extern const char* const kLockedText;

// A "result" element with a Czech text (UTF-8 in the source, Windows-1250 on the wire).
void AppendResult(std::string& out, const char* utf8Text);

} // namespace kalvera
