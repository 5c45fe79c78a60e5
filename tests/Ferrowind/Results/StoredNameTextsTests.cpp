/*
 * Puts a folder whose name isn't valid UTF-8 through a table of text builders and checks that each
 * result spells the kept bytes as escapes. The tree, the alert rule and the snapshot change are
 * made once; the lambdas capture them by reference and run only in the loop that compares the
 * texts. The checks after the loop look at the other side: node ids and paths must come through
 * unchanged.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Ferrowind/Alerts/AlertRuleText.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Inspector/SeveralItemsContent.hpp"
#include "Ferrowind/Map/HoverCardContent.hpp"
#include "Ferrowind/Results/ListPaneTexts.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Results/SmallObjectsRows.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"

using namespace ferrowind;
using namespace sablemere;
using namespace sablemere::handmade;

namespace {

const TextLocale english = TextLocale::enUS(Calendar::utc());

// Looks at code points, not bytes, because a kept byte is held as a code point of its own. One is
// enough for true; an empty text gives false.
bool holdsStoredByte(const std::string& text) {
    for (const char32_t point : codePoints(text)) {
        if (isStoredByte(point)) return true;
    }
    return false;
}

}  // namespace

// A name whose bytes are not UTF-8 is held as its stored form; every text the window builds from it writes
// the kept bytes out, so "x\xff\xfe" and its twin "x\xfe\xff" read apart and no empty box is drawn.
TEST(StoredNameTexts, EveryDisplayWritesKeptBytesOut) {
    const std::string twin = storedForm("x\xff\xfe");
    const std::string other = storedForm("x\xfe\xff");
    // Guards the test itself: if the stored form held no such code point, the EXPECT_FALSE in the
    // loop would pass without proving anything.
    ASSERT_TRUE(holdsStoredByte(twin));
    // The first argument is the parent's position in this list, -1 for the root, and a node's id
    // is its own position: the twin is 1, a.bin inside it 2, the other folder 3.
    const auto tree = makeTree({folder(-1, "root"), folder(0, twin), file(1, "a.bin", 300), folder(0, other),
                                file(3, "b.bin", 500)});
    const NodeID twinNode{1};
    const NodeID inTwin{2};
    ASSERT_EQ(tree->name(twinNode), twin);
    const auto content = std::make_shared<ContentMap>(*tree);

    // std::get throws when the card isn't the node kind, so a wrong kind of content fails the
    // test.
    const auto hoverCard = [&](NodeID node) {
        HoverCardContent::Input in;
        in.tree = tree;
        in.root = NodeID::root;
        in.rootName = "Home";
        in.hover = HoverTarget::node(node);
        in.paint = MapPaint{tree, ColorMode::contentType, content, nullptr, false};
        in.locale = english;
        return std::get<HoverCardContent::Node>(HoverCardContent::make(in).value);
    };
    SpaceAlert rule = SpaceAlert::make(tree->path(twinNode), SpaceAlert::Condition::size(1'000'000'000));
    const SnapshotChange change{SnapshotChange::Kind::appeared, twin, tree->path(twinNode), false, std::nullopt,
                                1'250'000'000, false};

    const std::vector<std::pair<const char*, std::function<std::string()>>> displays = {
        {"shown path", [&] { return displayPath(tree->path(twinNode), "/nowhere"); }},
        {"shown path under home", [&] { return displayPath(tree->path(inTwin), "/test"); }},
        {"compact path", [&] { return compactPathText(tree->path(inTwin), "/test").location; }},
        {"hover card name", [&] { return hoverCard(twinNode).name; }},
        {"hover card path", [&] { return hoverCard(inTwin).path; }},
        {"go up", [&] { return ListPaneTexts::goUpText(twin); }},
        {"small objects title", [&] { return SmallObjectsRows::title(twin); }},
        {"several items place", [&] { return SeveralItemsContent::make(*tree, {inTwin}, english).place; }},
        {"alert sentence", [&] { return ruleSentence(rule, twin, english); }},
        {"growth focus", [&] { return growthFocusText(change, english); }},
    };
    for (const auto& [display, text] : displays) {
        const std::string shown = text();
        // Searches instead of comparing whole texts, since the displays put different words around
        // the name. The doubled backslashes make this the visible escape, not the raw bytes.
        EXPECT_NE(shown.find("x\\xff\\xfe"), std::string::npos) << display << ": " << shown;
        EXPECT_FALSE(holdsStoredByte(shown)) << display << ": " << shown;
    }
    // The data behind the texts keeps the stored form: what goes back to the disk is not the escape.
    EXPECT_EQ(hoverCard(twinNode).node, twinNode);
    EXPECT_EQ(rule.path, tree->path(twinNode));
    EXPECT_NE(hoverCard(NodeID{3}).name, hoverCard(twinNode).name);
}
