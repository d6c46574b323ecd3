// kalvera-service under slow, hostile and broken clients and on a shared data folder.

#include "service/Form.h"
#include "tests/service/RawConnection.h"
#include "tests/service/ServiceClient.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Two accounts with the same settings, so the lockout test can show that locking one leaves the
// other usable.
const ServiceAccount kAlice{"alice@example.cz", "Heslo123", 1000, 120, false, true};
const ServiceAccount kBob{"bob@example.cz", "Heslo456", 1000, 120, false, true};

// Generous bounds: only a service that hangs runs into them.
constexpr auto kHangGuard = 10s;

// Each test starts with the base fixture's running service and client, with both accounts added.
class HardeningTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // A fatal ASSERT only returns from the base SetUp, so without this check accounts would be
        // added to a service that never started.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(service.AddAccount(kAlice));
        ASSERT_TRUE(service.AddAccount(kBob));
    }

    // Overwrites the second field's value with instId as raw text, so a test can send any
    // installation number, malformed ones included.
    httplib::Result Sync(const std::string& email, const std::string& password,
                         const std::string& instId = "0") {
        ServiceClient::Fields fields = SyncRequest{email, password, 1}.Fields();
        fields[1].second = instId;
        return client.Api("sync", fields);
    }

    // Runs SQL on the service's database from beside it, as another process would.
    bool ExecOnDatabase(const std::string& sql) {
        // The 10 s busy timeout makes statements wait for the service's lock instead of failing at
        // once with SQLITE_BUSY; sqlite3_close runs even after a failed open, since the open may
        // still return a handle, and the exec is skipped by the && when the open failed.
        sqlite3* db = nullptr;
        const std::string file = (service.dataFolder() / "kalvera.db").string();
        bool done = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
        sqlite3_busy_timeout(db, 10000);
        done = done && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return done;
    }
};

// --- slow and silent clients -------------------------------------------------------------------

struct Listener {
    // Only labels assertion messages.
    const char* name;
    int port;
    bool tls;
    std::string target; // a GET that the listener answers with 200
};

// Sends one more byte on every connection each half second, for at most a minute.
class Trickle {
public:
    // The thread holds a reference to connections, so the vector must outlive the Trickle and not
    // grow while the thread runs.
    explicit Trickle(std::vector<std::unique_ptr<RawConnection>>& connections)
        : thread_([this, &connections] {
              const auto end = Clock::now() + 60s;
              while (!done_ && Clock::now() < end) {
                  for (auto& connection : connections) {
                      connection->Send("a");
                  }
                  std::this_thread::sleep_for(500ms);
              }
          }) {}
    // Joining here keeps the thread from outliving the connections it writes to; a second Stop
    // does nothing because the thread is no longer joinable. Stop can take up to half a second,
    // the length of one sleep.
    ~Trickle() { Stop(); }
    Trickle(const Trickle&) = delete;
    Trickle& operator=(const Trickle&) = delete;

    void Stop() {
        done_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    // Declared before thread_ so it is initialised before the thread starts reading it.
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST(SlowClientsTest, SlowAndSilentClientsStarveNobodyAndDoNotHoldTheShutdown) {
    ServiceFixture service;
    ASSERT_TRUE(service.ok()) << service.error();
    const std::vector<Listener> listeners{
        {"https", service.httpsPort(), true, "/api/test.php"},
        {"http", service.httpPort(), false, "/api/test.php"},
        {"smsmanager", service.smsManagerPort(), true, "/Send?username=x"},
    };
    // On each listener 8 connections that trickle a request one byte at a time and 8 that say
    // nothing at all (on the TLS listeners not even a handshake).
    std::vector<std::unique_ptr<RawConnection>> trickling;
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (const auto& listener : listeners) {
        for (int i = 0; i < 8; ++i) {
            trickling.push_back(std::make_unique<RawConnection>(listener.port, listener.tls));
            // The header line is left unfinished, so the request never completes while the trickle
            // keeps it alive.
            ASSERT_TRUE(trickling.back()->ok()) << listener.name;
            ASSERT_TRUE(trickling.back()->Send("GET " + listener.target + " HTTP/1.1\r\nX-Slow: "));
        }
        for (int i = 0; i < 8; ++i) {
            // Opened without TLS even on TLS listeners, because a TLS RawConnection would finish
            // the handshake in its constructor.
            silent.push_back(std::make_unique<RawConnection>(listener.port, false));
            ASSERT_TRUE(silent.back()->ok()) << listener.name;
        }
    }
    // Started only after every push_back, since the thread iterates the same vector.
    Trickle trickle(trickling);

    // The longest of the 15 normal requests, 5 per listener, made while all slow connections are
    // held.
    std::chrono::milliseconds slowest{0};
    for (const auto& listener : listeners) {
        for (int i = 0; i < 5; ++i) {
            const auto sent = Clock::now();
            if (listener.tls) {
                // A new client per request, so every request pays a fresh handshake while the slow
                // connections are open.
                auto tls = std::make_unique<httplib::SSLClient>("127.0.0.1", listener.port);
                tls->set_ca_cert_path(service.caCertificate().c_str());
                tls->enable_server_certificate_verification(true);
                tls->set_connection_timeout(kHangGuard);
                tls->set_read_timeout(kHangGuard);
                auto reply = tls->Get(listener.target);
                ASSERT_TRUE(reply) << listener.name << " request " << i << " unanswered";
                EXPECT_EQ(reply->status, 200) << listener.name;
            } else {
                httplib::Client plain("127.0.0.1", listener.port);
                plain.set_connection_timeout(kHangGuard);
                plain.set_read_timeout(kHangGuard);
                auto reply = plain.Get(listener.target);
                ASSERT_TRUE(reply) << listener.name << " request " << i << " unanswered";
                EXPECT_EQ(reply->body, "[ServerCheck:1:]");
            }
            slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            Clock::now() - sent));
        }
    }

