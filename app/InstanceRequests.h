#pragma once

#include "core/TNString.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TNContext;

// What another program of the same user (the command-line program) asks of the running desktop
// program over its single-instance socket. The running program holds the user's archive in
// memory and writes it whole, so a message sent elsewhere is archived through it; writing the
// file behind its back would be lost at its next save.
namespace instance_requests {

// A message sent elsewhere for the account whose key names the data folder.
struct SentMessage {
    std::string userKey;
    std::int32_t withoutPrefix = 0;
    TNString number;
    TNString name;
    TNString text;
    std::int32_t gateId = 0;
};

// Answers of the running program.
inline constexpr const char* kArchived = "archived";
// Nobody, or another account, is signed in there: the asker writes the archive file itself.
inline constexpr const char* kNotSignedIn = "not-signed-in";
inline constexpr const char* kArchiveFailed = "archive-failed";
inline constexpr const char* kUnknown = "unknown";

// One line without its line end; every text goes as hexadecimal bytes.
std::string ArchiveRequest(const SentMessage& message);
std::optional<SentMessage> ParseArchiveRequest(std::string_view line);

// The running program's side, on its window thread: archives the message when its account is the
// one signed in.
std::string Handle(TNContext& context, const std::string& line);

} // namespace instance_requests
