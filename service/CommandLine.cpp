/*
 * Turns the argument list into a CommandLine by walking it once with a Parser. Each known option
 * maps to a step that may consume the arguments after it by advancing the shared index, so values
 * follow their option positionally and the loop's increment skips past them. The first failing
 * step ends parsing with its message in `error`. At most one action may be given, and every action
 * but help needs --data. UsageText is the matching help.
 */
#include "service/CommandLine.h"

#include "service/Form.h"

#include <functional>
#include <map>

namespace kalvera {

namespace {

constexpr std::int64_t kMaxPort = 65535;

// `at` is the index of the option being handled; steps move it past the values they take. `out`
// and `error` belong to the caller.
struct Parser {
    const std::vector<std::string>& args;
    std::size_t at = 0;
    CommandLine& out;
    std::string& error;
    bool actionSeen = false;

    bool Fail(std::string message) {
        error = std::move(message);
        return false;
    }

    // The next argument is taken whatever it looks like, so "--title --text" takes "--text" as the
    // title.
    bool Value(const std::string& option, std::string& value) {
        if (at + 1 >= args.size()) {
            return Fail(option + " needs a value");
        }
        value = args[++at];
        return true;
    }

    // Bounds are inclusive; text that ParseNumber rejects gets the same range message.
    bool Number(const std::string& option, std::int64_t low, std::int64_t high,
                std::int64_t& value) {
        std::string text;
        if (!Value(option, text)) {
            return false;
        }
        const auto parsed = ParseNumber(text);
        if (!parsed || *parsed < low || *parsed > high) {
            return Fail(option + " needs a number from " + std::to_string(low) + " to " +
                        std::to_string(high));
        }
        value = *parsed;
        return true;
    }

    // Amounts run from 0 to 10^12 hundredths, so a negative amount is refused here before
    // CheckAccountValues sees it.
    bool Amount(const std::string& option, std::optional<std::int64_t>& value) {
        std::int64_t number = 0;
        // The comma expression stores the value and yields true so the step chains with &&.
        return Number(option, 0, 1'000'000'000'000LL, number) && (value = number, true);
    }

    bool Flag(const std::string& option, std::optional<bool>& value) {
        std::int64_t number = 0;
        return Number(option, 0, 1, number) && (value = number != 0, true);
    }

    // 0 is accepted; the usage text gives it as a request for a free port.
    bool Port(const std::string& option, int& port) {
        std::int64_t number = 0;
        return Number(option, 0, kMaxPort, number) && (port = static_cast<int>(number), true);
    }

    bool SetAction(Action action) {
        // A repeated action fails too, even the same one.
        if (actionSeen) {
            return Fail("give only one action");
        }
        actionSeen = true;
        out.action = action;
        return true;
    }

    // FILE or FILE=FOLDER, for every argument after the version.
    bool UpdateFiles() {
        // Takes arguments up to the next one starting with "--", splitting each at its first '='.
        // Example: "a.exe=bin" gives file "a.exe" in folder "bin"; "b.dll" gives folder "?".
        while (at + 1 < args.size() && args[at + 1].rfind("--", 0) != 0) {
            const std::string& source = args[++at];
            const std::size_t equals = source.find('=');
            out.files.push_back(
                equals == std::string::npos
                    ? UpdateFileSource{source, "?"}
                    : UpdateFileSource{source.substr(0, equals), source.substr(equals + 1)});
        }
        return !out.files.empty() || Fail("--publish-update needs at least one file");
    }

