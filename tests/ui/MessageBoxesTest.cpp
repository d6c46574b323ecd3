/*
 * Tests the message box layer. Answers queued with SetNextAnswer are handed out in order to
 * callers on any thread, and each answered request is recorded for TakeAnswered. With
 * SetAnswerUnscripted, requests left over get a default button. Otherwise a real QMessageBox opens
 * on the window thread. SetUp and TearDown reset the hooks and install or uninstall around every
 * test, so no script or record carries into the next one. Real boxes are driven by a QTimer that
 * every 20 ms looks for the active modal widget and clicks or closes it.
 */
#include "ui/MessageBoxes.h"
#include "core/Win1250.h"
#include "tests/ui/GuiTestSupport.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageRequest;

class MessageBoxesTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBoxes::ResetTestHooks();
        MessageBoxes::Install();
    }
    void TearDown() override {
        MessageBoxes::Uninstall();
        MessageBoxes::ResetTestHooks();
    }

    // Asks on a thread of its own while the window thread handles events; the answer.
    MessageAnswer AskFromWorker(const MessageRequest& request) {
        // Only a placeholder; the worker overwrites it through the reference capture.
        MessageAnswer answer = MessageAnswer::Ok;
        std::unique_ptr<QThread> worker(
            QThread::create([&] { answer = platform::ShowMessage(request); }));
        worker->start();
        // Waiting here, not blocking, lets this thread serve the box the worker asks for.
        EXPECT_TRUE(WaitFor([&] { return worker->isFinished(); }));
        // Joins after isFinished, so the answer is fully written and the QThread is stopped before
        // unique_ptr destroys it.
        worker->wait();
        return answer;
    }
};

// The requests carry Win-1250 bytes, so the Czech literals are converted; the real-box test
// expects the same words back as UTF-8 text.
const MessageRequest kQuestion{ToWin1250("Automatická aktualizace"), ToWin1250("Pokračovat?"),
                               MessageIcon::Question, MessageButtons::YesNo};
const MessageRequest kError{"CHYBA", ToWin1250("Dialogové okno se nepodařilo otevřít!"),
                            MessageIcon::Error, MessageButtons::Ok};

TEST_F(MessageBoxesTest, ScriptedAnswersAreTakenInOrderFromAnyThread) {
    // Two answers queued: the direct call takes No, the worker then takes Yes, whatever thread
    // asks.
    MessageBoxes::SetNextAnswer(MessageAnswer::No);
    MessageBoxes::SetNextAnswer(MessageAnswer::Yes);
    EXPECT_EQ(platform::ShowMessage(kQuestion), MessageAnswer::No);
    EXPECT_EQ(AskFromWorker(kQuestion), MessageAnswer::Yes);

    const std::vector<MessageRequest> answered = MessageBoxes::TakeAnswered();
    ASSERT_EQ(answered.size(), 2u);
    EXPECT_EQ(answered[0].title, kQuestion.title);
    EXPECT_EQ(answered[1].text, kQuestion.text);
    EXPECT_EQ(answered[1].icon, MessageIcon::Question);
    // TakeAnswered empties the record it returns.
    EXPECT_TRUE(MessageBoxes::TakeAnswered().empty());
}

TEST_F(MessageBoxesTest, UnscriptedMessagesGetTheHarmlessButtonWhenAllowed) {
    MessageBoxes::SetAnswerUnscripted(true);
    MessageBoxes::SetNextAnswer(MessageAnswer::Yes);
    EXPECT_EQ(platform::ShowMessage(kQuestion), MessageAnswer::Yes); // the script comes first
    // With the script used up, a yes/no question falls back to No and an error to Ok; all three
    // calls are recorded.
    EXPECT_EQ(platform::ShowMessage(kQuestion), MessageAnswer::No);
    EXPECT_EQ(platform::ShowMessage(kError), MessageAnswer::Ok);
    EXPECT_EQ(MessageBoxes::TakeAnswered().size(), 3u);
}

// Without a script a real box opens on the window thread, with the title, text, icon and
// Czech buttons asked for, while the asking worker waits for the click.
TEST_F(MessageBoxesTest, AWorkersQuestionShowsARealBoxOnTheWindowThread) {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    // ShowMessage blocks this thread's caller, so the box can only be reached from a timer fired
    // inside its event loop.
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer may fire before the box is up; it simply tries again on the next tick.
        if (box == nullptr)
            return;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        // Found by object name, not by the Czech caption, which is checked separately.
        box->findChild<QAbstractButton*>(QStringLiteral("buttonYes"))->click();
    });
    clicker.start(20);

    EXPECT_EQ(AskFromWorker(kQuestion), MessageAnswer::Yes);
    EXPECT_EQ(title, QString::fromUtf8("Automatická aktualizace"));
    EXPECT_EQ(text, QString::fromUtf8("Pokračovat?"));
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_TRUE(buttons.contains(QStringLiteral("Ano")));
    EXPECT_TRUE(buttons.contains(QStringLiteral("Ne")));
    // An answer given by a real click is not added to the scripted record.
    EXPECT_TRUE(MessageBoxes::TakeAnswered().empty());
}

// A notice or a refusal from the service is text: "<b>" or a link in it is shown as typed, never
// as formatting or a live link.
TEST_F(MessageBoxesTest, TheServicesTextIsShownAsPlainText) {
    const QString markup = QStringLiteral("<b>Pozor</b> <a href=\"https://example.cz\">odkaz</a>");
    std::optional<Qt::TextFormat> format;
    QString shown;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label != nullptr) {
            format = label->textFormat();
            shown = label->text();
        }
        // The box has a single Ok button here.
        box->findChild<QAbstractButton*>(QStringLiteral("buttonOk"))->click();
    });
    clicker.start(20);

    platform::ShowMessage(
        {"Info", ToWin1250(markup.toStdString()), MessageIcon::Information, MessageButtons::Ok});
    ASSERT_TRUE(format.has_value());
    // Plain text means the markup is neither rendered nor turned into a link.
    EXPECT_EQ(*format, Qt::PlainText);
    EXPECT_EQ(shown, markup);
}

TEST_F(MessageBoxesTest, ClosingAQuestionWithoutChoosingAnswersNo) {
    QTimer closer;
    // Closing the window chooses no button at all.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    closer.start(20);
    EXPECT_EQ(platform::ShowMessage(kQuestion), MessageAnswer::No);
}

} // namespace

namespace {

// Qt's own dialogs (the import's file dialog) speak Czech with the rest of the program.
TEST(QtTextsTest, TheFileDialogSpeaksCzech) {
    QFileDialog dialog;
    // Without this the platform dialog may be used, and the Qt widgets searched for below would
    // not exist.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Zrušit"));
    const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    // Only the English default is ruled out, not one exact Czech wording.
    EXPECT_NE(lookIn->text(), QStringLiteral("Look in:"));
}

} // namespace
