#pragma once

#include "service/Http.h"

namespace kalvera {

class Service;

// The SMSmanager HTTP API: GET "/Send" answers "OK|<id>|1" or "ERROR|<code>|<text>".
HttpReply HandleSmsManager(Service& service, const HttpRequest& request);

} // namespace kalvera
