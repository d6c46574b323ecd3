#pragma once

#include "core/TNString.h"
#include "net/TNServiceApi.h"

#include <cstdint>

struct TNContext;
class TNOdesilanaZprava;

// Sends the message in flight through the Kalvera service's own gate (gate 4): one form-encoded
// POST of "send-sms" to the API over the secure scheme. The service charges the account and
// answers with the outcome and the remaining credit.
class TNPlacenaSMS {
public:
    // The credit value that means the reply carried none.
    static constexpr std::int32_t kNoCredit = -99999;

    // Runs on the worker thread. Returns SendResult::kSent, kRefused, kNotSent (no response)
    // or kCancelled; creditOut is the credit the reply reported, in hundredths of a crown, or
    // kNoCredit. Writes a progress line for every step.
    std::int32_t SendPaid(const TNContext& ctx, TNOdesilanaZprava& zprava, std::int32_t& creditOut);

    // "ApiReq=send-sms&Recipient=…&Text=…&Email=…&UserID=…&Pass=…&Sender=…", each value
    // form-encoded; plainText is the message reduced to plain ASCII.
    static ApiRequest Request(const TNContext& ctx, const TNOdesilanaZprava& zprava,
                              const TNString& plainText);
};
