#pragma once

#include "service/Http.h"

namespace kalvera {

class Service;

// "/api/test.php": the connection test.
HttpReply HandleTestPage();
// "/api/get-update.php": the newest published version above the client's, with its signed
// manifest, or "ErrorCode".
HttpReply HandleGetUpdate(Service& service, const HttpRequest& request);
// "/api/download.php": one piece of a file of a published version.
HttpReply HandleDownload(Service& service, const HttpRequest& request);

} // namespace kalvera
