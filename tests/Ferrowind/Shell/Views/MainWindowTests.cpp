#include "Ferrowind/Shell/Views/MainWindow.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "Ferrowind/Platform/AutostartEntry.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Shell/WindowFrameMemory.hpp"
#include "tests/Ferrowind/Shell/Views/ShellTestSupport.hpp"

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
    window.show();
    EXPECT_EQ(appeared.count(), 1);
    window.close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_EQ(appeared.count(), 2);
}

TEST(MainWindow, ShowsTheIconTheDesktopEntryNames) {
    shelltest::application();
    // The desktop entry installed with the program, in the source tree.
    const auto entry = std::filesystem::path(FERROWIND_TEST_DATA) / "../../Ferrowind/ferrowind.desktop";
    std::ifstream file(entry);
    ASSERT_TRUE(file.good()) << entry;
    std::string line, icon;
    while (std::getline(file, line)) {
        if (line.starts_with("Icon=")) icon = line.substr(5);
    }
    EXPECT_EQ(icon, MainWindow::iconName);
    // The login item's entry names the same icon: one that the theme has, not one never installed.
    EXPECT_EQ(icon, AutostartEntry::iconName);
    MainWindow window;
    EXPECT_FALSE(window.windowIcon().isNull());
    // Without the theme's icon a drawn one stands in, so there is always a picture.
    EXPECT_FALSE(window.windowIcon().pixmap(32, 32).isNull());
}

TEST(MainWindow, TheFrameSavedAtQuitOpensAtTheNextLaunchOnAScreenThatExists) {
    shelltest::application();
    const sablemere::testing::TemporaryFolder folder{"ferrowind-main-frame"};
    UserDefaults defaults{folder.path() / "defaults.json"};
    {
        // Never shown (a start into the tray): nothing of the user's to keep, and nothing is overwritten.
        MainWindow hidden;
        hidden.saveFrame(defaults);
        EXPECT_FALSE(defaults.contains(WindowFrameMemory::defaultsKey));
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (screen.width() < 1400 || screen.height() < 1000) GTEST_SKIP() << "the test screen is too small";
    const QRect chosen(screen.left() + 150, screen.top() + 100, 1100, 760);
    const auto reopened = [&defaults] {
        auto window = std::make_unique<MainWindow>();
        window->restoreFrame(defaults);
        // The application hands the window its content after the frame and before showing it.
        window->setContent(std::make_unique<QWidget>());
        window->show();
        QApplication::processEvents();
        return window;
    };
    {
        MainWindow first;
        first.show();
        first.setGeometry(chosen);
        QApplication::processEvents();
        first.saveFrame(defaults);
    }
    auto saved = WindowFrameMemory::read(defaults);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->geometry, chosen);
    EXPECT_FALSE(saved->isMaximized);
    EXPECT_EQ(reopened()->geometry(), chosen);

    // Left on a monitor that has gone: it opens on the screen there is, at its own size.
    WindowFrameMemory::write(defaults, {QRect(screen.right() + 3000, 100, 1100, 760), {}, false});
    {
        const auto window = reopened();
        EXPECT_TRUE(screen.contains(window->geometry()));
        EXPECT_EQ(window->geometry().size(), QSize(1100, 760));
    }

    // Compact at quit: the full frame is back before it is saved, so the next launch opens full.
    {
        WindowFrameMemory::write(defaults, {chosen, {}, false});
        const auto window = reopened();
        window->sizing().request(true, QSize(400, 520));
        QApplication::processEvents();
        ASSERT_EQ(window->centralWidget()->size(), QSize(460, 620));
        window->sizing().restoreFullFrame();
        window->saveFrame(defaults);
        EXPECT_EQ(WindowFrameMemory::read(defaults)->geometry, chosen);
    }

    // Maximised: it opens maximised, keeps the normal frame to return to, and saves both again.
    WindowFrameMemory::write(defaults, {chosen, {}, true});
    {
        const auto window = reopened();
        EXPECT_TRUE(window->isMaximized());
        window->saveFrame(defaults);
        saved = WindowFrameMemory::read(defaults);
        ASSERT_TRUE(saved.has_value());
        EXPECT_TRUE(saved->isMaximized);
        EXPECT_EQ(saved->geometry, chosen);
        window->showNormal();
        QApplication::processEvents();
        EXPECT_EQ(window->geometry(), chosen);
    }
}
