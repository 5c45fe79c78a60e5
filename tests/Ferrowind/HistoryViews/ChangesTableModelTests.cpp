/*
 * Exercises the table that lists which folders changed between two snapshots. Everything the model
 * shows comes from one Input handed to setInput, which pairs the comparison with the tree now on
 * screen. Rows are identified by path relative to the compared root. Whether a row also has a node
 * in that tree decides its current size, dragging, primary action, menu, swatch and access hint.
 * Clicking a header only emits a request; the order itself arrives with the sort column and
 * direction in the Input.
 */
#include "Ferrowind/HistoryViews/ChangesTableModel.hpp"

#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

using namespace ferrowind;
using sablemere::NodeFlags;
using sablemere::NodeID;
using sablemere::NodeKind;
using Model = ChangesTableModel;
using Kind = Model::Menu::Kind;
using Empty = Model::EmptyState;

namespace {

// Marks a folder whose size is only a lower bound because its contents were not read. The empty
// state tests pair it with a size of 0, which must not be taken for a real shrink.
constexpr NodeFlags kUnread = NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread;

// Now on disk: test ─ a10 (300), a2 (120), b (50); "gone" disappeared since the earlier scan.
std::shared_ptr<const sablemere::ScanTree> tree() {
    using namespace sablemere::handmade;
    // Nodes are numbered in list order: test 0, a10 1, a2 2, b 3. The tests below name rows by
    // these numbers in movedOut, in allowableIssueNodes and in the expected primary action.
    return makeTree({folder(-1, "test"), folder(0, "a10", 300), folder(0, "a2", 120), folder(0, "b", 50)});
}

// The root goes from 400 to rootAfter while the listed folders change by +80 together. The default
// 490 therefore leaves 10 bytes over, and 480 leaves none. The root path is needed to turn an id
// such as "gone" into "/test/gone".
std::shared_ptr<const sablemere::SnapshotComparison> comparison(std::int64_t rootAfter = 490) {
    using namespace sablemere::analysisfixture;
    Options options;
    options.rootPath = "/test";
    return std::make_shared<const sablemere::SnapshotComparison>(
        snapshot({{"", 400}, {"a10", 100}, {"a2", 100}, {"b", 40}, {"gone", 150}}, options),
        snapshot({{"", rootAfter}, {"a10", 300}, {"a2", 120}, {"b", 50}}, options));
}

std::vector<std::string> ids(const Model& model) {
    std::vector<std::string> result;
    // The rest row's id starts with a NUL byte, so a readable word stands in for it in the
    // expected orders.
    for (const auto& row : model.rows()) result.push_back(row.isRest() ? "rest" : row.id);
    return result;
}

// The defaults give the largest change first. The returned Input can be altered before it is
// passed to setInput, as several tests do.
Model::Input input(std::string column = "change", bool ascending = false, std::int64_t rootAfter = 490) {
    Model::Input in;
    in.comparison = comparison(rootAfter);
    in.tree = tree();
    in.sortColumn = std::move(column);
    in.ascending = ascending;
    in.locale = TextLocale::enUS();
    return in;
}

}  // namespace

TEST(ChangesTableModel, TheRestRowStaysLastUnderEverySort) {
    // Listed: +200, +20, +10, −150 = +80 of a +90 change, so 10 bytes are unlisted.
    // Names sort as the contents table sorts them (`compareRowNames`): digit runs by their value.
    struct Case { const char* column; bool ascending; std::vector<std::string> order; };
    // Sorting by change goes by magnitude, which puts gone (−150) between a10 (+200) and a2 (+20).
    // Sorting by current size treats gone as smaller than any folder still there. The rest row is
    // exempt from the direction and stays at the bottom both ways.
    for (const auto& c : {Case{"change", false, {"a10", "gone", "a2", "b", "rest"}},
                          Case{"change", true, {"b", "a2", "gone", "a10", "rest"}},
                          Case{"name", true, {"a2", "a10", "b", "gone", "rest"}},
                          Case{"name", false, {"gone", "b", "a10", "a2", "rest"}},
                          Case{"now", true, {"gone", "b", "a2", "a10", "rest"}},
                          Case{"now", false, {"a10", "a2", "b", "gone", "rest"}}}) {
        Model model;
        model.setInput(input(c.column, c.ascending));
        EXPECT_EQ(ids(model), c.order) << c.column << c.ascending;
    }
}

