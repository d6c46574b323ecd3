// Each store is saved over and over by a child process that is killed (SIGKILL) at random
// moments. After every kill the store's file must hold exactly the old or the new content and
// load whole, and no more than the one temporary file of the killed save may lie beside it: the
// next save or load clears what a killed save left. A full disk keeps the old content and the
// save reports failure.
#include "CrashStores.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The kills of all stores together stay within about a minute.
constexpr auto kBudgetPerStore = std::chrono::seconds(14);
constexpr int kMaxKillsPerStore = 400;
constexpr int kReplyTimeoutMs = 60'000;

// A running crash_writer; killed when dropped.
class Writer {
public:
    explicit Writer(const std::vector<std::string>& args, bool pipeOutput) {
        std::vector<char*> argv{const_cast<char*>(DORIN_CRASH_WRITER)};
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        int fds[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (pipeOutput && ::pipe2(fds, O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
            output_ = fds[0];
        }
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (fds[1] >= 0)
            ::close(fds[1]);
    }
    ~Writer() {
        if (pid_ > 0)
            Kill();
        if (output_ >= 0)
            ::close(output_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits for the byte the writer sends after each save; false when it ended or hung.
    bool WaitForSave() {
        pollfd ready{output_, POLLIN, 0};
        char byte = 0;
        return ::poll(&ready, 1, kReplyTimeoutMs) == 1 && ::read(output_, &byte, 1) == 1;
    }
    void Kill() {
        ::kill(pid_, SIGKILL);
        Wait();
    }
    // The exit code, or -1 when the writer did not exit normally.
    int Wait() {
        int status = 0;
        const pid_t waited = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The two contents of a store as complete files, with the item count each loads as.
struct Contents {
    std::string bytes[2];
    int items[2] = {0, 0};
};

Contents MakeContents(const crashstores::Store& store, const TempFolder& root) {
    Contents contents;
    for (int content = 0; content < 2; ++content) {
        const fs::path folder = root / ("content" + std::to_string(content));
        fs::create_directories(folder);
        EXPECT_TRUE(store.save(folder, content));
        contents.bytes[content] = TempFolder::ReadFile(folder / store.fileName);
        contents.items[content] = store.load(folder);
        EXPECT_GT(contents.items[content], 0);
    }
    EXPECT_NE(contents.bytes[0], contents.bytes[1]);
    return contents;
}

// The time one save takes in the writer, measured over a few saves.
std::chrono::microseconds SaveTime(const crashstores::Store& store, const fs::path& data) {
    Writer writer({store.name, data.string(), "loop"}, true);
    constexpr int kSaves = 5;
    if (!writer.WaitForSave())
        return {};
    const auto start = Clock::now();
    for (int i = 0; i < kSaves; ++i)
        if (!writer.WaitForSave())
            return {};
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start) / kSaves;
}

// Which content the file holds after a kill: its bytes are one of the two whole files, each of
// which loads whole (MakeContents), or -1.
int ContentAfterKill(const crashstores::Store& store, const Contents& contents,
                     const fs::path& data) {
    const std::string bytes = TempFolder::ReadFile(data / store.fileName);
    const int content = bytes == contents.bytes[0] ? 0 : bytes == contents.bytes[1] ? 1 : -1;
    EXPECT_NE(content, -1) << "the file is neither the old nor the new content (" << bytes.size()
                           << " bytes)";
    return content;
}

int TemporaryFiles(const fs::path& folder) {
    int found = 0;
    for (const auto& name : Names(folder))
        found += name.find(".tmp-") != std::string::npos ? 1 : 0;
    return found;
}

class CrashTest : public ::testing::TestWithParam<crashstores::Store> {};

TEST_P(CrashTest, KilledWhileSavingLoadsAsTheOldOrTheNewContentAndLeavesNoDebris) {
    const crashstores::Store& store = GetParam();
    TempFolder root;
    const Contents contents = MakeContents(store, root);
    const fs::path data = root / "data";
    fs::create_directories(data);
    ASSERT_TRUE(store.save(data, 0));
    const auto saveTime = SaveTime(store, data);
    ASSERT_GT(saveTime.count(), 0) << "the writer did not save";

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // From the end of one save to two saves later: every part of a save gets its kills.
    std::uniform_int_distribution<long> delay(0, 2 * saveTime.count());
    int kills = 0;
    int duringWrite = 0;
    int seen[2] = {0, 0};
    const auto start = Clock::now();
    while (kills < kMaxKillsPerStore && Clock::now() - start < kBudgetPerStore) {
        Writer writer({store.name, data.string(), "loop"}, true);
        ASSERT_TRUE(writer.started());
        ASSERT_TRUE(writer.WaitForSave()) << "the writer could not save";
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        writer.Kill();
        ++kills;
        const int temporaries = TemporaryFiles(data);
        duringWrite += temporaries > 0 ? 1 : 0;
        // The writer's first save removed what earlier kills left.
        ASSERT_LE(temporaries, 1) << "after kill " << kills;
        const int content = ContentAfterKill(store, contents, data);
        ASSERT_GE(content, 0) << "after kill " << kills << ", seed " << seed;
        ++seen[content];
    }
    std::cout << store.name << ": " << kills << " kill points (" << duringWrite
              << " during a write; old content " << seen[0] << ", new " << seen[1]
              << "), one save takes about " << saveTime.count() << " us, seed " << seed << "\n";
    RecordProperty("kill_points", kills);
    EXPECT_GT(duringWrite, 0) << "no kill landed inside a save";

    // One normal save leaves only the store's file.
    ASSERT_TRUE(store.save(data, 0));
    EXPECT_EQ(Names(data), std::set<std::string>{store.fileName});
}

TEST_P(CrashTest, AFullDiskKeepsTheOldContentAndTheSaveReportsFailure) {
    const crashstores::Store& store = GetParam();
    TempFolder root;
    const Contents contents = MakeContents(store, root);
    const fs::path data = root / "data";
    fs::create_directories(data);
    ASSERT_TRUE(store.save(data, 0));
    const std::size_t limit = std::min(contents.bytes[0].size(), contents.bytes[1].size()) / 2;

    Writer writer({store.name, data.string(), "full", std::to_string(limit)}, false);
    ASSERT_TRUE(writer.started());
    EXPECT_EQ(writer.Wait(), 3) << "the save must report that it failed";
    EXPECT_EQ(TempFolder::ReadFile(data / store.fileName), contents.bytes[0]);
    EXPECT_EQ(Names(data), std::set<std::string>{store.fileName});

    // With room again the same save succeeds.
    Writer roomy({store.name, data.string(), "save", "1"}, false);
    EXPECT_EQ(roomy.Wait(), 0);
    EXPECT_EQ(TempFolder::ReadFile(data / store.fileName), contents.bytes[1]);
}

INSTANTIATE_TEST_SUITE_P(Stores, CrashTest, ::testing::ValuesIn(crashstores::kStores),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
