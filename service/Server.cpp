#include "service/Server.h"

#include "service/ApiHandlers.h"
#include "service/Connection.h"
#include "service/DataFolder.h"
#include "service/RequestFraming.h"
#include "service/RequestLog.h"
#include "service/Service.h"
#include "service/SmsManagerApi.h"
#include "service/UpdateScripts.h"
#include "service/WorkerPool.h"

#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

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
// Connections the system queues before the service accepts them.
constexpr int kListenBacklog = 512;

using Handler = std::function<HttpReply(const HttpRequest&)>;

// Set by a handler whose request leaves unread bytes behind: the connection ends after the reply.
thread_local bool tCloseAfterReply = false;

HttpRequest Convert(const httplib::Request& request, std::string body, bool secure) {
    return HttpRequest{request.method, request.path, request.target, std::move(body), secure};
}

void Answer(httplib::Response& response, const HttpReply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType);
}

struct SslCtxDeleter {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxDeleter>;

// The HTTP library parses requests and routes them; connections are served here, where every
// wait is bounded and each client address has a limited number of places.
class GuardedServer final : public httplib::Server {
public:
    GuardedServer(SslCtxPtr tls, bool wantTls, const ConnectionLimits& limits)
        : tls_(std::move(tls)), wantTls_(wantTls), limits_(limits), clients_(limits.perClient) {
        new_task_queue = [workers = limits_.workers] {
            // The library takes ownership of the queue it is handed.
            return std::make_unique<WorkerPool>(workers).release();
        };
        set_keep_alive_max_count(limits_.requestsPerConnection);
        set_keep_alive_timeout(
            std::chrono::duration_cast<std::chrono::seconds>(limits_.keepAlive).count());
    }

    bool is_valid() const override { return !wantTls_ || tls_ != nullptr; }

    // A burst of clients must not find the queue of the listening socket full.
    void RaiseBacklog() { ::listen(svr_sock_, kListenBacklog); }

    void StopConnections() { clients_.StopAll(); }

private:
    bool process_and_close_socket(socket_t sock) override {
        std::string address;
        int port = 0;
        SocketAddress(sock, true, address, port);
        const int flags = ::fcntl(sock, F_GETFL);
        const int noDelay = 1;
        if (flags >= 0 && ::fcntl(sock, F_SETFL, flags | O_NONBLOCK) == 0 &&
            ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay) == 0 &&
            clients_.Enter(sock, address)) {
            Serve(sock);
            clients_.Leave(sock, address);
        }
        ::close(sock);
        return true;
    }

    void Serve(int sock) {
        std::unique_ptr<SSL, SslDeleter> ssl;
        if (tls_) {
            ssl.reset(SSL_new(tls_.get()));
            if (!ssl || SSL_set_fd(ssl.get(), sock) != 1) {
                return;
            }
        }
        ConnectionStream stream(sock, ssl.get(), limits_);
        if (ssl && !stream.Handshake()) {
            return;
        }
        for (std::size_t n = 0; n < limits_.requestsPerConnection; ++n) {
            if (n > 0 && !stream.WaitForRequest()) {
                break;
            }
            stream.BeginRequest();
            tCloseAfterReply = false;
            bool closedByClient = false;
            const bool last = n + 1 == limits_.requestsPerConnection || clients_.stopping();
            const bool served =
                process_request(stream, last, closedByClient,
                                [&](httplib::Request& request) { request.ssl = ssl.get(); });
            if (!served || closedByClient || last || tCloseAfterReply || stream.exhausted()) {
                break;
            }
        }
        if (ssl) {
            // One close_notify, not waited for: the client may already be gone.
            SSL_shutdown(ssl.get());
        }
    }

    SslCtxPtr tls_;
    bool wantTls_;
    const ConnectionLimits limits_;
    ClientRegistry clients_;
};

// One listener: its routes run the handlers and log every request.
class Listener {
public:
    Listener(std::unique_ptr<GuardedServer> server, const char* name, bool secure, RequestLog& log)
        : server_(std::move(server)), name_(name), secure_(secure), log_(log) {
        server_->set_payload_max_length(kMaxBody);
        server_->set_pre_routing_handler(
            [this](const httplib::Request& in, httplib::Response& out) {
                const auto refusal = CheckFraming(in, kMaxBody);
                if (!refusal) {
                    return httplib::Server::HandlerResponse::Unhandled;
                }
                Refuse(in, out, *refusal);
                return httplib::Server::HandlerResponse::Handled;
            });
        server_->set_exception_handler(
            [this](const httplib::Request& in, httplib::Response& out, std::exception_ptr) {
                Refuse(in, out, {500, "text/plain", "internal error", "failed"});
            });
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
            if (!read || body.size() > kMaxBody) {
                return Refuse(in, out, {413, "text/plain", "request too large", "body too large"});
            }
            Run(handler, Convert(in, std::move(body), secure_), out);
        });
    }

    // Port 0 asks the system for a free port. Returns the bound port, or -1.
    int Bind(int port) {
        if (!server_->is_valid()) {
            return -1;
        }
        const int bound = port == 0 ? server_->bind_to_any_port(kLoopback)
                                    : (server_->bind_to_port(kLoopback, port) ? port : -1);
        if (bound > 0) {
            server_->RaiseBacklog();
        }
        return bound;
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

    // Ends every connection first, so that the listener's workers are free to be joined.
    void Stop() {
        server_->StopConnections();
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

    // A refusal leaves the request's body unread: the connection ends with the reply.
    void Refuse(const httplib::Request& in, httplib::Response& out, const HttpReply& reply) {
        tCloseAfterReply = true;
        log_.Write(name_, Convert(in, {}, secure_), reply);
        Answer(out, reply);
    }

    std::unique_ptr<GuardedServer> server_;
    const char* name_;
    bool secure_;
    RequestLog& log_;
    std::thread thread_;
};

SslCtxPtr MakeTlsContext(Service& service) {
    SslCtxPtr ctx(SSL_CTX_new(TLS_server_method()));
    if (!ctx || SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1 ||
        SSL_CTX_use_certificate_chain_file(ctx.get(), service.folder.certificate().c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx.get(), service.folder.tlsKey().c_str(), SSL_FILETYPE_PEM) !=
            1 ||
        SSL_CTX_check_private_key(ctx.get()) != 1) {
        return nullptr;
    }
    SSL_CTX_set_options(ctx.get(), SSL_OP_NO_COMPRESSION);
    return ctx;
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
    // A client that goes away while it is answered must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    // Held until the service ends: a second service on the folder would share its database
    // and overwrite its ports file.
    FolderLock serving(service.folder.serveLockFile(), FolderLock::Wait::No);
    if (!serving.ok()) {
        std::fprintf(stderr, "kalvera-service: another kalvera-service is serving %s\n",
                     service.folder.root().c_str());
        return 2;
    }
    service.folder.RemovePorts();

    RequestLog log(service.folder.log());
    ConnectionLimits limits;
    limits.perClient = options.maxClientConnections;
    const auto server = [&](bool tls) {
        return std::make_unique<GuardedServer>(tls ? MakeTlsContext(service) : nullptr, tls,
                                               limits);
    };
    Listener https(server(true), "https", true, log);
    Listener http(server(false), "http", false, log);
    Listener smsManager(server(true), "smsmanager", true, log);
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
