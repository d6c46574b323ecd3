#pragma once

#include "app/GlobalObjects.h"
#include "cli/Output.h"
#include "cli/TerminalPort.h"
#include "net/TNGlobalState.h"
#include "storage/TNDirs.h"

#include <optional>
#include <string>

// One run of the command-line program over the desktop program's stores: the same global
// objects, with the terminal in place of the window. The identity block must be filled first.
class Session {
public:
    explicit Session(const TNFolderRoots& roots);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    TNContext& context() { return objects_.context; }
    GlobalObjects& objects() { return objects_; }
    TNGlobalState& state() { return state_; }
    TerminalPort& port() { return port_; }

    // The account signed in last with its remembered password, from the users file.
    struct Account {
        std::string email;
        std::string userKey;
        std::string password;
    };
    std::optional<Account> RememberedAccount();

    // The sign-in exchange for an account (nothing stored). kDone when the service accepted it;
    // kRefused and kNoConnection are explained on `err`.
    int Exchange(const std::string& email, const std::string& password, cli::Streams& io);
    // The remembered account signed in with the service, its stores read.
    int SignIn(cli::Streams& io);
    // The remembered account's stores read without asking the service.
    int OpenLocal(cli::Streams& io);
    // The account signed in by SignIn or OpenLocal.
    const Account& account() const { return account_; }

private:
    int RequireAccount(cli::Streams& io);

    TNGlobalState state_;
    TerminalPort port_;
    GlobalObjects objects_;
    Account account_;
};
