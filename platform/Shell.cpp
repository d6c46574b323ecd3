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
    // The address is handed over as one argument, never through a shell.
    QProcess opener;
    opener.setProgram(QStringLiteral("xdg-open"));
    opener.setArguments({QString::fromStdString(pathOrUrl)});
    opener.setProcessEnvironment(ChildEnvironment());
    return opener.startDetached() ? kOpened : 0;
}

} // namespace platform
