/*
 * Registers pictures of the map, of its hover card and of the button for its colour mode, each
 * under a name, with a size and a function that builds the widget from the fixtures. The map and
 * button states own a FakeMapModel, fill it by hand and put the real view over it, so a state is
 * changed by setting fields of that model after construction. The hover card needs no model:
 * card() fills an input and HoverCardContent::make turns it into what the widget shows. Change
 * states add a lookup made from two snapshots, which the model reaches through its changesFor
 * function.
 */
#include "Gallery/GalleryFixtures.hpp"
#include "Gallery/GalleryState.hpp"

#include "Ferrowind/Map/Views/ColorModeMenu.hpp"
#include "Ferrowind/Map/Views/HoverCard.hpp"
#include "Ferrowind/Map/Views/SunburstView.hpp"
#include "Ferrowind/HistoryViews/ChangeLookup.hpp"
#include "Ferrowind/Map/HoverCardContent.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Owners/OwnerIndex.hpp"
#include "SablemereCore/Owners/OwnerMap.hpp"
#include "SablemereCore/Owners/PlaceOwner.hpp"
#include "tests/Ferrowind/Map/Views/FakeMapModel.hpp"

namespace ferrowind::gallery {

namespace {

using maptest::FakeMapModel;
using sablemere::NodeID;

using sablemere::ColorMode;

/// The fixture tree's colours in `mode`, made as the model makes them; the owners are found with an empty
/// index, the fixture's home folder standing for the user's.
std::shared_ptr<const sablemere::ColorMap> colorMap(Fixtures& fixtures, ColorMode mode) {
    // Owner mode is the one that needs a maker of owners and no content map; the other modes get a
    // fresh ContentMap and a null maker. The early return keeps the owner index and layout from
    // being built for modes that are not given them.
    const auto tree = fixtures.tree();
    if (mode != ColorMode::owner) {
        return std::make_shared<const sablemere::ColorMap>(*tree, mode, std::make_shared<sablemere::ContentMap>(*tree),
                                                           nullptr, fixtures.clock().now(), fixtures.calendar(), nullptr);
    }
    // Two functions stand in for questions to the file system. The first compares exactly:
    // "/home/ann" answers true and "/home/ann/Videos" false. The second gives every path back
    // unchanged, so the owners come out the same on any machine.
    const sablemere::PlaceOwner::Environment home{[](std::string_view path) { return path == "/home/ann"; },
                                                  [](std::string_view path) { return std::string(path); }};
    // The maker lives in this stack frame and goes in by address, while the ColorMap returned
    // outlives the call. The map may therefore use it only while it is being constructed.
    const sablemere::OwnerMap::Maker maker(sablemere::OwnerIndex{},
                                           std::make_shared<const sablemere::PlaceOwner::Layout>(*tree, home), home);
    return std::make_shared<const sablemere::ColorMap>(*tree, mode, nullptr, nullptr, fixtures.clock().now(),
                                                       fixtures.calendar(), &maker);
}

// Looks at the root's direct children only and compares the whole name. A name that is not there
// gives the root, not an error, so after a folder of the fixture is renamed the picture shows the
// root hovered or selected instead of failing.
NodeID childNamed(const sablemere::ScanTree& tree, std::string_view name) {
    for (const NodeID child : tree.children(NodeID::root)) {
        if (tree.name(child) == name) return child;
    }
    return NodeID::root;
}

/// A map view that owns the stand-in model it shows.
class MapState final : public QWidget {
public:
    // Fills the model completely before the view is made over it, so the view starts with a tree,
    // its content and a capacity. A null `tree` means the fixture's own, and no `mode` leaves the
    // mode and colour map that FakeMapModel starts with.
    MapState(Fixtures& fixtures, std::optional<HoverTarget> hover, std::optional<ColorMode> mode = std::nullopt,
             std::shared_ptr<const sablemere::ScanTree> tree = nullptr) {
        model.shownTree = tree ? std::move(tree) : fixtures.tree();
        model.content = std::make_shared<sablemere::ContentMap>(*model.shownTree);
        if (mode) {
            // The colours are made from fixtures.tree(), not from shownTree. A state that passes a
            // tree of its own must leave the mode out, as map-live-preview does, or the colours
            // would belong to other nodes.
            model.colorMap = colorMap(fixtures, *mode);
            model.mode = *mode;
        }
        // Both capacity figures follow from the tree's own size, so the volume keeps its
        // proportion to the map when the fixture grows: a tree of 100 GB gives 300 GB and 100 GB.
        const std::int64_t used = model.shownTree->allocated(NodeID::root);
        model.capacity = sablemere::VolumeCapacity{used * 3, used};
        model.hover = std::move(hover);
        model.onMap = true;
        view = new SunburstView(model, "ann", this);
    }
    void resizeEvent(QResizeEvent*) override {
        view->setGeometry(rect());
        // Comes after setGeometry because the search asks the view for the geometry at its current
        // size; the other way round it would look for a sector in a layout of the old size.
        if (hoversSmallObjects) hoverSmallObjects();
    }

