/*
 * Loads, checks and stores the account values in the settings, and reports an account check to the
 * user in message boxes. Save validates the sender before writing, so a rejected sender leaves all
 * three settings as they were. CheckAndReport turns away empty credentials without a network call.
 * It then maps each outcome of TNSMSmanager::CheckAccount to its own message, and only a working
 * account gives true.
 */
#include "app/SmsManagerAccount.h"

#include "core/Win1250.h"
#include "net/TNContext.h"
#include "platform/Messages.h"
#include "sending/TNSMSmanager.h"
#include "storage/TNSetup.h"
#include "storage/TNSetupItem.h"

#include <algorithm>

namespace smsmanager_account {

namespace {

// A sender is 12 digits beginning with the country prefix 420.
constexpr std::size_t kSenderLength = 12;
constexpr std::string_view kHomePrefix = "420";

// The texts given here are UTF-8 and are converted with Cz before they are shown, with one OK
// button.
void Tell(const std::string& utf8, platform::MessageIcon icon) {
    platform::ShowMessage({Cz(kCaption).str(), Cz(utf8).str(), icon, platform::MessageButtons::Ok});
}

// "200.00" as Czech crowns: "200,00 Kč".
std::string CzechCrowns(std::string credit) {
    // Every '.' becomes ','; nothing else is reformatted.
    std::replace(credit.begin(), credit.end(), '.', ',');
    return credit + " Kč";
}

} // namespace

Values Load(const TNSetup& setup) {
    // The order follows the fields of Values: login, password, sender.
    return {setup.GetText(kLoginKey), setup.GetText(kPasswordKey), setup.GetText(kSenderKey)};
}

bool SenderValid(std::string_view sender) {
    // Empty means no sender is set. Otherwise '420777123456' passes, while '42077712345' (11
    // digits) and '+42077712345' (a non-digit) both fail.
    if (sender.empty())
        return true;
    return sender.size() == kSenderLength && sender.starts_with(kHomePrefix) &&
           std::all_of(sender.begin(), sender.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool Save(const Values& values, TNSetup& setup) {
    // The sender is checked before any write, so a failure stores nothing.
    if (!SenderValid(values.sender)) {
        Tell("Číslo odesílatele musí být prázdné, nebo mít 12 číslic a začínat 420 (například "
             "420777123456).",
             platform::MessageIcon::Warning);
        return false;
    }
    setup.SetText(kLoginKey, values.login, TNSetupItem::kText16);
    setup.SetText(kPasswordKey, values.password, TNSetupItem::kText16);
    setup.SetText(kSenderKey, values.sender, TNSetupItem::kText16);
    return true;
}

bool Missing(const TNSetup& setup) {
    // Either value being empty counts as missing. The sender is optional.
    return setup.GetText(kLoginKey).empty() || setup.GetText(kPasswordKey).empty();
}

bool CheckAndReport(const TNContext& ctx, const Values& values) {
    using Outcome = TNSMSmanager::AccountCheck::Outcome;
    // Empty credentials are reported without calling the API.
    if (values.login.empty() || values.password.empty()) {
        Tell("Zadejte uživatelské jméno a heslo účtu SMSmanager.", platform::MessageIcon::Warning);
        return false;
    }
    const TNSMSmanager::AccountCheck check =
        TNSMSmanager::CheckAccount(ctx, values.login, values.password);
    switch (check.outcome) {
    case Outcome::Working:
        Tell("Účet SMSmanager je v pořádku.\nKredit: " + CzechCrowns(check.credit),
             platform::MessageIcon::Information);
        return true;
    case Outcome::WrongLogin:
        Tell("Neplatné uživatelské jméno nebo heslo.\nZkontrolujte údaje svého účtu SMSmanager.",
             platform::MessageIcon::Error);
        break;
    case Outcome::Refused:
        // The refusal message adds the service's text for the returned code. That text is already
        // converted, so the message is assembled here instead of through Tell.
        platform::ShowMessage({Cz(kCaption).str(),
                               Cz("Účet se nepodařilo ověřit.\n").str() +
                                   TNSMSmanager::ErrorText(check.code, ctx.service).str(),
                               platform::MessageIcon::Error, platform::MessageButtons::Ok});
        break;
    case Outcome::NoConnection:
        Tell("Spojení se serverem SMSmanager se nepodařilo navázat.\nOvěřte, zda je počítač "
             "připojen k internetu, případně změňte nastavení proxy serveru.",
             platform::MessageIcon::Error);
        break;
    case Outcome::Unrecognised:
        Tell("Server SMSmanager odpověděl neznámým způsobem. Účet se nepodařilo ověřit.",
             platform::MessageIcon::Error);
        break;
    }
    // Every outcome except Working ends here with false.
    return false;
}

TNString OfferText() {
    return Cz("Hromadné odeslání posílá zprávy přes Váš účet SMSmanager.cz, který zatím není "
              "nastaven.\nChcete jej nyní nastavit?");
}

} // namespace smsmanager_account
