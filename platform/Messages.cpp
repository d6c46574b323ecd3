#include "platform/Messages.h"

#include <QByteArray>
#include <QStringDecoder>

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex& HandlerMutex() {
    static std::mutex mutex;
    return mutex;
}

MessageHandler& CurrentHandler() {
    static MessageHandler handler;
    return handler;
}

// Message texts are Windows-1250; the terminal expects UTF-8.
std::string ForTerminal(const std::string& win1250) {
    QStringDecoder decoder("windows-1250");
    if (!decoder.isValid())
        return win1250;
    const QString text = decoder(QByteArray::fromStdString(win1250));
    return text.toUtf8().toStdString();
}

// Without a desktop nobody can answer, so the harmless button is taken: OK, or No to a question.
MessageAnswer AnswerOnStandardError(const MessageRequest& request) {
    std::fprintf(stderr, "[%s] %s\n", ForTerminal(request.title).c_str(),
                 ForTerminal(request.text).c_str());
    return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

} // namespace

MessageHandler SetMessageHandler(MessageHandler handler) {
    std::lock_guard lock(HandlerMutex());
    return std::exchange(CurrentHandler(), std::move(handler));
}

MessageAnswer ShowMessage(const MessageRequest& request) {
    MessageHandler handler;
    {
        std::lock_guard lock(HandlerMutex());
        handler = CurrentHandler();
    }
    // Called outside the lock: a handler may show a message itself or replace the handler.
    return handler ? handler(request) : AnswerOnStandardError(request);
}

} // namespace platform
