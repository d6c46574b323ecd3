// The GUI tests run real windows offscreen in one QApplication.
#include "app/TNApplication.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // The test list is also read at build time, where no display is set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    UseProgramStyle(); // as the program does
    Application().Fill(Deployment{});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
