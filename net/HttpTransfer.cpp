#include "net/HttpTransfer.h"

#include "net/CurlLibrary.h"
#include "platform/Sockets.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace net {
namespace {

// A response with more header lines than this is hostile or broken.
constexpr std::size_t kMaxHeaderLines = 1000;
constexpr int kProxyAuthenticationRequired = 407;

std::atomic<bool> transfersAborted{false};
// The cancel bound to the calling thread, if any.
thread_local TransferCancel* threadCancel = nullptr;

// The cancel's sockets: each is tracked from its opening to its closing, so that a cancel never
// interrupts a number the system has since given to another socket.
int OnSocketOpened(void*, curl_socket_t socket, curlsocktype) {
    if (threadCancel != nullptr)
        threadCancel->Track(static_cast<std::intptr_t>(socket));
    return CURL_SOCKOPT_OK;
}

int OnSocketClosing(void*, curl_socket_t socket) {
    if (threadCancel != nullptr)
        threadCancel->Forget(static_cast<std::intptr_t>(socket));
    return platform::CloseSocket(static_cast<std::intptr_t>(socket)) ? 0 : 1;
}

bool TransferEnded() {
    return transfersAborted.load() || (threadCancel != nullptr && threadCancel->Cancelled());
}

std::mutex& ConfigMutex() {
    static std::mutex mutex;
    return mutex;
}

NetConfig& StoredConfig() {
    static NetConfig config;
    return config;
}

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};

std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

struct Collector {
    HttpReply* reply;
    bool tooLarge = false;
};

// curl hands over every header line of every response, interim ones (100 Continue) included;
// a status line starts the lines of the next response.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t length = size * count;
    auto& collector = *static_cast<Collector*>(user);
    HttpReply& reply = *collector.reply;
    const std::string_view line = WithoutLineEnd(std::string_view(data, length));
    if (line.starts_with("HTTP/")) {
        reply.headerLines.clear();
        reply.statusText.clear();
        // "HTTP/1.1 302 Found": the text after the code.
        const auto codeStart = line.find(' ');
        const auto textStart =
            codeStart == std::string_view::npos ? codeStart : line.find(' ', codeStart + 1);
        if (textStart != std::string_view::npos)
            reply.statusText = std::string(line.substr(textStart + 1));
    } else if (!line.empty()) {
        if (reply.headerLines.size() >= kMaxHeaderLines)
            return 0;
        reply.headerLines.emplace_back(line);
    }
    return length;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t length = size * count;
    auto& collector = *static_cast<Collector*>(user);
    std::string& body = collector.reply->body;
    if (body.size() + length > kMaxReplyBody) {
        collector.tooLarge = true;
        return 0;
    }
    body.append(data, length);
    return length;
}

int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return TransferEnded() ? 1 : 0;
}

// The deployment's CA file, and how to reach the store of a TLS context curl hands over.
struct Authorities {
    const std::string& caFile;
    decltype(&SSL_CTX_get_cert_store) certStoreOf;
};

// Adds the deployment's CA certificates to the store curl has set up with the system's authorities.
CURLcode AddAuthorities(CURL*, void* sslContext, void* parameter) {
    const auto& authorities = *static_cast<const Authorities*>(parameter);
    X509_STORE* store = authorities.certStoreOf(static_cast<SSL_CTX*>(sslContext));
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_file(authorities.caFile.c_str(), "r"));
    if (store != nullptr && bio) {
        while (true) {
            std::unique_ptr<X509, X509Deleter> cert(
                PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
            if (!cert)
                break;
            X509_STORE_add_cert(store, cert.get());
        }
    }
    // The end of the file and a certificate already present leave errors that are not ours.
    ERR_clear_error();
    return CURLE_OK;
}

bool ParsePort(const std::string& text, long& port) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, port);
    return !text.empty() && error == std::errc() && stop == end && port > 0 && port <= 65535;
}

bool ApplyProxy(CurlEasy& curl, const ProxySettings& proxy, HttpReply& reply) {
    // The environment's proxy variables never decide: the user's settings do.
    curl.Set<CURLOPT_NOPROXY>("");
    if (proxy.host.empty()) {
        curl.Set<CURLOPT_PROXY>("");
        return true;
    }
    long port = 0;
    if (!ParsePort(proxy.port, port)) {
        reply.failure = "invalid proxy port";
        return false;
    }
    curl.Set<CURLOPT_PROXY>(proxy.host.c_str());
    curl.Set<CURLOPT_PROXYPORT>(port);
    curl.Set<CURLOPT_PROXYTYPE>(static_cast<long>(CURLPROXY_HTTP));
    if (!proxy.user.empty()) {
        curl.Set<CURLOPT_PROXYUSERNAME>(proxy.user.c_str());
        curl.Set<CURLOPT_PROXYPASSWORD>(proxy.password.c_str());
        curl.Set<CURLOPT_PROXYAUTH>(static_cast<long>(CURLAUTH_BASIC));
    }
    return true;
}

