#include "Ferrowind/Shell/MainWindow.hpp"
#include "Ferrowind/Shell/ProcessEntry.hpp"

#include <QApplication>

#include <cstdio>
#include <string_view>
#include <vector>

namespace {

int runCommandLine(const std::vector<std::string_view>& arguments) {
    if (arguments.front() == "--version") {
        std::printf("Ferrowind %s\n", FERROWIND_VERSION);
        return 0;
    }
    std::fputs("ferrowind: the command line is not available yet\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (ferrowind::launchRoute(arguments) == ferrowind::LaunchRoute::commandLine) {
        return runCommandLine(arguments);
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ferrowind"));
    QApplication::setApplicationVersion(QStringLiteral(FERROWIND_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("ferrowind"));

    ferrowind::MainWindow window;
    window.show();
    return application.exec();
}
