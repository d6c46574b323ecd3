#pragma once

#include "core/TNString.h"

#include <cstdint>
#include <string>
#include <string_view>

class TNGlobal;
struct TNContext;

// The controller's work on the sent-message archive for the archive page: the names the rows
// show, deleting messages after the user confirms, and taking a message as the new one.
// Messages are named by their index in the archive; the page maps its rows to them.
namespace archive_control {

// The operator of an archived message, by the gate numbers of the earlier gate lists; empty for
// a number with a foreign prefix.
TNString OperatorName(std::int32_t prefixIndex, std::int32_t gateId);

// The text on one line: line feeds go, carriage returns become spaces (CR LF shows as one space).
TNString SingleLine(const TNString& text);
// The same, appended to `line`.
void AppendSingleLine(std::string& line, std::string_view text);

// Asks first; on Yes the message is removed and the archive file written. True when it was
// removed. Nothing happens for an index outside the archive.
bool DeleteArchivedMessage(TNContext& context, int index);
// Asks first (with the warning that nothing comes back); on Yes every message goes.
bool DeleteWholeArchive(TNContext& context);

// The message becomes the compose page's text; with the setting
// "DoNoveZpravyPouzitCisloPrijemce" also its number and gate become the recipient. The compose
// page's recipient and text changes run in every case.
void ReuseArchivedMessage(TNGlobal& controller, int index);

} // namespace archive_control
