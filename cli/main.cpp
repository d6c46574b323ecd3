#include "app/TNApplication.h"
#include "cli/Cli.h"
#include "platform/Terminal.h"
#include "storage/TNDirs.h"

#include <QCoreApplication>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // The desktop's keyring, where the remembered password may be, is asked through Qt.
    const QCoreApplication application(argc, argv);
    const TNFolderRoots roots = TNFolderRoots::FromSystem();
    FillIdentity(roots);
    cli::Terminal terminal{std::cin, std::cout, std::cerr, platform::InputIsTerminal()};
    return cli::Run(std::vector<std::string>(argv + 1, argv + argc), terminal, roots);
}
