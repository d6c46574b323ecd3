// Time from the send command to the service's answer, through the whole client path (the
// hand-over to the worker, the progress lines with their log file, the downloader), beside a bare
// libcurl POST of the same body to the same kalvera-service in the same run. Both sides open a
// new TLS connection per message, as the client does, trust the same authorities (the system
// store and the service's CA file) and wait for the service to store the message and answer. The
// service's work is the same on both sides, so the difference of the medians is what the client
// path adds.
//
// Run from the release build: bench/send_bench [sends] (200 when not given).

#include "tests/sending/SendCommandTestSupport.h"
#include "tests/support/ServiceFixture.h"

#include "bench/ServiceAuthority.h"

#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "sending/TNPlacenaSMS.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::size_t Discard(char*, std::size_t size, std::size_t count, void* reply) {
    static_cast<std::string*>(reply)->append(size * count, ' ');
    return size * count;
}

// One POST on a new handle; true when the service answered 200.
bool BarePost(const std::string& url, const std::string& body, const std::string& caFile) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return false;
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, AddServiceAuthority);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &caFile);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    long code = 0;
    const bool ok = curl_easy_perform(curl) == CURLE_OK &&
                    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK &&
                    code == 200;
    curl_easy_cleanup(curl);
    return ok;
}

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    const int sends = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    curl_global_init(CURL_GLOBAL_DEFAULT);

    ServiceFixture service;
    if (!service.ok() ||
        !service.AddAccount({"jana@example.cz", "Heslo123", 100'000'000, 120, false, true})) {
        std::fprintf(stderr, "kalvera-service did not start: %s\n", service.error().c_str());
        return 1;
    }
    const std::string caFile = service.caCertificate().string();
    const std::string url = service.httpsUrl() + ServiceFixture::ApiPath();
    net::Configure({caFile, false});
    net::AllowTransfers();

    SendCommandWorld s;
    s.w.ctx.service.apiUrlSecure = url;
    s.w.g.credit = 100'000'000;
    s.w.g.messagePrice = 120;
    // The synchronisation a send asks for is held back, as while a dialog is open: only the
    // sending is measured.
    TNSendCommand::Hooks hooks;
    hooks.openDialogs = [] { return 1; };
    s.sending = std::make_unique<TNSendCommand>(s.w.ctx, s.w.zprava, std::move(hooks),
                                                [&s] { return s.now.load(); });
    s.sending->StartWorker();
    s.Compose("777123456", "Příliš žluťoučký kůň", false, false, false);

    // The bare request carries the very body the client sends.
    TNOdesilanaZprava sample;
    sample.number.Assign("777123456");
    sample.accountPassword.Assign("Heslo123");
    TNString plain(Cz("Příliš žluťoučký kůň"));
    plain.StripDiacritics();
    const std::string body = TNPlacenaSMS::Request(s.w.ctx, sample, plain).body();

    std::vector<double> client;
    std::vector<double> bare;
    // Interleaved, so that a slower stretch of the machine falls on both sides alike.
    for (int i = 0; i < sends; ++i) {
        s.w.g.restartResend = true;
        const Clock::time_point start = Clock::now();
        if (!s.sending->Send() || !s.WaitForPostSend()) {
            std::fprintf(stderr, "send %d did not finish\n", i);
            return 1;
        }
        client.push_back(Milliseconds(Clock::now() - start));

        const Clock::time_point bareStart = Clock::now();
        if (!BarePost(url, body, caFile)) {
            std::fprintf(stderr, "bare POST %d failed\n", i);
            return 1;
        }
        bare.push_back(Milliseconds(Clock::now() - bareStart));
    }
    s.sending->StopWorker();

    const double clientMedian = Median(client);
    const double bareMedian = Median(bare);
    std::printf("sends: %d\n", sends);
    std::printf("Send() to the service's answer, median: %.3f ms\n", clientMedian);
    std::printf("bare libcurl POST, median:              %.3f ms\n", bareMedian);
    std::printf("ratio client / bare:                    %.2f\n", clientMedian / bareMedian);
    curl_global_cleanup();
    return 0;
}