    // A zero-wait snapshot of how many silent connections the service has not closed yet.
    int stillOpen = 0;
    for (auto& connection : silent) {
        stillOpen += connection->ClosedByPeer(0ms) ? 0 : 1;
    }
    // The trickle keeps sending during the stop, so the service must end with slow connections
    // still active.
    const auto stopStarted = Clock::now();
    const bool stopped = service.Stop(kHangGuard);
    const auto stopTook =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopStarted);
    trickle.Stop();
    EXPECT_TRUE(stopped) << "SIGTERM did not end the service within " << kHangGuard.count() << " s";
    // The timings are reported, not asserted; only the stop within the hang guard is required.
    std::printf("[ measure  ] slowest normal request %lld ms; SIGTERM ended the service in %lld ms "
                "with %d of %zu silent connections and %zu trickling ones open\n",
                static_cast<long long>(slowest.count()), static_cast<long long>(stopTook.count()),
                stillOpen, silent.size(), trickling.size());
}

TEST(ClientLimitTest, ConnectionsOfOneAddressBeyondTheLimitAreClosedAtOnce) {
    ServiceFixture service({"--max-client-connections", "4"});
    ASSERT_TRUE(service.ok()) << service.error();
    // Four connections kept open between requests hold the address's four places.
    std::vector<std::unique_ptr<httplib::Client>> holders;
    for (int i = 0; i < 4; ++i) {
        holders.push_back(std::make_unique<httplib::Client>("127.0.0.1", service.httpPort()));
        // Keep-alive leaves each connection open after its answer, so it keeps holding one of the
        // four places.
        holders.back()->set_keep_alive(true);
        holders.back()->set_read_timeout(kHangGuard);
        auto reply = holders.back()->Get("/api/test.php");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
    }
    RawConnection fifth(service.httpPort(), false);
    ASSERT_TRUE(fifth.ok());
    fifth.Send("GET /api/test.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // ReadUntilClosed returns only what arrived before the close or the guard, so an empty string
    // means no response was sent.
    EXPECT_EQ(fifth.ReadUntilClosed(kHangGuard), "") << "a fifth connection was served";

    // A place that becomes free is taken again.
    holders.front()->stop();
    bool answered = false;
    for (int attempt = 0; attempt < 40 && !answered; ++attempt) {
        httplib::Client again("127.0.0.1", service.httpPort());
        again.set_read_timeout(kHangGuard);
        auto reply = again.Get("/api/test.php");
        answered = reply && reply->status == 200;
        if (!answered) {
            std::this_thread::sleep_for(100ms);
        }
    }
    EXPECT_TRUE(answered);
    EXPECT_TRUE(service.Stop(kHangGuard));
}

// --- framing of request bodies ------------------------------------------------------------------

TEST_F(HardeningTest, BodiesWithoutAUsableLengthAreRefusedAtOnce) {
    const std::string start = "POST " + ServiceFixture::ApiPath() +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\n";
    const std::string body = "ApiReq=user-email-exists&Email=alice%40example.cz";
    struct Case {
        const char* what;
        std::string headers;
        // Several statuses are accepted where more than one refusal fits; only the above-limit
        // case must be exactly 413.
        std::vector<int> statuses;
    } cases[] = {
        {"no length", "", {411, 400}},
        {"negative length", "Content-Length: -1\r\n", {400, 413}},
        {"overflowing length", "Content-Length: 99999999999999999999999\r\n", {400, 413}},
        {"length above the limit", "Content-Length: 2000000\r\n", {413}},
        {"length with letters", "Content-Length: 12ab\r\n", {400}},
        {"two lengths", "Content-Length: 3\r\nContent-Length: 48\r\n", {400}},
        {"chunked", "Transfer-Encoding: chunked\r\n", {411, 400, 501}},
    };
    for (const auto& c : cases) {
        RawConnection connection(service.httpPort(), false);
        ASSERT_TRUE(connection.ok());
        // The body is sent, but the connection stays open: a service that waits for more waits
        // until the hang guard.
        connection.Send(start + c.headers + "\r\n" + body);
        // StatusOf gives 0 when nothing arrived, which no case accepts, so a service that stays
        // silent fails the case.
        const std::string response = connection.ReadUntilClosed(kHangGuard);
        const int status = StatusOf(response);
        EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), status), c.statuses.end())
            << c.what << ": " << response.substr(0, 200);
    }
    // A request with a right length is still answered.
    RawConnection right(service.httpPort(), false);
    // Connection: close lets ReadUntilClosed return as soon as the answer ends instead of at the
    // guard.
    right.Send(start + "Content-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body);
    const std::string answer = right.ReadUntilClosed(kHangGuard);
    EXPECT_EQ(StatusOf(answer), 200);
    EXPECT_NE(answer.find("<result>OK</result>"), std::string::npos);
}

