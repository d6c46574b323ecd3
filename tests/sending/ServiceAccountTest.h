#pragma once

#include "net/HttpTransfer.h"
#include "tests/support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A real kalvera-service shared by the tests of a suite, with the account jana@example.cz
// (password "Heslo123", credit 500 Kč, 1,20 Kč a message), and transfers that trust it.
class ServiceAccountTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service = std::make_unique<ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->error();
        ASSERT_TRUE(service->AddAccount({"jana@example.cz", "Heslo123", 50000, 120}));
    }
    static void TearDownTestSuite() { service.reset(); }

    void SetUp() override {
        ASSERT_TRUE(service && service->ok());
        net::Configure({service->caCertificate().string(), false});
        net::AllowTransfers();
    }
    void TearDown() override { net::Configure({}); }

    static std::string ApiUrl() { return service->httpsUrl() + ServiceFixture::ApiPath(); }

    static inline std::unique_ptr<ServiceFixture> service;
};
