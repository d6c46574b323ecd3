/*
 * Tests the platform layer that TNCommon uses: message boxes shown through a replaceable handler,
 * e-mail checks that explain themselves through it, and the report when a temporary folder fails.
 * It also covers opening addresses with the opener found on PATH, the millisecond tick and
 * last-input clock, and the split between the program's own environment variables and the user's.
 * Fixtures change global state for one test and restore it in TearDown: ScriptedMessages swaps the
 * message handler, ShellOpen the PATH variable. Tests without a fixture keep the handler that
 * SetMessageHandler returns and put it back before their expectations run.
 */
#include "core/TNCommon.h"
#include "core/Win1250.h"
#include "platform/Environment.h"
#include "platform/IdleTime.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageRequest;

// Records every message box and answers as the test says.
class ScriptedMessages : public ::testing::Test {
protected:
    // SetMessageHandler returns the handler it replaces. Keeping it lets TearDown restore it, so
    // later tests do not keep calling this lambda, which captures a fixture that no longer exists.
    void SetUp() override {
        previous_ = platform::SetMessageHandler([this](const MessageRequest& request) {
            shown.push_back(request);
            return answer;
        });
    }
    void TearDown() override { platform::SetMessageHandler(previous_); }

    // Every request since the last clear, in order; tests clear it before each case they count.
    std::vector<MessageRequest> shown;
    // What the handler answers for every box; a test sets it before the call whose answer it
    // checks.
    MessageAnswer answer = MessageAnswer::Ok;

private:
    platform::MessageHandler previous_;
};

// Each explanation that CheckEmail shows ends with this sample line, so every expected text below
// is the case's message followed by it.
const std::string kSampleLine = "\nVzor e-mailové adresy: jan.novak@seznam.cz";

TEST_F(ScriptedMessages, CheckEmailShowsItsExplanationWhenAsked) {
    struct Case {
        const char* text;
        std::string message;
    };
    // One case per failing check. For each, the showing call (second argument true) must produce
    // exactly one box. Its text must equal what EmailErrorText gives for the code that the silent
    // call returns.
    const Case cases[] = {
        {nullptr, "E-mailová adresa není zadána!"},
        {"", "E-mailová adresa není zadána!"},
        {"jan.novak.seznam.cz", "E-mailová adresa neobsahuje žádný zavináč (znak \"@\").\nKaždá "
                                "e-mailová adresa musí obsahovat právě jeden zavináč."},
        {"a@b@c.cz", "E-mailová adresa obsahuje příliš mnoho zavináčů (znak \"@\").\nKaždá "
                     "e-mailová adresa musí obsahovat právě jeden zavináč."},
        {"@seznam.cz", "Zavináč (znak \"@\") nesmí být na začátku e-mailové adresy!"},
        {"jan@", "Zavináč (znak \"@\") nesmí být na konci e-mailové adresy!"},
        {"jan novak@seznam.cz",
         "E-mailová adresa obsahuje nepovolené znaky!\n\nPovolené znaky jsou:\n"
         "abcdefghijklmnopqrstuvwxyz\nABCDEFGHIJKLMNOPQRSTUVWXYZ\n0123456789\n@ _ . -\n"},
        {"jan@seznamcz", "Za zavináčem (znak \"@\") není žádná tečka!\nKaždá e-mailová adresa "
                         "musí za zavináčem obsahovat alespoň jednu tečku."},
    };
    for (const Case& c : cases) {
        shown.clear();
        TNCommon::CheckEmail(c.text, true);
        // Exactly one box per call, for a null text too; a case that showed nothing or two boxes
        // stops the loop here.
        ASSERT_EQ(shown.size(), 1u) << (c.text ? c.text : "(null)");
        EXPECT_EQ(shown[0].title, "CHYBA");
        // Expected messages are written in UTF-8 and converted, because the box receives
        // Windows-1250 bytes.
        EXPECT_EQ(shown[0].text, ToWin1250(c.message + kSampleLine));
        EXPECT_EQ(shown[0].buttons, MessageButtons::Ok);
        // Links the two paths: the silent call's code, turned into text, must match the shown text
        // byte for byte.
        EXPECT_EQ(TNCommon::EmailErrorText(TNCommon::CheckEmail(c.text, false)), shown[0].text);
    }
}

