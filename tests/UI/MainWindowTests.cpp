/*
 * Drives a real main window through opening, resizing and closing, and checks geometry and signals
 * after each step. The tests get the application object first, because Qt cannot build a widget
 * without one, and each makes its own window so no size or visibility carries over.
 */
#include "Ferrowind/Shell/MainWindow.hpp"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "UI/ShellTestSupport.hpp"

using namespace ferrowind;

TEST(MainWindow, OpensWithItsIdTitleAndDefaultContentSize) {
    shelltest::application();
    MainWindow window;
    window.show();
    EXPECT_EQ(window.objectName(), "main");
    EXPECT_EQ(window.windowTitle(), "Ferrowind");
    EXPECT_EQ(window.centralWidget()->size(), QSize(1320, 800));
}

TEST(MainWindow, CompactAndBackRestoresTheFrame) {
    shelltest::application();
    MainWindow window;
    window.show();
    QApplication::processEvents();
    if (window.screen()->availableGeometry().height() < window.frameGeometry().height()) {
        GTEST_SKIP() << "the test screen is too small for the full window";
    }
    const QRect full = window.geometry();
    // The requested 400x520 is not taken as it stands: the content becomes 460x620. On the way
    // back, 900x560 likewise gives way to the geometry saved in full.
    window.sizing().request(true, QSize(400, 520));
    QApplication::processEvents();
    EXPECT_EQ(window.centralWidget()->size(), QSize(460, 620));
    EXPECT_EQ(window.geometry().topLeft(), full.topLeft());
    window.sizing().request(false, QSize(900, 560));
    QApplication::processEvents();
    EXPECT_EQ(window.geometry(), full);
    EXPECT_EQ(window.centralWidget()->size(), QSize(1320, 800));
}

TEST(MainWindow, AppearsOnEachShowAndReportsClosing) {
    shelltest::application();
    MainWindow window;
    QSignalSpy appeared(&window, &MainWindow::appeared);
    QSignalSpy closed(&window, &MainWindow::closed);
    window.show();
    // Showing a visible window again must not emit a second signal.
    window.show();
    EXPECT_EQ(appeared.count(), 1);
    window.close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_EQ(appeared.count(), 2);
}
