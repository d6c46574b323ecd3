/*
 * Runs the service executable as a child process in a temporary folder of its own, for tests that
 * talk to it over the network. The constructor makes the folder and starts the service;
 * WaitForPorts then polls the ports file the service writes in its data folder, until all three
 * ports are known or the child has exited. Run starts further short-lived instances of the same
 * executable on the same data folder for administration commands, feeding input through a pipe and
 * reading output from files. The helper commands parse that output. Stop and the destructor end
 * the child with SIGTERM and escalate to SIGKILL.
 */
#include "tests/support/ServiceFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// How long WaitForPorts waits for the ports file before it gives up.
constexpr auto kStartTimeout = std::chrono::seconds(60);
// How long Stop without a limit waits for the service to exit after SIGTERM before WaitExit kills
// it.
constexpr auto kStopTimeout = std::chrono::seconds(30);
// Administration commands wait at most for the database's busy timeout.
constexpr auto kCommandTimeout = std::chrono::minutes(5);
// Sleep between polls of waitpid and of the ports file.
constexpr auto kPoll = std::chrono::milliseconds(20);

// An unopened file reads as nothing, so a missing file gives an empty string; WaitForPorts relies
// on this before the service has written its ports file.
std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Spawns the service executable; stdin comes from `inputFd` (or /dev/null when -1), stdout and
// stderr go to files. Returns the child's pid or -1.
pid_t Spawn(const std::vector<std::string>& args, int inputFd, const std::filesystem::path& out,
            const std::filesystem::path& err) {
    // posix_spawn does no path search, so the executable's own path is argv[0]. The strings in all
    // must outlive the spawn, because argv points into them.
    std::vector<std::string> all{KALVERA_SERVICE_EXECUTABLE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputFd >= 0) {
        // The duplicated descriptor does not keep the close-on-exec flag of the pipe, so it stays
        // open as the child's standard input while the original pipe ends close on exec.
        posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // The child inherits this process's whole environment.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits up to `limit` for the child, then kills it; its exit status, or -1 when it did not exit
// normally in time.
int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    pid_t done = 0;
    // Polls every kPoll instead of blocking, so the limit can be enforced.
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPoll);
    }
    if (done == 0) {
        // After SIGKILL the blocking waitpid reaps the child, so none is left behind as a zombie.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    // A child ended by a signal, or a failed waitpid, also counts as -1.
    return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::filesystem::path MakeTempRoot() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvera-fixture-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline splits on '\n' and keeps any '\r'; a trailing newline adds no empty last line.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// "key=value" lines into a lookup.
std::string ValueOf(const std::string& text, const std::string& key) {
    for (const auto& line : Lines(text)) {
        // This is a prefix test. Because the '=' is part of it, the key "http" does not match a
        // line "https=443". The first matching line wins, and a missing key gives an empty string.
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

std::int64_t NumberOf(const std::string& text) {
    // strtoll stops at the first non-digit, so text that does not start with a number also gives
    // 0.
    return text.empty() ? 0 : std::strtoll(text.c_str(), nullptr, 10);
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // n tabs give n+1 fields, keeping empty ones: "a\t\tb" gives "a", "", "b", and an empty line
    // gives one empty field.
    for (std::size_t tab = line.find('\t'); tab != std::string::npos;
         tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// Undoes the listing's escapes of backslash, tab and line ends.
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out.push_back(field[i]);
            continue;
        }
        const char next = field[++i];
        // A backslash followed by t, n or r becomes that control character; before any other
        // character it is dropped and the character kept, so "\\\\" gives one backslash. A lone
        // backslash at the end is kept as it is.
        out.push_back(next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next);
    }
    return out;
}

} // namespace

ServiceFixture::ServiceFixture(std::vector<std::string> extraArgs) {
    root_ = MakeTempRoot();
    // Without a folder nothing is started, and the reason is left in error_.
    if (root_.empty()) {
        error_ = "cannot make a temporary folder";
        return;
    }
    data_ = root_ / "data";
    running_ = Start(extraArgs);
}

ServiceFixture::~ServiceFixture() {
    // The service is stopped before its folder is removed, and the error_code overload keeps a
    // failed removal from throwing out of the destructor.
    Stop();
    if (!root_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
}

bool ServiceFixture::Start(const std::vector<std::string>& extraArgs) {
    // Port 0 is passed for each listener, and the ports actually taken are read back from the
    // ports file. extraArgs come last.
    std::vector<std::string> args{
        "--data", data_.string(), "--https-port", "0", "--http-port", "0", "--smsmanager-port",
        "0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    pid_ = Spawn(args, -1, root_ / "service.out", root_ / "service.err");
    if (pid_ < 0) {
        error_ = "cannot start " KALVERA_SERVICE_EXECUTABLE;
        return false;
    }
    return WaitForPorts();
}

bool ServiceFixture::WaitForPorts() {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    const auto portsFile = data_ / "ports";
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // A child that has already exited is reaped here, and pid_ is cleared so that Stop will
        // not signal a reaped pid. Its error output becomes the message.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "the service ended at start: " + ReadText(root_ / "service.err");
            return false;
        }
        const std::string ports = ReadText(portsFile);
        if (!ports.empty()) {
            httpsPort_ = static_cast<int>(NumberOf(ValueOf(ports, "https")));
            httpPort_ = static_cast<int>(NumberOf(ValueOf(ports, "http")));
            smsManagerPort_ = static_cast<int>(NumberOf(ValueOf(ports, "smsmanager")));
            // The file is read again until all three ports are positive, so a partly written file
            // is only waited on. If time runs out, the child is left running, and the destructor's
            // Stop ends it.
            if (httpsPort_ > 0 && httpPort_ > 0 && smsManagerPort_ > 0) {
                return true;
            }
        }
        std::this_thread::sleep_for(kPoll);
    }
    error_ = "the service wrote no ports file in time";
    return false;
}

bool ServiceFixture::Stop() {
    return Stop(kStopTimeout);
}

bool ServiceFixture::Stop(std::chrono::milliseconds limit) {
    if (pid_ < 0) {
        return false;
    }
    const pid_t pid = pid_;
    // Clearing pid_ first makes a second Stop return false without signalling again. The result is
    // true only for exit code 0, and a child killed after the limit gives false.
    pid_ = -1;
    running_ = false;
    kill(pid, SIGTERM);
    return WaitExit(pid, limit) == 0;
}

std::string ServiceFixture::httpsUrl() const {
    return "https://127.0.0.1:" + std::to_string(httpsPort_);
}

std::string ServiceFixture::httpUrl() const {
    return "http://127.0.0.1:" + std::to_string(httpPort_);
}

std::string ServiceFixture::smsManagerUrl() const {
    // Like the main API port, the SMS manager port is reached over HTTPS on the loopback address.
    return "https://127.0.0.1:" + std::to_string(smsManagerPort_);
}

std::string ServiceFixture::ApiPath() {
    return "/api/api-dorin09.php?AppID=15&AppPrefix=dorin&Version=409";
}

std::filesystem::path ServiceFixture::caCertificate() const {
    return data_ / "tls-cert.pem";
}

std::string ServiceFixture::updatePublicKey() const {
    std::string key = ReadText(data_ / "update-public-key.txt");
    // Only trailing newlines are stripped; other whitespace is kept.
    while (!key.empty() && key.back() == '\n') {
        key.pop_back();
    }
    return key;
}

ServiceCommandResult ServiceFixture::Run(const std::vector<std::string>& args,
                                         const std::string& input) const {
    return Run(args, input, kCommandTimeout);
}

ServiceCommandResult ServiceFixture::Run(const std::vector<std::string>& args,
                                         const std::string& input,
                                         std::chrono::milliseconds limit) const {
    // The counter is shared by every fixture in the process and is atomic, so concurrent commands
    // still write to different output files.
    static std::atomic<int> counter{0};
    const std::string stem = "command-" + std::to_string(counter++);
    const auto out = root_ / (stem + ".out");
    const auto err = root_ / (stem + ".err");
    // Each command gets the same --data folder as the running service, so it works on that
    // service's data.
    std::vector<std::string> all{"--data", data_.string()};
    all.insert(all.end(), args.begin(), args.end());
    int pipeFds[2] = {-1, -1};
    ServiceCommandResult result;
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.errors = "cannot make a pipe";
        return result;
    }
    const pid_t child = Spawn(all, pipeFds[0], out, err);
    // The parent closes its copy of the read end at once, so the write end is the only thing still
    // tied to the child's input.
    close(pipeFds[0]);
    if (child >= 0 && !input.empty()) {
        // Small inputs (passwords) fit into the pipe's buffer.
        [[maybe_unused]] const ssize_t written = write(pipeFds[1], input.data(), input.size());
    }
    // Closing the write end gives the child end of file after the input, and it is closed even
    // when the spawn failed.
    close(pipeFds[1]);
    if (child < 0) {
        result.errors = "cannot start " KALVERA_SERVICE_EXECUTABLE;
        return result;
    }
    // A command still running after the limit is killed and reported as exit code -1.
    result.exitCode = WaitExit(child, limit);
    result.output = ReadText(out);
    result.errors = ReadText(err);
    return result;
}

