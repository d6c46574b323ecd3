#pragma once

#include "tests/support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <memory>

// A real kalvera-service with its demo data, started once for the tests of a suite and stopped
// after them. A test checks `ServiceReady()` before it uses `service` or `demo`.
class DemoServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service = std::make_unique<ServiceFixture>();
        if (service->ok())
            demo = service->SeedDemo().value_or(DemoCredentials{});
    }
    static void TearDownTestSuite() { service.reset(); }

    static ::testing::AssertionResult ServiceReady() {
        if (!service->ok())
            return ::testing::AssertionFailure() << service->error();
        if (demo.email.empty())
            return ::testing::AssertionFailure() << "the demo data could not be seeded";
        return ::testing::AssertionSuccess();
    }

    static inline std::unique_ptr<ServiceFixture> service;
    static inline DemoCredentials demo;
};
