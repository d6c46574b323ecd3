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

// A window port that keeps what the sending side reads and writes: the compose controls' values
// as a test sets them, and the progress lines as they arrive. Safe from any thread.
class ComposePort : public TNWindowPort {
public:
    // The progress list, in UTF-8 for readable assertions.
    std::vector<std::string> ProgressLines() const;
    int progressClears() const;

    void SelectPage(const std::string&, const std::string&) override {}
    void SetText(const std::string& control, const std::string& text) override;
    std::string Text(const std::string& control) override;
    void SetEnabled(const std::string&, bool) override {}
    void SetVisible(const std::string&, bool) override {}
    void SetTextColour(const std::string&, unsigned) override {}
    void SetItems(const std::string&, const std::vector<std::string>&) override {}
    void SetSelection(const std::string& control, int index) override;
    int Selection(const std::string& control) override;
    void SetChecked(const std::string& control, bool checked) override;
    bool Checked(const std::string& control) override;
    void AddProgressLine(const std::string& line) override;
    void ClearProgressLines() override;
    void SetStatusPanel(int, const std::string&, const std::string&) override {}
    void SetConnectionIndicator(unsigned, unsigned, const std::string&) override {}
    void QueueNotice(const std::string&, int) override {}
    void RequestSound(int) override {}
    void ShowApplication() override {}
    void OpenDialogPage(const std::string&) override {}
    void RestartProgram(const std::string&) override {}
    void SetFocus(const std::string&) override {}
    void SetMaxLength(const std::string& control, int length) override;
    int MaxLength(const std::string& control) override;
    void StartTimer(const std::string&, int, int) override {}
    void StopTimer(const std::string&) override {}
    void ShowLoginShape() override {}
    void ShowWorkingShape() override {}
    void SetBusyCursor(bool) override {}

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> texts_;
    std::map<std::string, int> selections_;
    std::map<std::string, bool> checks_;
    std::map<std::string, int> maxLengths_;
    std::vector<std::string> lines_;
    int clears_ = 0;
};

// The stores, the port and the context of one signed-in user in a temporary folder, with the
// message in flight. The gate box lists the service's gate at position 1.
struct SendingWorld {
    static constexpr int kServiceGatePosition = 1;

    SendingWorld();

    // The Czech text of a UTF-8 literal, as the program holds it.
    static std::string W(std::string_view utf8);
    // The sending log file, in UTF-8.
    std::string LogFile() const;
    std::filesystem::path UnsentFile() const;

    TempFolder folder;
    TNGlobalState g;
    ComposePort port;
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
