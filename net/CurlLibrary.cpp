#include "net/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace net {
namespace {

struct LibraryNames {
    std::string curl = "libcurl.so.4";
    std::string ssl = "libssl.so.3";
};

std::mutex& NamesMutex() {
    static std::mutex mutex;
    return mutex;
}

LibraryNames& StoredNames() {
    static LibraryNames names;
    return names;
}

struct CloseLibrary {
    void operator()(void* library) const { dlclose(library); }
};
using LibraryHandle = std::unique_ptr<void, CloseLibrary>;

struct LoadResult {
    CurlFunctions functions;
    bool loaded = false;
    std::string failure;
};

std::string LoaderError() {
    const char* error = dlerror();
    return error != nullptr ? error : "unknown error";
}

LibraryHandle Open(const std::string& name, std::string& failure) {
    LibraryHandle library(dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library)
        failure = "HTTP library not loaded: " + LoaderError();
    return library;
}

template <typename Function>
bool Resolve(void* library, const char* name, Function& function, std::string& failure) {
    if (void* symbol = dlsym(library, name)) {
        function = reinterpret_cast<Function>(symbol);
        return true;
    }
    failure = "HTTP library not loaded: " + LoaderError();
    return false;
}

bool ResolveCurl(void* library, CurlFunctions& f, std::string& failure) {
    return Resolve(library, "curl_global_init", f.globalInit, failure) &&
           Resolve(library, "curl_easy_init", f.easyInit, failure) &&
           Resolve(library, "curl_easy_cleanup", f.easyCleanup, failure) &&
           Resolve(library, "curl_easy_setopt", f.easySetopt, failure) &&
           Resolve(library, "curl_easy_perform", f.easyPerform, failure) &&
           Resolve(library, "curl_easy_getinfo", f.easyGetinfo, failure) &&
           Resolve(library, "curl_easy_strerror", f.easyStrerror, failure) &&
           Resolve(library, "curl_slist_append", f.slistAppend, failure) &&
           Resolve(library, "curl_slist_free_all", f.slistFreeAll, failure);
}

LoadResult Load() {
    LibraryNames names;
    {
        std::lock_guard lock(NamesMutex());
        names = StoredNames();
    }
    LoadResult result;
    LibraryHandle curl = Open(names.curl, result.failure);
    if (!curl || !ResolveCurl(curl.get(), result.functions, result.failure))
        return result;
    // libcurl has loaded libssl already; this only finds it.
    LibraryHandle ssl = Open(names.ssl, result.failure);
    if (!ssl || !Resolve(ssl.get(), "SSL_CTX_get_cert_store", result.functions.sslCtxGetCertStore,
                         result.failure))
        return result;
    if (result.functions.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        result.failure = "HTTP library not initialised";
        return result;
    }
    // The functions are called until the process ends: the libraries stay loaded.
    curl.release();
    ssl.release();
    result.loaded = true;
    return result;
}

const LoadResult& Loaded() {
    // Initialised once, by the first caller; the others wait for it.
    static const LoadResult result = Load();
    return result;
}

} // namespace

const CurlFunctions* LoadedCurl() {
    const LoadResult& result = Loaded();
    return result.loaded ? &result.functions : nullptr;
}

std::string CurlLoadFailure() {
    return Loaded().failure;
}

void NameCurlLibraries(std::string curlLibrary, std::string sslLibrary) {
    std::lock_guard lock(NamesMutex());
    StoredNames() = {std::move(curlLibrary), std::move(sslLibrary)};
}

} // namespace net
