// The inspector: the panel pinned beside the content and open over it, each rail, and the inspector of a
// disk's root, a folder scan's root, a folder, a file, a mount point, a saved snapshot and nine items.
#include <QLabel>
#include <QVBoxLayout>

#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "Ferrowind/Inspector/Views/InspectorPanel.hpp"
#include "Ferrowind/Inspector/Views/InspectorRail.hpp"
#include "Ferrowind/Inspector/Views/InspectorView.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Shell/PanelLayout.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "Gallery/GalleryFixtures.hpp"
#include "Gallery/GalleryState.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind::gallery {

namespace {

using sablemere::NodeID;
// Decimal, so 500 * GB is 500,000,000,000 bytes.
constexpr std::int64_t GB = 1'000'000'000;

// Decides the scan root ("/" or "/home/ann") and the source kind; only a disk also gets a capacity
// and a volume timeline. The tree is the same for both.
enum class Place { disk, folder };

/// A model of its own showing the home folder's tree, read as a whole disk or as a folder, with its
/// content map and a comparison with the scan of a month before.
class InspectorModel {
public:
    // Goes from the outside in: fake machine and defaults first, then the model over them, then
    // source, clock and result, and last the content map and history, which are computed from the
    // tree the result shows.
    InspectorModel(Fixtures& fixtures, QObject* owner, Place place, bool fromSnapshot = false) {
        machine_.homeFolder = "/home/ann";
        machine_.mount("/", "ext4", 8, 2, "/dev/sda2");
        machine_.disk(8, 2, "/dev/sda2", "GALLERY-DISK");
        machine_.capacity("/", 500 * GB, 120 * GB);
        // The counter gives each model a folder of its own ("inspector-1", "inspector-2" and so
        // on), so what one state stores in its defaults is not read by the next. The shared
        // fixtures.defaults() would carry it over.
        defaults_ = std::make_unique<UserDefaults>(fixtures.scratch() / ("inspector-" + std::to_string(++counter_)) /
                                                   "defaults.json");
        AppEnvironment environment;
        environment.standardDefaults = defaults_.get();
        environment.homeDirectory = sablemere::FileURL::directory("/home/ann");
        environment.clock = std::make_shared<sablemere::FixedClock>(fixtures.clock().now());
        environment.calendar = fixtures.calendar();
        environment.sources = machine_.environment();
        model = new AppModel(*defaults_, std::move(environment), owner);
        model->disks().refresh();

        tree = fixtures.tree();
        const auto url = place == Place::disk ? sablemere::FileURL::directory("/") : sablemere::FileURL::directory("/home/ann");
        sablemere::ScanScope scope;
        scope.selectedURL = url;
        scope.scanRoot = url;
        scope.kind = place == Place::disk ? sablemere::SourceKind::volume : sablemere::SourceKind::folder;
        // The mount point is "/" for a folder scan too, since the home folder lies on the same
        // volume.
        scope.mount.mountPoint = "/";
        model->setSource(ScanSource::make(testing::volumeEntry("/", "Computer", true, "GALLERY-DISK"), scope,
                                          sablemere::ScanCoverage::whole(), std::nullopt, std::set<std::string>{},
                                          std::vector<ScanSource::Access>{}, machine_.environment()));
        model->setClock(fixtures.clock().now());
        ResultState state;
        state.tree = tree;
        state.finishedAt = fixtures.clock().now().addingSeconds(-2 * 3600);
        state.itemCount = 1'234;
        // A saved snapshot differs from a live scan here only in this flag and in the known issue
        // count of 3; tree, item count and finishing time stay the same.
        state.isFromSnapshot = fromSnapshot;
        if (fromSnapshot) state.knownIssueCount = 3;
        // The same two figures the fake machine reports for "/" above; change them together, or
        // the result and the disk disagree.
        if (place == Place::disk) state.volumeCapacity = sablemere::VolumeCapacity{500 * GB, 120 * GB};
        model->showResult(state, nullptr, nullptr);
        // Computed on the spot and handed to the model, so the state needs no round of settle() to
        // have its content map. The later snapshot below is made from the same map.
        const auto content = std::make_shared<const sablemere::ContentMap>(*tree);
        model->setContent(content);

        const auto earlier = fixtures.treeMonthsAgo(1);
        // The date is 30 days of 86,400 seconds back, 2026-05-16 10:00 UTC, while the tree is the
        // fixture for one month earlier. No content map is given for this one, only for the later
        // snapshot.
        const auto before = sablemere::Snapshot::ofScan(*earlier, nullptr, 1, fixtures.clock().now().addingSeconds(-30 * 86'400),
                                                        std::nullopt, fixtures.calendar());
        const auto after = sablemere::Snapshot::ofScan(*tree, content.get(), 1, fixtures.clock().now(), std::nullopt,
                                                       fixtures.calendar());
        model->setHistoryChanges(HistoryChanges{std::make_shared<const sablemere::SnapshotComparison>(before, after)});
        if (place == Place::disk) {
            sablemere::VolumeTimeline timeline;
            // Six points a day apart that end now: day 0 is five days ago with 130 GB, day 5 is
            // now with 130 - 2 * 5 = 120 GB. That last value is the 120 GB of the capacity above.
            for (int day = 0; day < 6; ++day) {
                timeline.points.push_back({fixtures.clock().now().addingSeconds((day - 5) * 86'400.0),
                                           500 * GB, (130 - 2 * day) * GB});
            }
            // Spans the same five days as the points and repeats their last value and their step
            // of 2 GB a day, so the forecast and the timeline tell one story.
            timeline.forecast = sablemere::SpaceForecast{fixtures.clock().now().addingSeconds(-5 * 86'400.0),
                                                         fixtures.clock().now(), 120 * GB, 2.0 * GB};
            model->setVolumeTimelines({{"/", timeline}});
        }
    }

    // Looks at direct children only and needs the exact name. Without a match the callers below
    // leave the selection alone, so an item renamed in the fixture tree gives a picture without
    // that selection, not an error.
    std::optional<NodeID> child(NodeID parent, std::string_view name) const {
        for (const NodeID node : tree->children(parent)) {
            if (tree->name(node) == name) return node;
        }
        return std::nullopt;
    }

    AppModel* model = nullptr;
    std::shared_ptr<const sablemere::ScanTree> tree;

private:
    testing::FakeMachine machine_;
    std::unique_ptr<UserDefaults> defaults_;
    static inline int counter_ = 0;
};

/// Holds the model for as long as the picture's widget lives.
class Holder final : public QWidget {
public:
    Holder(Fixtures& fixtures, Place place, bool fromSnapshot = false) : source(fixtures, this, place, fromSnapshot) {
        auto* layout = new QVBoxLayout(this);
        // No margins, so that the view takes up the whole size its state was registered with.
        layout->setContentsMargins(0, 0, 0, 0);
    }
    void add(QWidget* widget) { layout()->addWidget(widget); }
    AppModel& model() { return *source.model; }

    InspectorModel source;
};

// Calls choose before the view exists, so the view is made over a model that already has its
// folder, selection and history. The refresh then fills it at once, without waiting for a signal
// from the model.
std::unique_ptr<QWidget> inspector(Fixtures& fixtures, Place place, std::function<void(Holder&)> choose,
                                   bool fromSnapshot = false) {
    auto holder = std::make_unique<Holder>(fixtures, place, fromSnapshot);
    choose(*holder);
    auto* view = new InspectorView(holder->model(), holder.get());
    view->refresh();
    holder->add(view);
    return holder;
}

/// Opens the folder at `path` inside the home folder and selects its item `name`.
void select(Holder& holder, const std::string& path, std::string_view name) {
    // An empty path stands for the scan's root; "Projects/ferro" becomes
    // "/home/ann/Projects/ferro". A path the tree doesn't hold ends the function with nothing
    // opened or selected.
    const auto folder = path.empty() ? std::optional(NodeID::root) : holder.source.tree->node("/home/ann/" + path);
    if (!folder) return;
    // Opened before the selection is made below, so that the selected item lies in the folder on
    // screen. For the root there is nothing to open.
    if (!path.empty()) holder.model().navigator().open(*folder);
    for (const NodeID node : holder.source.tree->children(*folder)) {
        if (holder.source.tree->name(node) == name) holder.model().navigator().setSelection(node);
    }
}

// Follows the order of inspector(), with a folder as the source: choose first, then the rail, then
// its refresh.
std::unique_ptr<QWidget> rail(Fixtures& fixtures, std::function<void(Holder&)> choose) {
    auto holder = std::make_unique<Holder>(fixtures, Place::folder);
    choose(*holder);
    auto* made = new InspectorRail(holder->model(), holder.get());
    made->refresh();
    holder->add(made);
    return holder;
}

/// The panel over a stand-in for the window's content, pinned in a wide window or opened by hover over a
/// narrow one.
std::unique_ptr<QWidget> panel(Fixtures& fixtures, bool pinned) {
    auto holder = std::make_unique<Holder>(fixtures, Place::disk);
    auto* content = new QLabel(QStringLiteral("Map and list"), holder.get());
    content->setAlignment(Qt::AlignCenter);
    // A label paints no background of its own by default. Filled with the palette's base colour,
    // it gives the panel a solid surface to lie beside or over.
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    content->setPalette(palette);
    holder->add(content);
    PanelLayout& panels = holder->model().panels();
    // Runs a delayed action at once instead of after its time. It has to be in place before
    // setHovering below, or the opening by hover could still be waiting when the picture is taken.
    panels.delay = [](QObject*, std::chrono::milliseconds, std::function<void()> action) { action(); };
    // The width the layout is told, not the widget's: both pictures are 640 wide, yet the panels
    // are laid out as in a window whose content is 1400 or 900 wide.
    panels.setWindowContentWidth(pinned ? 1400 : 900);
    if (const auto music = holder->source.child(NodeID::root, "Music")) holder->model().navigator().setSelection(*music);
    // A child of the label and not added to the holder's layout, which would place it below the
    // content instead of over it.
    auto* made = new InspectorPanel(holder->model(), content);
    if (!pinned) panels.setHovering(PanelLayout::Side::inspector, true);
    // Jumps to the end of the opening animation, so the picture doesn't depend on how far it had
    // come.
    made->finishAnimation();
    made->view()->refresh();
    return holder;
}

// The lambda is called where it stands, so initialising the constant registers this file's states
// at start-up. No widget is made then: each state's function runs later, when it is given the
// fixtures.
const bool registered = [] {
    addInBothAppearances("inspector-panel-pinned", QSize(640, 760), [](Fixtures& f) { return panel(f, true); });
    addInBothAppearances("inspector-panel-over-content", QSize(640, 760), [](Fixtures& f) { return panel(f, false); });
    addInBothAppearances("inspector-disk-root", QSize(290, 1100), [](Fixtures& f) {
        // Nothing is chosen, so the model stays as the constructor left it, at the root.
        return inspector(f, Place::disk, [](Holder&) {});
    });
    addInBothAppearances("inspector-folder-scan-root", QSize(290, 1000), [](Fixtures& f) {
        return inspector(f, Place::folder, [](Holder&) {});
    });
    addInBothAppearances("inspector-folder", QSize(290, 900), [](Fixtures& f) {
        return inspector(f, Place::folder, [](Holder& h) {
            if (const auto projects = h.source.child(NodeID::root, "Projects")) h.model().navigator().setSelection(*projects);
        });
    });
    addInBothAppearances("inspector-folder-dates", QSize(290, 900), [](Fixtures& f) {
        return inspector(f, Place::folder, [](Holder& h) {
            h.model().setColorMode(sablemere::ColorMode::lastModified);
            // The folder is opened and nothing in it selected, unlike the state before, which
            // selects a folder from its parent.
            if (const auto documents = h.source.child(NodeID::root, "Documents")) h.model().navigator().open(*documents);
        });
    });
    for (const auto& [state, prefix] : {std::pair{"inspector-file-long-name", "a very long"},
                                        std::pair{"inspector-file-odd-name", "na"}}) {
        // The prefix is copied into the lambda because it runs long after this loop has ended.
        // What is copied is a pointer to a string literal, which lasts as long as the program.
        addInBothAppearances(state, QSize(290, 600), [prefix = prefix](Fixtures& f) {
            return inspector(f, Place::folder, [prefix](Holder& h) {
                const auto downloads = h.source.child(NodeID::root, "Downloads");
                if (!downloads) return;
                h.model().navigator().open(*downloads);
                for (const NodeID node : h.source.tree->children(*downloads)) {
                    // The start of the name is enough to find the item. The loop doesn't stop at a
                    // match, so with several matches the last child is selected last; a new
                    // download in the fixture tree should not begin with either prefix.
                    if (h.source.tree->name(node).starts_with(prefix)) h.model().navigator().setSelection(node);
                }
            });
        });
    }
    addInBothAppearances("inspector-mount-point", QSize(290, 600), [](Fixtures& f) {
        return inspector(f, Place::folder, [](Holder& h) {
            if (const auto drive = h.source.child(NodeID::root, "Backup drive")) h.model().navigator().setSelection(*drive);
        });
    });
    // A folder its permissions keep closed: the note says why, in sentences.
    addAtEachDensity("inspector-unreadable-folder", QSize(290, 600), [](Fixtures& f) {
        return inspector(f, Place::folder, [](Holder& h) {
            if (const auto locked = h.source.child(NodeID::root, "Private")) h.model().navigator().setSelection(*locked);
        });
    });
    // Folders that only crossed the size below which snapshots keep no folder: neither is called gone or new.
    addInBothAppearances("inspector-folder-under-threshold", QSize(290, 900), [](Fixtures& f) {
        return inspector(f, Place::folder, [&f](Holder& h) {
            // Takes the place of the month-before comparison the constructor set, which is why it
            // has to run in choose, once the holder is built. Capturing the fixtures by reference
            // is fine, as inspector() calls choose before it returns.
            h.model().setHistoryChanges(HistoryChanges{f.thresholdComparison()});
            select(h, "Documents", "Mail archive");
        });
    });
    addInBothAppearances("inspector-folder-grew-past-threshold", QSize(290, 900), [](Fixtures& f) {
        return inspector(f, Place::folder, [&f](Holder& h) {
            h.model().setHistoryChanges(HistoryChanges{f.thresholdComparison()});
            // The opposite case to the state before: this folder is past 10 MB only in the later
            // snapshot.
            select(h, "Projects/ferro", "build");
        });
    });
    // Compared with a snapshot made before folders' own blocks were counted: the note under the change.
    addInBothAppearances("inspector-folder-blocks-note", QSize(290, 900), [](Fixtures& f) {
        return inspector(f, Place::folder, [&f](Holder& h) {
            // False makes the earlier snapshot one without folders' own blocks, while the later
            // one counts them; the default argument has both count them.
            h.model().setHistoryChanges(HistoryChanges{f.thresholdComparison(false)});
            select(h, "", "Projects");
        });
    });
    addInBothAppearances("inspector-saved-snapshot", QSize(290, 1000), [](Fixtures& f) {
        // The last argument is fromSnapshot; apart from it this is the folder scan's root again.
        return inspector(f, Place::folder, [](Holder&) {}, true);
    });
    addInBothAppearances("inspector-nine-items", QSize(290, 760), [](Fixtures& f) {
        return inspector(f, Place::folder, [](Holder& h) {
            const auto music = h.source.child(NodeID::root, "Music");
            if (!music) return;
            h.model().navigator().open(*music);
            std::set<NodeID> nine;
            for (const NodeID node : h.source.tree->children(*music)) {
                // The size is tested before each insertion, so the set ends at nine however many
                // children there are. With fewer than nine, all of them are taken.
                if (nine.size() < 9) nine.insert(node);
            }
            h.model().navigator().setSelectedItems(nine);
        });
    });
    addInBothAppearances("inspector-rail-file", QSize(64, 300), [](Fixtures& f) {
        return rail(f, [](Holder& h) {
            if (const auto dump = h.source.child(NodeID::root, "core.dump")) h.model().navigator().setSelection(*dump);
        });
    });
    addInBothAppearances("inspector-rail-folder", QSize(64, 300), [](Fixtures& f) {
        return rail(f, [](Holder& h) {
            if (const auto videos = h.source.child(NodeID::root, "Videos")) h.model().navigator().setSelection(*videos);
        });
    });
    addInBothAppearances("inspector-rail-several", QSize(64, 300), [](Fixtures& f) {
        return rail(f, [](Holder& h) {
            std::set<NodeID> twelve;
            // Takes direct children of the root only, the first twelve in the tree's child order.
            for (const NodeID node : h.source.tree->children(NodeID::root)) {
                if (twelve.size() < 12) twelve.insert(node);
            }
            h.model().navigator().setSelectedItems(twelve);
        });
    });
    // The value itself carries nothing; it gives the constant an initialiser, and with it the
    // calls above a time to run.
    return true;
}();

}  // namespace

}  // namespace ferrowind::gallery