TEST_F(ScriptedMessages, ForbiddenCharactersMessageHasAnEmptyLineBeforeTheSample) {
    TNCommon::CheckEmail("jan novak@seznam.cz", true);
    ASSERT_EQ(shown.size(), 1u);
    // The forbidden-character message already ends with a line break and the sample line starts
    // with one, which gives the blank line. The second check rules out a zero byte inside the
    // text.
    EXPECT_NE(shown[0].text.find("@ _ . -\n\nVzor e-mail"), std::string::npos);
    EXPECT_EQ(shown[0].text.find('\0'), std::string::npos);
}

TEST_F(ScriptedMessages, CheckEmailIsSilentWithoutATextOrWhenNotAsked) {
    // Codes -8 and -9 and a valid address show nothing even when asked, and EmailErrorText has no
    // text for them, for 2 or for -10. The -4 and null cases are called with showing turned off.
    EXPECT_EQ(TNCommon::CheckEmail("jan@seznam.c", true), -8);
    EXPECT_EQ(TNCommon::CheckEmail("jan@.cz", true), -9);
    EXPECT_EQ(TNCommon::CheckEmail("jan@seznam.cz", true), 1);
    EXPECT_EQ(TNCommon::CheckEmail("@", false), -4);
    EXPECT_EQ(TNCommon::CheckEmail(nullptr, false), 0);
    EXPECT_TRUE(shown.empty());
    for (int code : {-8, -9, 1, 2, -10})
        EXPECT_EQ(TNCommon::EmailErrorText(code), "") << code;
}

// The provider names a folder beneath a plain file, so creating it fails. MakeTempFileName must
// still show one error box and return a name starting with that folder and the prefix.
TEST_F(ScriptedMessages, TempFolderThatCannotBeMadeIsReportedAndTheNameBuiltAnyway) {
    const TempFolder folder;
    folder.Write("blocker", "x");
    const fs::path blocker = folder / "blocker";
    TNCommon common;
    const std::string temp = (blocker / "Temp").string() + "/";
    common.SetTempFolderProvider([&temp] { return temp; });

    const std::string name = common.MakeTempFileName("web");

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Chyba");
    EXPECT_EQ(shown[0].text, ToWin1250("Nepodařilo se vytvořit dočasnou složku!\nProgram "
                                       "pravděpodobně nebude pracovat správně."));
    EXPECT_EQ(shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(shown[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(name.rfind(temp + "web_", 0), 0u) << name;

    shown.clear();
    // With no provider set there is no folder to put in front, so the name starts with the prefix
    // itself, and the failure is still shown once.
    TNCommon withoutFolder;
    EXPECT_EQ(withoutFolder.MakeTempFileName("x").rfind("x_", 0), 0u);
    EXPECT_EQ(shown.size(), 1u) << "no temporary folder is known";
}

TEST_F(ScriptedMessages, HandlerAnswerIsReturned) {
    answer = MessageAnswer::Yes;
    // ShowMessage passes the whole request to the installed handler and returns its answer.
    EXPECT_EQ(
        platform::ShowMessage({"Otázka", "Opravdu?", MessageIcon::Question, MessageButtons::YesNo}),
        MessageAnswer::Yes);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, MessageIcon::Question);
}

TEST_F(ScriptedMessages, SetMessageHandlerReturnsThePreviousOne) {
    int second = 0;
    // Installing a second handler returns the fixture's handler. While the second one is in place
    // the fixture's list stays empty; reinstalling the returned handler sends boxes back to the
    // fixture.
    auto mine = platform::SetMessageHandler([&second](const MessageRequest&) {
        ++second;
        return MessageAnswer::No;
    });
    ASSERT_TRUE(mine);
    EXPECT_EQ(platform::ShowMessage({"T", "x", MessageIcon::None, MessageButtons::Ok}),
              MessageAnswer::No);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(shown.empty());

    platform::SetMessageHandler(mine);
    platform::ShowMessage({"T", "x", MessageIcon::None, MessageButtons::Ok});
    EXPECT_EQ(shown.size(), 1u);
}

TEST(Messages, HandlersMaySwapWhileOthersShowMessages) {
    // Atomic because four threads can run the handler at the same time.
    std::atomic<int> handled{0};
    const auto counting = [&handled](const MessageRequest&) {
        ++handled;
        return MessageAnswer::Yes;
    };
    const auto previous = platform::SetMessageHandler(counting);
    std::vector<std::thread> threads;
    // Four threads show 200 boxes each while this thread reinstalls the handler 200 times. All 800
    // requests must reach a handler; none may be lost during a swap.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i)
                platform::ShowMessage({"T", "x", MessageIcon::None, MessageButtons::YesNo});
        });
    }
    for (int i = 0; i < 200; ++i)
        platform::SetMessageHandler(counting);
    for (std::thread& thread : threads)
        thread.join();
    platform::SetMessageHandler(previous);
    EXPECT_EQ(handled.load(), 800);
}

