#pragma once

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <type_traits>

// libcurl, loaded from its shared library at the first exchange instead of by the dynamic loader
// at start: the sign-in page needs no network, and libcurl with everything it pulls in is a good
// part of the start-up. The headers give the types and constants; nothing here is linked.
namespace net {

// The entry points the exchanges call, and the one libssl function the TLS callback needs
// (libcurl loads libssl itself; the program does not link it either).
struct CurlFunctions {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_reset) easyReset = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&SSL_CTX_get_cert_store) sslCtxGetCertStore = nullptr;
};

// The process's libcurl, loaded and initialised once, by the first caller on any thread. Null
// when it cannot be loaded or lacks an entry point: then every exchange fails as one that found
// no server, and CurlLoadFailure() says why (plain English).
const CurlFunctions* LoadedCurl();
std::string CurlLoadFailure();

// libcurl brings GnuTLS in (for RTMP, which the program never speaks), and GnuTLS sets itself up
// as soon as it is loaded, reading its configuration and the system's trust modules: memory and
// time at the first exchange for nothing. Its own documented switch turns that off for this process
// only (the programs it opens do not inherit it). Once at start, before a second thread exists.
void KeepUnusedTlsLibraryIdle();

// Which shared libraries LoadedCurl() opens; only before the first exchange of the process.
// Tests name one that does not exist.
void NameCurlLibraries(std::string curlLibrary, std::string sslLibrary);

// One easy handle. Each option is passed as the type its kind takes (curl_easy_setopt reads it
// from a variadic list): a long, a curl_off_t, an object pointer or a function pointer.
class CurlEasy {
public:
    explicit CurlEasy(const CurlFunctions& curl)
        : curl_(curl), handle_(curl.easyInit(), curl.easyCleanup) {}

    explicit operator bool() const { return handle_ != nullptr; }

    template <CURLoption option, typename Value> void Set(Value value) {
        constexpr long kind = option / 10000 * 10000; // the CURLOPTTYPE_ of the option
        if constexpr (kind == CURLOPTTYPE_LONG) {
            static_assert(std::is_same_v<Value, long>, "this option takes a long");
            curl_.easySetopt(handle_.get(), option, value);
        } else if constexpr (kind == CURLOPTTYPE_OBJECTPOINT) {
            static_assert(std::is_pointer_v<Value> &&
                              std::is_object_v<std::remove_pointer_t<Value>>,
                          "this option takes a pointer to data");
            curl_.easySetopt(handle_.get(), option,
                             const_cast<void*>(static_cast<const void*>(value)));
        } else if constexpr (kind == CURLOPTTYPE_FUNCTIONPOINT) {
            static_assert(std::is_pointer_v<Value> &&
                              std::is_function_v<std::remove_pointer_t<Value>>,
                          "this option takes a function");
            curl_.easySetopt(handle_.get(), option, value);
        } else {
            static_assert(kind == CURLOPTTYPE_OFF_T && std::is_same_v<Value, curl_off_t>,
                          "this option takes a curl_off_t");
            curl_.easySetopt(handle_.get(), option, value);
        }
    }

    // A number the last transfer left, 0 when there is none.
    template <CURLINFO info> long LongInfo() {
        static_assert((info & CURLINFO_TYPEMASK) == CURLINFO_LONG, "this information is no long");
        long value = 0;
        return curl_.easyGetinfo(handle_.get(), info, &value) == CURLE_OK ? value : 0;
    }

    // A text the handle holds, empty when there is none.
    template <CURLINFO info> std::string TextInfo() {
        static_assert((info & CURLINFO_TYPEMASK) == CURLINFO_STRING, "this information is no text");
        char* value = nullptr;
        return curl_.easyGetinfo(handle_.get(), info, &value) == CURLE_OK && value != nullptr
                   ? std::string(value)
                   : std::string();
    }

    CURLcode Perform() { return curl_.easyPerform(handle_.get()); }
    // Every option back to its default; the open connection and the TLS session stay.
    void Reset() { curl_.easyReset(handle_.get()); }

private:
    const CurlFunctions& curl_;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle_;
};

// A list of header lines for CURLOPT_HTTPHEADER.
class CurlList {
public:
    explicit CurlList(const CurlFunctions& curl) : curl_(curl), list_(nullptr, curl.slistFreeAll) {}

    // A line that cannot be added (no memory) is left out. curl returns the list's first line,
    // which changes only while the list is empty, or null when it added nothing.
    void Append(const std::string& line) {
        curl_slist* first = curl_.slistAppend(list_.get(), line.c_str());
        if (!list_)
            list_.reset(first);
    }
    curl_slist* get() const { return list_.get(); }

private:
    const CurlFunctions& curl_;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list_;
};

} // namespace net
