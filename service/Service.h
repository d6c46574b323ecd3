#pragma once

#include "service/Accounts.h"
#include "service/Contacts.h"
#include "service/DataFolder.h"
#include "service/Database.h"
#include "service/ServiceSettings.h"
#include "service/SignOn.h"
#include "service/SigningKey.h"
#include "service/SmsManagerAccounts.h"
#include "service/UpdateStore.h"

#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

class Form;

// The service's state, shared by the listeners and the administration commands.
class Service {
public:
    explicit Service(const std::filesystem::path& root,
                     std::vector<std::string> hosts = {"127.0.0.1", "localhost"});

    // Creates what the data folder lacks (keys, certificate, schema) and opens the database.
    bool Open(std::string& error);
    // Notes which program (AppID, AppPrefix, Version of the query) made a call.
    void RecordCall(std::string_view request, const Form& query);

    DataFolder folder;
    Database db;
    SigningKey signingKey;
    Accounts accounts{db};
    SmsManagerAccounts smsManager{db};
    ContactStore contacts{db};
    ServiceSettings settings{db};
    SignOn signOn{db};
    UpdateStore updates{db, folder.updates(), signingKey};
    // Host names a sign-on link may forward to.
    std::vector<std::string> ownHosts;
};

} // namespace kalvera
