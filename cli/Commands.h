#pragma once

#include "cli/Cli.h"
#include "cli/Output.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class Session;

namespace cli {

// A command's words after its name, split into operands, options with values and flags.
struct Arguments {
    std::vector<std::string> operands;
    std::map<std::string, std::vector<std::string>> values;
    std::set<std::string> flags;

    bool Has(const std::string& flag) const { return flags.count(flag) > 0; }
    // The last value given for the option, or the fallback.
    std::string Value(const std::string& option, const std::string& fallback = {}) const;
};

// What a command gets: its arguments, the streams and the session over the stores.
struct Call {
    const Arguments& args;
    Terminal& terminal;
    Streams io;
    Session& session;
    bool json = false;
};

int Login(Call& call);
int Logout(Call& call);
int WhoAmI(Call& call);
int Credit(Call& call);
int Send(Call& call);
int Sync(Call& call);
int Contacts(Call& call);
int Archive(Call& call);

// The exchanges that carry the address book's changes to the service, until nothing changed is
// left or nothing more goes. The caller has signed in.
int SyncContacts(Call& call);

// Prints "<what> Nápověda: dorin-cli <command> --help" and returns kUsage.
int UsageError(Call& call, const std::string& command, const std::string& what);

} // namespace cli
