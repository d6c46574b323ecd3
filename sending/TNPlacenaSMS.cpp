#include "sending/TNPlacenaSMS.h"

#include "core/TNCommon.h"
#include "core/Win1250.h"
#include "net/ProxySettings.h"
#include "net/TNContext.h"
#include "net/TNDownload.h"
#include "sending/TNOdesilanaZprava.h"
#include "storage/TNSetup.h"

namespace {

void AppendField(std::string& body, std::string_view prefix, std::string_view value) {
    body += prefix;
    body += TNCommon::UrlEncode(value);
}

// The whole exchange once the message is on its way; the caller adds the closing line.
std::int32_t PostAndRead(const TNContext& ctx, TNOdesilanaZprava& zprava, const TNString& plainText,
                         std::int32_t& creditOut) {
    const auto say = [&](std::string_view utf8) { zprava.AddProgressLine(ctx, Cz(utf8)); };
    TNDownload download(ProxySourceFrom(ctx.setup));
    if (!download.Post(ctx.service.apiUrlSecure,
                       TNPlacenaSMS::RequestBody(ctx, zprava, plainText))) {
        say("Neodesláno! Chyba spojení ze serverem.");
        if (zprava.IsPending()) {
            say("Ukončuji odesílání. Odešlete SMS znovu.");
            return SendResult::kNotSent;
        }
        say("Odesílání SMS bylo ukončeno uživatelem.");
        return SendResult::kCancelled;
    }

    TNString result;
    TNString::GetTagValue(download.document(), "result", nullptr, true, result);
    if (!result.Equals("OK")) {
        say("Neodesláno! Při odesílání zprávy došlo k chybě");
        say("Zkontrolujte, že máte dostatečný kredit a správné telefonní číslo příjemce.");
        say("Výpis chyby:");
        zprava.AddProgressLine(ctx, result);
        return SendResult::kRefused;
    }

    say("Zpráva byla úspěšně odeslána.");
    TNString credit;
    if (TNString::GetTagValue(download.document(), "credit", nullptr, false, credit))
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

    creditOut = kNoCredit;
    TNString plainText(zprava.text.view());
    plainText.StripDiacritics();
    say("Diakritika z textu odstraněna.");
    if (!zprava.IsPending())
        return cancelled();
    say("Zahajuji odesílání zprávy...");
    if (!zprava.IsPending())
        return cancelled();
    say("Odesílám SMS...");

    const std::int32_t result = PostAndRead(ctx, zprava, plainText, creditOut);
    if (result != SendResult::kSent && result != SendResult::kCancelled)
        say("Zpráva NEBYLA odeslána!");
    return result;
}

std::string TNPlacenaSMS::RequestBody(const TNContext& ctx, const TNOdesilanaZprava& zprava,
                                      const TNString& plainText) {
    std::string body = "ApiReq=send-sms";
    AppendField(body, "&Recipient=", zprava.number.view());
    AppendField(body, "&Text=", plainText.view());
    AppendField(body, "&Email=", ctx.setup.GetText("SmsUcet_Username"));
    // The key holds a number and no text, so the field goes out empty; the service ignores it.
    AppendField(body, "&UserID=", ctx.setup.GetText("SmsUcet_ID"));
    AppendField(body, "&Pass=", zprava.accountPassword.view());
    AppendField(body, "&Sender=", zprava.senderNumber.view());
    return body;
}
