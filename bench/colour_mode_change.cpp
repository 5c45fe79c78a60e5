// Benchmark of the model.
// colour_mode_change [--runs N]: what a change of the colour mode costs the GUI thread, with the colour maps
// of both modes made already (as after the first visit of each): the model's call, and then the time until
// the settings file holds the new mode; beside them the write of the settings file alone, which the call made
// on the GUI thread before it was moved off (before = the call + that write, after = the call). The settings
// file lies in the temporary folder, on the disk the benchmark runs on: its sync is what a busy disk makes
// slow, so run it beside the load it is meant to show and say which.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "BenchSupport.hpp"
#include "SyntheticTree.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Platform/QtMainExecutor.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace ferrowind;
using sablemere::ColorMode;
using sablemere::NodeID;
using sablemere::NodeKind;
using Clock = std::chrono::steady_clock;

namespace {

const sablemere::Date kNow{800'000'000};

std::shared_ptr<const sablemere::ScanTree> diskTree(std::int32_t nodes) {
    return sablemere::bench::datedDiskTree(nodes, kNow);
}

bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = Clock::now() + limit;
    QTimer tick;  // wakes the sleeping wait to look at `done` again
    tick.start(5);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double msBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

}  // namespace

int main(int argc, char* argv[]) {
    int runs = 40;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--runs" && i + 1 < argc) {
            runs = std::max(2, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: colour_mode_change [--runs N]\n");
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    const bench::DrainedWorkAtReturn drained;
    sablemere::setMainExecutor(std::make_shared<QtMainExecutor>(&app));
    sablemere::ScopedLogSink silent(std::make_shared<bench::SilentLog>());
    const sablemere::testing::TemporaryFolder folder{"ferrowind-colour-mode-bench"};
    UserDefaults defaults(folder.path() / "defaults.json");
    testing::FakeMachine machine;
    AppEnvironment environment;
    environment.standardDefaults = &defaults;
    environment.homeDirectory = sablemere::FileURL::directory("/home/bench");
    environment.clock = std::make_shared<sablemere::FixedClock>(kNow);
    environment.sources = machine.environment();
    {
        AppModel model(defaults, environment);
        const auto tree = diskTree(300'000);
        ResultState state;
        state.tree = tree;
        state.content = std::make_shared<const sablemere::ContentMap>(*tree);
        model.showResult(state, nullptr, nullptr);
        // Both maps made once, as after the first visit of each mode.
        for (const ColorMode mode : {ColorMode::lastModified, ColorMode::contentType}) {
            model.setColorMode(mode);
            if (!runUntil([&] { return model.colorMap() && model.colorMap()->mode() == mode; })) {
                std::fprintf(stderr, "colour_mode_change: no map of the mode came\n");
                return 1;
            }
        }
        UserDefaults reader(defaults.file());
        std::vector<double> call, stored;
        for (int run = 0; run < runs; ++run) {
            const ColorMode mode = run % 2 == 0 ? ColorMode::lastModified : ColorMode::contentType;
            const auto start = Clock::now();
            model.setColorMode(mode);
            const auto returned = Clock::now();
            const std::string expected(sablemere::rawValue(mode));
            if (!runUntil([&] { return reader.string("colorMode") == expected; })) {
                std::fprintf(stderr, "colour_mode_change: the settings file never held the mode\n");
                return 1;
            }
            call.push_back(msBetween(start, returned));
            stored.push_back(msBetween(start, Clock::now()));
        }
        const auto report = [](const char* what, std::vector<double> values) {
            std::sort(values.begin(), values.end());
            std::printf("%-48s median %7.2f ms  p90 %7.2f ms  max %7.2f ms\n", what, values[values.size() / 2],
                        values[values.size() * 9 / 10], values.back());
        };
        std::printf("colour mode changes: %d, tree of %d nodes, settings file %s\n", runs, tree->nodeCount(),
                    defaults.file().c_str());
        std::vector<double> write;
        for (int run = 0; run < runs; ++run) {
            const auto start = Clock::now();
            (void)defaults.set("colorMode", run % 2 == 0 ? "lastModified" : "contentType");
            write.push_back(msBetween(start, Clock::now()));
        }
        report("the GUI thread in setColorMode", call);
        report("until the settings file holds the mode", stored);
        report("the settings write alone (on the GUI thread before)", write);
    }
    BackgroundWork::waitForAll();
    sablemere::setMainExecutor(nullptr);
    return 0;
}