// curl drops a line "Name:" with nothing after it and adds an Accept line of its own; a line
// "Name;" is how it sends a header with an empty value.
void AddHeaderLines(const HttpRequest& request, CurlList& list) {
    bool accept = false;
    for (const std::string& line : request.headerLines) {
        const auto colon = line.find(':');
        if (colon == std::string::npos || line.find_first_of("\r\n") != std::string::npos)
            continue;
        accept = accept || StartsWithNoCase(line, "Accept:");
        const bool emptyValue = line.find_first_not_of(' ', colon + 1) == std::string::npos;
        list.Append(emptyValue ? line.substr(0, colon) + ";" : line);
    }
    if (!accept)
        list.Append("Accept:");
    if (request.hasBody)
        list.Append("Expect:"); // the body goes at once, without waiting for "100 Continue"
}

bool IsToken(std::string_view method) {
    return !method.empty() && std::all_of(method.begin(), method.end(), [](char c) {
        return std::isupper(static_cast<unsigned char>(c)) != 0;
    });
}

bool ApplyMethod(CurlEasy& curl, const HttpRequest& request) {
    if (!IsToken(request.method))
        return false;
    const bool head = !request.hasBody && request.method == "HEAD";
    if (request.hasBody) {
        curl.Set<CURLOPT_POSTFIELDSIZE_LARGE>(static_cast<curl_off_t>(request.body.size()));
        curl.Set<CURLOPT_POSTFIELDS>(request.body.data());
    } else if (head) {
        curl.Set<CURLOPT_NOBODY>(1L);
    } else {
        curl.Set<CURLOPT_HTTPGET>(1L);
    }
    const bool named = head || request.method == (request.hasBody ? "POST" : "GET");
    if (!named)
        curl.Set<CURLOPT_CUSTOMREQUEST>(request.method.c_str());
    return true;
}

// Whether libcurl knows a folder of the system's authorities under hashed names and it is there:
// then they are looked up as a chain needs them, instead of reading the whole bundle (well over a
// hundred certificates) at every connection. The same for the whole process, so asked once.
bool SystemAuthoritiesByHash(CurlEasy& curl) {
    static const bool byHash = [&curl] {
        const std::string folder = curl.TextInfo<CURLINFO_CAPATH>();
        std::error_code error;
        return !folder.empty() && std::filesystem::is_directory(folder, error);
    }();
    return byHash;
}

// The authorities are read while the exchange connects: they live as long as it runs.
void ApplyConnection(CurlEasy& curl, const HttpRequest& request, const NetConfig& config,
                     const Authorities& authorities, bool keepAlive) {
    curl.Set<CURLOPT_URL>(request.url.c_str());
    curl.Set<CURLOPT_PROTOCOLS_STR>("http,https");
    curl.Set<CURLOPT_FOLLOWLOCATION>(0L);
    curl.Set<CURLOPT_HTTP_VERSION>(
        static_cast<long>(request.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
    curl.Set<CURLOPT_NOSIGNAL>(1L);
    curl.Set<CURLOPT_FRESH_CONNECT>(keepAlive ? 0L : 1L);
    curl.Set<CURLOPT_FORBID_REUSE>(keepAlive ? 0L : 1L);
    curl.Set<CURLOPT_CONNECTTIMEOUT>(kSocketTimeoutSeconds);
    curl.Set<CURLOPT_LOW_SPEED_LIMIT>(1L);
    curl.Set<CURLOPT_LOW_SPEED_TIME>(config.stallSeconds);
    curl.Set<CURLOPT_TIMEOUT>(config.exchangeSeconds);
    curl.Set<CURLOPT_MAXFILESIZE_LARGE>(static_cast<curl_off_t>(kMaxReplyBody));
    curl.Set<CURLOPT_SSL_VERIFYPEER>(1L);
    curl.Set<CURLOPT_SSL_VERIFYHOST>(2L);
    if (SystemAuthoritiesByHash(curl))
        curl.Set<CURLOPT_CAINFO>(static_cast<const char*>(nullptr));
    curl.Set<CURLOPT_SUPPRESS_CONNECT_HEADERS>(1L);
    if (!config.caFile.empty()) {
        curl.Set<CURLOPT_SSL_CTX_FUNCTION>(&AddAuthorities);
        curl.Set<CURLOPT_SSL_CTX_DATA>(&authorities);
    }
    if (!request.userAgent.empty())
        curl.Set<CURLOPT_USERAGENT>(request.userAgent.c_str());
}

} // namespace

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

void Configure(const NetConfig& config) {
    std::lock_guard lock(ConfigMutex());
    StoredConfig() = config;
}

NetConfig CurrentConfig() {
    std::lock_guard lock(ConfigMutex());
    return StoredConfig();
}

void AbortTransfers() {
    transfersAborted.store(true);
}

void AllowTransfers() {
    transfersAborted.store(false);
}

bool TransfersAborted() {
    return transfersAborted.load();
}

void TransferCancel::Cancel() {
    cancelled_.store(true);
    std::lock_guard lock(mutex_);
    for (const std::intptr_t socket : sockets_)
        platform::InterruptSocket(socket);
}

void TransferCancel::Track(std::intptr_t socket) {
    std::lock_guard lock(mutex_);
    sockets_.push_back(socket);
    if (cancelled_.load())
        platform::InterruptSocket(socket);
}

void TransferCancel::Forget(std::intptr_t socket) {
    std::lock_guard lock(mutex_);
    std::erase(sockets_, socket);
}

ScopedTransferCancel::ScopedTransferCancel(TransferCancel& cancel)
    : previous_(std::exchange(threadCancel, &cancel)) {}

ScopedTransferCancel::~ScopedTransferCancel() {
    threadCancel = previous_;
}

} // namespace net

