// Benchmark of the model.
// The tree commands on the GUI thread over a synthetic result of 1,000,000 nodes on screen: find with every
// file matching, summary of a folder of long names shortened to fit 8 KB, the owner breakdown with its
// places fitted, and the walk of the ratio breakdown. Colour maps are made once beforehand, so the figures
// are the commands' own work.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "BenchSupport.hpp"
#include "tests/Ferrowind/Model/ScriptedScanner.hpp"
#include "Ferrowind/Agent/AgentTools.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Platform/QtMainExecutor.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "Support/TemporaryFolder.hpp"
#include "SyntheticTree.hpp"

using namespace ferrowind;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int32_t kNodes = 1'000'000;
const sablemere::Date kToday{800000000};

std::shared_ptr<const sablemere::ScanTree> makeTree() {
    using sablemere::NodeKind;
    sablemere::TreeBuilder builder("bench", NodeKind::directory, std::nullopt, kNodes);
    // A folder of 150 files with names of 200 characters: its summary cannot list a hundred of them.
    const auto longNames = builder.append(sablemere::NodeID::root, "long names", NodeKind::directory, std::nullopt,
                                          std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
    for (int i = 0; i < 150; ++i) {
        const std::int64_t bytes = 1'000'000 + i;
        builder.append(longNames, std::string(197, 'n') + std::to_string(100 + i), NodeKind::file, bytes, bytes,
                       std::nullopt, kToday, kToday, false);
    }
    std::int32_t serial = 0;
    const auto dateOf = [](std::uint64_t pick) { return kToday.addingSeconds(-static_cast<double>(pick % (3 * 365 * 86400))); };
    sablemere::bench::growSyntheticTree(builder, kNodes, [&](sablemere::NodeID parent, std::uint64_t pick, bool folder) {
        if (folder) {
            // Every seventh folder is a cache, so the caches and owner places have places to name.
            const std::string name = pick % 7 == 0 ? "Caches" : "folder " + std::to_string(++serial);
            return builder.append(parent, name, NodeKind::directory, std::nullopt, std::nullopt, std::nullopt,
                                  dateOf(pick >> 8), dateOf(pick >> 16), false);
        }
        const auto bytes = static_cast<std::int64_t>((pick >> 24) % 2'000'000);
        // Files of a few blocks more on disk than their size, so that ratios spread.
        const auto logical = bytes - static_cast<std::int64_t>((pick >> 8) % 4096) % std::max<std::int64_t>(bytes, 1);
        return builder.append(parent, "file " + std::to_string(++serial) + ".dat", NodeKind::file, bytes, logical,
                              std::nullopt, dateOf(pick >> 12), dateOf(pick >> 20), false);
    });
    return builder.finish(sablemere::FileURL::directory("/bench"), sablemere::ScanCoverage::whole(), true);
}

/// The answer of a command, running the event loop until it comes.
sablemere::AgentResult answerOf(AgentTools& tools, const std::string& command, AgentTools::Arguments arguments) {
    std::optional<sablemere::AgentResult> answer;
    tools.answer(command, arguments, [&answer](sablemere::AgentResult result) { answer = std::move(result); });
    // Sleeps until an event comes: with a time limit the call returns at once when none is pending.
    while (!answer) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return *answer;
}

/// Median and worst of five answers, in milliseconds, after one answer that makes the colour maps.
void measure(AgentTools& tools, const char* label, const std::string& command, const AgentTools::Arguments& arguments) {
    const auto first = answerOf(tools, command, arguments);
    if (first.isError) {
        std::fprintf(stderr, "agent_tree_commands: %s failed: %s\n", label, first.text.c_str());
        return;
    }
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        const auto answer = answerOf(tools, command, arguments);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%s: median %.1f ms, worst %.1f ms (answer %zu bytes of text)\n", label, times[times.size() / 2],
                times.back(), first.text.size());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const bench::DrainedWorkAtReturn drained;
    sablemere::setMainExecutor(std::make_shared<QtMainExecutor>(&application));
    sablemere::ScopedLogSink silent(std::make_shared<bench::SilentLog>());
    const sablemere::testing::TemporaryFolder root{"fw-bench-tree"};

    testing::FakeMachine machine;
    machine.homeFolder = (root.path() / "home").string();
    std::filesystem::create_directories(machine.homeFolder);
    machine.mount("/", "ext4", 8, 1, "/dev/sda1");
    machine.disk(8, 1, "/dev/sda1", "UUID-ROOT");
    machine.capacity("/", 2'000'000'000'000, 500'000'000'000);
    UserDefaults defaults(root.path() / "defaults.json");
    AppEnvironment environment;
    environment.standardDefaults = &defaults;
    environment.homeDirectory = sablemere::FileURL::directory(machine.homeFolder);
    environment.clock = std::make_shared<sablemere::FixedClock>(kToday);
    environment.sources = machine.environment();
    environment.makeScanner = testing::ScriptedScanners().factory();
    AppModel model(defaults, environment);
    model.disks().refresh();

    ResultState state;
    state.tree = makeTree();
    model.showResult(std::move(state), nullptr, nullptr);
    AgentTools tools(model, false, AgentTools::Environment::system());

    std::printf("tree of %d nodes\n", model.tree()->nodeCount());
    measure(tools, "find, every file matching", "find", {{"path", "/bench"}, {"limit", 100}});
    measure(tools, "summary, 100 long items shortened to fit", "summary",
            {{"path", "/bench/long names"}, {"limit", 100}});
    measure(tools, "owner breakdown, places fitted", "types",
            {{"path", "/bench"}, {"color", "owner"}, {"folders_per_type", 10}, {"limit", 100}});
    measure(tools, "caches breakdown, places fitted", "types",
            {{"path", "/bench"}, {"color", "caches"}, {"folders_per_type", 10}});
    measure(tools, "ratio walk", "types", {{"path", "/bench"}, {"color", "ratio"}, {"folders_per_type", 10}});
    return 0;
}
