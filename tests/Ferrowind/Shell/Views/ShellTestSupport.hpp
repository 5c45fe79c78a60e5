#pragma once
// What the shell's view tests share: the one application object of the test executable.
#include <cstdlib>
#include <fstream>
#include <string>

#include <QApplication>

#include "Support/TemporaryFolder.hpp"

namespace ferrowind::shelltest {

/// The application object. When these tests make it, the offscreen screen is 1920 x 1200 (instead of
/// 800 x 800), so that a full-size main window fits on it as on a desktop.
inline QApplication& application() {
    static int argc = 1;
    static char name[] = "tests_UI";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (platform != nullptr && std::string(platform) == "offscreen") {
            static const sablemere::testing::TemporaryFolder folder{"ferrowind-screen"};
            const std::string config = (folder.path() / "screen.json").string();
            std::ofstream(config) << R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1920,)"
                                     R"( "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
            ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
        }
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace ferrowind::shelltest
