/*
 * Answers the SMSmanager HTTP API with pipe-separated plain text. HandleSmsManager accepts only
 * GET on "/Send" and "/GetUserInfo" and logs in from the query string. For a send it checks the
 * gateway, number, text and sender, in that order. ChargeAndQueue then charges the account's own
 * credit and queues the message.
 */
#include "service/SmsManagerApi.h"

#include "service/Form.h"
#include "service/Outbox.h"
#include "service/Service.h"

namespace kalvera {

namespace {

// Numeric codes that follow "ERROR|" in the reply body.
enum ErrorCode {
    kUnknownMethod = 102,
    kBadLogin = 103,
    kBadGateway = 104,
    kNoCredit = 105,
    kBadNumber = 201,
    kBadText = 202,
    kBadSender = 203,
    kSystemError = 900,
};

HttpReply Error(int code, const char* text) {
    HttpReply reply;
    reply.body = "ERROR|" + std::to_string(code) + "|" + text;
    reply.logNote = "error " + std::to_string(code);
    return reply;
}

// Hundredths as crowns with two decimals: 20000 is "200.00".
std::string Crowns(std::int64_t hundredths) {
    // The sign is split off so that the remainder is never negative. For example, -5 gives
    // magnitude 5 and "-0.05", and 20005 gives "200.05".
    const std::string sign = hundredths < 0 ? "-" : "";
    const std::int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
    const std::int64_t cents = magnitude % 100;
    return sign + std::to_string(magnitude / 100) + (cents < 10 ? ".0" : ".") +
           std::to_string(cents);
}

// The account check: "OK|<credit in crowns>" for a working login.
HttpReply UserInfo(const SmsManagerAccount& account) {
    HttpReply reply;
    reply.body = "OK|" + Crowns(account.credit);
    reply.logNote = "account checked";
    return reply;
}

} // namespace

HttpReply HandleSmsManager(Service& service, const HttpRequest& request) {
    const bool send = request.path == "/Send";
    // Any other method or path, including a POST to "/Send", gets the unknown-method error.
    if (request.method != "GET" || (!send && request.path != "/GetUserInfo")) {
        return Error(kUnknownMethod, "Method does not exist");
    }
    const Form query = Form::FromTarget(request.target);
    SmsManagerAccount account;
    if (!service.smsManager.Login(query.Get("username"), query.Get("password"), account)) {
        return Error(kBadLogin, "Invalid user name or password");
    }
    // GetUserInfo stops here, once the login has passed, and answers only the credit.
    if (!send) {
        return UserInfo(account);
    }
    const std::string gateway = query.Get("gateway");
    if (gateway != "high" && gateway != "lowcost") {
        return Error(kBadGateway, "Invalid gateway");
    }
    const std::string number = query.Get("number");
    if (!IsInternationalNumber(number)) {
        return Error(kBadNumber, "No valid phone number in the request");
    }
    const std::string text = query.Get("message");
    if (text.empty() || text.size() > kMaxMessageLength) {
        return Error(kBadText, "Message text missing or too long");
    }
    // Only the tier "high" carries a sender, and only one the account has registered.
    const std::string sender = query.Get("sender");
    // An empty sender passes. A non-empty one fails when the gateway is "lowcost", when it is not
    // 420 followed by nine digits, or when the account has not registered it.
    if (!sender.empty() && (gateway != "high" || !IsInternationalNumber(sender) ||
                            !service.smsManager.SenderAllowed(account.id, sender))) {
        return Error(kBadSender, "Sender not allowed");
    }
    OutboxMessage message{0,      0,      "smsmanager", account.username,
                          number, sender, gateway,      MessageParts(text.size()),
                          0,      text};
    // The price is per part and in hundredths: 2 parts at a price of 150 cost 300, which is 3.00
    // crowns.
    message.cost = message.parts * (gateway == "high" ? account.priceHigh : account.priceLowcost);
    std::int64_t credit = 0;
    // Every ChargeResult is handled, so only Accepted reaches the reply. The reply's id is read
    // from message after ChargeAndQueue returns.
    switch (
        ChargeAndQueue(service.db, CreditTable::SmsManager, account.id, false, message, credit)) {
    case ChargeResult::Accepted:
        break;
    case ChargeResult::NotEnoughCredit:
        return Error(kNoCredit, "Not enough credit");
    case ChargeResult::Failed:
        return Error(kSystemError, "System error");
    }
    HttpReply reply;
    reply.body = "OK|" + std::to_string(message.id) + "|1";
    reply.logNote = "accepted #" + std::to_string(message.id);
    return reply;
}

} // namespace kalvera
