/*
 * Draws the changes table from hand-made snapshots. Helper functions pair an earlier and a later
 * snapshot into a comparison; table() puts it, with a matching tree, into a ChangesTable inside a
 * holder widget, and applicationFolders() does the same for folders that have an application's
 * name. The states at the end choose the comparison, the folder shown and the sorting. One state
 * also lays a warning's popup over the finished table.
 */
#include "Gallery/GalleryState.hpp"

#include <cerrno>
#include <string_view>

#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "Ferrowind/HistoryViews/Views/ChangesTable.hpp"
#include "Ferrowind/HistoryViews/ChangeFocus.hpp"
#include "Ferrowind/Widgets/AccessFixView.hpp"
#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Platform/DirectoryLister.hpp"

namespace ferrowind::gallery {

namespace {

using sablemere::NodeFlags;
using sablemere::NodeKind;
using Comparison = std::shared_ptr<const sablemere::SnapshotComparison>;

// For folders listed with 0 bytes: the flags say that the figure is only a lower bound because the
// contents were not read, so the 0 does not mean an emptied folder.
constexpr NodeFlags kUnread = NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread;
// Defined above the registration on purpose of order: objects in one source file are initialised
// from top to bottom, and the builders use this string.
const std::string kLong = "a very long folder name that does not fit the column at all";

// The root grows by 90. Photos gains 200, the long name 20 and the tagged name 10, while "gone"
// takes 150 away, which makes 80. The other 10 is the remainder not listed by name: 400 - 390 = 10
// before and 490 - 470 = 20 after.
Comparison changes() {
    using namespace sablemere::analysisfixture;
    Options options;
    options.rootPath = "/test";
    return std::make_shared<const sablemere::SnapshotComparison>(
        snapshot({{"", 400}, {"Photos", 100}, {kLong, 100}, {"<b>&B", 40}, {"gone", 150}}, options),
        snapshot({{"", 490}, {"Photos", 300}, {kLong, 120}, {"<b>&B", 50}}, options));
}

/// Photos and the long name were read only in part by the latest scan; a setting could open both.
Comparison partlyRead() {
    using namespace sablemere::analysisfixture;
    Options options;
    options.rootPath = "/test";
    // The root carries the flag too, because its total includes the two folders read in part. The
    // tagged folder stays without it, so rows with and without a warning stand in one table. The
    // bytes are those of changes().
    constexpr auto lower = NodeFlags::allocatedLowerBound;
    return std::make_shared<const sablemere::SnapshotComparison>(
        snapshot({{"", 400}, {"Photos", 100}, {kLong, 100}, {"<b>&B", 40}, {"gone", 150}}, options),
        snapshot({{"", 490, NodeKind::directory, lower},
                  {"Photos", 300, NodeKind::directory, lower},
                  {kLong, 120, NodeKind::directory, lower},
                  {"<b>&B", 50}},
                 options));
}

/// Snapshots keep folders of 10 MB and more: "shrink" went from 25 MB to 4 MB and "small" from 5 MB to 25 MB,
/// neither known gone or new, while "made" was created after the earlier scan and "deleted" is no longer on disk.
Comparison crossedThreshold() {
    using namespace sablemere::analysisfixture;
    constexpr std::int64_t MB = 1'000'000;
    Options earlier = at(sablemere::Date{700'000'000});
    earlier.rootPath = "/test";
    earlier.threshold = 10 * MB;
    earlier.colors = true;
    // Built on the earlier options, so that root path and threshold need not be repeated; only the
    // date and the creation times differ.
    Options later = at(sablemere::Date{800'000'000}, earlier);
    // 60 seconds after the earlier scan's date, which proves "made" to be new. "small" gets no
    // creation date and so stays undecided.
    later.created = {{"made", sablemere::Date{700'000'060}}};
    sablemere::SnapshotComparison made(
        snapshot({{"", 400 * MB}, {"Photos", 100 * MB}, {"shrink", 25 * MB}, {"deleted", 30 * MB}}, earlier),
        snapshot({{"", 490 * MB}, {"Photos", 120 * MB}, {"small", 25 * MB}, {"made", 20 * MB}}, later));
    // The disk as the model looks at it: "shrink" is there, "deleted" is not.
    class Disk final : public sablemere::DirectoryLister {
    public:
        // Two conventions for errors meet here: openDirectory and readEntries return a negative
        // errno, the stat calls and readSmallFile a positive one, with 0 for success.
        int openDirectory(int, const char*) const override { return -ENOENT; }
        void closeDirectory(int) const override {}
        long readEntries(int, char*, std::size_t) const override { return -ENOENT; }
        int statEntry(int, const char* path, sablemere::EntryStatus& status) const override {
            // The whole path is compared, made of the root path "/test" and the folder's name. If
            // either changes above, this has to change with it, or "shrink" would count as deleted
            // like everything else.
            if (std::string_view(path) != "/test/shrink") return ENOENT;
            status.type = sablemere::EntryType::directory;
            return 0;
        }
        int statDescriptor(int, sablemere::EntryStatus&) const override { return ENOENT; }
        int readSmallFile(int, const char*, std::size_t, std::string&) const override { return ENOENT; }
    };
    // This alters the comparison, so it has to happen before the object is moved into a pointer to
    // const. The lister is a temporary that ends with this statement.
    made.settleThresholdCrossings(Disk());
    return std::make_shared<const sablemere::SnapshotComparison>(std::move(made));
}

/// A changes table over a small folder: grown, gone, moved-out and rest rows, with a hostile name.
std::unique_ptr<QWidget> table(Comparison comparison, std::string shown, std::string column, bool ascending,
                               std::vector<sablemere::LiveEntry> listing = {},
                               std::shared_ptr<const sablemere::ScanTree> tree = nullptr) {
    using namespace sablemere::handmade;
    // The holder is the parent of both the focus and the view, so deleting the returned widget
    // frees them as well.
    auto holder = std::make_unique<QWidget>();
    // The lambda keeps its own copy of the shared pointer. It has to be made before the parameter
    // is moved into the input below, or the focus would hand out null.
    auto* focus = new ChangeFocus(ChangeFocus::Context{[] { return true; }, [] { return true; }, [comparison] {
                                                           return comparison;
                                                       }, {}},
                                  holder.get());
    auto* view = new ChangesTable(focus, holder.get());
    auto* layout = new QVBoxLayout(holder.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    ChangesTableModel::Input in;
    in.comparison = std::move(comparison);
    // Without a tree of the caller's, one that fits changes() and partlyRead() is made: the root
    // comes first with parent -1, and the others name it as parent 0. "gone" is left out, as it no
    // longer exists.
    in.tree = tree ? tree
                   : makeTree({folder(-1, "test"), folder(0, "Photos", 300), folder(0, kLong, 120), folder(0, "<b>&B", 50)});
    // A path relative to the root, such as "Music"; the empty string shows the root itself.
    in.folder = std::move(shown);
    in.sortColumn = std::move(column);
    in.ascending = ascending;
    // The folder's own tree moves one item out and lets a setting open two; another tree, nothing.
    if (!tree) {
        // The numbers are positions in the tree above: 0 is the root, 1 Photos, 2 the long name
        // and 3 the tagged one. So the long name is both moved out and allowable, Photos only
        // allowable. Reordering that list would move these marks to other rows.
        in.movedOut = {sablemere::NodeID{2}};
        in.allowableIssueNodes = {sablemere::NodeID{1}, sablemere::NodeID{2}};
    }
    in.home = "/home/someone";
    in.locale = TextLocale::enUS();
    view->setInput(std::move(in));
    view->datedListing().setEntries(std::move(listing), "modified", false, TextLocale::enUS());
    return holder;
}

// One file with a fixed date in UTC, so that the picture is the same on any day, and one folder
// whose modification date is left unset, to show a row without one.
std::vector<sablemere::LiveEntry> listing() {
    sablemere::LiveEntry film;
    film.name = "film.mkv";
    film.allocated = 4'200'000'000;
    film.modified = sablemere::Calendar::utc().date({2025, 3, 12, 15, 7, 0});
    sablemere::LiveEntry undated;
    undated.name = "<i>undated</i>";
    undated.kind = NodeKind::directory;
    undated.allocated = 12'000;
    return {film, undated};
}

/// Folders named like applications' identifiers, one of them moved out since the scan: its name struck through,
/// the application's name beside it in the secondary colour.
std::unique_ptr<QWidget> applicationFolders() {
    using namespace sablemere::analysisfixture;
    using namespace sablemere::handmade;
    // Editor grows by 300, Notes and Photos by 50 each, together the 400 by which the root grows.
    // The remainder not listed by name is 100 in both snapshots and so does not change.
    Options options;
    options.rootPath = "/test";
    Comparison comparison = std::make_shared<const sablemere::SnapshotComparison>(
        snapshot({{"", 500}, {"com.example.Editor", 100}, {"org.example.Notes", 200}, {"Photos", 100}}, options),
        snapshot({{"", 900}, {"com.example.Editor", 400}, {"org.example.Notes", 250}, {"Photos", 150}}, options));
    auto holder = std::make_unique<QWidget>();
    auto* focus = new ChangeFocus(ChangeFocus::Context{[] { return true; }, [] { return true; },
                                                       [comparison] { return comparison; }, {}},
                                  holder.get());
    auto* view = new ChangesTable(focus, holder.get());
    auto* layout = new QVBoxLayout(holder.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    ChangesTableModel::Input in;
    in.comparison = std::move(comparison);
    in.tree = makeTree({folder(-1, "test"), folder(0, "com.example.Editor", 400), folder(0, "org.example.Notes", 250),
                        folder(0, "Photos", 150)});
    in.sortColumn = "change";
    in.ascending = false;
    // Position 1 in the tree above is com.example.Editor, so the moved-out row is also one with an
    // application's name.
    in.movedOut = {sablemere::NodeID{1}};
    // Photos gets no name, so the table also has a row that shows the folder's own name alone.
    in.appName = [](std::string_view id) -> std::optional<std::string> {
        if (id == "com.example.Editor") return std::string("Example Editor");
        if (id == "org.example.Notes") return std::string("Notes");
        return std::nullopt;
    };
    in.locale = TextLocale::enUS();
    view->setInput(std::move(in));
    return holder;
}

const QSize kSize(520, 260);

// The calls are joined with &&, so they run in this order and a false result would keep the states
// after it from being registered.
const bool registered =
    addInBothAppearances("changes-table", kSize,
                         [](Fixtures&) { return table(changes(), "", "change", false); }) &&
    addInBothAppearances("changes-table-gone", QSize(520, 160), [](Fixtures&) { return applicationFolders(); }) &&
    addInBothAppearances("changes-table-threshold", kSize,
                         [](Fixtures&) {
                             using namespace sablemere::handmade;
                             constexpr std::int64_t MB = 1'000'000;
                             // A tree of its own is needed: "shrink" is missing from the later
                             // snapshot, so its 4 MB stand only here. Giving one also keeps
                             // table() from marking positions 1 and 2, which would be Photos and
                             // "shrink" in this tree.
                             return table(crossedThreshold(), "", "change", false, {},
                                          makeTree({folder(-1, "test"), folder(0, "Photos", 120 * MB),
                                                    folder(0, "shrink", 4 * MB), folder(0, "small", 25 * MB),
                                                    folder(0, "made", 20 * MB)}));
                         }) &&
    addInBothAppearances("changes-table-by-name", kSize,
                         [](Fixtures&) { return table(changes(), "", "name", true); }) &&
    addInBothAppearances("changes-read-by-one-scan", kSize,
                         [](Fixtures&) {
                             using namespace sablemere::analysisfixture;
                             // Music falls from 100 to 0 only because the later scan could not
                             // read it, so just the earlier figure is a measured one.
                             return table(std::make_shared<const sablemere::SnapshotComparison>(
                                              snapshot({{"", 100}, {"Music", 100}}),
                                              snapshot({{"", 0, NodeKind::directory, NodeFlags::allocatedLowerBound},
                                                        {"Music", 0, NodeKind::directory, kUnread}})),
                                          "Music", "change", false);
                         }) &&
    addInBothAppearances("changes-uncertain", kSize,
                         [](Fixtures&) {
                             using namespace sablemere::analysisfixture;
                             // The root seems to lose 500. Of this, 400 lie in "a" and "b", which
                             // the later scan did not read, and 100 in the remainder: 600 - 400 =
                             // 200 before, 100 after. The later total is itself only a lower
                             // bound.
                             return table(std::make_shared<const sablemere::SnapshotComparison>(
                                              snapshot({{"", 600}, {"a", 100}, {"b", 300}}),
                                              snapshot({{"", 100, NodeKind::directory, NodeFlags::allocatedLowerBound},
                                                        {"a", 0, NodeKind::directory, kUnread},
                                                        {"b", 0, NodeKind::directory, kUnread}})),
                                          "", "change", false);
                         }) &&
    addInBothAppearances("changes-table-warnings", kSize,
                         [](Fixtures&) { return table(partlyRead(), "", "change", false); }) &&
    // The warning's popup drawn under the warning it belongs to: a popup is a window of its own and would
    // not be in the picture.
    addInBothAppearances("changes-table-warning-popup", QSize(520, 330),
                         [](Fixtures&) {
                             auto holder = table(partlyRead(), "", "change", false);
                             auto* view = holder->findChild<ChangesTable*>();
                             // Falls back to the first row if the table does not list Photos.
                             const int row = view->model().rowOf("Photos").value_or(0);
                             // The popup's text is taken from the model, so it is the explanation
                             // the table itself holds for this row.
                             const std::string explanation = view->model()
                                                                 .index(row, 0)
                                                                 .data(ChangesTableModel::accessFixRole)
                                                                 .toString()
                                                                 .toStdString();
                             // A child of the holder but not in its layout, so the layout leaves
                             // the position set below alone.
                             auto* popup = new AccessFixView(explanation, {}, {}, holder.get());
                             popup->setWindowFlags(Qt::Widget);
                             popup->setAutoFillBackground(true);
                             // Settles the width, which the centring below divides by two.
                             popup->adjustSize();
                             // The rows stand where they are only once the table is shown.
                             QTimer::singleShot(0, popup, [popup, view, row] {
                                 const QRect warning = view->warningRect(row);
                                 // The warning's rectangle is in the viewport's coordinates, while
                                 // move() expects those of the popup's parent.
                                 const QPoint anchor =
                                     view->table().viewport()->mapTo(popup->parentWidget(), warning.center());
                                 // Centres the popup under the warning without leaving the left
                                 // edge: with the anchor at x = 30 and a width of 200, 30 - 100 =
                                 // -70 becomes 0. A warning 16 high and centred at y = 100 puts
                                 // the top at 100 + 8 + 4 = 112.
                                 popup->move(std::max(0, anchor.x() - popup->width() / 2),
                                             anchor.y() + warning.height() / 2 + 4);
                                 popup->raise();
                             });
                             return holder;
                         }) &&
    addInBothAppearances("changes-dated-listing", kSize, [](Fixtures&) {
        using namespace sablemere::analysisfixture;
        // Both snapshots are equal, so the comparison has no change to report for "a" and the
        // dated entries are what the state shows.
        return table(std::make_shared<const sablemere::SnapshotComparison>(snapshot({{"", 100}, {"a", 100}}),
                                                                            snapshot({{"", 100}, {"a", 100}})),
                     "a", "change", false, listing());
    });

}  // namespace

}  // namespace ferrowind::gallery
