#include "app/CommandLine.h"
#include "app/Deployment.h"
#include "app/TNApplication.h"
#include "cli/Cli.h"
#include "net/CurlLibrary.h"
#include "net/HttpTransfer.h"
#include "platform/Terminal.h"
#include "storage/ProgramFiles.h"

#include <iostream>

int main(int argc, char** argv) {
    const TNFolderRoots roots = TNFolderRoots::FromSystem();
    TNApplication& identity = Application();
    Deployment deployment;
    deployment.Load(program_files::FindDeploymentFile(roots));
    identity.Fill(deployment);
    // A development copy's data and lock are the development desktop program's.
    if (ReadDevelopmentSwitch(roots.programFolder))
        identity.EnterDevelopmentMode();
    net::Configure({identity.deployment.caFile, identity.proxyBypass});
    cli::Terminal terminal{std::cin, std::cout, std::cerr, platform::InputIsTerminal()};
    return cli::Run(std::vector<std::string>(argv + 1, argv + argc), terminal, roots);
}
