#pragma once

// The bare libcurl sides of the benchmarks trust what the client trusts: the system store, plus
// the service's own CA file.
#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <string>

// CURLOPT_SSL_CTX_FUNCTION with the CA file's path (a std::string) as its data.
inline CURLcode AddServiceAuthority(CURL*, void* sslContext, void* caFile) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    FILE* file = std::fopen(static_cast<const std::string*>(caFile)->c_str(), "r");
    if (file == nullptr)
        return CURLE_SSL_CACERT_BADFILE;
    while (X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store, cert);
        X509_free(cert);
    }
    std::fclose(file);
    return CURLE_OK;
}