TEST(Messages, WithoutAHandlerTheHarmlessButtonIsTaken) {
    // With no handler installed, ShowMessage prints the text to standard error and chooses the
    // harmless button: Ok for an Ok box, No for a Yes/No question.
    const auto previous = platform::SetMessageHandler(nullptr);
    ::testing::internal::CaptureStderr();
    const MessageAnswer ok = platform::ShowMessage(
        {"Chyba", ToWin1250("Nelze uložit soubor."), MessageIcon::Error, MessageButtons::Ok});
    const MessageAnswer question =
        platform::ShowMessage({"Dotaz", "Smazat?", MessageIcon::Question, MessageButtons::YesNo});
    const std::string printed = ::testing::internal::GetCapturedStderr();
    platform::SetMessageHandler(previous);

    EXPECT_EQ(ok, MessageAnswer::Ok);
    EXPECT_EQ(question, MessageAnswer::No);
    // The text was passed as Windows-1250, yet the UTF-8 form is found, so the printed text is
    // converted back.
    EXPECT_NE(printed.find("Nelze uložit soubor."), std::string::npos) << printed;
    EXPECT_NE(printed.find("Smazat?"), std::string::npos);
}

// Runs OpenDocument with a PATH that holds only the given folder.
class ShellOpen : public ::testing::Test {
protected:
    // PATH is replaced by the temporary folder alone, so only an opener written there can be
    // found. TearDown restores the saved value, or an empty one if PATH was unset.
    void SetUp() override {
        savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", folder_.path().c_str(), 1);
    }
    void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

