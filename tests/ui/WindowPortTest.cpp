/*
 * Tests that QtWindowPort carries calls from a worker thread to the TfrmMainDorin window. Writes
 * from a worker are applied on the window thread in the order they were made, and reads from a
 * worker return the controls' state converted to Win1250. Reads made after the window has closed
 * return an empty string at once, and calls made on the window thread take effect before they
 * return. Each test gets a fresh state, window and port from the fixture.
 */
#include "core/Win1250.h"
#include "net/TNGlobalState.h"
#include "tests/ui/GuiTestSupport.h"
#include "ui/QtWindowPort.h"
#include "ui/StatusBarView.h"
#include "ui/hlavni.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class WindowPortTest : public ::testing::Test {
protected:
    // The working pages must exist before any test reaches their controls through the window or
    // the port.
    void SetUp() override { window.BuildWorkingPages(); }
    // Runs the work on a thread of its own while the window thread keeps handling events.
    void RunOnWorker(const std::function<void()>& work) {
        std::unique_ptr<QThread> worker(QThread::create(work));
        worker->start();
        // Polling for the end, instead of calling wait() at once, leaves the window thread free to
        // handle what the worker posts; a worker waiting for an answer would otherwise never
        // finish.
        ASSERT_TRUE(WaitFor([&] { return worker->isFinished(); }));
        // Lets the thread fully return before the unique_ptr destroys it, because Qt aborts when a
        // running QThread is destroyed.
        worker->wait();
    }

    // Members are built in declaration order, so the state exists before the window that takes it,
    // and the window before the port.
    TNGlobalState state;
    TfrmMainDorin window{state};
    QtWindowPort port{window};
};

TEST_F(WindowPortTest, CallsFromAWorkerApplyOnTheWindowThreadInCallOrder) {
    constexpr int kLines = 300;
    // When line i arrives, the label must hold the text set just before it, and nothing later.
    std::vector<std::string> labelAtLine;
    bool offWindowThread = false;
    // With the window as context object, a queued emission runs on the window thread and a direct
    // one runs on the emitting thread, so the flag records any insertion made off the window
    // thread.
    QObject::connect(window.list1Stav->model(), &QAbstractItemModel::rowsInserted, &window, [&] {
        offWindowThread |= QThread::currentThread() != window.thread();
        // Recording the label at each insertion shows that each SetText was applied before the
        // line after it and that no later SetText had been applied yet.
        labelAtLine.push_back(window.label1Prijemce->text().toStdString());
    });

    std::unique_ptr<QThread> worker(QThread::create([this] {
        for (int i = 0; i < kLines; ++i) {
            port.SetText("label1Prijemce", "before " + std::to_string(i));
            // The port takes Win1250 bytes, and the list must show them decoded again as "Řádek
            // i".
            port.AddProgressLine(ToWin1250("Řádek ") + std::to_string(i));
        }
        // This marker comes after all 300 lines, so once it shows, every earlier call has already
        // been applied.
        port.SetText("label1Brana", "done");
    }));
    worker->start();
    ASSERT_TRUE(WaitFor([&] { return window.label1Brana->text() == QLatin1String("done"); }));
    worker->wait();

    EXPECT_FALSE(offWindowThread);
    ASSERT_EQ(window.list1Stav->count(), kLines);
    ASSERT_EQ(labelAtLine.size(), static_cast<std::size_t>(kLines));
    for (int i = 0; i < kLines; ++i) {
        EXPECT_EQ(window.list1Stav->item(i)->text(), QString::fromUtf8("Řádek %1").arg(i));
        EXPECT_EQ(labelAtLine[static_cast<std::size_t>(i)], "before " + std::to_string(i));
    }
    // The newest line is selected, so the user sees it.
    EXPECT_EQ(window.list1Stav->currentRow(), kLines - 1);
}

TEST_F(WindowPortTest, ReadsFromAWorkerReturnTheControlsState) {
    window.label1Prijemce->setText(QString::fromUtf8("Jiří Černý"));
    window.check0VymazatCislo->setChecked(true);
    window.listKontakty->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    window.listKontakty->setCurrentRow(2);
    window.memo00Text->setPlainText(QStringLiteral("first\nsecond"));

    std::string name, memo, missing;
    bool checked = false;
    int row = -1;
    RunOnWorker([&] {
        name = port.Text("label1Prijemce");
        memo = port.Text("memo00Text");
        // An unknown control name gives an empty string rather than failing.
        missing = port.Text("noSuchControl");
        checked = port.Checked("check0VymazatCislo");
        row = port.Selection("listKontakty");
    });
    EXPECT_EQ(name, ToWin1250("Jiří Černý"));
    // A line break in the memo is read back as CRLF.
    EXPECT_EQ(memo, "first\r\nsecond");
    EXPECT_EQ(missing, "");
    EXPECT_TRUE(checked);
    EXPECT_EQ(row, 2);
}

