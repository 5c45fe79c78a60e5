// Benchmark of the views.
// The result window's tables on a folder of a million files and a tree of 100,000 unreadable items: the
// contents list's first screen, a page of scrolling, a hover, a deep selection, select all, the name sort,
// the two sheets and a preview's refresh. Medians of five runs; run offscreen in a Release build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Results/Views/ChildrenTable.hpp"
#include "Ferrowind/Results/Views/IssuesSheet.hpp"
#include "Ferrowind/Results/Views/SmallObjectsSheet.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "Support/TemporaryFolder.hpp"
#include "BenchSupport.hpp"

using namespace ferrowind;
using sablemere::NodeID;
using sablemere::NodeKind;
using bench::median;

namespace {

// Builds a flat folder: the root with `files` files directly under it, of which the first `issues`
// carry a recorded issue. With `issues` at 0, as for the refresh at the end of main, none does.
std::shared_ptr<const sablemere::ScanTree> wideTree(int files, int issues) {
    sablemere::TreeBuilder b("bench", NodeKind::directory, 0, files + 1);
    b.reserveAhead(static_cast<std::size_t>(files), static_cast<std::size_t>(files) * 12);
    for (int i = 0; i < files; ++i) {
        // The multiplication scatters the names, so that the append order is not the name order:
        // files 1, 2 and 127 of a million become "file 7919", "file 15838" and "file 5713". 7919
        // is prime and divides neither 1,000,000 nor 150,000, so no name repeats in these trees.
        // The cast comes first because the product reaches about 7.9 billion, past a 32-bit int.
        // The first figure after the kind runs from 4096 to 515,584 and starts again every 1000
        // files, so many rows tie on it.
        const NodeID node = b.append(NodeID::root, "file " + std::to_string(static_cast<std::int64_t>(i) * 7919 % files), NodeKind::file,
                                     4096 + (i % 1000) * 512, 4096, std::nullopt, std::nullopt, std::nullopt, false);
        if (i < issues) b.recordIssue(node, sablemere::IssueKind::permissionDenied, 13, "Permission denied");
    }
    return b.finish(sablemere::FileURL::directory("/home/bench"), sablemere::ScanCoverage::whole(), true);
}

/// Milliseconds of the process's processor time that `work` took (all threads): on a shared machine the wall
/// time is mostly other processes' turns.
template <class Work>
double processorMilliseconds(Work&& work) {
    const auto now = [] {
        timespec at{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &at);
        return static_cast<double>(at.tv_sec) * 1e3 + static_cast<double>(at.tv_nsec) / 1e6;
    };
    // The clock adds up every thread of the process, so work spread over several threads can read
    // higher than its wall time. What still runs in the background once `work` has returned is not
    // counted.
    const double start = now();
    work();
    return now() - start;
}

/// The longest wait of a 4 ms timer while `busy` holds: how long the window's thread was held up.
double longestGap(const std::function<bool()>& busy) {
    // Measured from tick to tick, so an unhindered thread reads about 4 ms, not 0. If `busy` is
    // false at the first look, no tick is delivered and the result is 0.
    QElapsedTimer since;
    since.start();
    double longest = 0;
    QTimer timer;
    timer.setInterval(4);
    // The handler refers to `longest` and `since` by reference; `timer` is declared after both and
    // so is destroyed before them, which ends the connection.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longest = std::max(longest, static_cast<double>(since.nsecsElapsed()) / 1e6);
        since.restart();
    });
    timer.start();
    QTimer tick;  // wakes the sleeping wait to look again
    tick.start(5);
    while (busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return longest;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Must come before the QApplication, whose constructor chooses the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Its place matters: declared after `app` and before the model, it is destroyed after the
    // model and everything else below, while the application object still exists.
    const bench::DrainedWorkAtReturn drained;
    const sablemere::testing::TemporaryFolder folder{"ferrowind-result-bench"};
    UserDefaults defaults(folder.path() / "defaults.json");
    testing::FakeMachine machine;
    AppEnvironment environment;
    environment.standardDefaults = &defaults;
    environment.homeDirectory = sablemere::FileURL::directory("/home/bench");
    environment.clock = std::make_shared<sablemere::FixedClock>(sablemere::Date{800000000});
    environment.sources = machine.environment();
    AppModel model(defaults, environment);

    // Built once, outside the timings, and shared by the runs and both sheets. This reference
    // lasts until main returns, so replacing the shown result never puts the freeing of a million
    // nodes into a figure.
    const auto million = wideTree(1'000'000, 100'000);
    std::vector<double> build, ready, page, hover, select, all, readyCPU, allCPU;
    for (int run = 0; run < 5; ++run) {
        ResultState state;
        state.tree = million;
        // The table of the run before is already destroyed here, so this figure holds no work of a
        // ChildrenTable.
        build.push_back(bench::timedMilliseconds([&] { model.showResult(state, nullptr, nullptr); }));
        std::unique_ptr<ChildrenTable> table;
        // The two measurements are nested so that wall time and processor time describe the same
        // single opening, not two separate ones.
        readyCPU.push_back(processorMilliseconds([&] {
            ready.push_back(bench::timedMilliseconds([&] {
                table = std::make_unique<ChildrenTable>(model, ResultActions::fromModel(model));
                table->resize(460, 700);
                // Showing a widget only arranges for a later paint; the grab after it renders the
                // viewport at once, which brings the first screen into the figure.
                table->show();
                (void)table->table().viewport()->grab();
            }));
        }));
        QScrollBar* bar = table->table().verticalScrollBar();
        page.push_back(bench::timedMilliseconds([&] {
            bar->setValue(bar->value() + bar->pageStep());
            (void)table->table().viewport()->grab();
        }));
        const auto& rows = model.navigator().rows();
        // A hundred different rows, so that each call changes the hover; 2 ms for all of them
        // would be 0.02 ms a change. No events are processed here, so work that a change merely
        // queues is left out.
        hover.push_back(bench::timedMilliseconds([&] {
            for (int i = 0; i < 100; ++i) model.setDetailHover(HoverTarget::node(rows[static_cast<std::size_t>(i)].id));
        }) / 100);
        select.push_back(bench::timedMilliseconds([&] {
            // The row lies far below the first screen. Events are processed inside the timing, so
            // that queued scrolling and repainting count too.
            model.navigator().setSelection(rows[900'000].id);
            QCoreApplication::processEvents();
        }));
        allCPU.push_back(processorMilliseconds([&] {
            all.push_back(bench::timedMilliseconds([&] { table->table().selectAll(); }));
        }));
        // Cleared outside the timings, while the table still exists, so that this run's selection
        // is not carried into the next one.
        model.navigator().setSelection(std::nullopt);
    }
    std::printf("1,000,000 rows: navigator row build %.1f ms; table ready and first screen %.1f ms (processor %.1f ms)\n",
                median(build), median(ready), median(readyCPU));
    std::printf("page of scrolling repainted %.2f ms; hover change %.3f ms; deep selection and scroll %.2f ms; "
                "select all %.1f ms (processor %.1f ms)\n",
                median(page), median(hover), median(select), median(all), median(allCPU));

    {
        ChildrenTable table(model, {});
        table.resize(460, 700);
        table.show();
        model.setSortOrder({{ChildRowComparator::Key::name, true}});
        // The measurement starts once setSortOrder has returned, so it covers the event loop while
        // the sort runs and not the call itself.
        const double gap = longestGap([&] { return model.navigator().isSortingByName(); });
        std::printf("name sort of 1,000,000 rows: longest gap of the window's thread %.1f ms\n", gap);
        // Leaves the name order again, so that the later measurements do not run under it.
        model.setSortOrder({{ChildRowComparator::Key::bytes, false}});
    }
    {
        std::vector<double> opened, gaps;
        for (int run = 0; run < 3; ++run) {
            std::unique_ptr<SmallObjectsSheet> sheet;
            opened.push_back(bench::timedMilliseconds([&] {
                sheet = std::make_unique<SmallObjectsSheet>(model, ResultActions{},
                                                            SmallObjectsGroup{QUuid::createUuid(), NodeID::root, 0,
                                                                              1'000'000},
                                                            million, "bench");
                sheet->show();
            }));
            // `sheet` is declared outside the timed lambda so that it is still there for this
            // wait. A sort that has already ended gives 0.
            gaps.push_back(longestGap([&] { return sheet->isSorting(); }));
        }
        std::printf("small-objects sheet of 1,000,000: opens in %.1f ms, longest gap %.1f ms\n", median(opened),
                    median(gaps));
    }
    {
        std::vector<double> opened, gaps;
        for (int run = 0; run < 3; ++run) {
            std::unique_ptr<IssuesSheet> sheet;
            opened.push_back(bench::timedMilliseconds([&] {
                sheet = std::make_unique<IssuesSheet>(model, ResultActions{}, million);
                sheet->show();
            }));
            gaps.push_back(longestGap([&] { return sheet->isSorting(); }));
        }
        std::printf("issues sheet of 100,000: opens in %.1f ms, longest gap %.1f ms\n", median(opened), median(gaps));
    }
    {
        ResultState state;
        state.tree = wideTree(150'000, 0);
        model.showResult(state, nullptr, nullptr);
        ChildrenTable table(model, {});
        table.resize(460, 700);
        table.show();
        std::vector<double> refresh;
        // Tree and folder stay the same between the runs, so this is the cost of a refresh that
        // brings nothing new, with a table attached to the model.
        for (int run = 0; run < 5; ++run) refresh.push_back(bench::timedMilliseconds([&] { model.navigator().refreshRows(); }));
        std::printf("150,000-row refresh of the same folder (navigator and table): %.2f ms\n", median(refresh));
    }
    return 0;
}
