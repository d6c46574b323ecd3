#pragma once

#include "core/TNString.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct TNContext;
struct TNServiceConfig;
class TNDirs;
class TNOdesilanaZprava;

// Sends the message in flight through the SMSmanager HTTP API with the user's own SMSmanager
// account: gate 5 (tier "high", with an optional sender) and gate 6 (tier "lowcost"). One GET
// per recipient; in import mode every imported number in turn, the numbers that were not sent
// going to a file on the desktop.
class TNSMSmanager {
public:
    enum class Tier { High, LowCost };

    static constexpr const char* kUnsentFileName = "Neodeslano ze SMS Virnelu.txt";

    // One run each, on the worker thread. Results: SendResult::kSent (a bulk run went through
    // its whole list), kCancelled, kNotSent (no response or a reply of no known form), or the
    // SMSmanager error code of the reply.
    std::int32_t SendHigh(const TNContext& ctx, TNOdesilanaZprava& zprava);
    std::int32_t SendLowCost(const TNContext& ctx, TNOdesilanaZprava& zprava);

    // The request URL for one recipient (nine digits) and the message reduced to plain ASCII.
    static std::string SendUrl(const TNContext& ctx, Tier tier, std::string_view number,
                               const TNString& plainText);
    // The error code of an "ERROR|<code>|<text>" reply; nothing when the reply is no error reply.
    static std::optional<std::int32_t> ErrorCode(std::string_view document);
    // "Text chyby: …" for a code.
    static TNString ErrorText(std::int32_t code, const TNServiceConfig& service);
    // The unsent-number file on the user's desktop; empty while the desktop is unknown.
    static std::filesystem::path UnsentFilePath(const TNDirs& dirs);

private:
    std::int32_t SendRun(const TNContext& ctx, TNOdesilanaZprava& zprava, Tier tier);
};