// A worker asking after the window has closed gets an empty answer instead of waiting.
TEST_F(WindowPortTest, ReadsAfterTheWindowClosedDoNotWait) {
    window.label1Prijemce->setText(QStringLiteral("777123456"));
    // Reads that follow must not wait for the window to answer.
    window.ExitProgram();
    std::string text = "unchanged";
    std::unique_ptr<QThread> worker(QThread::create([&] { text = port.Text("label1Prijemce"); }));
    worker->start();
    EXPECT_TRUE(worker->wait(2000)); // the window thread handles no events meanwhile
    // The label's earlier text is not returned once the window has closed.
    EXPECT_EQ(text, "");
}

TEST_F(WindowPortTest, CallsOnTheWindowThreadActAtOnce) {
    // CRLF written through the port is stored as a plain newline.
    port.SetText("memo00Text", "a\r\nb");
    EXPECT_EQ(window.memo00Text->toPlainText(), QStringLiteral("a\nb"));
    port.SelectPage("gDesk", "PrubehOdesilani");
    EXPECT_EQ(window.ActivePage(), QStringLiteral("PrubehOdesilani"));
    port.SetChecked("mnuAfterSentArchive", true);
    EXPECT_TRUE(port.Checked("mnuAfterSentArchive"));
    port.SetEnabled("btn0Odeslat", false);
    EXPECT_FALSE(window.btn0Odeslat->isEnabled());
    port.SetMaxLength("memo00Text", 480);
    EXPECT_EQ(port.MaxLength("memo00Text"), 480);
    // The status text arrives as Win1250 and is shown decoded.
    port.SetStatusPanel(TNWindowPort::kStatusTextPanel, ToWin1250("Napsáno znaků: 3"), "");
    EXPECT_EQ(window.statusView->panel(StatusBarView::kStatusText)->Text(),
              QString::fromUtf8("Napsáno znaků: 3"));
    // Unknown names change nothing.
    port.SetText("noSuchControl", "x");
    // The active page stays "PrubehOdesilani" because the unknown page is ignored.
    port.SelectPage("gDesk", "NoSuchPage");
    EXPECT_EQ(window.ActivePage(), QStringLiteral("PrubehOdesilani"));
}

TEST_F(WindowPortTest, ItemsReplaceTheListsButKeepATypedRecipient) {
    window.combo0Prijemce->setEditText(QStringLiteral("777123456"));
    // The items are replaced, but the recipient typed in the edit field stays.
    port.SetItems("combo0Prijemce", {"601111111", "602222222"});
    EXPECT_EQ(window.combo0Prijemce->count(), 2);
    EXPECT_EQ(window.combo0Prijemce->currentText(), QStringLiteral("777123456"));

    port.SetItems("combo0Brana", {ToWin1250("Vyberte SMS bránu"), ToWin1250("Běžná SMS")});
    port.SetSelection("combo0Brana", 1);
    EXPECT_EQ(port.Text("combo0Brana"), ToWin1250("Běžná SMS"));
    port.SetSelection("combo0Brana", 5); // beyond the list: nothing selected
    EXPECT_EQ(port.Selection("combo0Brana"), -1);

    port.SetItems("listKontakty", {"A", "B"});
    // Each SetItems replaces the whole list, so only one item is left.
    port.SetItems("listKontakty", {ToWin1250("Žofie")});
    ASSERT_EQ(window.listKontakty->count(), 1);
    EXPECT_EQ(window.listKontakty->item(0)->text(), QString::fromUtf8("Žofie"));
}

// The post-send countdown: "OK (1)" at once, "OK (0)" a second later, the compose page after two.
TEST_F(WindowPortTest, SentCountdownShowsTheConfirmationAndReturnsToCompose) {
    window.SelectPage(QStringLiteral("Message"));
    // The timer is started from a worker, so the page switch and the button text must reach the
    // window thread.
    RunOnWorker([this] { port.StartTimer("timerOdeslano", 1, 0); });
    ASSERT_TRUE(
        WaitFor([&] { return window.ActivePage() == QLatin1String("ZpravaOdeslana"); }, 1000));
    EXPECT_EQ(window.btn2OK->text(), QStringLiteral("OK (1)"));
    ASSERT_TRUE(WaitFor([&] { return window.btn2OK->text() == QLatin1String("OK (0)"); }, 2000));
    EXPECT_EQ(window.ActivePage(), QStringLiteral("ZpravaOdeslana"));
    ASSERT_TRUE(WaitFor([&] { return window.ActivePage() == QLatin1String("Message"); }, 2000));
    // The timer stops once the compose page is back.
    EXPECT_FALSE(window.timerOdeslano->isActive());

    // The button ends the countdown at once.
    port.StartTimer("timerOdeslano", 1, 0);
    ASSERT_TRUE(
        WaitFor([&] { return window.ActivePage() == QLatin1String("ZpravaOdeslana"); }, 1000));
    // Clicking shows the compose page and stops the timer before the click returns.
    window.btn2OK->click();
    EXPECT_EQ(window.ActivePage(), QStringLiteral("Message"));
    EXPECT_FALSE(window.timerOdeslano->isActive());
}

} // namespace
