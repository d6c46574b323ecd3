#pragma once

#include "service/Http.h"

#include <httplib.h>

#include <cstddef>
#include <optional>

namespace kalvera {

// A request whose body the service would have to guess at is refused before any of it is read:
// a body without a Content-Length (chunked included), a length that is not plain digits, two
// lengths, a length above maxBody, a body on a request that takes none, and multipart bodies,
// which no script of the service reads. Nothing when the request is framed as expected.
std::optional<HttpReply> CheckFraming(const httplib::Request& request, std::size_t maxBody);

} // namespace kalvera
