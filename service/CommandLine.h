#pragma once

#include "service/Server.h"
#include "service/UpdateStore.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kalvera {

enum class Action {
    Serve,
    Help,
    AddAccount,
    AddSmsManager,
    SetNotice,
    ClearNotice,
    NewestVersion,
    SyncInterval,
    PublishUpdate,
    ListOutbox,
    ListCalls,
    SeedDemo,
};

// The command line: one action (serving when none is given) and its options.
struct CommandLine {
    Action action = Action::Serve;
    std::filesystem::path data;
    ServerOptions server;
    std::vector<std::string> hosts{"127.0.0.1", "localhost"};
    std::string subject; // the e-mail address or SMSmanager user name
    bool passwordFromStdin = false;
    std::optional<std::int64_t> credit;
    std::optional<std::int64_t> price;
    std::optional<std::int64_t> priceHigh;
    std::optional<std::int64_t> priceLowcost;
    std::optional<bool> unlimited;
    std::optional<bool> canSyncContacts;
    std::vector<std::string> senders;
    std::int64_t number = 0; // notice id, version or interval
    std::string title;       // notice texts, UTF-8 as typed
    std::string text;
    std::string link;
    std::vector<UpdateFileSource> files;
};

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error);
const char* UsageText();

} // namespace kalvera
