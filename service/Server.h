#pragma once

namespace kalvera {

class Service;

// Ports of the three listeners; 0 picks a free port.
struct ServerOptions {
    int httpsPort = 8443;
    int httpPort = 8080;
    int smsManagerPort = 8444;
    // Connections one client address may have open on one listener at a time.
    int maxClientConnections = 32;
};

// Binds the listeners on 127.0.0.1 (the API with the update scripts over HTTPS and over HTTP,
// the SMSmanager API over HTTPS), writes the ports file, serves until SIGTERM or SIGINT and
// removes the ports file again. Returns the process exit code.
int RunServer(Service& service, const ServerOptions& options);

} // namespace kalvera