TEST_F(HardeningTest, AMultipartBodyIsRefusedPlainlyAndLogged) {
    const std::string body = "--xyz\r\nContent-Disposition: form-data; name=\"ApiReq\"\r\n\r\n"
                             "user-email-exists\r\n--xyz--\r\n";
    // Both the plain and the TLS listener must refuse the same way.
    for (const bool secure : {false, true}) {
        RawConnection connection(secure ? service.httpsPort() : service.httpPort(), secure);
        ASSERT_TRUE(connection.ok());
        connection.Send("POST " + ServiceFixture::ApiPath() +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                        "Content-Type: multipart/form-data; boundary=xyz\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
        const std::string response = connection.ReadUntilClosed(kHangGuard);
        const int status = StatusOf(response);
        EXPECT_GE(status, 400) << response;
        EXPECT_LT(status, 500) << response;
        // The refusal must not expose exception text or function names to the client.
        EXPECT_EQ(response.find("EXCEPTION"), std::string::npos) << response;
        EXPECT_EQ(response.find("function"), std::string::npos) << response;
    }
    const std::string log = TempFolder::ReadFile(service.dataFolder() / "service.log");
    // The log records status 415, while the client is only required to see some 4xx status.
    const std::string line = " POST /api/api-dorin09.php " + std::to_string(415);
    EXPECT_NE(log.find(" http" + line), std::string::npos) << log;
    EXPECT_NE(log.find(" https" + line), std::string::npos) << log;
}

// --- installation numbers ----------------------------------------------------------------------

TEST_F(HardeningTest, InstallationNumbersStayUniqueAndValidWhateverAClientSends) {
    std::set<std::string> issued;
    // Each reply must succeed with an installation number that parses to 1..2147483647 and was not
    // seen before; an unparsable number becomes 0 and fails the lower bound.
    const auto fresh = [&](const std::string& sent) {
        auto reply = Sync(kAlice.email, kAlice.password, sent);
        EXPECT_TRUE(reply) << sent;
        if (!reply) {
            return;
        }
        EXPECT_EQ(Tag(reply->body, "resno"), "1") << sent;
        const std::string instId = Tag(reply->body, "inst-id");
        const auto number = kalvera::ParseNumber(instId).value_or(0);
        EXPECT_GE(number, 1) << sent << " gave " << instId;
        EXPECT_LE(number, 2147483647) << sent << " gave " << instId;
        EXPECT_TRUE(issued.insert(instId).second) << sent << " gave a used number " << instId;
    };
    // Numbers this service never issued count as none: each gets a new one.
    for (const char* sent : {"4294967295", "2147483647", "4294967296", "-1", "abc", "777", ""}) {
        fresh(sent);
    }
    // Every new installation of every account gets its own number afterwards.
    for (int i = 0; i < 3; ++i) {
        fresh("0");
    }
    // Bob's new number must also differ from every number given to Alice.
    auto bob = Sync(kBob.email, kBob.password, "0");
    ASSERT_TRUE(bob);
    EXPECT_TRUE(issued.insert(Tag(bob->body, "inst-id")).second);
    // An issued number is kept.
    const std::string known = *issued.begin();
    auto again = Sync(kAlice.email, kAlice.password, known);
    ASSERT_TRUE(again);
    EXPECT_EQ(Tag(again->body, "inst-id"), known);
}

TEST_F(HardeningTest, ASyncThatCannotStoreAnswersAFailure) {
    auto first = Sync(kAlice.email, kAlice.password, "0");
    ASSERT_TRUE(first);
    const std::string known = Tag(first->body, "inst-id");
    // Inserts into installations fail for a new installation, inserts into web_logins for both a
    // known and a new one.
    struct Case {
        const char* table;
        std::string instId;
    } cases[] = {{"installations", "0"}, {"web_logins", known}, {"web_logins", "0"}};
    for (const auto& c : cases) {
        // A write that fails as it would on a full disk.
        ASSERT_TRUE(ExecOnDatabase(std::string("CREATE TRIGGER full BEFORE INSERT ON ") + c.table +
                                   " BEGIN SELECT RAISE(FAIL, 'disk full'); END"));
        auto reply = Sync(kAlice.email, kAlice.password, c.instId);
        // Dropped before the reply is checked, so a failing check cannot leave the trigger behind
        // for later cases.
        ASSERT_TRUE(ExecOnDatabase("DROP TRIGGER full"));
        ASSERT_TRUE(reply) << c.table;
        // No result number: the client tries again rather than signing its user out.
        EXPECT_FALSE(HasTag(reply->body, "resno")) << c.table << ": " << reply->body;
        // The failed store must not hand out 0 as the installation number.
        EXPECT_NE(Tag(reply->body, "inst-id"), "0") << c.table;
        EXPECT_FALSE(HasTag(reply->body, "credit")) << c.table;
        EXPECT_GE(reply->status, 500) << c.table;
    }
    // The known number still works once writes succeed again, so the failed syncs changed nothing
    // lasting.
    auto after = Sync(kAlice.email, kAlice.password, known);
    ASSERT_TRUE(after);
    EXPECT_EQ(Tag(after->body, "resno"), "1");
    EXPECT_EQ(Tag(after->body, "inst-id"), known);
}

// --- passwords ---------------------------------------------------------------------------------

TEST_F(HardeningTest, PasswordsAreComparedOnAllTheirBytes) {
    // A NUL byte, a NUL followed by a letter, and a trailing space: a comparison that stops at NUL
    // or trims whitespace would accept these.
    for (const std::string& password :
         {kAlice.password + std::string(1, '\0'), kAlice.password + std::string("\0x", 2),
          kAlice.password + " "}) {
        auto sync = client.Api("sync", SyncRequest{kAlice.email, password, 0}.Fields());
        ASSERT_TRUE(sync);
        // FormBody shows the password in its encoded form, so the otherwise invisible bytes appear
        // in a failure message.
        EXPECT_EQ(Decoded(Tag(sync->body, "resno")), "-2") << FormBody("", {{"Pass", password}});
        auto send =
            client.Api("send-sms", SendSmsFields(kAlice.email, password, "777123456", "Ahoj"));
        ASSERT_TRUE(send);
        EXPECT_NE(Tag(send->body, "result"), "OK");
    }
    // None of the three send-sms attempts may have queued a message.
    EXPECT_TRUE(service.ListOutbox().empty());
}

TEST_F(HardeningTest, RepeatedWrongPasswordsLockTheAccountForAShortTime) {
    // Five wrong passwords are enough to trigger the lock.
    for (int i = 0; i < 5; ++i) {
        auto wrong = client.Api("sync", SyncRequest{kAlice.email, "Spatne1", 0}.Fields());
        ASSERT_TRUE(wrong);
        EXPECT_EQ(Decoded(Tag(wrong->body, "resno")), "-2");
    }
    // Even the right password waits now; guessing goes no faster than the lock allows.
    auto locked = client.Api("sync", SyncRequest{kAlice.email, kAlice.password, 0}.Fields());
    ASSERT_TRUE(locked);
    // -5 rather than -2: the lock refuses even the right password.
    EXPECT_EQ(Decoded(Tag(locked->body, "resno")), "-5");
    EXPECT_NE(Tag(locked->body, "result").find(Win1250("Příliš mnoho")), std::string::npos);
    auto send =
        client.Api("send-sms", SendSmsFields(kAlice.email, kAlice.password, "777123456", "Ahoj"));
    ASSERT_TRUE(send);
    EXPECT_NE(Tag(send->body, "result"), "OK");
    // Another account is not touched.
    auto bob = client.Api("sync", SyncRequest{kBob.email, kBob.password, 0}.Fields());
    ASSERT_TRUE(bob);
    EXPECT_EQ(Tag(bob->body, "resno"), "1");

    // The lock ends by itself; the right password then clears the count.
    bool accepted = false;
    // Up to 100 attempts 200 ms apart, about 20 s, for the lock to expire.
    for (int attempt = 0; attempt < 100 && !accepted; ++attempt) {
        auto reply = client.Api("sync", SyncRequest{kAlice.email, kAlice.password, 0}.Fields());
        accepted = reply && Tag(reply->body, "resno") == "1";
        if (!accepted) {
            std::this_thread::sleep_for(200ms);
        }
    }
    ASSERT_TRUE(accepted);
    // Only -2, not -5, after one wrong password: the successful sync reset the count.
    auto once = client.Api("sync", SyncRequest{kAlice.email, "Spatne1", 0}.Fields());
    ASSERT_TRUE(once);
    EXPECT_EQ(Decoded(Tag(once->body, "resno")), "-2");
}

// --- the data folder ---------------------------------------------------------------------------

TEST_F(HardeningTest, ASecondServiceOnTheSameFolderIsRefusedWhileTheFirstRuns) {
    // The ports file of the running service, which the refused second service must leave
    // unchanged.
    const std::string ports = TempFolder::ReadFile(service.dataFolder() / "ports");
    const auto second = service.Run(
        {"--https-port", "0", "--http-port", "0", "--smsmanager-port", "0"}, {}, kHangGuard);
    // Ports 0 keep the second service from colliding with the first on ports, so exit code 2 comes
    // from the shared folder.
    EXPECT_EQ(second.exitCode, 2) << second.errors;
    EXPECT_EQ(TempFolder::ReadFile(service.dataFolder() / "ports"), ports);
    auto reply = client.GetHttp("/api/test.php");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "[ServerCheck:1:]");
    // Administration commands still run beside the service.
    EXPECT_EQ(service.Run({"--newest-version", "409"}, {}, kHangGuard).exitCode, 0);
}

