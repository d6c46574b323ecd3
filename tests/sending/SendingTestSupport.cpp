/*
 * Sets up SendingWorld's per-user folders, stores and gate catalogue in a temporary folder. It
 * also implements HeldReplyServer, a loopback httplib server that records every request and can
 * delay answers until released. The request handler, HoldFrom, Release and WaitForRequests share
 * requests_, holdFrom_ and released_ under one mutex. changed_ wakes both test-side waiters and
 * handlers held for release. HeldReplyTest::Serve starts such a server and writes its URL into the
 * service configuration member it is given as a pointer to member.
 */
#include "tests/sending/SendingTestSupport.h"

#include "core/TNStringList.h"
#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "tests/support/InstallationRoots.h"

#include <httplib.h>

#include <chrono>

namespace {

// The installation roots, with the mount root also placed in the temporary folder.
TNFolderRoots RootsIn(const std::filesystem::path& folder) {
    TNFolderRoots roots = InstallationRoots(folder);
    roots.mountRoot = folder;
    return roots;
}

} // namespace

// Replays the recorded port calls in order and empties the list at each ClearProgressLines, so
// only lines added since the last clear remain.
std::vector<std::string> SendingWorld::ProgressLines() const {
    std::vector<std::string> lines;
    for (const PortCall& call : port.Calls()) {
        if (call.operation == "ClearProgressLines")
            lines.clear();
        else if (call.operation == "AddProgressLine")
            lines.push_back(ToUtf8(call.text));
    }
    return lines;
}

// dirs is built from folder.path(), which needs folder to be constructed first; it is declared
// before dirs.
SendingWorld::SendingWorld() : dirs(RootsIn(folder.path())) {
    dirs.SetFolderNames("Kalvera", "Dorin");
    dirs.SetFileNames("setup-dorin.dat", "contacts-dorin.dat");
    dirs.SetUserKey("jana@example.cz");
    EXPECT_TRUE(dirs.ResolveUserPaths());
    EXPECT_TRUE(TNDirs::EnsureDirectory(dirs.desktopFolder()));
    gates.RegisterCatalogue();
    TNStringList box;
    gates.FillBox(box);
}

std::string SendingWorld::W(std::string_view utf8) {
    return ToWin1250(utf8);
}

std::string SendingWorld::LogFile() const {
    return ToUtf8(TempFolder::ReadFile(dirs.LogFilePath()));
}

std::filesystem::path SendingWorld::UnsentFile() const {
    return dirs.desktopFolder() / "Neodeslano ze SMS Virnelu.txt";
}

HeldReplyServer::HeldReplyServer(std::vector<std::string> replies)
    : server_(std::make_unique<httplib::Server>()), replies_(std::move(replies)) {
    // Runs on the server thread for each request. It records the request and wakes
    // WaitForRequests. From holdFrom_ on, it waits up to 30 seconds for Release, releasing the
    // mutex while it waits.
    const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
        std::unique_lock lock(mutex_);
        requests_.push_back({request.method, request.target, request.body, request.remote_port});
        const int number = static_cast<int>(requests_.size());
        changed_.notify_all();
        if (holdFrom_ > 0 && number >= holdFrom_)
            changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
        // Clamps to the last scripted reply: with 2 replies, request 5 gets replies_[1]. With no
        // replies the body is empty and the index is not used.
        const std::size_t index = std::min(static_cast<std::size_t>(number), replies_.size()) - 1;
        response.set_content(replies_.empty() ? std::string() : replies_[index], "text/plain");
    };
    server_->Get(".*", answer);
    server_->Post(".*", answer);
    // Binding first makes the port known. If binding fails, port_ stays at 0 or below, ok() is
    // false and no thread starts.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        return;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the accept loop runs would be lost; the socket listens already, so only
    // the destructor needs the loop running.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Release comes first so that a handler still waiting returns. Only then are the server stopped
// and its thread joined.
HeldReplyServer::~HeldReplyServer() {
    Release();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

std::string HeldReplyServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void HeldReplyServer::HoldFrom(int request) {
    std::lock_guard lock(mutex_);
    holdFrom_ = request;
}

// Returns true as soon as at least n requests have arrived, waking on each one recorded.
bool HeldReplyServer::WaitForRequests(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return static_cast<int>(requests_.size()) >= n; });
}

// The flag is set under the lock and the notify comes after, so a handler that checks the flag
// cannot miss the wake. It stays set, so later requests are not held either.
void HeldReplyServer::Release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

// Returns a copy taken under the lock, so the caller can read it while handlers keep appending.
std::vector<SeenRequest> HeldReplyServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HeldReplyTest::SetUp() {
    net::AllowTransfers();
}

void HeldReplyTest::Serve(std::vector<std::string> replies, std::string TNServiceConfig::*url,
                          std::string_view path) {
    server = std::make_unique<HeldReplyServer>(std::move(replies));
    ASSERT_TRUE(server->ok());
    w.ctx.service.*url = server->Url(path);
}
