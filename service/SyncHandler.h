#pragma once

#include "service/Http.h"

namespace kalvera {

class Form;
class Service;

// "resno" values of a refused synchronisation.
constexpr int kRefusedUnknownEmail = -1;
constexpr int kRefusedWrongPassword = -2;
constexpr int kRefusedInsecure = -3;
constexpr int kRefusedBadRequest = -4;
constexpr int kRefusedLocked = -5;

// Most contacts read from one payload (the client sends at most 11).
constexpr std::size_t kMaxPayloadContacts = 100;

// The "sync" request (also the sign-in): proves the account, trades contacts and answers the
// account state. The caller has checked that it came over HTTPS.
HttpReply HandleSync(Service& service, const Form& fields);

} // namespace kalvera
