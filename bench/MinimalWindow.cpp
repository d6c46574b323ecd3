// The yardsticks of the start-up benchmark: a bare Qt window of the sign-in window's size that
// marks its first painted frame on standard error the way the program does, and, with "--text", the
// same window showing one line of text, which is what any window with words in it pays for fonts.
#include <QApplication>
#include <QByteArray>
#include <QLabel>
#include <QList>
#include <QSize>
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
    QSize size(498, 398);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--text") == 0) {
            // Owned by the window.
            auto* line = new QLabel(QStringLiteral("Přihlášení uživatele"), &window);
            line->move(10, 10);
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            const QList<QByteArray> sides = QByteArray(argv[++i]).split('x');
            if (sides.size() == 2)
                size = QSize(sides[0].toInt(), sides[1].toInt());
        }
    }
    window.resize(size);
    window.show();
    return application.exec();
}
