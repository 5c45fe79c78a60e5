#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Ferrowind/Map/MapPaint.hpp"
#include "tests/SablemereCore/Maps/FakeOwnerIndex.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Calendar.hpp"

using namespace ferrowind;
using namespace sablemere;
using namespace sablemere::handmade;

namespace {

void expectColor(const HSBColor& actual, double hue, double saturation, double brightness, const std::string& what) {
    EXPECT_NEAR(actual.hue, hue, 1e-9) << what;
    EXPECT_NEAR(actual.saturation, saturation, 1e-9) << what;
    EXPECT_NEAR(actual.brightness, brightness, 1e-9) << what;
    EXPECT_EQ(actual.opacity, 1) << what;
}

const Calendar utc = Calendar::utc();
const Date now = utc.date({2024, 6, 15, 10, 0, 0});

std::int32_t seconds(int year, int month, int day) {
    return static_cast<std::int32_t>(utc.date({year, month, day, 0, 0, 0}).secondsSinceReferenceDate);
}

/// A folder of a video, a photo, a cache folder and a hidden file, with dates in three groups and one file
/// without a date; 400 bytes belong to "One", 200 to "Two" and 400 to no owner, so none holds half.
struct PaletteFixture {
    std::shared_ptr<const ScanTree> tree;
    std::shared_ptr<const ContentMap> content;
    FakeOwnerIndex owners{{{"app:one", "One"}, {"app:two", "Two"}, {"system:no-owner", "No owner"}},
                          {2, 0, 2, 1, 1, 2, 1}};

    PaletteFixture() {
        auto video = file(0, "film.mp4", 400);
        video.modified = seconds(2024, 6, 15);
        auto photo = file(0, "photo.jpg", 300);
        photo.modified = seconds(2024, 6, 10);
        auto cache = file(3, "blob.bin", 200);
        cache.modified = seconds(2020, 1, 1);
        auto secret = file(0, ".secret", 100);
        secret.hidden = 3;
        tree = makeTree({folder(-1, "root"), video, photo, folder(0, "Caches"), cache, secret, file(0, "nodate", 0)});
        content = std::make_shared<ContentMap>(*tree);
    }
    std::shared_ptr<const ColorMap> map(ColorMode mode) const {
        return std::make_shared<ColorMap>(*tree, mode, content, nullptr, now, utc, &owners);
    }
    MapPaint paint(ColorMode mode, bool withMap = true) const {
        return MapPaint{tree, mode, content, withMap ? map(mode) : nullptr, false};
    }
};

std::vector<ColorGroup> groups(const std::vector<PaintPart>& parts) {
    std::vector<ColorGroup> result;
    for (const auto& part : parts) result.push_back(part.group);
    return result;
}

}  // namespace

TEST(MapPaint, ShadingByDepthAndAppearance) {
    struct Case {
        int depth;
        double factor, light, dark, neutralLight, neutralDark;
    };
    for (auto c : {Case{0, 1.0, 0.80, 0.74, 0.72, 0.50}, Case{1, 0.85, 0.85, 0.79, 0.77, 0.46},
                   Case{2, 0.70, 0.90, 0.84, 0.82, 0.42}, Case{3, 0.55, 0.95, 0.89, 0.87, 0.38},
                   Case{4, 0.45, 0.96, 0.90, 0.90, 0.34}, Case{7, 0.45, 0.96, 0.90, 0.90, 0.34}}) {
        const std::string at = "depth " + std::to_string(c.depth);
        expectColor(MapPaint::categoryColor(ContentCategory::video, c.depth, false), 0.78, 0.6 * c.factor, c.light, at);
        expectColor(MapPaint::categoryColor(ContentCategory::video, c.depth, true), 0.78, 0.6 * c.factor, c.dark, at);
        expectColor(MapPaint::categoryColor(std::nullopt, c.depth, false), 0.6, 0.06, c.neutralLight, at);
        expectColor(MapPaint::categoryColor(std::nullopt, c.depth, true), 0.6, 0.06, c.neutralDark, at);
    }
}

TEST(MapPaint, GroupColours) {
    struct Case {
        ColorGroup group;
        double hue, saturation, brightness;
    };
    for (const auto& c : {Case{ColorGroup::unknown(), 0, 0, 0.80}, Case{ColorGroup::noOwner(), 0, 0, 0.80},
                          Case{ColorGroup::otherApps(), 0.6, 0.06, 0.72}, Case{ColorGroup::macOS(), 0.6, 0.14, 0.80},
                          Case{ColorGroup::hidden(), 0.76, 0.6, 0.80}, Case{ColorGroup::visible(), 0.6, 0.04, 0.80},
                          Case{ColorGroup::date(DateGroup::today), 0.06, 0.72, 0.80},
                          Case{ColorGroup::date(DateGroup::older), 0.6, 0.56, 0.80},
                          Case{ColorGroup::content(ContentCategory::caches), 0.09, 0.25, 0.80},
                          Case{ColorGroup::content(ContentCategory::other), 0, 0, 0.80}}) {
        expectColor(MapPaint::groupColor(c.group, 0, false), c.hue, c.saturation, c.brightness,
                    "kind " + std::to_string(int(c.group.kind())));
    }
    const HSBColor abc = MapPaint::groupColor(ColorGroup::owner({"abc", "Abc"}), 0, false);
    EXPECT_NEAR(abc.hue, 0.87923, 5e-6);
    EXPECT_NEAR(abc.saturation, 0.62, 1e-12);
    // The name plays no part: an owner keeps its colour when its name changes.
    EXPECT_EQ(MapPaint::groupColor(ColorGroup::owner({"abc", "Other name"}), 2, true),
              MapPaint::groupColor(ColorGroup::owner({"abc", "Abc"}), 2, true));
}

