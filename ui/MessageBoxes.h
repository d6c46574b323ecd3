#pragma once

#include "platform/Messages.h"

#include <vector>

// The desktop's message boxes: the handler behind platform::ShowMessage. A message asked for
// on another thread is shown on the window thread while the asking thread waits for the answer.
//
// GUI tests answer without a modal loop: answers scripted with SetNextAnswer are taken in order,
// and with unscripted answers allowed every other message gets its harmless button (OK, or No
// to a question). Either way the request is kept for the test to read.
class MessageBoxes {
public:
    static void Install();
    static void Uninstall();

    static void SetNextAnswer(platform::MessageAnswer answer);
    static void SetAnswerUnscripted(bool answer);
    // The messages answered by the test hooks since the last call, oldest first.
    static std::vector<platform::MessageRequest> TakeAnswered();
    // Forgets scripted answers and recorded messages, and shows real boxes again.
    static void ResetTestHooks();

private:
    static platform::MessageAnswer Handle(const platform::MessageRequest& request);
    static platform::MessageAnswer ShowBox(const platform::MessageRequest& request);
};
