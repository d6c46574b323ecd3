#pragma once

#include <functional>
#include <string>

// The one way any layer shows a message box. The desktop installs a handler that shows a real
// dialog; tests install one that records the request and answers as scripted. Without a handler
// a message is written to standard error and answered with the default button.
namespace platform {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

struct MessageRequest {
    std::string title; // Windows-1250 bytes
    std::string text;  // Windows-1250 bytes
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
};

using MessageHandler = std::function<MessageAnswer(const MessageRequest&)>;

// Installs the handler and returns the previous one.
MessageHandler SetMessageHandler(MessageHandler handler);
MessageAnswer ShowMessage(const MessageRequest& request);

} // namespace platform