TEST(MapPaint, ShareAndRatioColours) {
    struct Share {
        double share, saturation;
    };
    for (auto [share, saturation] : {Share{0, 0.04}, Share{-1, 0.04}, Share{0.5, 0.35}, Share{1, 0.66}, Share{3, 0.66},
                                     Share{std::numeric_limits<double>::quiet_NaN(), 0.04}}) {
        expectColor(MapPaint::shareColor(share, ColorMode::caches, 0, false), 0.08, saturation, 0.80,
                    "share " + std::to_string(share));
        EXPECT_EQ(MapPaint::shareColor(share, ColorMode::hiddenFromFinder, 0, false).hue, 0.76);
    }
    struct Ratio {
        double ratio, hue, saturation;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (auto [ratio, hue, saturation] :
         {Ratio{1.1, 0.07, std::log(1.1) / std::log(4.0) * 0.55 + 0.12}, Ratio{1.09, 0.6, 0.04},
          Ratio{1 / 1.09, 0.6, 0.04}, Ratio{1, 0.6, 0.04}, Ratio{0, 0.6, 0.04}, Ratio{-2, 0.6, 0.04},
          Ratio{inf, 0.6, 0.04}, Ratio{std::numeric_limits<double>::quiet_NaN(), 0.6, 0.04},
          Ratio{2, 0.07, 0.395}, Ratio{4, 0.07, 0.67}, Ratio{40, 0.07, 0.67}, Ratio{0.25, 0.58, 0.67},
          Ratio{0.5, 0.58, 0.395}}) {
        expectColor(MapPaint::ratioColor(ratio, 0, false), hue, saturation, 0.80, "ratio " + std::to_string(ratio));
    }
}

TEST(MapPaint, NodeColoursByMode) {
    const PaletteFixture f;
    const NodeID root = NodeID::root;
    // Content: a file of a category, and a folder without a single one is neutral.
    const NodeID video{1};
    expectColor(f.paint(ColorMode::contentType).color(video, 1), 0.78, 0.6 * 0.85, 0.85, "video");
    expectColor(f.paint(ColorMode::contentType).color(root, 0), 0.6, 0.06, 0.72, "mixed content");
    expectColor(MapPaint{f.tree, ColorMode::contentType, nullptr, nullptr, false}.color(video, 0), 0.6, 0.06, 0.72,
                "no content map");
    // Owner: a folder split over owners is mixed (neutral); the owner map missing or of another mode is ignored.
    expectColor(f.paint(ColorMode::owner).color(root, 0), 0.6, 0.06, 0.72, "mixed owners");
    EXPECT_EQ(f.paint(ColorMode::owner).color(video, 0), MapPaint::ownerColor("app:one", 0, false));
    const MapPaint stale{f.tree, ColorMode::owner, f.content, f.map(ColorMode::lastModified), false};
    expectColor(stale.color(video, 0), 0.6, 0.06, 0.72, "map of another mode");
    EXPECT_TRUE(stale.parts(root).empty());
    // Dates: a file without a date and of no bytes is unknown grey.
    expectColor(f.paint(ColorMode::lastModified).color(NodeID{6}, 0), 0, 0, 0.80, "unknown date");
    expectColor(f.paint(ColorMode::lastModified).color(video, 0), 0.06, 0.72, 0.80, "today");
}

TEST(MapPaint, PartsPerMode) {
    const PaletteFixture f;
    const NodeID root = NodeID::root;
    const auto content = f.paint(ColorMode::contentType).parts(root);
    ASSERT_EQ(content.size(), 4u);
    EXPECT_EQ(content[0].group, ColorGroup::content(ContentCategory::video));
    EXPECT_EQ(content[0].bytes, 400);
    EXPECT_EQ(content[0].color, MapPaint::categoryColor(ContentCategory::video, 0, false));

    EXPECT_EQ(groups(f.paint(ColorMode::owner).parts(root)),
              (std::vector{ColorGroup::owner({"app:one", ""}), ColorGroup::noOwner(), ColorGroup::owner({"app:two", ""})}));

    // Dates in the order of the groups, unknown last, empty groups left out.
    EXPECT_EQ(groups(f.paint(ColorMode::lastModified).parts(root)),
              (std::vector{ColorGroup::date(DateGroup::today), ColorGroup::date(DateGroup::past7Days),
                           ColorGroup::date(DateGroup::older), ColorGroup::unknown()}));

    const auto hidden = f.paint(ColorMode::hiddenFromFinder).parts(root);
    EXPECT_EQ(groups(hidden), (std::vector{ColorGroup::hidden(), ColorGroup::visible()}));
    EXPECT_EQ(hidden[0].bytes, 100);

    const auto caches = f.paint(ColorMode::caches).parts(root);
    ASSERT_EQ(groups(caches), (std::vector{ColorGroup::content(ContentCategory::caches), ColorGroup::unknown()}));
    EXPECT_EQ(caches[0].bytes, 200);
    EXPECT_EQ(caches[1].bytes, 800);
    expectColor(caches[0].color, 0.08, 0.66, 0.80, "caches");
    expectColor(caches[1].color, 0.08, 0.04, 0.80, "the rest");
    // A folder without caches has one part with all its bytes.
    EXPECT_EQ(groups(f.paint(ColorMode::caches).parts(NodeID{1})), (std::vector{ColorGroup::unknown()}));

    EXPECT_TRUE(f.paint(ColorMode::onDiskVsSize).parts(root).empty());
    // Until the colour map of the mode arrives there is no composition.
    EXPECT_TRUE(f.paint(ColorMode::owner, false).parts(root).empty());
    EXPECT_TRUE(f.paint(ColorMode::created, false).parts(root).empty());
}

TEST(MapPaint, IdsAndMapsOfAnotherTreeAreIgnored) {
    const PaletteFixture f;
    const auto smaller = makeTree({folder(-1, "root"), file(0, "film.mp4", 10)});
    // The maps of the larger tree, still in the model when a smaller tree arrives.
    for (ColorMode mode : kAllColorModes) {
        const MapPaint paint{smaller, mode, f.content, f.map(mode), true};
        EXPECT_TRUE(paint.parts(NodeID::root).empty()) << rawValue(mode);
        // The on-disk mode reads only the tree, which it is handed; every other map is of the larger tree.
        if (mode != ColorMode::onDiskVsSize) {
            EXPECT_EQ(paint.color(NodeID{1}, 0), MapPaint::neutral(0, true)) << rawValue(mode);
        }
        EXPECT_EQ(paint.color(NodeID{5}, 3), MapPaint::neutral(3, true)) << rawValue(mode);
        EXPECT_FALSE(paint.group(NodeID{5}));
    }
    const MapPaint paint = f.paint(ColorMode::owner);
    EXPECT_TRUE(paint.parts(NodeID{99}).empty());
    EXPECT_TRUE(paint.parts(NodeID{-1}).empty());
    EXPECT_EQ(paint.color(NodeID{99}, 0), MapPaint::neutral(0, false));
}

TEST(MapPaint, MapsOfAnEarlierTreeOfTheSameCountAreRefused) {
    // The rescan of an unchanged folder gives a tree of as many rows; the maps of the earlier one stay in the
    // model until the new ones are made. Where the earlier tree has a folder without a dominant category,
    // the new one may have a file.
    const auto earlier = makeTree({folder(-1, "root"), folder(0, "other"), folder(0, "mix"), file(2, "a.mp4", 60),
                                   file(2, "b.mp3", 60), file(2, "c.pdf", 60)});
    const auto tree = makeTree({folder(-1, "root"), folder(0, "holder"), file(1, "a.mp4", 60), file(1, "b.mp3", 60),
                                file(1, "c.pdf", 60), file(1, "d.zip", 60)});
    ASSERT_EQ(earlier->nodeCount(), tree->nodeCount());
    const auto earlierContent = std::make_shared<const ContentMap>(*earlier);
    ASSERT_FALSE(earlierContent->category(NodeID{2}));
    ASSERT_EQ(tree->kind(NodeID{2}), NodeKind::file);
    const FakeOwnerIndex owners{{{"app:one", "One"}}, {0, 0, 0, 0, 0, 0}};
    const NodeID holder{1};

    for (const ColorMode mode : kAllColorModes) {
        const auto earlierMap =
            std::make_shared<const ColorMap>(*earlier, mode, earlierContent, nullptr, now, utc, &owners);
        const MapPaint stale{tree, mode, earlierContent, earlierMap, false};
        EXPECT_EQ(stale.currentContent(), nullptr) << rawValue(mode);
        EXPECT_EQ(stale.currentMap(), nullptr) << rawValue(mode);
        EXPECT_TRUE(stale.parts(holder).empty()) << rawValue(mode);
        EXPECT_FALSE(stale.group(NodeID{2})) << rawValue(mode);
        EXPECT_EQ(stale.color(NodeID{2}, 1), MapPaint::neutral(1, false)) << rawValue(mode);
    }

    // The tree's own maps are taken.
    const auto content = std::make_shared<const ContentMap>(*tree);
    const MapPaint own{tree, ColorMode::contentType, content, nullptr, false};
    EXPECT_EQ(own.currentContent(), content.get());
    EXPECT_EQ(own.parts(holder).size(), 4u);
}
