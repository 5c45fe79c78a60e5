/*
 * Covers a window's frame between launches: fitting a saved frame to the screens that exist now,
 * and turning stored values back into a frame. The first test hands frames and usable screen areas
 * to a static placement function and needs no stored state. The second writes through a defaults
 * file in a temporary folder, reads it back through two separate objects, then stores malformed
 * values under the same key. Both tables compare short texts made from an optional frame, so one
 * column can hold a missing frame, a geometry or a maximised one.
 */
#include "Ferrowind/Shell/WindowFrameMemory.hpp"

#include "Ferrowind/Platform/UserDefaults.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Support/TemporaryFolder.hpp"

using namespace ferrowind;
using Frame = WindowFrameMemory::Frame;
using sablemere::testing::TemporaryFolder;

namespace {

// The flag comes before the decorations here, but Frame's own order is geometry, decorations,
// flag, so the initialiser swaps them.
Frame frame(QRect geometry, bool maximized = false, QMargins decorations = {}) {
    return Frame{geometry, decorations, maximized};
}

// The decorations are left out of the text, so a case that depends on them has to compare that
// field itself.
std::string describe(const std::optional<Frame>& f) {
    if (!f) return "none";
    const QRect& g = f->geometry;
    return std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
           std::to_string(g.height()) + (f->isMaximized ? " maximised" : "");
}

}  // namespace

