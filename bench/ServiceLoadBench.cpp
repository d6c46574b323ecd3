// Load on kalvera-service over HTTPS: the test page one request after another, the test page
// from 200 clients at once (requests per second and latency percentiles), and signed-in
// synchronisations per second. Every request opens a new verified TLS connection, as the client
// does. The 200 clients all come from 127.0.0.1, where 200 users would come from 200 addresses,
// so the service runs with a per-address connection limit above 200.
//
// Run from the release build: bench/service_load_bench [seconds per phase] (5 when not given).
// Every phase ends after its time or its request cap, whichever comes first.

#include "tests/support/ServiceFixture.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr int kClients = 200;
constexpr int kSyncClients = 4;
constexpr std::size_t kMaxRequestsPerPhase = 20000;
const char* kEmail = "bench@example.cz";
const char* kPassword = "Heslo123";

std::unique_ptr<httplib::SSLClient> Client(const ServiceFixture& service) {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", service.httpsPort());
    client->set_ca_cert_path(service.caCertificate().c_str());
    client->enable_server_certificate_verification(true);
    client->set_connection_timeout(30);
    client->set_read_timeout(30);
    return client;
}

bool TestPage(httplib::SSLClient& client) {
    auto reply = client.Get("/api/test.php");
    return reply && reply->status == 200 && reply->body == "[ServerCheck:1:]";
}

bool Sync(httplib::SSLClient& client) {
    const std::string body = std::string("ApiReq=sync&UserLogged=0&InstID=0&LastSync=0&Email=") +
                             "bench%40example%2Ecz&Pass=" + kPassword +
                             "&LastContactsSync=0&ConSynCount=0&ConSynData=&PopupAdLastID=0";
    auto reply = client.Post(ServiceFixture::ApiPath(), body, "application/x-www-form-urlencoded");
    return reply && reply->body.find("<resno>1</resno>") != std::string::npos;
}

struct PhaseResult {
    std::vector<double> latencies; // milliseconds, answered requests only
    std::size_t failed = 0;
    double seconds = 0;
};

// `clients` threads, each repeating `request` on its own connection object until the phase ends.
template <typename Request>
PhaseResult RunPhase(const ServiceFixture& service, int clients, std::chrono::seconds length,
                     Request request) {
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::atomic<std::size_t> started{0};
    std::atomic<std::size_t> failed{0};
    const auto begin = Clock::now();
    const auto end = begin + length;
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            auto client = Client(service);
            while (Clock::now() < end && started++ < kMaxRequestsPerPhase) {
                const auto sent = Clock::now();
                if (request(*client)) {
                    latencies[static_cast<std::size_t>(i)].push_back(
                        Millis(Clock::now() - sent).count());
                } else {
                    ++failed;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    PhaseResult result;
    result.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    result.failed = failed;
    for (const auto& own : latencies) {
        result.latencies.insert(result.latencies.end(), own.begin(), own.end());
    }
    std::sort(result.latencies.begin(), result.latencies.end());
    return result;
}

double Percentile(const std::vector<double>& sorted, double share) {
    if (sorted.empty()) {
        return 0;
    }
    const auto at = static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1));
    return sorted[at];
}

void Print(const char* what, const PhaseResult& result, bool percentiles) {
    const double rate = static_cast<double>(result.latencies.size()) / result.seconds;
    std::printf("%-40s %8.1f /s", what, rate);
    if (percentiles) {
        std::printf("   p50 %7.1f ms   p99 %7.1f ms", Percentile(result.latencies, 0.50),
                    Percentile(result.latencies, 0.99));
    }
    std::printf("   (%zu answered, %zu failed, %.1f s)\n", result.latencies.size(), result.failed,
                result.seconds);
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::chrono::seconds length(seconds);
    ServiceFixture service({"--max-client-connections", "256"});
    if (!service.ok() || !service.AddAccount({kEmail, kPassword, 100000, 120, false, true})) {
        std::fprintf(stderr, "kalvera-service did not start: %s\n", service.error().c_str());
        return 1;
    }
    std::printf("kalvera-service over HTTPS, a new TLS connection per request, %d s per phase\n",
                seconds);
    Print("test.php, one client", RunPhase(service, 1, length, TestPage), true);
    Print("test.php, 200 clients at once", RunPhase(service, kClients, length, TestPage), true);
    Print("sync (signed in), one client", RunPhase(service, 1, length, Sync), true);
    Print("sync (signed in), 4 clients at once", RunPhase(service, kSyncClients, length, Sync),
          true);
    return service.Stop() ? 0 : 1;
}