bool ServiceFixture::AddAccount(const ServiceAccount& account) const {
    // The password is sent on standard input, ended by a newline, and the flags are passed as "1"
    // or "0". The result is true only when the command exits with 0.
    return Run({"--add-account", account.email, "--password-stdin", "--credit",
                std::to_string(account.credit), "--price", std::to_string(account.price),
                "--unlimited", account.unlimited ? "1" : "0", "--can-sync-contacts",
                account.canSyncContacts ? "1" : "0"},
               account.password + "\n")
               .exitCode == 0;
}

bool ServiceFixture::AddSmsManagerAccount(const std::string& username, const std::string& password,
                                          std::int64_t credit, std::int64_t priceHigh,
                                          std::int64_t priceLowcost,
                                          const std::vector<std::string>& senders) const {
    std::vector<std::string> args{
        "--add-smsmanager",          username,       "--password-stdin",        "--credit",
        std::to_string(credit),      "--price-high", std::to_string(priceHigh), "--price-lowcost",
        std::to_string(priceLowcost)};
    // Each sender becomes its own --sender pair; with no senders, none is passed.
    for (const auto& sender : senders) {
        args.push_back("--sender");
        args.push_back(sender);
    }
    return Run(args, password + "\n").exitCode == 0;
}

std::optional<DemoCredentials> ServiceFixture::SeedDemo() const {
    const auto result = Run({"--seed-demo"});
    if (result.exitCode != 0) {
        return std::nullopt;
    }
    const std::string& text = result.output;
    // A key missing from the output leaves its text field empty and its number 0.
    return DemoCredentials{ValueOf(text, "account-email"),
                           ValueOf(text, "account-password"),
                           NumberOf(ValueOf(text, "account-credit")),
                           NumberOf(ValueOf(text, "account-price")),
                           ValueOf(text, "smsmanager-username"),
                           ValueOf(text, "smsmanager-password"),
                           ValueOf(text, "smsmanager-password-sha1"),
                           NumberOf(ValueOf(text, "smsmanager-credit")),
                           ValueOf(text, "smsmanager-sender")};
}

std::vector<OutboxEntry> ServiceFixture::ListOutbox() const {
    std::vector<OutboxEntry> entries;
    // The command's exit code is not consulted; whatever it printed is parsed.
    const auto lines = Lines(Run({"--list-outbox"}).output);
    // The first line names the columns.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto f = SplitTabs(lines[i]);
        // A line that does not split into exactly 10 fields is skipped.
        if (f.size() != 10) {
            continue;
        }
        entries.push_back({NumberOf(f[0]), NumberOf(f[1]), f[2], Unescape(f[3]), f[4],
                           Unescape(f[5]), f[6], NumberOf(f[7]), NumberOf(f[8]), Unescape(f[9])});
    }
    return entries;
}

bool ServiceFixture::PublishUpdate(
    int version, const std::vector<std::pair<std::filesystem::path, std::string>>& files) const {
    std::vector<std::string> args{"--publish-update", std::to_string(version)};
    for (const auto& [file, folder] : files) {
        // Each file is passed as one "file=folder" argument.
        args.push_back(file.string() + "=" + folder);
    }
    return Run(args).exitCode == 0;
}
