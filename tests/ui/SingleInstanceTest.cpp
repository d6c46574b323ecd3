#include "platform/SingleInstance.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/GuiTestSupport.h"

#include <QLocalSocket>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A second instance is turned away and brings the first one forward.
TEST(SingleInstance, ASecondInstanceFailsAndTheFirstReceivesRestore) {
    TempFolder folder;
    platform::SingleInstance first("Dorin", folder.path());
    int restored = 0;
    ASSERT_TRUE(first.Acquire([&] { ++restored; }));
    EXPECT_TRUE(std::filesystem::exists(first.LockFile()));

    platform::SingleInstance second("Dorin", folder.path());
    EXPECT_FALSE(second.Acquire([] {}));
    EXPECT_FALSE(second.IsOwner());

    bool delivered = false;
    std::unique_ptr<QThread> asker(
        QThread::create([&] { delivered = second.SignalRunningInstance(); }));
    asker->start();
    ASSERT_TRUE(WaitFor([&] { return asker->isFinished(); }));
    asker->wait();
    EXPECT_TRUE(delivered);
    EXPECT_EQ(restored, 1);

    // Once the first has ended, the lock is free again.
    first.Release();
    EXPECT_FALSE(std::filesystem::exists(first.LockFile()));
    EXPECT_TRUE(second.Acquire([] {}));
}

TEST(SingleInstance, DifferentLockNamesRunSideBySide) {
    TempFolder folder;
    platform::SingleInstance normal("Dorin", folder.path());
    platform::SingleInstance development("DorinDEBUG", folder.path());
    EXPECT_TRUE(normal.Acquire([] {}));
    EXPECT_TRUE(development.Acquire([] {}));
}

TEST(SingleInstance, NobodyAnswersWhenNoInstanceRuns) {
    TempFolder folder;
    const platform::SingleInstance lonely("Dorin", folder.path());
    EXPECT_FALSE(lonely.SignalRunningInstance(200));
}

// Another program talking to the socket does not bring the window forward.
TEST(SingleInstance, OnlyTheRestoreRequestBringsTheOwnerForward) {
    TempFolder folder;
    platform::SingleInstance owner("Dorin", folder.path());
    int restored = 0;
    ASSERT_TRUE(owner.Acquire([&] { ++restored; }));
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(owner.SocketPath().string()));
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write("hello\n");
    socket.waitForBytesWritten(1000);
    EXPECT_TRUE(WaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 2000));
    EXPECT_EQ(restored, 0);
}

} // namespace
