#pragma once

#include "addressbook/TNArchiv.h"
#include "addressbook/TNGates.h"
#include "addressbook/TNImport.h"
#include "addressbook/TNKontakty.h"
#include "core/TNCommon.h"
#include "net/TNContext.h"
#include "net/TNGlobalState.h"
#include "net/TNWindowPort.h"
#include "sending/TNOdesilanaZprava.h"
#include "storage/TNDirs.h"
#include "storage/TNSetup.h"
#include "storage/TNUsers.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// The stores, the port and the context of one signed-in user in a temporary folder, with the
// message in flight. The gate box lists the service's gate at position 1.
struct SendingWorld {
    static constexpr int kServiceGatePosition = 1;

    SendingWorld();

    // The Czech text of a UTF-8 literal, as the program holds it.
    static std::string W(std::string_view utf8);
    // The progress list since it was last emptied, in UTF-8 for readable assertions.
    std::vector<std::string> ProgressLines() const;
    // The sending log file, in UTF-8.
    std::string LogFile() const;
    std::filesystem::path UnsentFile() const;

    TempFolder folder;
    TNGlobalState g;
    RecordingPort port;
    TNCommon common;
    TNDirs dirs;
    TNUsers users;
    TNSetup setup{"KalveraSetup", 1280, 1024};
    TNKontakty contacts{common};
    TNArchiv archive;
    TNGates gates;
    TNImport import;
    TNContext ctx{g, port, common, dirs, users, setup, contacts, archive, gates, import, {}};
    TNOdesilanaZprava zprava;
};

// One request as the held-reply server saw it.
struct SeenRequest {
    std::string method;
    std::string target; // path and query as sent
    std::string body;
    int clientPort = 0; // the connection it came on
};

// A plain HTTP server on a free loopback port that answers request n (from 1) with the n-th
// scripted body (the last one again for later requests). From the request set by HoldFrom on,
// the answer waits until Release, so a test can act while a client is waiting for its reply.
class HeldReplyServer {
public:
    explicit HeldReplyServer(std::vector<std::string> replies);
    ~HeldReplyServer();
    HeldReplyServer(const HeldReplyServer&) = delete;
    HeldReplyServer& operator=(const HeldReplyServer&) = delete;

    bool ok() const { return port_ > 0; }
    std::string Url(std::string_view path) const;

    void HoldFrom(int request);
    // True once n requests have arrived; false after 30 seconds without them.
    bool WaitForRequests(int n);
    void Release();
    std::vector<SeenRequest> Requests() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> replies_;
    std::vector<SeenRequest> requests_;
    int holdFrom_ = 0; // 0: nothing held
    bool released_ = false;
};

// A test whose replies come from a held-reply server of its own; Serve points the client there.
class HeldReplyTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Starts a server with the replies and puts its URL with the path into the service value.
    void Serve(std::vector<std::string> replies, std::string TNServiceConfig::*url,
               std::string_view path);

    std::unique_ptr<HeldReplyServer> server;
    SendingWorld w;
};