    // An xdg-open stand-in that writes its arguments, one a line, into `opened`.
    void InstallOpener() const {
        const fs::path script = folder_ / "xdg-open";
        // The script sets its own PATH for printf and mv, writes one argument per line into a
        // .part file and then renames it, so the test never reads a half-written file.
        std::ofstream(script) << "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\n' \"$@\" > \""
                              << Opened().string() << ".part\"\nmv \"" << Opened().string()
                              << ".part\" \"" << Opened().string() << "\"\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    fs::path Opened() const { return folder_ / "opened"; }

private:
    TempFolder folder_;
    std::string savedPath_;
};

TEST_F(ShellOpen, HandsTheAddressOverAsOneArgument) {
    InstallOpener();
    // The address holds a space, a semicolon, a command substitution and an ampersand. If a shell
    // split or ran it, the opener would get more than one line, or a line different from the
    // address.
    const std::string address = "https://example.org/a b;$(touch x)&c=1";
    EXPECT_EQ(TNCommon::OpenDocument(address.c_str()), 42);
    // The opener may finish after OpenDocument returns, so the test polls up to 500 times at 10 ms
    // for the renamed file.
    for (int i = 0; i < 500 && !fs::exists(Opened()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(Opened());
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, address);
    EXPECT_FALSE(std::getline(in, line)) << "exactly one argument";
}

TEST_F(ShellOpen, FailsWithoutAnOpenerOrAnAddress) {
    // Without an opener on PATH the call returns 0. With one installed, an empty or null address
    // still returns 0.
    EXPECT_EQ(TNCommon::OpenDocument("https://example.org/"), 0);
    InstallOpener();
    EXPECT_EQ(TNCommon::OpenDocument(""), 0);
    EXPECT_EQ(TNCommon::OpenDocument(nullptr), 0);
}

TEST(IdleTime, TickCountIsMonotonic) {
    const std::int64_t first = platform::TickCountMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::int64_t second = platform::TickCountMs();
    // The difference must cover the 20 ms sleep and stay under five seconds.
    EXPECT_GE(second - first, 20);
    EXPECT_LT(second - first, 5000);

    // NoteUserInput records the current tick, so the value is no earlier than the last reading.
    // SetLastInputTickMs sets the value directly, which lets idle-time tests backdate it.
    platform::NoteUserInput();
    EXPECT_GE(platform::LastInputTickMs(), second);
    platform::SetLastInputTickMs(1234);
    EXPECT_EQ(platform::LastInputTickMs(), 1234);
}

// The program's own switches stay out of the programs it opens; a value the user set is left as it
// is and goes on to them.
TEST(Environment, OwnVariablesStayOutOfStartedProgramsAndTheUsersOwnStays) {
    ::unsetenv("DORIN_TEST_OWN");
    ::setenv("DORIN_TEST_USERS", "user", 1);
    // SetOwnVariable sets a name that is unset but leaves a value the user already set untouched.
    // ChildEnvironment drops the variable the program set and passes on the user's value and PATH
    // as they are.
    platform::SetOwnVariable("DORIN_TEST_OWN", "1");
    platform::SetOwnVariable("DORIN_TEST_USERS", "program");
    EXPECT_STREQ(std::getenv("DORIN_TEST_OWN"), "1");
    EXPECT_STREQ(std::getenv("DORIN_TEST_USERS"), "user");

    const QProcessEnvironment child = platform::ChildEnvironment();
    EXPECT_FALSE(child.contains(QStringLiteral("DORIN_TEST_OWN")));
    EXPECT_EQ(child.value(QStringLiteral("DORIN_TEST_USERS")), QStringLiteral("user"));
    EXPECT_EQ(child.value(QStringLiteral("PATH")), QString::fromLocal8Bit(std::getenv("PATH")));
}

// A program started by the program (a restart of itself, the desktop's opener) gets the user's
// environment, not the program's own switches.
TEST(Environment, StartedProgramsRunWithoutTheOwnVariables) {
    const TempFolder folder;
    ::unsetenv("DORIN_TEST_STARTED_OWN");
    ::setenv("DORIN_TEST_STARTED_USERS", "user", 1);
    platform::SetOwnVariable("DORIN_TEST_STARTED_OWN", "1");
    const std::filesystem::path seen = folder.path() / "environment";
    // The child shell writes its environment to a .part file and renames it, so the poll below
    // sees the file only once it is complete.
    const std::string script = "env > '" + seen.string() + ".part' && mv '" + seen.string() +
                               ".part' '" + seen.string() + "'";
    // The child may still be running when StartProgram returns, so the test polls for up to ten
    // seconds.
    ASSERT_TRUE(platform::StartProgram("/bin/sh", {"-c", script}));
    for (int i = 0; i < 1000 && !std::filesystem::exists(seen); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The leading line break lets the search match the user's variable as a whole line, from the
    // line's start to its end.
    const std::string environment = "\n" + TempFolder::ReadFile(seen);
    EXPECT_EQ(environment.find("DORIN_TEST_STARTED_OWN="), std::string::npos);
    EXPECT_NE(environment.find("\nDORIN_TEST_STARTED_USERS=user\n"), std::string::npos)
        << environment;
    // A program path that does not exist makes StartProgram return false.
    EXPECT_FALSE(platform::StartProgram((folder.path() / "missing").string(), {}));
}

} // namespace