    bool Parse();
};

bool Parser::Parse() {
    using Step = std::function<bool(const std::string&)>;
    // Built on each parse; the lambdas capture the Parser by reference and act on its `out`.
    const std::map<std::string, Step> steps{
        {"--data",
         [&](auto& o) {
             std::string folder;
             return Value(o, folder) && (out.data = folder, true);
         }},
        {"--https-port", [&](auto& o) { return Port(o, out.server.httpsPort); }},
        {"--http-port", [&](auto& o) { return Port(o, out.server.httpPort); }},
        {"--smsmanager-port", [&](auto& o) { return Port(o, out.server.smsManagerPort); }},
        {"--host", [&](auto& o) { return Value(o, out.hosts.emplace_back()); }},
        {"--max-client-connections",
         [&](auto& o) {
             std::int64_t number = 0;
             return Number(o, 1, 1024, number) &&
                    (out.server.maxClientConnections = static_cast<int>(number), true);
         }},
        {"--help", [&](auto&) { return SetAction(Action::Help); }},
        {"--add-account",
         [&](auto& o) { return SetAction(Action::AddAccount) && Value(o, out.subject); }},
        {"--add-smsmanager",
         [&](auto& o) { return SetAction(Action::AddSmsManager) && Value(o, out.subject); }},
        {"--password-stdin", [&](auto&) { return out.passwordFromStdin = true; }},
        {"--credit", [&](auto& o) { return Amount(o, out.credit); }},
        {"--price", [&](auto& o) { return Amount(o, out.price); }},
        {"--price-high", [&](auto& o) { return Amount(o, out.priceHigh); }},
        {"--price-lowcost", [&](auto& o) { return Amount(o, out.priceLowcost); }},
        {"--unlimited", [&](auto& o) { return Flag(o, out.unlimited); }},
        {"--can-sync-contacts", [&](auto& o) { return Flag(o, out.canSyncContacts); }},
        {"--sender", [&](auto& o) { return Value(o, out.senders.emplace_back()); }},
        {"--set-notice",
         [&](auto& o) {
             return SetAction(Action::SetNotice) && Number(o, 1, 0x7fffffff, out.number);
         }},
        {"--title", [&](auto& o) { return Value(o, out.title); }},
        {"--text", [&](auto& o) { return Value(o, out.text); }},
        {"--link", [&](auto& o) { return Value(o, out.link); }},
        {"--clear-notice", [&](auto&) { return SetAction(Action::ClearNotice); }},
        {"--newest-version",
         [&](auto& o) {
             return SetAction(Action::NewestVersion) && Number(o, 0, 0x7fffffff, out.number);
         }},
        {"--sync-interval",
         [&](auto& o) {
             return SetAction(Action::SyncInterval) && Number(o, 1, 0x7fffffff, out.number);
         }},
        {"--publish-update",
         [&](auto& o) {
             return SetAction(Action::PublishUpdate) && Number(o, 1, 0x7fffffff, out.number) &&
                    UpdateFiles();
         }},
        {"--list-outbox", [&](auto&) { return SetAction(Action::ListOutbox); }},
        {"--list-calls", [&](auto&) { return SetAction(Action::ListCalls); }},
        {"--seed-demo", [&](auto&) { return SetAction(Action::SeedDemo); }},
    };
    // `at` is shared with the steps, which advance it over the values they consume.
    for (at = 0; at < args.size(); ++at) {
        const auto step = steps.find(args[at]);
        if (step == steps.end()) {
            return Fail("unknown argument: " + args[at]);
        }
        if (!step->second(args[at])) {
            return false;
        }
    }
    // Help alone needs no --data; every other action, and serving, does.
    if (out.action != Action::Help && out.data.empty()) {
        return Fail("--data FOLDER is required");
    }
    return true;
}

} // namespace

// `out` is filled in place and may be partly filled when parsing fails.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error) {
    Parser parser{args, 0, out, error};
    return parser.Parse();
}

const char* UsageText() {
    return R"(Usage: kalvera-service --data FOLDER [action] [options]

Serving (no action):
  --https-port N        API and update scripts over HTTPS (default 8443, 0 = a free port)
  --http-port N         the same over plain HTTP (default 8080, 0 = a free port)
  --smsmanager-port N   SMSmanager API over HTTPS (default 8444, 0 = a free port)
  --host NAME           another host name that sign-on links may forward to (repeatable)
  --max-client-connections N
                        connections one client address may hold on a listener (default 32)

Actions:
  --add-account EMAIL [--password-stdin] [--credit N] [--price N] [--unlimited 0|1]
                [--can-sync-contacts 0|1]            add or change a Kalvera account
  --add-smsmanager USER [--password-stdin] [--credit N] [--price-high N]
                [--price-lowcost N] [--sender 420XXXXXXXXX]...   add or change an SMSmanager account
  --set-notice ID --title TEXT --text TEXT --link URL   the pop-up notice of every sync
  --clear-notice        no pop-up notice any more
  --newest-version N    the version announced by every sync
  --sync-interval N     seconds between background synchronisations
  --publish-update VERSION FILE[=FOLDER]...            publish and sign an update
  --list-outbox         accepted messages, one per line, tab-separated
  --list-calls          AppID, AppPrefix, Version (and File, From, MaxLength of pieces) of calls
  --seed-demo           demo accounts with credit and contacts; prints their credentials
  --help                this text

Money is in hundredths of a crown. Passwords are read from the first line of standard input.
)";
}

} // namespace kalvera
