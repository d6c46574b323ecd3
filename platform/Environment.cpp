#include "platform/Environment.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace platform {

namespace {

// Written only before a second thread exists, read afterwards.
std::vector<std::string>& OwnVariables() {
    static std::vector<std::string> names;
    return names;
}

} // namespace

void SetOwnVariable(const char* name, const char* value) {
    if (std::getenv(name) != nullptr)
        return; // the user's own setting stays and goes on to the programs started
    if (::setenv(name, value, 0) == 0)
        OwnVariables().emplace_back(name);
}

QProcessEnvironment ChildEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const std::string& name : OwnVariables())
        environment.remove(QString::fromStdString(name));
    return environment;
}

} // namespace platform
