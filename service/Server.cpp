#include "service/Server.h"

#include "service/ApiHandlers.h"
#include "service/RequestLog.h"
#include "service/Service.h"
#include "service/SmsManagerApi.h"
#include "service/UpdateScripts.h"

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace kalvera {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr std::size_t kMaxBody = 1024 * 1024;
constexpr const char* kApiScript = R"(/api/api-[A-Za-z0-9_]+\.php)";

using Handler = std::function<HttpReply(const HttpRequest&)>;

HttpRequest Convert(const httplib::Request& request, std::string body, bool secure) {
    return HttpRequest{request.method, request.path, request.target, std::move(body), secure};
}

void Answer(httplib::Response& response, const HttpReply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType);
}

// One listener: its routes run the handlers and log every request.
class Listener {
public:
    Listener(std::unique_ptr<httplib::Server> server, const char* name, bool secure,
             RequestLog& log)
        : server_(std::move(server)), name_(name), secure_(secure), log_(log) {
        server_->set_payload_max_length(kMaxBody);
        server_->set_read_timeout(30);
        server_->set_write_timeout(30);
    }

    void Get(const char* pattern, Handler handler) {
        server_->Get(pattern, [this, handler](const httplib::Request& in, httplib::Response& out) {
            Run(handler, Convert(in, {}, secure_), out);
        });
    }

    // Bodies are read here, not by the HTTP library, which caps form bodies far below what a
    // synchronisation with contacts may need.
    void Post(const char* pattern, Handler handler) {
        server_->Post(pattern, [this, handler](const httplib::Request& in, httplib::Response& out,
                                               const httplib::ContentReader& reader) {
            std::string body;
            const bool read = reader([&](const char* data, std::size_t length) {
                body.append(data, length);
                return body.size() <= kMaxBody;
            });
            HttpRequest request = Convert(in, std::move(body), secure_);
            if (!read || request.body.size() > kMaxBody) {
                HttpReply tooLarge{413, "text/plain", "request too large", "body too large"};
                log_.Write(name_, request, tooLarge);
                return Answer(out, tooLarge);
            }
            Run(handler, request, out);
        });
    }

    // Port 0 asks the system for a free port. Returns the bound port, or -1.
    int Bind(int port) {
        if (!server_->is_valid()) {
            return -1;
        }
        if (port == 0) {
            return server_->bind_to_any_port(kLoopback);
        }
        return server_->bind_to_port(kLoopback, port) ? port : -1;
    }

    // Returns once the listener accepts connections, so that a stop request cannot come before
    // it is running.
    bool Start() {
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        for (int i = 0; i < 500 && !server_->is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return server_->is_running();
    }

    void Stop() {
        server_->stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    void Run(const Handler& handler, const HttpRequest& request, httplib::Response& out) {
        const HttpReply reply = handler(request);
        log_.Write(name_, request, reply);
        Answer(out, reply);
    }

    std::unique_ptr<httplib::Server> server_;
    const char* name_;
    bool secure_;
    RequestLog& log_;
    std::thread thread_;
};

std::unique_ptr<httplib::Server> MakeTlsServer(Service& service) {
    auto server = std::make_unique<httplib::SSLServer>(service.folder.certificate().c_str(),
                                                       service.folder.tlsKey().c_str());
    if (server->is_valid()) {
        SSL_CTX_set_min_proto_version(server->ssl_context(), TLS1_2_VERSION);
    }
    return server;
}

// The Kalvera service's host: the API script, the sign-on link and the update scripts.
void AddServiceRoutes(Listener& listener, Service& service) {
    const auto api = [&service](const HttpRequest& request) { return HandleApi(service, request); };
    listener.Post(kApiScript, api);
    listener.Get(kApiScript, api);
    listener.Get("/api/test.php", [](const HttpRequest&) { return HandleTestPage(); });
    listener.Get("/api/get-update.php", [&service](const HttpRequest& request) {
        return HandleGetUpdate(service, request);
    });
    listener.Get("/api/download.php", [&service](const HttpRequest& request) {
        return HandleDownload(service, request);
    });
}

void AddSmsManagerRoutes(Listener& listener, Service& service) {
    const auto api = [&service](const HttpRequest& request) {
        return HandleSmsManager(service, request);
    };
    listener.Get(R"(/.*)", api);
    listener.Post(R"(/.*)", api);
}

int WaitForStopSignal(const sigset_t& signals) {
    int received = 0;
    sigwait(&signals, &received);
    return received;
}

} // namespace

int RunServer(Service& service, const ServerOptions& options) {
    // Every thread inherits the blocked signals; the main thread takes them with sigwait.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    service.folder.RemovePorts();

    RequestLog log(service.folder.log());
    Listener https(MakeTlsServer(service), "https", true, log);
    Listener http(std::make_unique<httplib::Server>(), "http", false, log);
    Listener smsManager(MakeTlsServer(service), "smsmanager", true, log);
    AddServiceRoutes(https, service);
    AddServiceRoutes(http, service);
    AddSmsManagerRoutes(smsManager, service);

    Ports ports{https.Bind(options.httpsPort), http.Bind(options.httpPort),
                smsManager.Bind(options.smsManagerPort)};
    if (ports.https < 0 || ports.http < 0 || ports.smsManager < 0) {
        std::fprintf(stderr, "kalvera-service: cannot listen on 127.0.0.1 (ports %d, %d, %d)\n",
                     options.httpsPort, options.httpPort, options.smsManagerPort);
        return 2;
    }
    std::vector<Listener*> listeners{&https, &http, &smsManager};
    bool running = true;
    for (Listener* listener : listeners) {
        running = listener->Start() && running;
    }
    int exitCode = 0;
    if (!running || !service.folder.WritePorts(ports)) {
        std::fprintf(stderr, "kalvera-service: cannot start the listeners or write %s\n",
                     service.folder.portsFile().c_str());
        exitCode = 2;
    } else {
        std::printf("kalvera-service: https=%d http=%d smsmanager=%d\n", ports.https, ports.http,
                    ports.smsManager);
        std::fflush(stdout);
        WaitForStopSignal(signals);
    }
    service.folder.RemovePorts();
    for (Listener* listener : listeners) {
        listener->Stop();
    }
    return exitCode;
}

} // namespace kalvera
