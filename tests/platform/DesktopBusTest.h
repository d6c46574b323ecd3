#pragma once

// The D-Bus tests of platform/ need an event loop of Qt's for the replies and signals.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

class DesktopBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "platform-tests";
            static char* argv[] = {name, nullptr};
            application() = std::make_unique<QCoreApplication>(argc, argv);
        }
    }

private:
    static std::unique_ptr<QCoreApplication>& application() {
        static std::unique_ptr<QCoreApplication> instance;
        return instance;
    }
};
