#include "platform/Shell.h"

#include "platform/Environment.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace platform {

namespace {
// Any value above 32 meant success to the callers of the old shell call.
constexpr int kOpened = 42;
} // namespace

int OpenDocument(const std::string& pathOrUrl) {
    if (pathOrUrl.empty())
        return 0;
    return StartProgram("xdg-open", {pathOrUrl}) ? kOpened : 0;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments)
        list.append(QString::fromStdString(argument));
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(list);
    process.setProcessEnvironment(ChildEnvironment());
    return process.startDetached();
}

} // namespace platform
