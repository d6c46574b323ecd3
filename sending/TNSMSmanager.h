#pragma once

#include "core/TNString.h"
#include "sending/BulkJournal.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct TNContext;
struct TNServiceConfig;
class TNDirs;
class TNOdesilanaZprava;
struct TNBulkCounts;

// Sends the message in flight through the SMSmanager HTTP API with the user's own SMSmanager
// account: gate 5 (tier "high", with an optional sender) and gate 6 (tier "lowcost"). One GET
// per recipient; in import mode every imported number in turn, the numbers that were not sent
// going to a file on the desktop.
class TNSMSmanager {
public:
    enum class Tier { High, LowCost };

    // What the SMSmanager API said of an account's login.
    struct AccountCheck {
        enum class Outcome { Working, WrongLogin, Refused, NoConnection, Unrecognised };
        Outcome outcome = Outcome::NoConnection;
        std::string credit;    // Working: the credit as the API gives it ("200.00")
        std::int32_t code = 0; // Refused: the SMSmanager error code
    };

    static constexpr const char* kUnsentFileName = "Neodeslano ze SMS Virnelu.txt";
    // Beside it: the numbers whose request left but whose reply never came. Kept apart, so that
    // importing the unsent-number file to try again cannot send to them a second time.
    static constexpr const char* kUncertainFileName = "Nejiste ze SMS Virnelu.txt";

    // One run each, on the worker thread. Results: SendResult::kSent (every number of a bulk
    // run went), kCancelled, kNotSent (no response or a reply of no known form), or the
    // SMSmanager error code of the reply. A bulk run that reached only some numbers gives
    // kPartlySent, one that reached none the failure of its last number.
    std::int32_t SendHigh(const TNContext& ctx, TNOdesilanaZprava& zprava);
    std::int32_t SendLowCost(const TNContext& ctx, TNOdesilanaZprava& zprava);

    // The request URL for one recipient (nine digits) and the message reduced to plain ASCII.
    static std::string SendUrl(const TNContext& ctx, Tier tier, std::string_view number,
                               const TNString& plainText);
    // Asks the API whether the login works, without sending anything (window thread; the
    // proxy settings apply as for a send).
    static AccountCheck CheckAccount(const TNContext& ctx, std::string_view login,
                                     std::string_view password);
    // The error code of an "ERROR|<code>|<text>" reply; nothing when the reply is no error reply.
    static std::optional<std::int32_t> ErrorCode(std::string_view document);
    // "Text chyby: …" for a code.
    static TNString ErrorText(std::int32_t code, const TNServiceConfig& service);
    // The unsent-number file: on the desktop the system names, or in the home folder when that
    // desktop does not exist; empty while neither is known.
    static std::filesystem::path UnsentFilePath(const TNDirs& dirs);
    // The uncertain-number file beside the unsent-number file.
    static std::filesystem::path UncertainFilePath(const std::filesystem::path& unsentFile);
    // "Odesláno X z N. Neodeslaná čísla (Y) jsou uložena v souboru …", and a sentence on the
    // uncertain numbers when there are any: the end of a bulk run that did not reach every
    // number. Unsent numbers are named only when there are some, or no uncertain ones.
    static TNString BulkSummary(const TNBulkCounts& counts);
    // A run cut short that the user does not go on with: its refused numbers and those never tried
    // are written to the unsent-number file, its uncertain ones to their own file beside it.
    // The counts say what went where.
    static TNBulkCounts FileLeftOver(const BulkJournal::Run& run, const TNDirs& dirs);
    // The archive's recipient of a bulk run, with its counts.
    static TNString BulkArchiveName(const TNBulkCounts& counts);

private:
    std::int32_t SendRun(const TNContext& ctx, TNOdesilanaZprava& zprava, Tier tier);
};
