/*
 * Routes platform message requests to Qt message boxes once Install makes Handle the handler.
 * Handle first asks the test hooks, which answer from a script of queued answers or, when told to,
 * harmlessly. Without an application, or while it is closing, it answers harmlessly. On the
 * application's thread it shows the box directly; from any other thread it runs the box on that
 * thread and blocks until it is answered. All test state sits in one static record guarded by one
 * mutex.
 */
#include "ui/MessageBoxes.h"

#include "ui/Text.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageRequest;

// The script is consumed from the front. answered records only requests answered by the hooks, not
// ones shown in a real box.
struct TestHooks {
    std::mutex mutex;
    std::deque<MessageAnswer> script;
    bool answerUnscripted = false;
    std::vector<MessageRequest> answered;
};

TestHooks& Hooks() {
    static TestHooks hooks;
    return hooks;
}

// Yes/no questions get No and every other request gets Ok, so an unseen question never confirms
// anything.
MessageAnswer HarmlessAnswer(const MessageRequest& request) {
    return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

// Scripted answers win over answerUnscripted. For example, with the script {Yes} and
// answerUnscripted true, the first request gets Yes and a second yes/no request gets No. nullopt
// lets a real box show.
std::optional<MessageAnswer> HookAnswer(const MessageRequest& request) {
    TestHooks& hooks = Hooks();
    std::lock_guard lock(hooks.mutex);
    if (!hooks.script.empty()) {
        const MessageAnswer answer = hooks.script.front();
        hooks.script.pop_front();
        hooks.answered.push_back(request);
        return answer;
    }
    if (hooks.answerUnscripted) {
        hooks.answered.push_back(request);
        return HarmlessAnswer(request);
    }
    return std::nullopt;
}

// None, and any value not listed, fall through to NoIcon.
QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void MessageBoxes::Install() {
    platform::SetMessageHandler(&MessageBoxes::Handle);
}

void MessageBoxes::Uninstall() {
    platform::SetMessageHandler(nullptr);
}

void MessageBoxes::SetNextAnswer(MessageAnswer answer) {
    std::lock_guard lock(Hooks().mutex);
    Hooks().script.push_back(answer);
}

void MessageBoxes::SetAnswerUnscripted(bool answer) {
    std::lock_guard lock(Hooks().mutex);
    Hooks().answerUnscripted = answer;
}

std::vector<MessageRequest> MessageBoxes::TakeAnswered() {
    std::lock_guard lock(Hooks().mutex);
    // The recorded requests are handed over and the list is left empty.
    return std::exchange(Hooks().answered, {});
}

void MessageBoxes::ResetTestHooks() {
    std::lock_guard lock(Hooks().mutex);
    Hooks().script.clear();
    Hooks().answered.clear();
    Hooks().answerUnscripted = false;
}

MessageAnswer MessageBoxes::Handle(const MessageRequest& request) {
    if (const std::optional<MessageAnswer> answer = HookAnswer(request))
        return *answer;
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QCoreApplication::closingDown())
        return HarmlessAnswer(request);
    // A blocking queued call from the application's own thread would deadlock, so that case shows
    // the box directly.
    if (QThread::currentThread() == application->thread())
        return ShowBox(request);
    // The harmless answer stays if the queued call does not run. The references to answer and
    // request stay valid because this thread blocks until the call returns.
    MessageAnswer answer = HarmlessAnswer(request);
    QMetaObject::invokeMethod(
        application, [&answer, &request] { answer = ShowBox(request); },
        Qt::BlockingQueuedConnection);
    return answer;
}

MessageAnswer MessageBoxes::ShowBox(const MessageRequest& request) {
    // The box's parent is the active window, which may be null.
    QMessageBox box(BoxIcon(request.icon), FromCz(request.title), FromCz(request.text),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("messageBox"));
    // Texts from the service (a refusal, a notice) are shown as they came, never as markup.
    box.setTextFormat(Qt::PlainText);
    // Ano is the default button and Escape picks Ne; any outcome other than clicking Ano counts as
    // No.
    if (request.buttons == MessageButtons::YesNo) {
        QPushButton* yes = box.addButton(Qz("Ano"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(Qz("Ne"), QMessageBox::NoRole);
        yes->setObjectName(QStringLiteral("buttonYes"));
        no->setObjectName(QStringLiteral("buttonNo"));
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    // A single OK button serves both Enter and Escape, and the answer is always Ok.
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("buttonOk"));
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return MessageAnswer::Ok;
}
