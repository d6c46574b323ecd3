/*
 * Sends the message in flight through the service's own gate and writes each step to the progress
 * log. SendPaid strips diacritics and checks IsPending between its steps, so a cancel stops it
 * before anything is posted. PostAndRead then posts the request built by Request and reads the
 * "result" and "credit" tags of the reply. The outcome is a SendResult value, and creditOut keeps
 * kNoCredit unless the reply carried a credit.
 */
#include "sending/TNPlacenaSMS.h"

#include "core/TNCommon.h"
#include "core/Win1250.h"
#include "net/TNContext.h"
#include "net/TNServiceApi.h"
#include "sending/TNOdesilanaZprava.h"
#include "storage/TNSetup.h"

namespace {

// The whole exchange once the message is on its way; the caller adds the closing line.
std::int32_t PostAndRead(const TNContext& ctx, TNOdesilanaZprava& zprava, const TNString& plainText,
                         std::int32_t& creditOut) {
    const auto say = [&](std::string_view utf8) { zprava.AddProgressLine(ctx, Cz(utf8)); };
    TNString reply;
    // A failed post while still pending is a connection error, kNotSent; once pending was cleared,
    // the failure is reported as the user's cancel.
    if (!PostApiRequest(ctx, TNPlacenaSMS::Request(ctx, zprava, plainText), reply)) {
        say("Neodesláno! Chyba spojení ze serverem.");
        if (zprava.IsPending()) {
            say("Ukončuji odesílání. Odešlete SMS znovu.");
            return SendResult::kNotSent;
        }
        say("Odesílání SMS bylo ukončeno uživatelem.");
        return SendResult::kCancelled;
    }

    TNString result;
    // Anything but exactly "OK" counts as a refusal, and the received result text goes into the
    // log as it is.
    TNString::GetTagValue(reply, "result", nullptr, true, result);
    if (!result.Equals("OK")) {
        say("Neodesláno! Při odesílání zprávy došlo k chybě");
        say("Zkontrolujte, že máte dostatečný kredit a správné telefonní číslo příjemce.");
        say("Výpis chyby:");
        zprava.AddProgressLine(ctx, result);
        return SendResult::kRefused;
    }

    say("Zpráva byla úspěšně odeslána.");
    TNString credit;
    // Without a credit tag, creditOut keeps the kNoCredit that SendPaid set.
    if (TNString::GetTagValue(reply, "credit", nullptr, false, credit))
        creditOut = TNCommon::ParseInt(credit.data());
    if (zprava.IsPending())
        return SendResult::kSent;
    // The service has taken the message, but the user asked to stop before hearing so.
    say("Odesílání SMS bylo ukončeno uživatelem.");
    return SendResult::kCancelled;
}

} // namespace

std::int32_t TNPlacenaSMS::SendPaid(const TNContext& ctx, TNOdesilanaZprava& zprava,
                                    std::int32_t& creditOut) {
    const auto say = [&](std::string_view utf8) { zprava.AddProgressLine(ctx, Cz(utf8)); };
    const auto cancelled = [&] {
        say("Odesílání SMS bylo ukončeno uživatelem.");
        return SendResult::kCancelled;
    };

    // Set first, so every early return reports no credit.
    creditOut = kNoCredit;
    TNString plainText(zprava.text.view());
    plainText.StripDiacritics();
    say("Diakritika z textu odstraněna.");
    // A cancel between the progress steps returns before any request leaves.
    if (!zprava.IsPending())
        return cancelled();
    say("Zahajuji odesílání zprávy...");
    if (!zprava.IsPending())
        return cancelled();
    say("Odesílám SMS...");

    const std::int32_t result = PostAndRead(ctx, zprava, plainText, creditOut);
    // The closing failure line is added only for kRefused and kNotSent, since a cancel already
    // wrote its own line.
    if (result != SendResult::kSent && result != SendResult::kCancelled)
        say("Zpráva NEBYLA odeslána!");
    return result;
}

ApiRequest TNPlacenaSMS::Request(const TNContext& ctx, const TNOdesilanaZprava& zprava,
                                 const TNString& plainText) {
    // The password and sender come from the message as Build took them; only the login values are
    // read from the setup here.
    ApiRequest request("send-sms");
    request.Text("Recipient", zprava.number.view())
        .Text("Text", plainText.view())
        .Text("Email", ctx.setup.GetText("SmsUcet_Username"))
        // The key holds a number and no text, so the field goes out empty; the service ignores
        // it.
        .Text("UserID", ctx.setup.GetText("SmsUcet_ID"))
        .Text("Pass", zprava.accountPassword.view())
        .Text("Sender", zprava.senderNumber.view());
    return request;
}