    FakeMapModel model;
    SunburstView* view = nullptr;
    /// The pointer rests on the first small-objects sector of the map at its size.
    bool hoversSmallObjects = false;

private:
    // Lays the map out with the folder and capacity the model holds, goes through the rings in
    // order and hovers the first sector of small objects. Parent, range and bytes come from that
    // sector, so the target fits the layout at this size. When no ring has such a sector, the
    // hover stays as it was.
    void hoverSmallObjects() {
        const auto layout = model.layout(view->geometryForSize(), model.inspected, model.capacity);
        for (const auto& ring : layout->rings) {
            for (const auto& sector : ring) {
                if (const auto* small = std::get_if<sablemere::SunburstSector::SmallObjects>(&sector.content)) {
                    model.hover = HoverTarget::smallObjects(small->parent, small->range, sector.bytes);
                    return;
                }
            }
        }
    }
};

/// The home folder against itself three months before.
std::shared_ptr<ChangeLookup> changeLookup(Fixtures& f) {
    // The tree and the date are chosen separately: treeMonthsAgo(3) gives the older contents, and
    // the date is set 90 * 86400 = 7,776,000 seconds back. Change one and the other must follow,
    // or the period shown no longer fits the contents.
    const auto before = sablemere::Snapshot::ofScan(*f.treeMonthsAgo(3), nullptr, 0,
                                                    f.clock().now().addingSeconds(-90 * 86400), std::nullopt,
                                                    f.calendar());
    const auto now = sablemere::Snapshot::ofScan(*f.tree(), nullptr, 0, f.clock().now(), std::nullopt, f.calendar());
    return std::make_shared<ChangeLookup>(std::make_shared<const sablemere::SnapshotComparison>(before, now), f.tree());
}

// The colour mode button over a model of its own. Unlike the map, which fills its widget at every
// resize, the button keeps its preferred size, 10 pixels from the corner.
class MenuState final : public QWidget {
public:
    MenuState() {
        // The modes go in before the button is built and measured. Its size is taken once, in this
        // constructor, and nothing adjusts it later.
        model.availableModes = {sablemere::ColorMode::contentType, sablemere::ColorMode::owner};
        menu = new ColorModeMenu(model, this);
        menu->move(10, 10);
        menu->resize(menu->sizeHint());
    }
    FakeMapModel model;
    ColorModeMenu* menu = nullptr;
};

// A hover card for the fixture's home folder, filled without a map. No hover is a state of its
// own, shown by hover-card-none, and the comparison stays null except where a card is to tell of a
// change.
std::unique_ptr<QWidget> card(Fixtures& fixtures, std::optional<HoverTarget> hover,
                              std::shared_ptr<const sablemere::SnapshotComparison> comparison = nullptr) {
    auto widget = std::make_unique<HoverCard>();
    HoverCardContent::Input in;
    in.tree = fixtures.tree();
    in.root = NodeID::root;
    in.rootName = "ann";
    in.hover = std::move(hover);
    // Needs in.tree to be set already: the paint shares it, and the ContentMap is made by
    // dereferencing it.
    in.paint = MapPaint{in.tree, sablemere::ColorMode::contentType, std::make_shared<sablemere::ContentMap>(*in.tree), nullptr,
                        false};
    in.locale = TextLocale::enUS(fixtures.calendar());
    in.now = fixtures.clock().now();
    in.comparison = std::move(comparison);
    widget->setContent(HoverCardContent::make(in));
    return widget;
}

// The constant exists so that its initialiser runs once at program start and registers the states;
// its value is what the last registration returns. addInBothAppearances must therefore work while
// other static objects may not be initialised yet.
const bool registered = [] {
    addInBothAppearances("map-content-type", QSize(640, 640),
                         [](Fixtures& f) { return std::make_unique<MapState>(f, std::nullopt); });
    // The node is given by number, so which item lights up depends on the order of the fixture's
    // tree. The states that use childNamed keep to their folder when that order changes.
    addInBothAppearances("map-node-hover", QSize(640, 640),
                         [](Fixtures& f) { return std::make_unique<MapState>(f, HoverTarget::node(NodeID{1})); });
    addInBothAppearances("map-legend-hover", QSize(640, 640), [](Fixtures& f) {
        return std::make_unique<MapState>(f, HoverTarget::category(sablemere::ColorGroup::content(sablemere::ContentCategory::video)));
    });
    for (const auto& [name, mode] : {std::pair{"map-owner", ColorMode::owner}, std::pair{"map-last-modified", ColorMode::lastModified},
                                     std::pair{"map-created", ColorMode::created}, std::pair{"map-caches", ColorMode::caches},
                                     std::pair{"map-hidden", ColorMode::hiddenFromFinder},
                                     std::pair{"map-on-disk", ColorMode::onDiskVsSize}}) {
        // The mode is copied into the builder under a name of its own: the pair belongs to the
        // loop, and C++17 does not let a lambda capture a structured binding directly.
        addInBothAppearances(name, QSize(640, 640),
                             [mode = mode](Fixtures& f) { return std::make_unique<MapState>(f, std::nullopt, mode); });
    }
    addInBothAppearances("map-owner-node-hover", QSize(640, 640), [](Fixtures& f) {
        // An id means something only in the tree it was looked up in. This one holds because
        // MapState shows f.tree() when it is given no other.
        return std::make_unique<MapState>(f, HoverTarget::node(childNamed(*f.tree(), "Projects")), ColorMode::owner);
    });
    addInBothAppearances("map-selection", QSize(640, 640), [](Fixtures& f) {
        auto state = std::make_unique<MapState>(f, std::nullopt);
        state->model.selection = childNamed(*f.tree(), "Downloads");
        return state;
    });
    addInBothAppearances("map-changes", QSize(640, 640), [](Fixtures& f) {
        // The bands and badges of the home folder's changed places.
        auto lookup = changeLookup(f);
        auto state = std::make_unique<MapState>(f, std::nullopt);
        state->model.selection = childNamed(*f.tree(), "Videos");
        // The function owns a share of the lookup, so the comparison lives as long as the model
        // can ask for changes, long after this builder has returned.
        state->model.changesFor = [lookup](const sablemere::SunburstLayout& layout) {
            return lookup->mapChanges(layout, "/home/ann");
        };
        return state;
    });
    // Inside the documents and the project, selected: the mail archive that went under 10 MB and the build
    // folder that grew past it carry their change as the changes table does, with no word of new or gone.
    struct Crossed {
        // The name the picture is registered under.
        const char* state;
        // Full paths in the fixture's tree: `folder` becomes the centre of the map, and `selected`
        // lies directly inside it.
        const char* folder;
        const char* selected;
    };
    for (const Crossed& crossed :
         {Crossed{"map-changes-under-threshold", "/home/ann/Documents", "/home/ann/Documents/Mail archive"},
          Crossed{"map-changes-grew-past-threshold", "/home/ann/Projects/ferro", "/home/ann/Projects/ferro/build"}}) {
        // Captured as a copy, since the array behind the loop ends with it. The pointers inside
        // stay valid because they point to string literals.
        addInBothAppearances(crossed.state, QSize(640, 640), [crossed](Fixtures& f) {
            auto lookup = std::make_shared<ChangeLookup>(f.thresholdComparison(), f.tree());
            auto state = std::make_unique<MapState>(f, std::nullopt);
            // A folder the tree does not have leaves the map where the model starts. A missing
            // selection is no error either: the empty result of node() is stored and nothing is
            // selected.
            if (const auto inspected = f.tree()->node(crossed.folder)) state->model.inspected = *inspected;
            state->model.selection = f.tree()->node(crossed.selected);
            // The constructor sets a capacity for every state; a map that stands below the root
            // has to give it up again.
            state->model.capacity.reset();
            state->model.changesFor = [lookup, path = std::string(crossed.folder)](const sablemere::SunburstLayout& layout) {
                return lookup->mapChanges(layout, path);
            };
            return state;
        });
    }
    addInBothAppearances("map-small-objects-hover", QSize(640, 640), [](Fixtures& f) {
        // The documents, whose mail archive of 600 messages is drawn as one sector of small objects.
        auto state = std::make_unique<MapState>(f, std::nullopt);
        state->model.inspected = childNamed(*f.tree(), "Documents");
        state->model.capacity.reset();  // the volume's sectors stand only at the root
        // Must be set before the widget is resized, because only resizeEvent looks at it. The
        // target is then worked out at the size of the picture and need not be typed in.
        state->hoversSmallObjects = true;
        return state;
    });
    addInBothAppearances("map-live-preview", QSize(640, 640), [](Fixtures& f) {
        // The mode is passed as nullopt so that colours made for the fixture's full tree do not
        // meet the nodes of the preview tree.
        auto state = std::make_unique<MapState>(f, std::nullopt, std::nullopt, f.previewTree());
        state->model.preview = true;
        return state;
    });
    addInBothAppearances("map-focused-change", QSize(640, 640), [](Fixtures& f) {
        // The pointer on the videos' row of the changes list, which is also the selected change.
        auto state = std::make_unique<MapState>(f, std::nullopt);
        auto lookup = changeLookup(f);
        state->model.selection = childNamed(*f.tree(), "Videos");
        // The same tree, selection and comparison as map-changes; the path of the videos in place
        // of the home folder's is all that sets the two states apart.
        state->model.changesFor = [lookup](const sablemere::SunburstLayout& layout) {
            return lookup->mapChanges(layout, "/home/ann/Videos");
        };
        return state;
    });
    addInBothAppearances("map-small", QSize(180, 180), [](Fixtures& f) { return std::make_unique<MapState>(f, std::nullopt); });
    addInBothAppearances("color-mode-button", QSize(200, 48), [](Fixtures&) { return std::make_unique<MenuState>(); });
    addInBothAppearances("hover-card-none", QSize(560, 128), [](Fixtures& f) { return card(f, std::nullopt); });
    addInBothAppearances("hover-card-node", QSize(560, 128), [](Fixtures& f) { return card(f, HoverTarget::node(NodeID{1})); });
    addInBothAppearances("hover-card-node-change", QSize(560, 128), [](Fixtures& f) {
        // The one card with a comparison. It spans three months, as the changes on the map do, and
        // the videos are a folder that changed in that time.
        return card(f, HoverTarget::node(childNamed(*f.tree(), "Videos")), f.comparisonMonthsAgo(3));
    });
    addInBothAppearances("hover-card-small-objects", QSize(560, 128), [](Fixtures& f) {
        // Range and bytes are typed in, not found in a layout as MapState does, so this card stays
        // the same when the fixture's tree changes.
        return card(f, HoverTarget::smallObjects(NodeID::root, {3, 1207}, 3'100'000'000));
    });
    addInBothAppearances("hover-card-unaccounted", QSize(560, 128),
                         [](Fixtures& f) { return card(f, HoverTarget::unaccounted(5'000'000'000)); });
    addInBothAppearances("hover-card-available", QSize(560, 128),
                         [](Fixtures& f) { return card(f, HoverTarget::available(2'000'000'000)); });
    addInBothAppearances("hover-card-category", QSize(560, 128), [](Fixtures& f) {
        return card(f, HoverTarget::category(sablemere::ColorGroup::content(sablemere::ContentCategory::video)));
    });
    return addInBothAppearances("hover-card-center", QSize(560, 128), [](Fixtures& f) { return card(f, HoverTarget::center()); });
}();

}  // namespace

}  // namespace ferrowind::gallery