TEST_F(HardeningTest, ARefusedPublicationLeavesNoStagingFolder) {
    // Files are placed beside the data folder, outside it.
    const auto folder = service.dataFolder().parent_path();
    std::filesystem::create_directories(folder / "a");
    std::filesystem::create_directories(folder / "b");
    std::ofstream(folder / "a" / "same.bin") << "one";
    std::ofstream(folder / "b" / "same.bin") << "two";
    std::ofstream(folder / ".hidden") << "x";
    // Two sources with the same file name, a hidden file, and a missing file must each be refused.
    EXPECT_FALSE(service.PublishUpdate(
        410, {{folder / "a" / "same.bin", "?"}, {folder / "b" / "same.bin", "?"}}));
    EXPECT_FALSE(
        service.PublishUpdate(411, {{folder / "a" / "same.bin", "?"}, {folder / ".hidden", "?"}}));
    EXPECT_FALSE(service.PublishUpdate(412, {{folder / "missing.bin", "?"}}));
    std::vector<std::string> left;
    std::error_code ignored;
    // With the error_code overload, a missing updates folder yields no entries and counts as
    // empty.
    for (const auto& entry :
         std::filesystem::directory_iterator(service.dataFolder() / "updates", ignored)) {
        left.push_back(entry.path().filename().string());
    }
    // gtest streams the message only on failure, so front() is reached only when left has an
    // entry.
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST(DataFilesTest, TheDatabaseAndTheLogAreReadableByTheOwnerOnly) {
    // With umask 022 the files would be created 0644 unless the service sets their modes itself.
    const mode_t previous = umask(022);
    ServiceFixture service;
    umask(previous);
    ASSERT_TRUE(service.ok()) << service.error();
    ASSERT_TRUE(service.AddAccount(kAlice));
    ServiceClient client(service);
    // A sync first, so the WAL, the shared-memory file and the log exist before their modes are
    // checked.
    ASSERT_TRUE(client.Api("sync", SyncRequest{kAlice.email, kAlice.password, 0}.Fields()));
    for (const char* name : {"kalvera.db", "kalvera.db-wal", "kalvera.db-shm", "service.log"}) {
        struct stat info {};
        ASSERT_EQ(stat((service.dataFolder() / name).c_str(), &info), 0) << name;
        // Masking with 0777 keeps only the permission bits of st_mode.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
    EXPECT_TRUE(service.Stop());
}

} // namespace