TEST(ChangesTableModel, TheRestRow) {
    Model model;
    // 480 − 400 = 80, exactly the sum of the listed changes, so no rest row is added and b closes
    // the list.
    model.setInput(input("change", false, 480));
    EXPECT_EQ(ids(model).back(), "b");  // the listed changes add up to the folder's change

    model.setInput(input());
    const int rest = static_cast<int>(model.rows().size()) - 1;
    // The explicit length of 5 is needed, since a string built from the bare literal would end at
    // the leading NUL. A file path cannot contain that byte, so the id cannot collide with a
    // folder named "rest".
    EXPECT_EQ(model.rows()[static_cast<std::size_t>(rest)].id, std::string("\0rest", 5));
    const auto name = model.index(rest, Model::nameColumn);
    EXPECT_EQ(name.data().toString(), "Other items");
    EXPECT_TRUE(name.data(Qt::ToolTipRole).toString().startsWith("Files and smaller folders"));
    // The rest row has no current size to show and leaves the cell empty, unlike a gone place,
    // which shows a dash.
    EXPECT_EQ(model.index(rest, Model::nowColumn).data().toString(), "");
    EXPECT_EQ(model.index(rest, Model::changeColumn).data().toString(), "▲ 10 B");
    // It gathers several items and stands for no single node, so there is nothing for the primary
    // action to open.
    EXPECT_EQ(model.primaryAction({Model::restID}), std::nullopt);
}

TEST(ChangesTableModel, AGonePlaceHasNoNodeNoDragAndOnlyCopyPath) {
    Model model;
    model.setInput(input());
    const int gone = *model.rowOf("gone");
    EXPECT_EQ(model.index(gone, Model::nowColumn).data().toString(), "\u2014");
    EXPECT_EQ(model.index(gone, Model::changeColumn).data().toString(), "gone · ▼ 150 B");
    // −1 is how the role says that a row has no node; readers of the role must test for it before
    // using the number as a node id.
    EXPECT_EQ(model.index(gone, 0).data(Model::nodeRole).toInt(), -1);
    EXPECT_FALSE(model.flags(model.index(gone, 0)) & Qt::ItemIsDragEnabled);
    const auto menu = model.menu({"gone"});
    EXPECT_EQ(menu.kind, Kind::copyPath);
    EXPECT_EQ(menu.title, "Copy Path");
    // The path is put together from the compared root and the row's id, so it can be copied
    // although the place is no longer in the tree.
    EXPECT_EQ(menu.path, "/test/gone");
    EXPECT_EQ(model.primaryAction({"gone"}), std::nullopt);

    const int a10 = *model.rowOf("a10");
    EXPECT_TRUE(model.flags(model.index(a10, 0)) & Qt::ItemIsDragEnabled);
    EXPECT_EQ(model.index(a10, Model::nowColumn).data().toString(), "300 B");
    // Both indexes lie in the same row, one for each column, and must give one URL and not two.
    // The caller owns the returned mime data, hence the unique_ptr.
    std::unique_ptr<QMimeData> drag(model.mimeData({model.index(a10, 0), model.index(a10, 1)}));
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->urls().size(), 1);
    EXPECT_EQ(drag->urls()[0].toLocalFile(), "/test/a10");
    EXPECT_EQ(model.primaryAction({"a10"}), NodeID{1});
}

// Snapshots keep folders of 10 MB and more: a folder the later one lacks but the tree on screen holds fell under
// that size, and was called gone; one the earlier lacks, unless the scan read it as made since, grew past it.
TEST(ChangesTableModel, AFolderThatCrossedTheThresholdIsNotCalledNewOrGone) {
    using namespace sablemere::handmade;
    using namespace sablemere::analysisfixture;
    Options options;
    options.rootPath = "/test";
    Model::Input in = input();
    // The tree holds small at 4 bytes although the later snapshot lacks it, and it does not hold
    // gone. That difference alone separates "under 10 MB now" from "gone".
    in.tree = makeTree({folder(-1, "test"), folder(0, "a10", 300), folder(0, "small", 4)});
    in.comparison = std::make_shared<const sablemere::SnapshotComparison>(
        snapshot({{"", 400}, {"small", 25}, {"gone", 150}}, options), snapshot({{"", 304}, {"a10", 300}}, options));
    Model model;
    model.setInput(in);
    struct Case {
        const char* id;
        const char* now;
        const char* change;
    };
    // The amount still treats a missing side as zero: small reads 25 B down, not the 21 B between
    // its earlier 25 and the 4 now on disk. a10 likewise shows its full 300 B as growth.
    for (const Case& c : {Case{"small", "4 B", "under 10 MB now · ▼ 25 B"}, Case{"gone", "\u2014", "gone · ▼ 150 B"},
                          Case{"a10", "300 B", "grew past 10 MB · ▲ 300 B"}}) {
        SCOPED_TRACE(c.id);
        const auto row = model.rowOf(c.id);
        ASSERT_TRUE(row);
        EXPECT_EQ(model.index(*row, Model::nowColumn).data().toString().toStdString(), c.now);
        EXPECT_EQ(model.index(*row, Model::changeColumn).data().toString().toStdString(), c.change);
    }
}

