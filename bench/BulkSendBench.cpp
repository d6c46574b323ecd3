// A bulk run through the SMSmanager client (progress lines with their log file, the unsent-number
// file, the downloader) to kalvera-service's SMSmanager API, beside a bare libcurl loop that sends
// the same GET requests over one kept-alive connection, and beside the client as it was before a
// run kept its connection (a new TLS connection for every number). The three sides take turns in
// short rounds within one run, each round begun by the next side in turn, so that the service's
// state and the machine's changing load weigh on each alike.
//
// Run from the release build: bench/bulk_send_bench [numbers] (1000 when not given).

#include "tests/sending/SendingTestSupport.h"
#include "tests/support/ServiceFixture.h"

#include "bench/ServiceAuthority.h"

#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "net/TNDownload.h"
#include "sending/TNSMSmanager.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 20;

std::size_t Keep(char* data, std::size_t size, std::size_t count, void* reply) {
    static_cast<std::string*>(reply)->append(data, size * count);
    return size * count;
}

// The requests on one handle; the number answered "OK|".
int BareLoop(const std::vector<std::string>& urls, const std::string& caFile) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return 0;
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, AddServiceAuthority);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &caFile);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Keep);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    int sent = 0;
    for (const std::string& url : urls) {
        std::string reply;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        if (curl_easy_perform(curl) == CURLE_OK && reply.starts_with("OK|"))
            ++sent;
    }
    curl_easy_cleanup(curl);
    return sent;
}

// The old way: one downloader per number, each opening its own connection.
int FreshConnections(const std::vector<std::string>& urls) {
    int sent = 0;
    for (const std::string& url : urls) {
        TNDownload download;
        if (download.Request("GET", url) && download.document().view().starts_with("OK|"))
            ++sent;
    }
    return sent;
}

std::vector<std::string> Numbers(int first, int count) {
    std::vector<std::string> numbers;
    for (int i = 0; i < count; ++i)
        numbers.push_back(std::to_string(777000000 + first + i));
    return numbers;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    const int total = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (total < kRounds) {
        std::fprintf(stderr, "at least %d numbers\n", kRounds);
        return 2;
    }
    ServiceFixture service;
    if (!service.ok()) {
        std::fprintf(stderr, "kalvera-service: %s\n", service.error().c_str());
        return 1;
    }
    if (!service.AddSmsManagerAccount("firma", "Heslo123", 1'000'000'000, 150, 90, {})) {
        std::fprintf(stderr, "no SMSmanager account\n");
        return 1;
    }
    const std::string caFile = service.caCertificate().string();
    net::Configure({caFile, false});
    curl_global_init(CURL_GLOBAL_DEFAULT);

    SendingWorld w;
    w.ctx.service.smsManagerApiBase = service.smsManagerUrl();
    w.setup.SetText("SMSmanagerLogin", "firma", TNSetupItem::kText8);
    w.setup.SetText("SMSmanagerPass", "Heslo123", TNSetupItem::kText8);
    TNSMSmanager client;

    const int perRound = total / kRounds;
    Clock::duration clientTime{}, bareTime{}, freshTime{};
    int clientSent = 0, bareSent = 0, freshSent = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<std::string> numbers = Numbers(round * perRound, perRound);
        std::string file;
        std::vector<std::string> urls;
        for (const std::string& number : numbers) {
            file += number + "\r\n";
            urls.push_back(TNSMSmanager::SendUrl(w.ctx, TNSMSmanager::Tier::LowCost, number,
                                                 TNString("Hromadna zprava")));
        }
        w.folder.Write("numbers.txt", file);
        w.import.ImportFile(w.folder / "numbers.txt");
        w.zprava.text = TNString("Hromadna zprava");
        w.zprava.SetPending(true);
        w.port.ClearCalls();

        const auto timed = [](Clock::duration& time, const auto& side) {
            const Clock::time_point start = Clock::now();
            const int sent = side();
            time += Clock::now() - start;
            return sent;
        };
        for (int turn = 0; turn < 3; ++turn) {
            switch ((round + turn) % 3) {
            case 0:
                clientSent += timed(clientTime, [&] {
                    return client.SendLowCost(w.ctx, w.zprava) == SendResult::kSent ? perRound : 0;
                });
                break;
            case 1:
                bareSent += timed(bareTime, [&] { return BareLoop(urls, caFile); });
                break;
            default:
                freshSent += timed(freshTime, [&] { return FreshConnections(urls); });
                break;
            }
        }
    }
    const int sends = perRound * kRounds;
    if (clientSent != sends || bareSent != sends || freshSent != sends) {
        std::fprintf(stderr, "not every number went: client %d, bare %d, before %d of %d\n",
                     clientSent, bareSent, freshSent, sends);
        return 1;
    }
    const double client_ = Seconds(clientTime), bare = Seconds(bareTime),
                 fresh = Seconds(freshTime);
    std::printf("%d numbers in %d interleaved rounds\n", sends, kRounds);
    std::printf("bare libcurl, one kept-alive connection: %.3f s (%.2f ms a number)\n", bare,
                1000 * bare / sends);
    std::printf("client bulk run, one kept connection:    %.3f s (%.2f ms a number)\n", client_,
                1000 * client_ / sends);
    std::printf("before: a connection per number:         %.3f s (%.2f ms a number)\n", fresh,
                1000 * fresh / sends);
    std::printf("ratio client / bare: %.2fx (goal 1.2x); before / bare: %.2fx\n", client_ / bare,
                fresh / bare);
    curl_global_cleanup();
    return 0;
}
