/*
 * Checks that Navigator::layout hands back its cached result while the request and the tree stay
 * the same, and builds a new one otherwise. A hit shows as an equal pointer and no new
 * "performance: layout: " line in the captured log; a miss adds one line. The navigator fetches
 * its tree through a provider that reads `shown`, so a test swaps trees by assignment, and its
 * clock stands still unless advanced, which makes logged durations predictable.
 */
#include "Ferrowind/Model/Navigator.hpp"

#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/ModelTestSupport.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::NodeID;
using sablemere::SunburstGeometry;
using sablemere::VolumeCapacity;
using Tree = std::shared_ptr<const sablemere::ScanTree>;

Tree smallTree() {
    return makeTree({folder(-1, "test"), folder(0, "A"), file(1, "a1", 600), file(1, "a2", 300), file(0, "b", 100)});
}

const SunburstGeometry geometry(4, 600, 600, 34, 10);
const VolumeCapacity volume{100000, 40000};

class NavigatorLayoutTest : public testing::ModelTest {
protected:
    NavigatorLayoutTest() {
        navigator.setTreeProvider([this] { return shown; });
    }
    std::size_t layoutLines() const { return log.linesContaining("performance: layout: ").size(); }

    Tree shown = smallTree();
    testing::FakeMonotonicClock clock;
    // `clock` has to be declared before this member, which is built from it; `log` follows, so
    // capturing starts once the navigator exists.
    Navigator navigator{clock.function()};
    testing::CapturedLog log;
};

TEST_F(NavigatorLayoutTest, TheSameRequestHitsAndLogsNothing) {
    const auto first = navigator.layout(geometry, std::nullopt, volume);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(layoutLines(), 1u);
    EXPECT_EQ(navigator.layout(geometry, std::nullopt, volume), first);
    EXPECT_EQ(navigator.layout(geometry, NodeID::root, volume), first) << "none means the current root";
    EXPECT_EQ(layoutLines(), 1u);
    // The clock does not move during the call, so the duration is exactly 0.00 ms and can be part
    // of the searched text.
    EXPECT_EQ(log.linesContaining("layout: " + std::to_string(first->sectorCount()) + " sectors in 0.00 ms").size(), 1u);
}

TEST_F(NavigatorLayoutTest, AnyOtherKeyMisses) {
    const auto first = navigator.layout(geometry, std::nullopt, volume);
    struct Case {
        const char* what;
        SunburstGeometry geometry;
        std::optional<VolumeCapacity> volume;
    };
    SunburstGeometry moved = geometry;
    moved.centerX += 0.25;
    SunburstGeometry fewerRings = geometry;
    fewerRings.ringCount = 3;
    for (const auto& c : {Case{"centre moved by a fraction of a point", moved, volume},
                          Case{"another ring count", fewerRings, volume},
                          Case{"another available figure", geometry, VolumeCapacity{100000, 39999}},
                          Case{"no volume", geometry, std::nullopt}}) {
        SCOPED_TRACE(c.what);
        // The base request is repeated so that every case differs from the latest request and not
        // from the previous case. It may log a line of its own, which is why the lines are counted
        // after it.
        navigator.layout(geometry, std::nullopt, volume);
        const auto lines = layoutLines();
        EXPECT_NE(navigator.layout(c.geometry, std::nullopt, c.volume), first);
        EXPECT_EQ(layoutLines(), lines + 1);
    }
}

TEST_F(NavigatorLayoutTest, BelowTheRootTheVolumeIsLeftOut) {
    const auto zoomed = navigator.layout(geometry, NodeID{1}, volume);
    ASSERT_NE(zoomed, nullptr);
    for (const auto& ring : zoomed->rings) {
        for (const auto& sector : ring) {
            EXPECT_FALSE(sector.isVolumeSector());
        }
    }
    EXPECT_EQ(navigator.cachedLayout()->volume, std::nullopt);
    // As the volume is no part of the key here, {5, 1} still hits the layout made for {100000,
    // 40000}.
    EXPECT_EQ(navigator.layout(geometry, NodeID{1}, VolumeCapacity{5, 1}), zoomed);
}

TEST_F(NavigatorLayoutTest, ANewTreeMissesEvenWhereTheOldOneStood) {
    const auto first = navigator.layout(geometry, std::nullopt, volume);
    // One round might happen to get a fresh address; twenty make reuse likely, and a key that
    // compared bare addresses would then hit and log nothing.
    for (int i = 0; i < 20; ++i) {
        // Freed and made again: the allocator may well put the new tree at the old address.
        shown.reset();
        shown = smallTree();
        const auto lines = layoutLines();
        navigator.layout(geometry, std::nullopt, volume);
        EXPECT_EQ(layoutLines(), lines + 1);
    }
}

TEST_F(NavigatorLayoutTest, ACollapsedGeometryDrawsNoChildOfItsOwn) {
    // With no radius every ring asks for a whole turn, which no child of two can have.
    SunburstGeometry zero;
    zero.ringCount = 2;
    const auto layout = navigator.layout(zero, std::nullopt, std::nullopt);
    ASSERT_NE(layout, nullptr);
    for (const auto& ring : layout->rings) {
        for (const auto& sector : ring) EXPECT_EQ(sector.node(), std::nullopt);
    }
}

TEST_F(NavigatorLayoutTest, TheCacheIsDroppedWithTheTreeAndNothingWithoutOne) {
    navigator.layout(geometry, std::nullopt, volume);
    // `shown` still holds the same tree, so it is the reload itself that empties the cache.
    navigator.reloadTree(false);
    EXPECT_FALSE(navigator.cachedLayout().has_value());
    shown = nullptr;
    EXPECT_EQ(navigator.layout(geometry, std::nullopt, volume), nullptr);
}

TEST_F(NavigatorLayoutTest, OneFirstFrameLinePerClock) {
    const auto clockOfLast = navigator.profiling();
    // 0.0123 s of fake time gives the 12.3 ms expected below. The second report on the same clock
    // must add no line.
    clock.advance(0.0123);
    clockOfLast->reportFirstFrame(3, 17);
    clockOfLast->reportFirstFrame(3, 17);
    EXPECT_EQ(log.linesContaining("performance: navigation: first frame after 12.3 ms (3 rows, 17 sectors)").size(), 1u);
    // A new root brings a new clock, which may report once again: two lines in total.
    navigator.setRoot(NodeID{1});
    navigator.profiling()->reportFirstFrame(2, 2);
    EXPECT_EQ(log.linesContaining("navigation: first frame").size(), 2u);
}

}  // namespace
}  // namespace ferrowind
