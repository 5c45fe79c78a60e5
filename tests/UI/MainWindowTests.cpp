#include "Ferrowind/Shell/MainWindow.hpp"

#include <QApplication>
#include <gtest/gtest.h>

TEST(MainWindow, OpensWithItsIdTitleAndDefaultSize) {
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    ferrowind::MainWindow window;
    window.show();
    EXPECT_EQ(window.objectName(), "main");
    EXPECT_EQ(window.windowTitle(), "Ferrowind");
    EXPECT_EQ(window.size(), QSize(1320, 800));
}
