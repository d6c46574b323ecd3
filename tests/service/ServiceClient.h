#pragma once

#include "tests/support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Speaks HTTP(S) to a running kalvera-service as the client does: form-encoded POSTs to the API
// script, GETs to the update scripts and the SMSmanager API. TLS is verified against the
// service's own certificate.
class ServiceClient {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    explicit ServiceClient(const ServiceFixture& service);

    // A POST of "ApiReq=<request>&name=value..." with every value form-encoded.
    httplib::Result Api(const std::string& request, const Fields& fields, bool secure = true);
    httplib::Result GetHttp(const std::string& target);
    httplib::Result GetHttps(const std::string& target);
    httplib::Result SmsManager(const std::string& target);

private:
    std::unique_ptr<httplib::SSLClient> https_;
    std::unique_ptr<httplib::Client> http_;
    std::unique_ptr<httplib::SSLClient> smsManager_;
};

// The body of an API POST, encoded by the client's rule.
std::string FormBody(const std::string& request, const ServiceClient::Fields& fields);

// An element of a reply read with the client's own tagged-text reader; empty when missing.
std::string Tag(const std::string& text, const char* name, int index = 0);
bool HasTag(const std::string& text, const char* name, int index = 0);
// The value after the client's entity decoding.
std::string Decoded(const std::string& value);

// The bracketed records of an update-script reply, read by the record rules: name up to the
// first ":", value up to the first "]" after a ":", backslash escapes removed.
std::vector<std::pair<std::string, std::string>> Records(const std::string& body);
std::string Record(const std::string& body, const std::string& name);
bool HasRecord(const std::string& body, const std::string& name);

// The reply's "SyncConList" as the client takes it apart: its n-th "Contact" element.
std::vector<std::string> ReplyContacts(const std::string& body);

// Czech texts of the service arrive as Windows-1250.
std::string Win1250(const char* utf8);

// The fields of a "send-sms" request in the client's order.
ServiceClient::Fields SendSmsFields(const std::string& email, const std::string& password,
                                    const std::string& recipient, const std::string& text,
                                    const std::string& sender = "");

// The fields of a "sync" request in the client's order.
struct SyncRequest {
    SyncRequest(std::string email, std::string password, int userLogged = 1,
                std::uint32_t instId = 0, std::int64_t lastContactsSync = 0,
                std::string payload = {}, int payloadCount = 0)
        : email(std::move(email)), password(std::move(password)), userLogged(userLogged),
          instId(instId), lastContactsSync(lastContactsSync), payload(std::move(payload)),
          payloadCount(payloadCount) {}

    std::string email;
    std::string password;
    int userLogged = 1;
    std::uint32_t instId = 0;
    std::int64_t lastContactsSync = 0;
    std::string payload;
    int payloadCount = 0;
    std::int64_t popupLastId = 0;
    ServiceClient::Fields Fields() const;
};

// A test with its own running service and a client for it. Each test ends by stopping the
// service, which must end cleanly (a crash or a sanitizer report at exit fails the test).
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.ok()) << service.error(); }
    void TearDown() override { EXPECT_TRUE(service.Stop()) << "the service did not end cleanly"; }

    ServiceFixture service;
    ServiceClient client{service};
};
