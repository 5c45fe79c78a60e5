#pragma once
// What the map's view tests share: the application object, a small tree with its maps, and colour sampling.
#include <cmath>
#include <memory>
#include <numbers>

#include <QApplication>
#include <QColor>
#include <QImage>

#include "Ferrowind/Map/MapPaint.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Maps/SunburstGeometry.hpp"
#include "SablemereCore/Maps/SunburstLayout.hpp"

namespace ferrowind::maptest {

/// The widgets need an application object; one serves every test of the executable.
inline QApplication& application() {
    static int argc = 1;
    static char name[] = "tests_UI";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance());
        return existing ? existing : new QApplication(argc, argv);
    }();
    return *app;
}

/// A folder of films and photos: "Films" (a 400 and a 200 byte film), "shot.jpg" (300), "clip.mp4" (100).
struct MapFixture {
    std::shared_ptr<const sablemere::ScanTree> tree;
    std::shared_ptr<const sablemere::ContentMap> content;

    explicit MapFixture(std::vector<sablemere::handmade::Row> rows = defaultRows()) {
        tree = sablemere::handmade::makeTree(rows);
        content = std::make_shared<sablemere::ContentMap>(*tree);
    }
    static std::vector<sablemere::handmade::Row> defaultRows() {
        using namespace sablemere::handmade;
        return {folder(-1, "root"), folder(0, "Films"), file(1, "a.mp4", 400), file(1, "b.mp4", 200),
                file(0, "shot.jpg", 300), file(0, "clip.mp4", 100)};
    }
    MapPaint paint(bool dark = false) const {
        return MapPaint{tree, sablemere::ColorMode::contentType, content, nullptr, dark};
    }
    std::shared_ptr<const sablemere::SunburstLayout> layout(const sablemere::SunburstGeometry& geometry,
                                                            std::optional<sablemere::VolumeCapacity> capacity = {},
                                                            sablemere::NodeID root = sablemere::NodeID::root) const {
        return std::make_shared<sablemere::SunburstLayout>(sablemere::SunburstLayout::make(
            *tree, root, geometry.ringCount, 1500, capacity,
            [&](std::int64_t ring) { return geometry.minimumSpan(ring, 1.5); }));
    }
};

inline QPointF pointAt(const sablemere::SunburstGeometry& g, double radius, double fraction) {
    const double theta = sablemere::SunburstGeometry::angle(fraction);
    return {g.centerX + radius * std::cos(theta), g.centerY + radius * std::sin(theta)};
}

/// The middle of a sector: its mid radius and mid angle.
inline QPointF middle(const sablemere::SunburstGeometry& g, const sablemere::SunburstSector& sector) {
    return pointAt(g, g.innerRadius(sector.ring) + g.ringThickness / 2, (sector.start + sector.end) / 2);
}

/// `color` at `opacity` over an opaque background, as the painter blends it.
inline QColor over(const QColor& background, const QColor& color, double opacity) {
    const double a = color.alphaF() * opacity;
    const auto mix = [&](double b, double c) { return std::lround((b * (1 - a) + c * a) * 255); };
    return QColor(int(mix(background.redF(), color.redF())), int(mix(background.greenF(), color.greenF())),
                  int(mix(background.blueF(), color.blueF())));
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

inline std::string describe(const QColor& c) {
    return "(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " + std::to_string(c.blue()) + ")";
}

}  // namespace ferrowind::maptest