TEST(ChangesTableModel, Menus) {
    Model model;
    model.setInput(input());
    // Both ids have nodes, so the menu acts on the two together and its title carries the count.
    const auto two = model.menu({"a10", "a2"});
    EXPECT_EQ(two.kind, Kind::revealMany);
    EXPECT_EQ(two.title, "Show 2 Items in File Manager");
    EXPECT_EQ(two.nodes.size(), 2u);
    // The rest row offers no menu, the same answer as for an empty selection.
    EXPECT_EQ(model.menu({Model::restID}).kind, Kind::none);
    EXPECT_EQ(model.menu({}).kind, Kind::none);
    EXPECT_EQ(model.menu({"a2"}).kind, Kind::itemMenu);
    // One place in the tree and one gone: a single node, so the first selected id decides.
    EXPECT_EQ(model.menu({"a10", "gone"}).kind, Kind::itemMenu);
}

TEST(ChangesTableModel, MovedOutPlacesAndSortRequests) {
    Model model;
    auto in = input();
    // Moved places are named by node, and node 2 is a2. The row stays in the list and is only
    // marked through its role.
    in.movedOut = {NodeID{2}};
    model.setInput(in);
    EXPECT_TRUE(model.index(*model.rowOf("a2"), 0).data(Model::isMovedOutRole).toBool());
    EXPECT_FALSE(model.index(*model.rowOf("a10"), 0).data(Model::isMovedOutRole).toBool());

    QString column;
    bool ascending = false;
    // The lambda runs directly inside sort(), so the captured variables are already set on the
    // next line. ascending starts as false so that a signal that never came would fail the check.
    QObject::connect(&model, &Model::sortRequested, [&](const QString& c, bool a) {
        column = c;
        ascending = a;
    });
    model.sort(Model::nowColumn, Qt::AscendingOrder);
    EXPECT_EQ(column, "now");
    EXPECT_TRUE(ascending);
}

// One Input is reused throughout, with its comparison and folder replaced before each setInput.
// Each step therefore depends on the folder being set again, and the last one returns it to the
// root.
TEST(ChangesTableModel, EmptyStatesInOrder) {
    using namespace sablemere::analysisfixture;
    Model model;
    auto in = input();

    // A folder read by only one of the scans, even in a partly read source.
    in.comparison = std::make_shared<const sablemere::SnapshotComparison>(
        snapshot({{"", 100}, {"Music", 100}}),
        snapshot({{"", 0, NodeKind::directory, NodeFlags::allocatedLowerBound}, {"Music", 0, NodeKind::directory, kUnread}}));
    // Music held 100 bytes before and was not read the second time, so its change cannot be known.
    // This reason has to win over the general uncertainty of the root, whose size is a lower bound
    // too.
    in.folder = "Music";
    model.setInput(in);
    EXPECT_EQ(model.emptyState(), Empty::readByOneScan);

    // Nothing changed: the dated listing, introduced by why.
    in.comparison = std::make_shared<const sablemere::SnapshotComparison>(snapshot({{"", 100}, {"a", 100}}),
                                                                           snapshot({{"", 100}, {"a", 100}}));
    // a has the same 100 bytes on both sides and nothing listed inside, so the table gives way to
    // a listing of the folder's items by date.
    in.folder = "a";
    model.setInput(in);
    EXPECT_EQ(model.emptyState(), Empty::datedListing);
    EXPECT_TRUE(model.datedListingIntroduction().starts_with("Snapshots keep folder sizes"));

    // Uncertain without listed changes.
    in.comparison = std::make_shared<const sablemere::SnapshotComparison>(
        snapshot({{"", 600}, {"a", 100}, {"b", 300}}),
        snapshot({{"", 100, NodeKind::directory, NodeFlags::allocatedLowerBound},
                  {"a", 0, NodeKind::directory, kUnread},
                  {"b", 0, NodeKind::directory, kUnread}}));
    // The root falls from 600 to 100, but a and b were not read the second time, so there is no
    // change to list for them. The root's size is a lower bound, which makes the state uncertain
    // and not unchanged.
    in.folder = "";
    model.setInput(in);
    EXPECT_EQ(model.emptyState(), Empty::uncertain);
}

