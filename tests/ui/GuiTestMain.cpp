// The GUI tests run real windows offscreen in one QApplication.
#include "app/TNApplication.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

// A modal window that no test closes holds its test in the window's event loop until CTest kills
// the whole program without a word. The watch runs inside that loop too: a modal window still
// open after a minute is the running test's failure, named, and is closed so the test goes on.
class ModalWatch : public testing::EmptyTestEventListener {
public:
    ModalWatch() {
        timer_.setInterval(kCheckInterval);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
    }

    void OnTestStart(const testing::TestInfo& /*test*/) override {
        seen_ = nullptr;
        timer_.start();
    }
    void OnTestEnd(const testing::TestInfo& /*test*/) override { timer_.stop(); }

private:
    static constexpr std::chrono::seconds kCheckInterval{5};
    static constexpr qint64 kLimitMs = 60'000;

    void Check() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != seen_) {
            seen_ = modal;
            openFor_.start();
            return;
        }
        if (modal == nullptr || openFor_.elapsed() < kLimitMs)
            return;
        ADD_FAILURE() << "the modal window \"" << modal->windowTitle().toStdString() << "\" ("
                      << modal->objectName().toStdString()
                      << ") stayed open for a minute; it is closed now";
        seen_ = nullptr;
        modal->close();
    }

    QTimer timer_;
    QPointer<QWidget> seen_;
    QElapsedTimer openFor_;
};

} // namespace

int main(int argc, char** argv) {
    // The test list is also read at build time, where no display is set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    UseProgramStyle(); // as the program does
    UseCzechQtTexts();
    Application().Fill(Deployment{});
    ::testing::InitGoogleTest(&argc, argv);
    // The watch and its timer end before the application; the listener list would delete them
    // only at exit, after it.
    const auto watch = std::make_unique<ModalWatch>();
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(watch.get());
    const int result = RUN_ALL_TESTS();
    listeners.Release(watch.get());
    return result;
}
