// A bulk run of five numbers killed (SIGKILL, in a child process) at each of its steps, then
// taken up again as the next start offers it. kalvera-service's SMSmanager outbox is the judge:
// no number may get the message twice, and every number ends sent, failed, uncertain (its request
// left, its reply was never recorded: never sent again by the program) or offered again.
#include "sending/BulkJournal.h"
#include "sending/TNOdesilanaZprava.h"
#include "sending/TNSMSmanager.h"
#include "tests/support/ServiceFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using Mark = BulkJournal::Mark;

namespace {

// The progress lines of the whole run: two for each number that goes, three for the refused
// fourth one, and the summary.
constexpr int kLinesOfTheRun = 12;
constexpr const char* kRefused = "12345";

struct ChildEnd {
    bool killed = false;
    int exitCode = -1;
    std::string output;
};

ChildEnd RunChild(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(DORIN_BULK_RUN_CHILD)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    ChildEnd end;
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return end;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char buffer[256];
    for (ssize_t n = 0; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        end.output.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (!started || ::waitpid(pid, &status, 0) != pid)
        return end;
    end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return end;
}

const char* Name(Mark mark) {
    switch (mark) {
    case Mark::Untried:
        return "offered";
    case Mark::Uncertain:
        return "uncertain";
    case Mark::Sent:
        return "sent";
    case Mark::Failed:
        return "failed";
    }
    return "?";
}

class BulkRunCrash : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service = std::make_unique<ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->error();
        ASSERT_TRUE(service->AddSmsManagerAccount("firma", "Heslo123", 100'000'000, 150, 90, {}));
    }
    static void TearDownTestSuite() { service.reset(); }

    // How many messages each national number has received.
    static std::map<std::string, int> Received() {
        std::map<std::string, int> received;
        for (const OutboxEntry& entry : service->ListOutbox())
            ++received[entry.recipient.substr(3)];
        return received;
    }

    ChildEnd Run(const fs::path& folder, int killAt) {
        return RunChild({folder.string(), service->smsManagerUrl(),
                         service->caCertificate().string(), std::to_string(killAt)});
    }

    static inline std::unique_ptr<ServiceFixture> service;
    TempFolder temp;
};

TEST_F(BulkRunCrash, NoNumberGetsTheMessageTwiceWhereverTheRunIsKilled) {
    std::cout << "kill at line | journal after the kill | offer: sent/failed/uncertain/never "
                 "tried | after going on: sent, unsent, uncertain\n";
    for (int killAt = 1; killAt <= kLinesOfTheRun; ++killAt) {
        SCOPED_TRACE("killed at line " + std::to_string(killAt));
        const fs::path folder = temp.path() / ("run" + std::to_string(killAt));
        fs::create_directories(folder);
        std::vector<std::string> numbers;
        for (int i = 1; i <= 5; ++i)
            numbers.push_back(i == 4 ? kRefused : std::to_string(777000000 + killAt * 10 + i));
        std::ofstream(folder / "numbers.txt") << numbers[0] << "\n"
                                              << numbers[1] << "\n"
                                              << numbers[2] << "\n"
                                              << numbers[3] << "\n"
                                              << numbers[4] << "\n";

        ASSERT_TRUE(Run(folder, killAt).killed);
        const fs::path journal = folder / "home/Desktop" / BulkJournal::kFileName;
        const std::optional<BulkJournal::Run> cut = BulkJournal::Read(journal);
        ASSERT_TRUE(cut.has_value());
        ASSERT_EQ(cut->numbers.size(), 5u);
        std::map<std::string, int> received = Received();
        std::string row = "line " + std::to_string(killAt) + " |";
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const Mark mark = cut->marks[i];
            const int got = received[numbers[i]];
            row += std::string(" ") + Name(mark);
            EXPECT_LE(got, 1) << numbers[i];
            if (mark == Mark::Sent) {
                EXPECT_EQ(got, 1) << numbers[i];
            }
            if (mark == Mark::Untried || mark == Mark::Failed) {
                EXPECT_EQ(got, 0) << numbers[i];
            }
            if (mark == Mark::Failed) {
                EXPECT_EQ(numbers[i], kRefused);
            }
        }
        const int sentBefore = cut->Count(Mark::Sent);
        const int uncertain = cut->Count(Mark::Uncertain);
        row += " | " + std::to_string(sentBefore) + "/" + std::to_string(cut->Count(Mark::Failed)) +
               "/" + std::to_string(uncertain) + "/" + std::to_string(cut->Count(Mark::Untried));
        if (cut->finished) {
            // Killed after the run had recorded its end: nothing is offered.
            EXPECT_EQ(cut->Count(Mark::Untried), 0);
            std::cout << row << " | finished, not offered\n";
            continue;
        }

        // Going on sends only the numbers never tried.
        const ChildEnd resumed = Run(folder, 0);
        ASSERT_EQ(resumed.exitCode, 0);
        int result = 0, sent = 0, unsent = 0, uncertainAfter = 0;
        ASSERT_EQ(std::sscanf(resumed.output.c_str(), "%d %d %d %d", &result, &sent, &unsent,
                              &uncertainAfter),
                  4)
            << resumed.output;
        received = Received();
        int delivered = 0;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const int got = received[numbers[i]];
            EXPECT_LE(got, 1) << numbers[i];
            delivered += got;
            if (cut->marks[i] == Mark::Untried && numbers[i] != kRefused) {
                EXPECT_EQ(got, 1) << numbers[i];
            }
        }
        // Four numbers can go, and did; the refused one is unsent unless its reply was never
        // recorded, which makes it uncertain like any other.
        const bool refusedUncertain = cut->marks[3] == Mark::Uncertain;
        EXPECT_EQ(delivered, 4);
        EXPECT_EQ(sent + unsent + uncertainAfter, 5);
        EXPECT_EQ(uncertainAfter, uncertain);
        EXPECT_EQ(unsent, refusedUncertain ? 0 : 1);
        EXPECT_EQ(result,
                  uncertain > 0 || unsent > 0 ? SendResult::kPartlySent : SendResult::kSent);
        const std::optional<BulkJournal::Run> after = BulkJournal::Read(journal);
        ASSERT_TRUE(after.has_value());
        EXPECT_TRUE(after->finished);
        std::cout << row << " | " << sent << ", " << unsent << ", " << uncertainAfter << "\n";
    }
}

} // namespace
