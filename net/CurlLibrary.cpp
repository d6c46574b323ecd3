/*
 * Loads the HTTP library and its TLS library at run time, once per process, and binds the
 * functions the program calls into a table. The first call to LoadedCurl or CurlLoadFailure runs
 * the load and caches its result for the rest of the process. NameCurlLibraries therefore matters
 * only if it comes before that first call. A failure at any step leaves the table marked not
 * loaded and keeps the reason as text.
 */
#include "net/CurlLibrary.h"

#include "platform/Environment.h"
#include "platform/SharedLibrary.h"

#include <mutex>
#include <optional>

namespace net {
namespace {

// Default library names, used unless NameCurlLibraries replaces them before the first load.
struct LibraryNames {
    std::string curl = "libcurl.so.4";
    std::string ssl = "libssl.so.3";
};

// Guards the stored names, since NameCurlLibraries may write them on one thread while Load reads
// them on another.
std::mutex& NamesMutex() {
    static std::mutex mutex;
    return mutex;
}

LibraryNames& StoredNames() {
    static LibraryNames names;
    return names;
}

struct LoadResult {
    CurlFunctions functions;
    bool loaded = false;
    std::string failure;
};

// The library, or nothing with the failure told.
std::optional<platform::SharedLibrary> Open(const std::string& name, std::string& failure) {
    platform::SharedLibrary library(name);
    if (!library.loaded()) {
        failure = "HTTP library not loaded: " + library.failure();
        return std::nullopt;
    }
    return library;
}

template <typename Function>
bool Resolve(platform::SharedLibrary& library, const char* name, Function& function,
             std::string& failure) {
    if (library.Bind(name, function))
        return true;
    // Keeps the library's own message, so the failure text names what went wrong.
    failure = "HTTP library not loaded: " + library.failure();
    return false;
}

bool ResolveCurl(platform::SharedLibrary& library, CurlFunctions& f, std::string& failure) {
    // The && chain stops at the first symbol that does not bind, so the failure text names only
    // that symbol.
    return Resolve(library, "curl_global_init", f.globalInit, failure) &&
           Resolve(library, "curl_easy_init", f.easyInit, failure) &&
           Resolve(library, "curl_easy_cleanup", f.easyCleanup, failure) &&
           Resolve(library, "curl_easy_reset", f.easyReset, failure) &&
           Resolve(library, "curl_easy_setopt", f.easySetopt, failure) &&
           Resolve(library, "curl_easy_perform", f.easyPerform, failure) &&
           Resolve(library, "curl_easy_getinfo", f.easyGetinfo, failure) &&
           Resolve(library, "curl_easy_strerror", f.easyStrerror, failure) &&
           Resolve(library, "curl_slist_append", f.slistAppend, failure) &&
           Resolve(library, "curl_slist_free_all", f.slistFreeAll, failure);
}

LoadResult Load() {
    // Copies the names under the lock, so the slower loading itself runs unlocked.
    LibraryNames names;
    {
        std::lock_guard lock(NamesMutex());
        names = StoredNames();
    }
    LoadResult result;
    std::optional<platform::SharedLibrary> curl = Open(names.curl, result.failure);
    if (!curl || !ResolveCurl(*curl, result.functions, result.failure))
        return result;
    // libcurl has loaded libssl already; this only finds it.
    std::optional<platform::SharedLibrary> ssl = Open(names.ssl, result.failure);
    if (!ssl || !Resolve(*ssl, "SSL_CTX_get_cert_store", result.functions.sslCtxGetCertStore,
                         result.failure))
        return result;
    // Global initialisation runs only after every function has bound, because the init function
    // itself comes from the table.
    if (result.functions.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        result.failure = "HTTP library not initialised";
        return result;
    }
    // The functions are called until the process ends: the libraries stay loaded.
    curl->Keep();
    ssl->Keep();
    result.loaded = true;
    return result;
}

const LoadResult& Loaded() {
    // Initialised once, by the first caller; the others wait for it.
    static const LoadResult result = Load();
    return result;
}

} // namespace

// Returns null when loading failed; CurlLoadFailure then gives the reason.
const CurlFunctions* LoadedCurl() {
    const LoadResult& result = Loaded();
    return result.loaded ? &result.functions : nullptr;
}

std::string CurlLoadFailure() {
    return Loaded().failure;
}

void KeepUnusedTlsLibraryIdle() {
    // GnuTLS reads this variable when it is loaded, so this must run before anything loads it.
    platform::SetOwnVariable("GNUTLS_NO_IMPLICIT_INIT", "1");
}

void NameCurlLibraries(std::string curlLibrary, std::string sslLibrary) {
    std::lock_guard lock(NamesMutex());
    StoredNames() = {std::move(curlLibrary), std::move(sslLibrary)};
}

} // namespace net
