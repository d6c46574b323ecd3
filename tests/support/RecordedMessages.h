#pragma once

#include "platform/Messages.h"

#include <vector>

// Records every message box shown while it lives instead of showing it, and answers each with
// `answer` (OK unless the test says otherwise).
class RecordedMessages {
public:
    RecordedMessages() {
        previous_ = platform::SetMessageHandler([this](const platform::MessageRequest& request) {
            messages.push_back(request);
            return answer;
        });
    }
    ~RecordedMessages() { platform::SetMessageHandler(previous_); }
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;

    std::vector<platform::MessageRequest> messages;
    platform::MessageAnswer answer = platform::MessageAnswer::Ok;

private:
    platform::MessageHandler previous_;
};