TEST(ChangesTableModel, SwatchesOnlyForPlacesInTheTreeOnceTheContentIsKnown) {
    auto in = input();
    Model model;
    model.setInput(in);
    for (const auto& row : model.rows()) EXPECT_FALSE(row.swatch) << row.id << ": no paint";

    // The paint has a tree and a colour mode but no content map yet, and a colour by content type
    // cannot be given without one.
    in.paint = MapPaint{in.tree, sablemere::ColorMode::contentType, nullptr, nullptr, false};
    model.setInput(in);
    for (const auto& row : model.rows()) EXPECT_FALSE(row.swatch) << row.id << ": content still being worked out";

    // The map is built from the same tree the rows take their node ids from; ids of another tree
    // would point at other folders.
    in.paint->content = std::make_shared<const sablemere::ContentMap>(*in.tree);
    model.setInput(in);
    for (const auto& row : model.rows()) {
        // A swatch is present exactly when the row has a node, so gone stays without one even
        // after the content is known.
        EXPECT_EQ(row.swatch.has_value(), row.node.has_value()) << (row.isRest() ? "rest" : row.id);
        if (row.node) {
            // The expected colour comes from the paint itself, which ties the swatch to the map's
            // colours without repeating them here.
            EXPECT_EQ(*row.swatch, in.paint->color(*row.node, 0)) << row.id;
        }
    }
}

TEST(ChangesTableModel, AnAccessFixOnlyForAnUncertainPlaceInTheTreeWhoseProblemCanBeAllowed) {
    using namespace sablemere::analysisfixture;
    Options options;
    options.rootPath = "/test";
    constexpr auto lower = NodeFlags::allocatedLowerBound;
    // a10 and a2 were read in part by the latest scan, b in full; "gone" (read in part) is not in the tree.
    auto in = input();
    in.comparison = std::make_shared<const sablemere::SnapshotComparison>(
        snapshot({{"", 400}, {"a10", 100}, {"a2", 100}, {"b", 40}, {"gone", 150, NodeKind::directory, lower}}, options),
        snapshot({{"", 490, NodeKind::directory, lower},
                  {"a10", 300, NodeKind::directory, lower},
                  {"a2", 120, NodeKind::directory, lower},
                  {"b", 50}},
                 options));
    // Each of these fails or meets one condition: a10 is uncertain and allowable, a2 is uncertain
    // only, b is allowable but was read in full. gone is uncertain but has no node that could be
    // listed here.
    in.allowableIssueNodes = {NodeID{1}, NodeID{3}};  // a10 and b
    Model model;
    model.setInput(in);
    const std::string access = "Part of this folder couldn't be read in one of the scans, so the change may come "
                               "from access rather than data.";
    // uncertain expects an explanation on the row; warns expects the offer to fix access as well,
    // which needs uncertainty, a node and an allowable problem together.
    struct Case { const char* id; bool uncertain; bool warns; };
    for (const auto& c : {Case{"a10", true, true}, Case{"a2", true, false}, Case{"b", false, false},
                          Case{"gone", true, false}}) {
        const auto row = model.rowOf(c.id);
        ASSERT_TRUE(row.has_value()) << c.id;
        const auto& r = model.rows()[static_cast<std::size_t>(*row)];
        EXPECT_EQ(r.uncertaintyText.empty(), !c.uncertain) << c.id;
        EXPECT_EQ(r.accessFixText.has_value(), c.warns) << c.id;
        const QModelIndex name = model.index(*row, Model::nameColumn);
        // Without a fix the role has to give empty text. The same sentence is repeated as the
        // accessible description, so a screen reader gets it too.
        EXPECT_EQ(name.data(Model::accessFixRole).toString().toStdString(), c.warns ? access : "") << c.id;
        EXPECT_EQ(name.data(Qt::AccessibleDescriptionRole).toString().toStdString(), c.warns ? access : "") << c.id;
    }
}
