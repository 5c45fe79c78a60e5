#include "Gallery/GalleryFixtures.hpp"
#include "Gallery/GalleryState.hpp"

#include "Ferrowind/Map/ColorModeMenu.hpp"
#include "Ferrowind/Map/HoverCard.hpp"
#include "Ferrowind/Map/SunburstView.hpp"
#include "Ferrowind/Model/HoverCardContent.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "UI/FakeMapModel.hpp"

namespace ferrowind::gallery {

namespace {

using maptest::FakeMapModel;
using sablemere::NodeID;

/// A map view that owns the stand-in model it shows.
class MapState final : public QWidget {
public:
    MapState(Fixtures& fixtures, std::optional<HoverTarget> hover) {
        model.shownTree = fixtures.tree();
        model.content = std::make_shared<sablemere::ContentMap>(*model.shownTree);
        const std::int64_t used = model.shownTree->allocated(NodeID::root);
        model.capacity = sablemere::VolumeCapacity{used * 3, used};
        model.hover = std::move(hover);
        model.onMap = true;
        view = new SunburstView(model, "ann", this);
    }
    void resizeEvent(QResizeEvent*) override { view->setGeometry(rect()); }

    FakeMapModel model;
    SunburstView* view = nullptr;
};

class MenuState final : public QWidget {
public:
    MenuState() {
        model.availableModes = {sablemere::ColorMode::contentType, sablemere::ColorMode::owner};
        menu = new ColorModeMenu(model, this);
        menu->move(10, 10);
        menu->resize(menu->sizeHint());
    }
    FakeMapModel model;
    ColorModeMenu* menu = nullptr;
};

std::unique_ptr<QWidget> card(Fixtures& fixtures, std::optional<HoverTarget> hover) {
    auto widget = std::make_unique<HoverCard>();
    HoverCardContent::Input in;
    in.tree = fixtures.tree();
    in.root = NodeID::root;
    in.rootName = "ann";
    in.hover = std::move(hover);
    in.paint = MapPaint{in.tree, sablemere::ColorMode::contentType, std::make_shared<sablemere::ContentMap>(*in.tree), nullptr,
                        false};
    in.locale = TextLocale::enUS(fixtures.calendar());
    in.now = fixtures.clock().now();
    widget->setContent(HoverCardContent::make(in));
    return widget;
}

const bool registered = [] {
    addInBothAppearances("map-content-type", QSize(640, 640),
                         [](Fixtures& f) { return std::make_unique<MapState>(f, std::nullopt); });
    addInBothAppearances("map-node-hover", QSize(640, 640),
                         [](Fixtures& f) { return std::make_unique<MapState>(f, HoverTarget::node(NodeID{1})); });
    addInBothAppearances("map-legend-hover", QSize(640, 640), [](Fixtures& f) {
        return std::make_unique<MapState>(f, HoverTarget::category(sablemere::ColorGroup::content(sablemere::ContentCategory::video)));
    });
    addInBothAppearances("map-small", QSize(180, 180), [](Fixtures& f) { return std::make_unique<MapState>(f, std::nullopt); });
    addInBothAppearances("color-mode-button", QSize(200, 48), [](Fixtures&) { return std::make_unique<MenuState>(); });
    addInBothAppearances("hover-card-none", QSize(560, 128), [](Fixtures& f) { return card(f, std::nullopt); });
    addInBothAppearances("hover-card-node", QSize(560, 128), [](Fixtures& f) { return card(f, HoverTarget::node(NodeID{1})); });
    addInBothAppearances("hover-card-small-objects", QSize(560, 128), [](Fixtures& f) {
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