struct net::KeptConnection::Handle {
    explicit Handle(const CurlFunctions& library) : curl(library) {}
    CurlEasy curl;
};

namespace net {

KeptConnection::KeptConnection() = default;
KeptConnection::~KeptConnection() = default;

bool Transfer(const HttpRequest& request, HttpReply& reply) {
    return Transfer(request, reply, nullptr);
}

bool Transfer(const HttpRequest& request, HttpReply& reply, KeptConnection* connection) {
    reply = HttpReply();
    if (TransferEnded()) {
        reply.failure = "transfers aborted";
        return false;
    }
    // Without the library no exchange finds its server, as when there is no network.
    const CurlFunctions* library = LoadedCurl();
    if (library == nullptr) {
        reply.failure = CurlLoadFailure();
        return false;
    }
    std::optional<CurlEasy> own;
    CurlEasy* handle = nullptr;
    if (connection != nullptr) {
        if (!connection->handle_)
            connection->handle_ = std::make_unique<KeptConnection::Handle>(*library);
        handle = &connection->handle_->curl;
        // Nothing of the previous exchange carries over but its connection.
        handle->Reset();
    } else {
        handle = &own.emplace(*library);
    }
    CurlEasy& curl = *handle;
    if (!curl) {
        reply.failure = "no HTTP client";
        if (connection != nullptr)
            connection->handle_.reset();
        return false;
    }
    const NetConfig config = CurrentConfig();
    const Authorities authorities{config.caFile, library->sslCtxGetCertStore};
    ApplyConnection(curl, request, config, authorities, connection != nullptr);
    if (!ApplyProxy(curl, request.proxy, reply))
        return false;
    if (!ApplyMethod(curl, request)) {
        reply.failure = "invalid method";
        return false;
    }
    CurlList headers(*library);
    AddHeaderLines(request, headers);
    curl.Set<CURLOPT_HTTPHEADER>(headers.get());

    Collector collector{&reply};
    curl.Set<CURLOPT_HEADERFUNCTION>(&OnHeader);
    curl.Set<CURLOPT_HEADERDATA>(&collector);
    curl.Set<CURLOPT_WRITEFUNCTION>(&OnBody);
    curl.Set<CURLOPT_WRITEDATA>(&collector);
    curl.Set<CURLOPT_XFERINFOFUNCTION>(&OnProgress);
    curl.Set<CURLOPT_SOCKOPTFUNCTION>(&OnSocketOpened);
    curl.Set<CURLOPT_CLOSESOCKETFUNCTION>(&OnSocketClosing);
    curl.Set<CURLOPT_NOPROGRESS>(0L);

    const CURLcode result = curl.Perform();
    long code = curl.LongInfo<CURLINFO_RESPONSE_CODE>();
    if (code == 0)
        code = curl.LongInfo<CURLINFO_HTTP_CONNECTCODE>();
    reply.code = static_cast<int>(code);
    // After a failure the connection may be in any state: the next exchange starts afresh.
    if (connection != nullptr && (result != CURLE_OK || code == 0))
        connection->handle_.reset();
    if (result != CURLE_OK) {
        reply.failure = collector.tooLarge ? "reply too large" : library->easyStrerror(result);
        return false;
    }
    if (!request.proxy.host.empty() && reply.code == kProxyAuthenticationRequired) {
        reply.failure = "proxy authentication refused";
        return false;
    }
    return true;
}

} // namespace net
