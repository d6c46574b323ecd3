/*
 * Parses the command line and prints the usage text on errors (exit 1) or on request (exit 0). It
 * then opens the service (exit 2 on failure) and either serves or runs an administrative action
 * with the standard streams.
 */
#include "service/Admin.h"
#include "service/CommandLine.h"
#include "service/Server.h"
#include "service/Service.h"

#include <iostream>

int main(int argc, char** argv) {
    using namespace kalvera;
    const std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine command;
    std::string error;
    if (!ParseCommandLine(args, command, error)) {
        std::cerr << "kalvera-service: " << error << "\n\n" << UsageText();
        return 1;
    }
    if (command.action == Action::Help) {
        std::cout << UsageText();
        return 0;
    }
    Service service(command.data, command.hosts);
    if (!service.Open(error)) {
        std::cerr << "kalvera-service: " << error << "\n";
        return 2;
    }
    if (command.action == Action::Serve) {
        return RunServer(service, command.server);
    }
    return RunAdmin(service, command, std::cin, std::cout, std::cerr);
}
