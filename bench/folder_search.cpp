// Benchmark of the views.
// The folder search on a tree of five million nodes, as the window runs it: each step of the name search
// (a batch of 4096 examined nodes, its matches appended to the session and inserted into the results
// table) on the GUI thread, a new query typed in the middle of a search, and the rankings off that thread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <memory>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTimer>

#include "Ferrowind/Model/AppEnvironment.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Search/FolderSearchSession.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Search/Views/FolderSearchResults.hpp"
#include "Ferrowind/Search/Views/FolderSearchTableModel.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Scan/FolderRanking.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "BenchSupport.hpp"
#include "SyntheticTree.hpp"
#include "ThreadClock.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace ferrowind;
using Phase = FolderSearchSession::Phase;

namespace {

// Names of realistic length from a few stems, some accented, so that the search folds case and marks.
std::shared_ptr<const sablemere::ScanTree> makeTree() {
    static const char* const stems[] = {"Documents", "node_modules", "Résumé", "build", "Photos 2023", "src",
                                        "Library", "cache", "Projekt Übersicht", "assets"};
    sablemere::TreeBuilder builder("root", sablemere::NodeKind::directory, std::nullopt, 5'000'000);
    std::string name;
    sablemere::bench::growSyntheticTree(builder, 5'000'000, [&](sablemere::NodeID parent, std::uint64_t pick, bool folder) {
        name = stems[pick % 10];
        name += '-';
        name += std::to_string((pick >> 8) % 100000);
        if (folder) {
            return builder.append(parent, name, sablemere::NodeKind::directory, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, false);
        }
        name += ".dat";
        const auto bytes = static_cast<std::int64_t>((pick >> 24) % 50'000'000);
        return builder.append(parent, name, sablemere::NodeKind::file, bytes, bytes, std::nullopt, std::nullopt,
                              std::nullopt, false);
    });
    return builder.finish(sablemere::FileURL::directory("/root"), sablemere::ScanCoverage::whole(), false);
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bench::DrainedWorkAtReturn drained;
    const sablemere::testing::TemporaryFolder folder{"ferrowind-search-bench"};
    UserDefaults defaults(folder.path() / "defaults.json");
    AppEnvironment environment;
    environment.standardDefaults = &defaults;
    environment.clock = std::make_shared<sablemere::FixedClock>(sablemere::Date{800000000});
    environment.calendar = sablemere::Calendar::utc();
    AppModel model(defaults, environment);

    const auto madeAt = std::chrono::steady_clock::now();
    const auto tree = makeTree();
    std::printf("tree of %d nodes made in %.0f ms\n", tree->nodeCount(), since(madeAt));
    ResultState state;
    state.tree = tree;
    model.showResult(state, nullptr, nullptr);
    model.openFolderSearch();
    FolderSearchResults table(model);
    table.resize(420, 600);
    table.show();
    table.setSession(model.folderSearch());
    auto& session = *model.folderSearch();

    int resets = 0, inserts = 0, steps = 0;
    QObject::connect(&table.rows(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&table.rows(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    QObject::connect(&session, &FolderSearchSession::matchesChanged, [&] { ++steps; });

    // One turn of the event loop runs one step: the next is posted during it and waits for the next turn.
    const auto runSearch = [&](const char* query, int stopAfter, double& slowest, double& slowestProcessor,
                               int& multiStepTurns) {
        model.searchFolders(query);
        const auto started = std::chrono::steady_clock::now();
        while (session.phase() == Phase::running && (stopAfter < 0 || steps < stopAfter)) {
            const int before = steps;
            const auto turn = std::chrono::steady_clock::now();
            const double processor = sablemere::bench::threadMilliseconds();
            QCoreApplication::sendPostedEvents();
            const double took = since(turn);
            if (steps - before > 1) ++multiStepTurns;
            if (steps > before) {
                slowest = std::max(slowest, took);
                slowestProcessor = std::max(slowestProcessor, sablemere::bench::threadMilliseconds() - processor);
            }
        }
        return since(started);
    };

    for (const char* query : {"übersicht", "cache"}) {
        steps = 0;
        double slowest = 0, slowestProcessor = 0;
        int multi = 0;
        model.searchFolders("");
        resets = inserts = 0;
        const double total = runSearch(query, -1, slowest, slowestProcessor, multi);
        std::printf("name search \"%s\": %d steps, %zu matches, %.0f ms in all; slowest step %.2f ms (%.2f ms of "
                    "processor); %d row insertions, %d resets after the first; turns with more than one step: %d\n",
                    query, steps, session.matches().size(), total, slowest, slowestProcessor, inserts,
                    std::max(0, resets - 1), multi);
    }

    // A new query after 50 steps: how many steps of the old search still reach the table.
    {
        steps = 0;
        double slowest = 0, slowestProcessor = 0;
        int multi = 0;
        model.searchFolders("");
        runSearch("cache", 50, slowest, slowestProcessor, multi);
        const auto revision = session.revision();
        const auto typed = std::chrono::steady_clock::now();
        model.searchFolders("cachex");
        const double keystroke = since(typed);
        int oldApplied = 0;
        QObject::connect(&session, &FolderSearchSession::matchesChanged, [&] {
            if (session.query() != "cachex") ++oldApplied;
        });
        QCoreApplication::sendPostedEvents();
        std::printf("new query after 50 steps: %.2f ms on the GUI thread, old steps applied afterwards: %d, "
                    "revision %lld -> %lld\n",
                    keystroke, oldApplied, static_cast<long long>(revision), static_cast<long long>(session.revision()));
    }

    // The rankings, computed off the GUI thread; timed here on this thread.
    const auto minimum = sablemere::FolderRanking::minimumSize(sablemere::NodeID::root, *tree);
    const auto ranked = std::chrono::steady_clock::now();
    const auto largest = sablemere::FolderRanking::largeFolders(*tree, sablemere::NodeID::root, minimum, 100);
    std::printf("largest places: %zu folders in %.1f ms (minimum %lld bytes)\n", largest.size(), since(ranked),
                static_cast<long long>(minimum));
    const auto shown = std::chrono::steady_clock::now();
    model.showFolderSearch(FolderSearchSession::Lens::largest(), std::nullopt);
    QTimer tick;  // wakes the sleeping wait to look at the phase again
    tick.start(5);
    while (session.phase() == Phase::running) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("largest places through the model, to the table: %.1f ms, %d rows\n", since(shown),
                table.rows().rowCount());
    return 0;
}
