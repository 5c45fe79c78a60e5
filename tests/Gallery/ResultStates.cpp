// The result window: the contents list and its empty states, the notices, the sheets and the whole view.
#include <QLabel>
#include <QVBoxLayout>

#include "App/FakeMachine.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultNoticeContent.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Results/ChildrenTable.hpp"
#include "Ferrowind/Results/HelpSheet.hpp"
#include "Ferrowind/Results/IssuesSheet.hpp"
#include "Ferrowind/Results/NoticeBar.hpp"
#include "Ferrowind/Results/ResultNotices.hpp"
#include "Ferrowind/Results/ResultView.hpp"
#include "Ferrowind/Results/SmallObjectsSheet.hpp"
#include "Gallery/GalleryFixtures.hpp"
#include "Gallery/GalleryState.hpp"
#include "Maps/HandMadeTree.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "Support/ItemFixtureTree.hpp"

namespace ferrowind::gallery {

namespace {

using sablemere::NodeID;

/// A model over the gallery's clock and defaults with `tree` on screen as a finished scan, owned by `owner`.
AppModel& modelShowing(Fixtures& fixtures, QObject* owner, std::shared_ptr<const sablemere::ScanTree> tree,
                       std::int64_t items = 1'234) {
    testing::FakeMachine machine;
    machine.mount("/", "ext4", 8, 2, "/dev/sda2");
    machine.disk(8, 2, "/dev/sda2", "GALLERY-DISK");
    AppEnvironment environment;
    environment.standardDefaults = &fixtures.defaults();
    environment.homeDirectory = sablemere::FileURL::directory("/home/ann");
    environment.clock = std::make_shared<sablemere::FixedClock>(fixtures.clock().now());
    environment.calendar = fixtures.calendar();
    environment.sources = machine.environment();
    auto* model = new AppModel(fixtures.defaults(), std::move(environment), owner);
    model->setClock(fixtures.clock().now());
    ResultState state;
    state.tree = std::move(tree);
    state.finishedAt = fixtures.clock().now().addingSeconds(-2 * 3600);
    state.itemCount = items;
    model->showResult(state, nullptr, nullptr);
    return *model;
}

std::optional<NodeID> childNamed(const sablemere::ScanTree& tree, NodeID parent, std::string_view name) {
    for (const NodeID child : tree.children(parent)) {
        if (tree.name(child) == name) return child;
    }
    return std::nullopt;
}

std::unique_ptr<QWidget> contents(Fixtures& fixtures, const char* folder, bool deepSelection) {
    auto holder = std::make_unique<QWidget>();
    auto tree = fixtures.tree();
    AppModel& model = modelShowing(fixtures, holder.get(), tree);
    if (folder) {
        if (const auto node = childNamed(*tree, NodeID::root, folder)) model.navigator().open(*node);
    }
    auto* table = new ChildrenTable(model, ResultActions::fromModel(model), nullptr, holder.get());
    auto* layout = new QVBoxLayout(holder.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table);
    if (deepSelection) {
        if (const auto pictures = childNamed(*tree, NodeID::root, "Pictures")) {
            if (const auto camera = childNamed(*tree, *pictures, "Camera")) {
                model.navigator().setSelection(*tree->children(*camera).begin());
            }
        }
        if (const auto videos = childNamed(*tree, NodeID::root, "Videos")) model.setDetailHover(HoverTarget::node(*videos));
    } else if (const auto downloads = childNamed(*tree, NodeID::root, "Downloads"); downloads && !folder) {
        model.navigator().open(*downloads);
        model.navigator().setSelection(model.navigator().rows()[1].id);
    }
    return holder;
}

const bool registered = [] {
    addInBothAppearances("children-table", QSize(460, 380),
                         [](Fixtures& fixtures) { return contents(fixtures, nullptr, false); });
    addInBothAppearances("children-table-deep-selection", QSize(460, 380),
                         [](Fixtures& fixtures) { return contents(fixtures, nullptr, true); });
    addInBothAppearances("children-empty-unread", QSize(420, 300),
                         [](Fixtures& fixtures) { return contents(fixtures, "Private", false); });
    addInBothAppearances("children-empty-folder", QSize(420, 300), [](Fixtures& fixtures) {
        using namespace sablemere::handmade;
        auto holder = std::make_unique<QWidget>();
        AppModel& model = modelShowing(fixtures, holder.get(), makeTree({folder(-1, "test"), folder(0, "Empty")}));
        model.navigator().open(NodeID{1});
        auto* layout = new QVBoxLayout(holder.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ChildrenTable(model, {}, nullptr, holder.get()));
        return holder;
    });
    addInBothAppearances("children-empty-scanning", QSize(420, 300), [](Fixtures& fixtures) {
        auto holder = std::make_unique<QWidget>();
        const sablemere::testing::ItemFixtureTree items("/home/ann");
        AppModel& model = modelShowing(fixtures, holder.get(), items.tree);
        model.navigator().open(items.scanning);
        auto* layout = new QVBoxLayout(holder.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ChildrenTable(model, {}, nullptr, holder.get()));
        return holder;
    });
    return true;
}();

}  // namespace

}  // namespace ferrowind::gallery
