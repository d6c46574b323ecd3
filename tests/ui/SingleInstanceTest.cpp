#include "platform/SingleInstance.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

sockaddr_un AddressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Another program on the listening socket, talking raw bytes.
class RawPeer {
public:
    explicit RawPeer(const std::filesystem::path& socketPath)
        : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const sockaddr_un address = AddressOf(socketPath);
        connected_ =
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawPeer() { ::close(fd_); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return connected_; }

    // Sends on a thread of its own while the owner's event loop runs (a large amount blocks
    // until the owner reads or hangs up). Returns how much went out.
    std::size_t Send(const std::string& bytes) const {
        std::atomic<bool> done = false;
        std::size_t sent = 0;
        std::thread sender([&] {
            while (sent < bytes.size()) {
                const ssize_t n =
                    ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            done = true;
        });
        const bool finished = WaitFor([&] { return done.load(); }, 10000);
        if (!finished)
            ::shutdown(fd_, SHUT_RDWR); // unblocks the sender so the test can report
        sender.join();
        EXPECT_TRUE(finished) << "the owner neither read nor hung up";
        return sent;
    }

    // True once the owner has hung up on this peer.
    bool ClosedByOwner() const {
        char byte;
        const ssize_t n = ::recv(fd_, &byte, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

private:
    int fd_;
    bool connected_ = false;
};

// A second instance's request, made from another thread while this one runs the event loop.
bool SignalFromAnotherThread(const platform::SingleInstance& asker) {
    std::atomic<bool> done = false;
    bool delivered = false;
    std::thread thread([&] {
        delivered = asker.SignalRunningInstance();
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }));
    thread.join();
    return delivered;
}

// A second instance is turned away and brings the first one forward.
TEST(SingleInstance, ASecondInstanceFailsAndTheFirstReceivesRestore) {
    TempFolder folder;
    platform::SingleInstance first("Dorin", folder.path());
    int restored = 0;
    ASSERT_TRUE(first.Acquire([&] { ++restored; }));
    EXPECT_TRUE(std::filesystem::exists(first.LockFile()));
    // Only the user can reach the socket.
    struct stat node {};
    ASSERT_EQ(::stat(first.SocketPath().c_str(), &node), 0);
    EXPECT_TRUE(S_ISSOCK(node.st_mode));
    EXPECT_EQ(node.st_mode & 0777, 0600u);

    platform::SingleInstance second("Dorin", folder.path());
    EXPECT_FALSE(second.Acquire([] {}));
    EXPECT_FALSE(second.IsOwner());

    EXPECT_TRUE(SignalFromAnotherThread(second));
    EXPECT_EQ(restored, 1);

    // Once the first has ended, the lock is free again and nothing listens.
    first.Release();
    EXPECT_FALSE(std::filesystem::exists(first.LockFile()));
    EXPECT_FALSE(std::filesystem::exists(first.SocketPath()));
    EXPECT_TRUE(second.Acquire([] {}));
}

TEST(SingleInstance, DifferentLockNamesRunSideBySide) {
    TempFolder folder;
    platform::SingleInstance normal("Dorin", folder.path());
    platform::SingleInstance development("DorinDEBUG", folder.path());
    EXPECT_TRUE(normal.Acquire([] {}));
    EXPECT_TRUE(development.Acquire([] {}));
}

TEST(SingleInstance, NobodyAnswersWhenNoInstanceRuns) {
    TempFolder folder;
    const platform::SingleInstance lonely("Dorin", folder.path());
    EXPECT_FALSE(lonely.SignalRunningInstance(200));
}

// Another program of the user asks the owner a question and gets its answer; lines other than
// "restore" never bring the window forward, and without a handler nobody answers them.
TEST(SingleInstance, RequestLinesAreAnsweredByTheHandler) {
    TempFolder folder;
    platform::SingleInstance owner("Dorin", folder.path());
    int restored = 0;
    ASSERT_TRUE(owner.Acquire([&] { ++restored; }));
    const platform::SingleInstance asker("Dorin", folder.path());
    const auto ask = [&asker](const std::string& request) {
        std::atomic<bool> done = false;
        std::optional<std::string> answer;
        std::thread thread([&] {
            answer = asker.Ask(request, 2000);
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done.load(); }));
        thread.join();
        return answer;
    };
    EXPECT_EQ(ask("archive 00"), std::nullopt) << "no handler: the line is refused";

    std::vector<std::string> heard;
    owner.SetRequestHandler([&heard](const std::string& request) {
        heard.push_back(request);
        return "answer " + std::to_string(heard.size());
    });
    EXPECT_EQ(ask("archive 00"), "answer 1");
    const std::string large(6000, 'a');
    EXPECT_EQ(ask(large), "answer 2");
    EXPECT_EQ(ask(std::string(9000, 'a')), std::nullopt) << "longer than any request";
    EXPECT_EQ(heard, (std::vector<std::string>{"archive 00", large}));
    EXPECT_EQ(restored, 0);

    owner.Release();
    EXPECT_EQ(ask("archive 00"), std::nullopt) << "nobody listens";
}

// A short command holds the lock without listening: no instance starts meanwhile.
TEST(SingleInstance, AHeldLockKeepsAnInstanceFromStarting) {
    TempFolder folder;
    platform::SingleInstance command("Dorin", folder.path());
    ASSERT_TRUE(command.Hold());
    EXPECT_FALSE(std::filesystem::exists(command.SocketPath()));
    platform::SingleInstance program("Dorin", folder.path());
    EXPECT_FALSE(program.Acquire([] {}));
    EXPECT_FALSE(program.Hold());
    command.Release();
    EXPECT_TRUE(program.Acquire([] {}));
    EXPECT_FALSE(command.Hold()) << "the program runs now";
}

// A crashed instance leaves its socket file behind; the next owner replaces it.
TEST(SingleInstance, ASocketLeftByACrashedInstanceIsReplaced) {
    TempFolder folder;
    platform::SingleInstance owner("Dorin", folder.path());
    {
        const int crashed = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = AddressOf(owner.SocketPath());
        ASSERT_EQ(::bind(crashed, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(crashed, 1), 0);
        ::close(crashed);
    }
    ASSERT_TRUE(std::filesystem::exists(owner.SocketPath()));
    EXPECT_FALSE(owner.SignalRunningInstance(200)) << "nobody listens on the stale socket";

    int restored = 0;
    ASSERT_TRUE(owner.Acquire([&] { ++restored; }));
    const platform::SingleInstance second("Dorin", folder.path());
    EXPECT_TRUE(SignalFromAnotherThread(second));
    EXPECT_EQ(restored, 1);
}

struct Misbehaviour {
    const char* name;
    std::string bytes;
    bool hungUpOn; // the owner ends the connection instead of waiting for more
};

// Another program on the socket neither brings the window forward nor holds up the owner: a real
// request that comes next is still served.
TEST(SingleInstance, AMisbehavingPeerNeitherRestoresNorBlocksTheOwner) {
    const std::string megabyte(1 << 20, 'x');
    const Misbehaviour cases[] = {
        {"another program's line", "hello\n", true},
        {"silence", "", false},
        {"a request not yet ended", "restore", false},
        {"a line longer than any request", std::string(100, 'r') + "\n", true},
        {"a megabyte without a line end", megabyte, true},
    };
    for (const Misbehaviour& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        platform::SingleInstance owner("Dorin", folder.path());
        int restored = 0;
        ASSERT_TRUE(owner.Acquire([&] { ++restored; }));

        RawPeer peer(owner.SocketPath());
        ASSERT_TRUE(peer.connected());
        const std::size_t sent = peer.Send(c.bytes);
        if (c.bytes.size() == megabyte.size()) {
            EXPECT_LT(sent, megabyte.size()) << "the owner read on past a request's length";
        }
        if (c.hungUpOn) {
            EXPECT_TRUE(WaitFor([&] { return peer.ClosedByOwner(); }, 2000));
        }

        const platform::SingleInstance second("Dorin", folder.path());
        EXPECT_TRUE(SignalFromAnotherThread(second));
        EXPECT_EQ(restored, 1);
        EXPECT_EQ(peer.ClosedByOwner(), c.hungUpOn);
    }
}

// Connections that stay silent are not kept without limit: the oldest is dropped.
TEST(SingleInstance, ManySilentPeersDoNotCrowdOutARequest) {
    TempFolder folder;
    platform::SingleInstance owner("Dorin", folder.path());
    int restored = 0;
    ASSERT_TRUE(owner.Acquire([&] { ++restored; }));
    std::vector<std::unique_ptr<RawPeer>> silent;
    for (int i = 0; i < 20; ++i) {
        silent.push_back(std::make_unique<RawPeer>(owner.SocketPath()));
        ASSERT_TRUE(silent.back()->connected());
        QCoreApplication::processEvents(); // the owner accepts as connections come
    }
    const platform::SingleInstance second("Dorin", folder.path());
    EXPECT_TRUE(SignalFromAnotherThread(second));
    EXPECT_EQ(restored, 1);
    EXPECT_TRUE(silent.front()->ClosedByOwner());
    EXPECT_FALSE(silent.back()->ClosedByOwner());
}

} // namespace
