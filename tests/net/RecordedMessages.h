#pragma once

#include "platform/Messages.h"

#include <vector>

// Records every message box shown while it lives and answers each with OK.
class RecordedMessages {
public:
    RecordedMessages() {
        previous_ = platform::SetMessageHandler([this](const platform::MessageRequest& request) {
            messages.push_back(request);
            return platform::MessageAnswer::Ok;
        });
    }
    ~RecordedMessages() { platform::SetMessageHandler(previous_); }
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;

    std::vector<platform::MessageRequest> messages;

private:
    platform::MessageHandler previous_;
};
