#include "Ferrowind/Owners/OwnerNames.hpp"
#include "Ferrowind/Platform/QtMainExecutor.hpp"
#include "Ferrowind/Shell/MainWindow.hpp"
#include "Ferrowind/Shell/ProcessEntry.hpp"
#include "SablemereCore/Agent/LocalCommandLine.hpp"

#include <QApplication>

#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

int runCommandLine(const std::vector<std::string_view>& arguments, std::string_view programPath) {
    const std::vector<std::string> words(arguments.begin(), arguments.end());
    const std::string tool =
        sablemere::commandLineToolName(programPath, sablemere::currentExecutablePath(programPath));
    if (const auto status = sablemere::runLocalCommandLine(words, tool, std::cout, std::cerr)) return *status;
    std::cerr << "ferrowind: the command line client is not available yet\n";
    return 4;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (ferrowind::launchRoute(arguments) == ferrowind::LaunchRoute::commandLine) {
        return runCommandLine(arguments, argc > 0 ? argv[0] : "");
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ferrowind"));
    QApplication::setApplicationVersion(QStringLiteral(FERROWIND_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("ferrowind"));
    sablemere::setMainExecutor(std::make_shared<ferrowind::QtMainExecutor>(&application));
    // Folders named after applications show the applications' names as soon as the index is read.
    ferrowind::OwnerNames::startLoading();

    ferrowind::MainWindow window;
    window.show();
    return application.exec();
}
