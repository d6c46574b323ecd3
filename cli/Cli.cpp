/*
 * Turns one command line into one call of a command function. Run first answers the program-wide
 * help words, then looks the command up in KnownCommands. It splits the remaining words with Parse
 * against that command's options plus --help, and answers --help before it reports a parse error.
 * For the run itself it installs MessagesToStream, so message boxes become lines on standard
 * error, and creates the Session. Both go into a Call together with the parsed Arguments. Usage
 * problems return kUsage; otherwise the command's own code is returned.
 */
#include "cli/Cli.h"

#include "cli/Commands.h"
#include "cli/Help.h"
#include "cli/Session.h"
#include "platform/Messages.h"

#include <functional>
#include <map>
#include <ostream>

namespace cli {
namespace {

// The options of every command that take a value; anything else starting with "--" is a flag.
const std::set<std::string> kValued = {"--to",     "--text", "--text-file", "--password-file",
                                       "--format", "--since"};

// options lists which "--" words the command accepts. Whether an option takes a value comes from
// kValued, not from here.
struct Known {
    std::set<std::string> options;
    std::function<int(Call&)> run;
};

const std::map<std::string, Known>& KnownCommands() {
    static const std::map<std::string, Known> known = {
        {"login", {{"--password-file"}, Login}},
        {"logout", {{}, Logout}},
        {"whoami", {{"--json"}, WhoAmI}},
        {"credit", {{"--json"}, Credit}},
        {"send", {{"--to", "--text", "--text-file", "--dry-run", "--json"}, Send}},
        {"sync", {{"--json"}, Sync}},
        {"contacts", {{"--json", "--format"}, Contacts}},
        {"archive", {{"--json", "--format", "--since"}, Archive}},
    };
    return known;
}

// False with the reason when a word is not one of the command's options or lacks its value.
bool Parse(const std::vector<std::string>& words, const std::set<std::string>& allowed,
           Arguments& args, std::string& error) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A word not starting with "--", a single-dash word and "--" itself are all kept as
        // operands. "--" does not end option parsing.
        if (word.size() < 2 || word.compare(0, 2, "--") != 0 || word == "--") {
            args.operands.push_back(word);
            continue;
        }
        // Parsing stops at the first bad word, so any options after it are never recorded.
        if (allowed.count(word) == 0) {
            error = "Neznámá volba " + word + ".";
            return false;
        }
        if (kValued.count(word) == 0) {
            args.flags.insert(word);
            continue;
        }
        if (i + 1 == words.size()) {
            error = "Volba " + word + " potřebuje hodnotu.";
            return false;
        }
        // Repeating a valued option appends another value, and Arguments::Value then returns the
        // last one.
        args.values[word].push_back(words[++i]);
    }
    return true;
}

// The command's help name: "contacts import" for the sub-commands.
std::string HelpName(const std::string& command, const Arguments& args) {
    // Looks for a help entry named after the first operand, such as "contacts import"; when none
    // exists, the bare command's help is used.
    if (!args.operands.empty() && cli_help::Find(command + " " + args.operands[0]))
        return command + " " + args.operands[0];
    return command;
}

// The service's and the sending side's message boxes, as lines on standard error.
class MessagesToStream {
public:
    // Installs a handler for the lifetime of this object and keeps the one it replaced, so the
    // destructor can put it back. Copying is deleted so that the restore happens exactly once.
    explicit MessagesToStream(std::ostream& err)
        : previous_(platform::SetMessageHandler([&err](const platform::MessageRequest& m) {
              err << Utf8(m.title) << ": " << Utf8(m.text) << '\n';
              // With no one to answer, a yes/no question gets No and any other box is acknowledged
              // with Ok.
              return m.buttons == platform::MessageButtons::YesNo ? platform::MessageAnswer::No
                                                                  : platform::MessageAnswer::Ok;
          })) {}
    ~MessagesToStream() { platform::SetMessageHandler(previous_); }
    MessagesToStream(const MessagesToStream&) = delete;
    MessagesToStream& operator=(const MessagesToStream&) = delete;

private:
    platform::MessageHandler previous_;
};

} // namespace

std::string Arguments::Value(const std::string& option, const std::string& fallback) const {
    const auto found = values.find(option);
    // The fallback also covers an option that is present with an empty value list.
    return found == values.end() || found->second.empty() ? fallback : found->second.back();
}

int UsageError(Call& call, const std::string& command, const std::string& what) {
    call.io.err << what << " Nápověda: dorin-cli " << command << " --help\n";
    return kUsage;
}

int Run(const std::vector<std::string>& words, Terminal& terminal, const TNFolderRoots& roots) {
    // With no words at all, the program help goes to standard error with a usage exit code. When
    // asked for explicitly, it goes to standard output and the run succeeds.
    if (words.empty() || words[0] == "--help" || words[0] == "help") {
        (words.empty() ? terminal.err : terminal.out) << cli_help::ProgramHelp();
        return words.empty() ? kUsage : kDone;
    }
    if (words[0] == "--man-page") {
        terminal.out << cli_help::ManualPage();
        return kDone;
    }
    const auto known = KnownCommands().find(words[0]);
    if (known == KnownCommands().end()) {
        terminal.err << "Neznámý příkaz " << words[0] << ". Nápověda: dorin-cli --help\n";
        return kUsage;
    }
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    Arguments args;
    std::string error;
    // --help is accepted by every command without being listed in KnownCommands.
    std::set<std::string> allowed = known->second.options;
    allowed.insert("--help");
    const bool parsed = Parse(rest, allowed, args, error);
    const std::string helpName = HelpName(words[0], args);
    // Help is answered before a parse error is reported, but only when --help came before the
    // first bad word, because Parse stops there.
    if (args.Has("--help")) {
        const cli_help::Command* help = cli_help::Find(helpName);
        terminal.out << (help ? cli_help::CommandHelp(*help) : cli_help::ProgramHelp());
        return kDone;
    }
    if (!parsed) {
        terminal.err << error << " Nápověda: dorin-cli " << helpName << " --help\n";
        return kUsage;
    }
    // Declared before the session, so it is destroyed after it. Message boxes raised while the
    // session shuts down still go to standard error.
    const MessagesToStream messages(terminal.err);
    Session session(roots);
    Call call{args, terminal, {terminal.out, terminal.err}, session, args.Has("--json")};
    return known->second.run(call);
}

} // namespace cli
