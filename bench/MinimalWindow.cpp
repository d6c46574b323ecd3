// The yardsticks of the start-up benchmark: a bare Qt window of the sign-in window's size that
// marks its first painted frame on standard error the way the program does, and, with "--text", the
// same window showing one line of text, which is what any window with words in it pays for fonts.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstdio>
#include <cstring>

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
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        // Owned by the window.
        auto* line = new QLabel(QStringLiteral("Přihlášení uživatele"), &window);
        line->move(10, 10);
    }
    window.resize(498, 398);
    window.show();
    return application.exec();
}
