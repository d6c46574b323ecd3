/*
 * Answers the API script. HandleApi takes the fields from the POST body, or from the query string
 * for other methods, records every call, and routes by ApiReq to the sign-on page, the address
 * check, synchronisation or sending. Refusals are tested in order: an unknown name, then a method
 * other than POST, then, for sync and send-sms only, an insecure connection. Each reply's log note
 * is prefixed with the request name cut to 32 bytes. The Czech texts are UTF-8 in the source and
 * reach the client in Windows-1250 through AppendResult.
 */
#include "service/ApiHandlers.h"

#include "core/Win1250.h"
#include "service/Form.h"
#include "service/Outbox.h"
#include "service/Replies.h"
#include "service/Service.h"
#include "service/SyncHandler.h"

#include <algorithm>

namespace kalvera {

namespace {

constexpr std::size_t kMaxSenderLength = 20;

// The status defaults to 200, so refusals such as a bad login still answer 200 with a result text.
HttpReply ResultReply(const char* utf8Text, std::string note, int status = 200) {
    HttpReply reply;
    reply.status = status;
    AppendResult(reply.body, utf8Text);
    reply.logNote = std::move(note);
    return reply;
}

// An empty text is not digits, which keeps empty recipients out.
bool IsDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

HttpReply CheckEmailExists(Service& service, const Form& fields) {
    HttpReply reply;
    // No password is needed; the answer is "OK" for a known address and "0" otherwise.
    const bool exists = service.accounts.Exists(fields.Get("Email"));
    AppendElement(reply.body, "result", exists ? "OK" : "0");
    reply.logNote = exists ? "exists" : "unknown";
    return reply;
}

// Empty, or an optional "+" and digits.
bool IsValidSender(std::string_view sender) {
    if (sender.empty()) {
        return true;
    }
    // The '+' is dropped only for the digit test; the 20-byte limit counts it. A lone "+" fails
    // because the rest is empty.
    const std::string_view digits = sender.front() == '+' ? sender.substr(1) : sender;
    return sender.size() <= kMaxSenderLength && IsDigits(digits);
}

HttpReply SendSms(Service& service, const Form& fields) {
    Account account;
    // Unknown address, wrong password and any other result share one reply, so it does not tell
    // which was wrong.
    switch (service.accounts.Login(fields.Get("Email"), fields.Get("Pass"), account)) {
    case LoginResult::Accepted:
        break;
    case LoginResult::Locked:
        return ResultReply(kLockedText, "locked");
    default:
        return ResultReply("Neplatný e-mail nebo heslo.", "bad login");
    }
    const std::string recipient = fields.Get("Recipient");
    const std::string text = fields.Get("Text");
    const std::string sender = fields.Get("Sender");
    // The recipient must be exactly 9 digits, with no prefix or '+'.
    if (recipient.size() != 9 || !IsDigits(recipient)) {
        return ResultReply("Neplatné číslo příjemce: číslo musí mít přesně 9 číslic.",
                           "bad number");
    }
    // Length is measured in bytes of the field as received.
    if (text.empty() || text.size() > kMaxMessageLength) {
        return ResultReply("Text zprávy chybí nebo je delší než 480 znaků.", "bad text");
    }
    if (!IsValidSender(sender)) {
        return ResultReply("Neplatné číslo odesílatele.", "bad sender");
    }
    OutboxMessage message{0,         0,      "kalvera", account.email,
                          recipient, sender, "service", MessageParts(text.size()),
                          0,         text};
    // Example: a 2-part message at a price of 300 costs 600 hundredths.
    message.cost = message.parts * account.price;
    std::int64_t credit = 0;
    // `credit` is reported to the client only on Accepted. A storage failure answers 503 so the
    // client may try again.
    switch (ChargeAndQueue(service.db, CreditTable::Service, account.id, account.unlimited, message,
                           credit)) {
    case ChargeResult::Accepted:
        break;
    case ChargeResult::NotEnoughCredit:
        return ResultReply("Nemáte dostatečný kredit pro odeslání této zprávy.", "no credit");
    case ChargeResult::Failed:
        return ResultReply("Zprávu se nepodařilo přijmout, zkuste to prosím znovu.", "failed", 503);
    }
    HttpReply reply;
    AppendElement(reply.body, "result", "OK");
    AppendElement(reply.body, "credit", credit);
    reply.logNote = "accepted #" + std::to_string(message.id);
    return reply;
}

// The target is escaped both in the refresh header and in the link; an empty target gives a page
// with the title alone and no forwarding.
std::string SignOnPage(const char* utf8Title, const std::string& target) {
    const std::string title = EscapeEntities(ToWin1250(utf8Title));
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"windows-1250\">";
    if (!target.empty()) {
        page += "<meta http-equiv=\"refresh\" content=\"0; url=" + EscapeEntities(target) + "\">";
    }
    page += "<title>" + title + "</title></head><body><p>" + title + "</p>";
    if (!target.empty()) {
        page += "<p><a href=\"" + EscapeEntities(target) + "\">" +
                EscapeEntities(ToWin1250("Pokračovat")) + "</a></p>";
    }
    return page + "</body></html>\n";
}

HttpReply DoLogin(Service& service, const Form& fields) {
    HttpReply reply;
    reply.contentType = "text/html; charset=windows-1250";
    const std::string link = fields.Get("Link");
    // The link is judged only after the sign-on check passes, so a refused sign-on says nothing
    // about the link.
    if (!service.signOn.Check(fields.Get("Email"), fields.Get("Hash"))) {
        reply.status = 403;
        reply.body = SignOnPage("Přihlášení se nezdařilo: odkaz je neplatný nebo vypršel.", {});
        reply.logNote = "refused";
    } else if (!IsOwnLink(link, service.ownHosts)) {
        // Forwarding anywhere else would make the service an open redirect.
        reply.status = 400;
        reply.body = SignOnPage("Přihlášení proběhlo, ale cílová stránka nepatří službě.", {});
        reply.logNote = "foreign link";
    } else {
        reply.body = SignOnPage("Přihlášení proběhlo, pokračujte na cílovou stránku.", link);
        reply.logNote = "forwarded";
    }
    return reply;
}

} // namespace

const char* const kLockedText = "Příliš mnoho nesprávných hesel. Účet je na chvíli zablokován, "
                                "zkuste to prosím za minutu.";

void AppendResult(std::string& out, const char* utf8Text) {
    AppendElement(out, "result", EscapeEntities(ToWin1250(utf8Text)));
}

HttpReply HandleApi(Service& service, const HttpRequest& request) {
    const Form query = Form::FromTarget(request.target);
    const bool post = request.method == "POST";
    const Form fields = post ? Form::Parse(request.body) : query;
    // An ApiReq among the body fields wins; otherwise the query's is used, so a POST may name its
    // request in the URL.
    const std::string name = fields.Has("ApiReq") ? fields.Get("ApiReq") : query.Get("ApiReq");
    // Every call is recorded before routing, unknown and refused ones included.
    service.RecordCall(name, query);
    HttpReply reply;
    if (name == "dologin") {
        reply = DoLogin(service, fields);
    } else if (name != "user-email-exists" && name != "sync" && name != "send-sms") {
        reply = ResultReply("Neznámý požadavek.", "unknown request", 400);
    } else if (!post) {
        // Passwords never travel in a URL, where logs and proxies keep them.
        reply = ResultReply("Požadavek je nutné odeslat metodou POST.", "not a POST", 405);
    } else if (name == "user-email-exists") {
        reply = CheckEmailExists(service, fields);
    } else if (!request.secure) {
        reply = ResultReply("Přihlašovací údaje lze posílat jen zabezpečeným spojením (HTTPS).",
                            "password over plain HTTP", 403);
        if (name == "sync") {
            // A refused sync also gets a resno element, the code the sync client reads.
            AppendElement(reply.body, "resno", kRefusedInsecure);
        }
    } else if (name == "sync") {
        reply = HandleSync(service, fields);
    } else {
        reply = SendSms(service, fields);
    }
    reply.logNote = name.substr(0, 32) + ": " + reply.logNote;
    return reply;
}

} // namespace kalvera
