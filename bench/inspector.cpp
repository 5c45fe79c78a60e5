// Benchmark of the views.
// The inspector on a tree of 5,000,000 nodes that holds a folder of 1,000,000 files: the content of a new
// selection, the several-items view of a million items, a re-render of the view and the refresh of the same
// item that a preview brings. Medians; run offscreen in a Release build.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>

#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "BenchSupport.hpp"
#include "Ferrowind/Inspector/Views/InspectorView.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Inspector/InspectorContent.hpp"
#include "Ferrowind/Inspector/InspectorInput.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Inspector/SeveralItemsContent.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SyntheticTree.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace ferrowind;
using sablemere::NodeID;
using sablemere::NodeKind;

namespace {

using bench::median;
using bench::timedMilliseconds;

constexpr std::int32_t treeNodes = 5'000'000;
constexpr std::int32_t wideFiles = 1'000'000;

/// The synthetic home folder, with one folder of a million files as the root's first child.
std::shared_ptr<const sablemere::ScanTree> bigTree(NodeID& wide) {
    sablemere::TreeBuilder builder("bench", NodeKind::directory, 0, treeNodes + 1);
    std::uint64_t id = 1;
    const auto date = sablemere::Date{800'000'000};
    wide = builder.append(NodeID::root, "Wide", NodeKind::directory, std::nullopt, std::nullopt, ++id, date, date, false);
    for (std::int32_t i = 0; i < wideFiles; ++i) {
        builder.append(wide, "file " + std::to_string(i) + ".jpg", NodeKind::file, 4096 + (i % 1000) * 512, 4096, ++id,
                       date, date, false);
    }
    sablemere::bench::growSyntheticTree(builder, treeNodes, [&](NodeID parent, std::uint64_t pick, bool folder) {
        if (folder) {
            return builder.append(parent, "folder " + std::to_string(pick % 100'000), NodeKind::directory, std::nullopt,
                                  std::nullopt, ++id, date, date, false);
        }
        static const char* const extensions[] = {".mp4", ".jpg", ".flac", ".pdf", ".zip", ".log", ".cpp", ".bin"};
        return builder.append(parent, "item " + std::to_string(pick % 100'000) + extensions[pick % 8], NodeKind::file,
                              static_cast<std::int64_t>(pick % 50'000'000), static_cast<std::int64_t>(pick % 50'000'000),
                              ++id, date.addingSeconds(-static_cast<double>(pick % 40'000'000)), date, false);
    });
    return builder.finish(sablemere::FileURL::directory("/home/bench"), sablemere::ScanCoverage::whole(), true);
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bench::DrainedWorkAtReturn drained;
    const sablemere::testing::TemporaryFolder folder{"ferrowind-inspector-bench"};
    UserDefaults defaults(folder.path() / "defaults.json");
    testing::FakeMachine machine;
    AppEnvironment environment;
    environment.standardDefaults = &defaults;
    environment.homeDirectory = sablemere::FileURL::directory("/home/bench");
    environment.clock = std::make_shared<sablemere::FixedClock>(sablemere::Date{800'000'000});
    environment.sources = machine.environment();
    AppModel model(defaults, environment);

    NodeID wide;
    const auto tree = bigTree(wide);
    std::printf("tree of %d nodes\n", tree->nodeCount());
    ResultState state;
    state.tree = tree;
    model.showResult(state, nullptr, nullptr);
    model.setContent(std::make_shared<const sablemere::ContentMap>(*tree));
    QCoreApplication::processEvents();

    // The content of a new selection: folders all over the tree, the wide folder and the root.
    std::vector<NodeID> picks{NodeID::root, wide};
    for (std::int32_t row = wideFiles + 2; row < tree->nodeCount() && picks.size() < 40; row += tree->nodeCount() / 41) {
        picks.push_back(NodeID{row});
    }
    std::vector<double> selection, wideSelection;
    for (int run = 0; run < 5; ++run) {
        for (const NodeID node : picks) {
            model.navigator().setSelection(node);
            const double took = timedMilliseconds([&] { (void)InspectorContent::make(InspectorInput::from(model, false)); });
            (node == wide ? wideSelection : selection).push_back(took);
        }
    }
    std::printf("content for a new selection: median %.2f ms over %zu items; the folder of %d files %.2f ms\n",
                median(selection), picks.size(), wideFiles, median(wideSelection));

    // A million selected items.
    std::vector<NodeID> million;
    for (const NodeID node : tree->children(wide)) million.push_back(node);
    std::vector<double> several;
    for (int run = 0; run < 5; ++run) several.push_back(timedMilliseconds([&] { (void)SeveralItemsContent::make(*tree, million); }));
    std::printf("several-items view of %zu items: %.1f ms\n", million.size(), median(several));

    // The view: a re-render of a new item, and the refresh a preview brings for the same item.
    InspectorView view(model);
    view.resize(290, 900);
    view.show();
    std::vector<double> render, refresh;
    for (int run = 0; run < 5; ++run) {
        for (const NodeID node : {NodeID::root, wide, picks[5]}) {
            model.navigator().setSelection(node);
            render.push_back(timedMilliseconds([&] {
                view.refresh();
                (void)view.grab();
            }));
            refresh.push_back(timedMilliseconds([&] { view.refresh(); }));
        }
    }
    std::printf("re-render of a new item %.2f ms; refresh of the same item %.2f ms\n", median(render), median(refresh));
    return 0;
}
