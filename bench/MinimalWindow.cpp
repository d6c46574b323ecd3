// The yardstick of the start-up benchmark: a bare Qt window of the sign-in window's size that marks
// its first painted frame on standard error the way the program does.
#include <QApplication>
#include <QWidget>

#include <cstdio>

namespace {

class MinimalWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        if (marked_)
            return;
        marked_ = true;
        std::fputs("first frame\n", stderr);
        std::fflush(stderr);
    }

private:
    bool marked_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    MinimalWindow window;
    window.resize(498, 398);
    window.show();
    return application.exec();
}
