// The operating system's request to end the program reaches the event loop instead of killing it.
#include "platform/TerminationRequests.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Passing a null new action only reads the current disposition, leaving it unchanged.
bool HandlerIsDefault(int number) {
    struct sigaction current {};
    ::sigaction(number, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

// Raising the signal must not run the callback at once. The callback runs only once the event loop
// processes events, polled in 10 ms slices for up to 5 seconds. Leaving the inner block destroys
// TerminationRequests, after which the default handler must be back for that signal.
TEST(TerminationRequests, EachSignalArrivesOnTheEventLoopAndTheDefaultComesBackAfterwards) {
    int argc = 1;
    char name[] = "termination_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        int requests = 0;
        {
            const platform::TerminationRequests termination([&requests] { ++requests; });
            ASSERT_TRUE(termination.active());
            ASSERT_EQ(::raise(number), 0);
            EXPECT_EQ(requests, 0) << "not inside the signal handler";
            QElapsedTimer timer;
            timer.start();
            while (requests == 0 && timer.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            EXPECT_EQ(requests, 1) << number;
        }
        EXPECT_TRUE(HandlerIsDefault(number)) << number;
    }
}

} // namespace