TEST(WindowFrameMemory, ASavedFrameIsPlacedOnAScreenThatExists) {
    // The primary screen with a bottom panel, a larger one to its right, and one to the left of it.
    const QRect primary(0, 0, 1920, 1050), right(1920, 0, 2560, 1410), left(-1280, 0, 1280, 1024);
    // Left 1, top 30, right 1 and bottom 1, so the outer window is 2 wider and 31 taller than its
    // geometry.
    const QMargins titleBar(1, 30, 1, 1);
    struct Case {
        const char* what;
        std::optional<Frame> saved;
        std::vector<QRect> screens;
        std::string placed;
    };
    // A frame touching no screen is centred on the first one: (1920 - 1320) / 2 = 300 and (1050 -
    // 800) / 2 = 125. One that overlaps is only pushed back: 1920 - 1320 = 600 at the right edge,
    // 1050 - 830 = 220 at the bottom. At x 1500 a width of 1320 has 420 on the primary and 900 on
    // the right screen, so the right one wins and x becomes 1920.
    const Case cases[] = {
        {"nothing saved", std::nullopt, {primary}, "none"},
        {"no screen", frame({100, 80, 1320, 830}), {}, "none"},
        {"only an empty screen", frame({100, 80, 1320, 830}), {QRect()}, "none"},
        {"on the primary screen", frame({100, 80, 1320, 830}), {primary, right}, "100,80 1320x830"},
        {"on the second screen", frame({2200, 300, 1400, 900}), {primary, right}, "2200,300 1400x900"},
        {"on a screen left of the primary", frame({-1200, 40, 1000, 700}), {primary, left}, "-1200,40 1000x700"},
        {"on a monitor that has gone", frame({2200, 300, 1320, 800}), {primary}, "300,125 1320x800"},
        {"far above every screen", frame({100, -5000, 1320, 800}), {primary, right}, "300,125 1320x800"},
        {"partly off the right edge", frame({1500, 80, 1320, 830}), {primary}, "600,80 1320x830"},
        {"partly off the top and left", frame({-300, -200, 1320, 830}), {primary}, "0,0 1320x830"},
        {"partly off the bottom, above the panel", frame({100, 600, 1320, 830}), {primary}, "100,220 1320x830"},
        {"mostly on the second screen", frame({1500, 80, 1320, 830}), {primary, right}, "1920,80 1320x830"},
        {"larger than its screen", frame({-50, -50, 3000, 2000}), {primary}, "0,0 1920x1050"},
        {"larger in one direction only", frame({200, 100, 1320, 1400}), {primary}, "200,0 1320x1050"},
        {"maximised keeps its normal frame", frame({1500, 80, 1320, 830}, true), {primary}, "600,80 1320x830 maximised"},
        {"maximised on a monitor that has gone", frame({2200, 300, 1320, 800}, true), {primary},
         "300,125 1320x800 maximised"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(WindowFrameMemory::placed(c.saved, c.screens)), c.placed) << c.what;

    // The title bar stays on the screen: the decorations count as part of the window.
    const auto placed = WindowFrameMemory::placed(frame({-300, 0, 1320, 830}, false, titleBar), {primary});
    ASSERT_TRUE(placed.has_value());
    // With its margins the window starts at -301,-30; moving that corner to 0,0 puts the geometry
    // at 1,30.
    EXPECT_EQ(placed->geometry, QRect(1, 30, 1320, 830));
    EXPECT_EQ(placed->decorations, titleBar);
    const auto tall = WindowFrameMemory::placed(frame({0, 0, 1320, 2000}, false, titleBar), {primary});
    ASSERT_TRUE(tall.has_value());
    // The width of 1320 plus 2 still fits, so only the height shrinks, to the screen's 1050 less
    // 30 above and 1 below.
    EXPECT_EQ(tall->geometry, QRect(1, 30, 1320, 1050 - 31));
    // Decorations as large as the screen leave the window the whole screen.
    const auto odd = WindowFrameMemory::placed(frame({0, 0, 800, 600}, false, QMargins(0, 2000, 0, 0)), {primary});
    ASSERT_TRUE(odd.has_value());
    // A top margin of 2000 exceeds the height of 1050, so subtracting it would leave a negative
    // height; only containment is required here.
    EXPECT_TRUE(primary.contains(odd->geometry));
}

TEST(WindowFrameMemory, StoredValuesAreReadByTheirTypeAndRoundTrip) {
    // Declared before the defaults, so the folder outlives the objects that use a file in it.
    const TemporaryFolder folder{"ferrowind-window-frame"};
    UserDefaults defaults{folder.path() / "defaults.json"};
    EXPECT_EQ(WindowFrameMemory::read(defaults), std::nullopt);

    // Each field differs from its default and x is negative, so a field lost on the way, or a sign
    // dropped, breaks the equality below.
    const Frame saved = frame({-1200, 40, 1000, 700}, true, QMargins(2, 28, 2, 2));
    WindowFrameMemory::write(defaults, saved);
    EXPECT_EQ(WindowFrameMemory::read(defaults), saved);
    // Another process reads the same file, as the next launch does.
    UserDefaults later{folder.path() / "defaults.json"};
    EXPECT_EQ(WindowFrameMemory::read(later), saved);

    struct Case {
        const char* what;
        nlohmann::json stored;
        std::string read;
    };
    // A missing, mistyped, fractional or non-positive number rejects the whole frame, as does
    // 3,000,000,000, which is beyond a 32-bit int's 2,147,483,647. A maximised flag of the wrong
    // type costs only the flag, which then reads as false.
    const Case cases[] = {
        {"not a dictionary", nlohmann::json::array({1, 2, 3, 4}), "none"},
        {"a string", "100,80,1320,830", "none"},
        {"no height", {{"x", 1}, {"y", 2}, {"width", 3}}, "none"},
        {"zero width", {{"x", 1}, {"y", 2}, {"width", 0}, {"height", 4}}, "none"},
        {"negative height", {{"x", 1}, {"y", 2}, {"width", 3}, {"height", -4}}, "none"},
        {"numbers as strings", {{"x", "1"}, {"y", 2}, {"width", 3}, {"height", 4}}, "none"},
        {"fractions", {{"x", 1.5}, {"y", 2}, {"width", 3}, {"height", 4}}, "none"},
        {"far off any desktop", {{"x", 1}, {"y", 2}, {"width", 3'000'000'000LL}, {"height", 4}}, "none"},
        {"only the frame", {{"x", -10}, {"y", 20}, {"width", 1320}, {"height", 830}}, "-10,20 1320x830"},
        {"maximised not a Boolean",
         {{"x", 0}, {"y", 0}, {"width", 1320}, {"height", 830}, {"maximized", "true"}},
         "0,0 1320x830"},
        {"maximised", {{"x", 0}, {"y", 0}, {"width", 1320}, {"height", 830}, {"maximized", true}}, "0,0 1320x830 maximised"},
    };
    for (const auto& c : cases) {
        defaults.setObject(WindowFrameMemory::defaultsKey, c.stored);
        EXPECT_EQ(describe(WindowFrameMemory::read(defaults)), c.read) << c.what;
    }

    // Odd decorations count as none; the frame itself is kept.
    defaults.setObject(WindowFrameMemory::defaultsKey,
                       {{"x", 0}, {"y", 0}, {"width", 1320}, {"height", 830}, {"decorations", {{"left", -3}, {"top", 30}}}});
    const auto read = WindowFrameMemory::read(defaults);
    ASSERT_TRUE(read.has_value());
    // The valid top of 30 is dropped along with the negative left: the margins are taken as a set
    // or not at all.
    EXPECT_EQ(read->decorations, QMargins());
}
