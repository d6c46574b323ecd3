#pragma once

#include "core/TNString.h"

#include <string>
#include <string_view>

class TNSetup;
struct TNContext;

// The user's own SMSmanager account, which the two SMSmanager gates and bulk sending use: the
// values of the dialog page that sets it up, their check before they are stored, and the check of
// the login against the SMSmanager API.
namespace smsmanager_account {

inline constexpr const char* kLoginKey = "SMSmanagerLogin";
inline constexpr const char* kPasswordKey = "SMSmanagerPass"; // stored protected
inline constexpr const char* kSenderKey = "SMSmanagerSender";
// The dialog page, and the caption of what it tells the user.
inline constexpr const char* kPage = "SMSmanager";
inline constexpr const char* kCaption = "Účet SMSmanager";

// Windows-1250 bytes, as the page's fields hold them.
struct Values {
    std::string login;
    std::string password;
    std::string sender;
};

Values Load(const TNSetup& setup);
// Empty, or twelve digits beginning with 420.
bool SenderValid(std::string_view sender);
// Stores the values; a sender of the wrong form is explained to the user and nothing is stored.
bool Save(const Values& values, TNSetup& setup);
// No user name or no password: the SMSmanager gates cannot send.
bool Missing(const TNSetup& setup);

// Checks the login against the API and tells the user the outcome. True when it works.
bool CheckAndReport(const TNContext& ctx, const Values& values);

// The question an import asks while no account is set up: Yes opens the page.
TNString OfferText();

} // namespace smsmanager_account
