// The texts of the result window that need no widgets: notices, title and status line, and the rows and
// texts of the two sheets.
#include <gtest/gtest.h>

#include "Ferrowind/Results/IssueRows.hpp"
#include "Ferrowind/Results/ResultNoticeContent.hpp"
#include "Ferrowind/Results/ResultTitles.hpp"
#include "Ferrowind/Results/SmallObjectsRows.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace ferrowind {
namespace {

using sablemere::Date;
using sablemere::IssueKind;
using sablemere::NodeID;
using sablemere::NodeKind;
using Notice = ResultState::Notice;
using Tint = ResultNoticeContent::Tint;
using Action = ResultNoticeContent::Action;

// The expected texts count on the calendar of this locale writing 10:00 UTC as 10:00 AM.
const TextLocale en = TextLocale::enUS();
// 2026-06-15 10:00 UTC.
const Date now = Date::fromUnixSeconds(1781517600);

// The scan ended one hour before now, at 9:00 AM on the same day. The other fields keep their
// defaults, under which the app counts as sandboxed and a rescan is shown; the tests below switch
// these off one at a time.
ResultNoticeContent::State stateWith(std::optional<Notice> notice) {
    ResultNoticeContent::State state;
    state.notice = std::move(notice);
    state.finishedAt = now.addingSeconds(-3600);
    state.now = now;
    return state;
}

// stateNotice turns the whole state into at most one notice. The table covers each kind by itself,
// and the checks after it cover the exceptions: nothing to say, no sandbox, a hidden rescan and
// several conditions at once.
TEST(ResultNotices, EachStateHasItsSymbolTintTextAndButton) {
    struct Case {
        const char* what;
        ResultNoticeContent::State state;
        std::string symbol;
        Tint tint;
        std::string text;
        Action action;
    };
    // Both folder flags are set, so this case also settles the order: the unread home folder is
    // reported before the partly read one. The state after it has only the second flag, along with
    // the names that the text joins with "and".
    auto home = stateWith(std::nullopt);
    home.homeFolderUnread = true;
    home.currentFolderPartlyRead = true;
    auto partly = stateWith(std::nullopt);
    partly.currentFolderPartlyRead = true;
    partly.partialCoverageNames = {"Documents", "Music"};
    // All these scans ended today at 9:00 AM, yet the texts differ in how they say so: the failed
    // and the running rescan give the time alone, and the change on disk gives the full date.
    for (const auto& c : {
             Case{"failed", stateWith(Notice::rescanFailed("Disk gone")), "exclamationmark.triangle", Tint::orange,
                  "The rescan failed (Disk gone). The data shown is from 9:00 AM and may be out of date.",
                  Action::rescan},
             Case{"changed", stateWith(Notice::changedOnDisk("/home/ann/x")), "arrow.triangle.2.circlepath",
                  Tint::blue,
                  "Changed since the scan of Jun 15, 2026 at 9:00 AM: /home/ann/x. The next opening scans again.",
                  Action::rescan},
             Case{"disconnected", stateWith(Notice::sourceDisconnected()), "eject", Tint::orange,
                  "The source volume was disconnected. The data shown may be out of date, and its items can't be "
                  "previewed or shown in the file manager.",
                  Action::none},
             Case{"scanning", stateWith(Notice::scanning()), "hourglass", Tint::blue,
                  "Scanning. The map shows what has been found so far; folders still being read are lighter, and "
                  "their sizes grow.",
                  Action::stop},
             Case{"rescanning", stateWith(Notice::rescanning()), "arrow.clockwise", Tint::blue,
                  "Showing previous data from 9:00 AM. Rescanning\u2026", Action::stop},
             Case{"home before partly read", home, "lock", Tint::orange,
                  "Your home folder wasn't read: the access given with this disk doesn't reach it. Choose the disk "
                  "once in the folder dialog to read all of it.",
                  Action::allowWholeDisk},
             Case{"partly read", partly, "lock", Tint::secondary,
                  "Ferrowind may read only Documents and Music on this disk. The rest of its used space shows as "
                  "Outside this scan.",
                  Action::allowWholeDisk},
         }) {
        SCOPED_TRACE(c.what);
        const auto content = ResultNoticeContent::stateNotice(c.state, en);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->symbol, c.symbol);
        EXPECT_EQ(content->tint, c.tint);
        // Has to stop the test when there are no lines, since front() on an empty vector is
        // undefined.
        ASSERT_FALSE(content->lines.empty());
        EXPECT_EQ(content->lines.front(), c.text);
        EXPECT_EQ(content->action, c.action);
    }
    EXPECT_FALSE(ResultNoticeContent::stateNotice(stateWith(std::nullopt), en));
    // Unconfined, no grant reaches further: a scan asked for some folders says so and offers none, and an
    // unread home folder is one that permissions refused, listed with the other issues.
    auto unconfinedPartly = partly;
    // The one field changed from the partly read case in the table; it replaces the text and takes
    // away the button.
    unconfinedPartly.sandboxed = false;
    const auto folders = ResultNoticeContent::stateNotice(unconfinedPartly, en);
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->lines, std::vector<std::string>{"This scan reads only Documents and Music on this disk. Scan the "
                                                       "disk to include the rest of its used space."});
    EXPECT_EQ(folders->action, Action::none);
    auto unconfinedHome = stateWith(std::nullopt);
    unconfinedHome.sandboxed = false;
    unconfinedHome.homeFolderUnread = true;
    EXPECT_FALSE(ResultNoticeContent::stateNotice(unconfinedHome, en));
    auto hidden = stateWith(Notice::rescanning());
    // The same rescanning notice appears in the table, so this flag alone hides it.
    hidden.showsRescan = false;
    EXPECT_FALSE(ResultNoticeContent::stateNotice(hidden, en));
    // A scan's notice wins over the home folder's.
    auto scanning = stateWith(Notice::scanning());
    // Three conditions hold at once. The home folder's flag loses to the scan, while the unlisted
    // folder doesn't compete: it adds a last line to the scan's notice.
    scanning.homeFolderUnread = true;
    scanning.currentFolderUnlisted = true;
    const auto shown = ResultNoticeContent::stateNotice(scanning, en);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->symbol, "hourglass");
    EXPECT_TRUE(shown->showsProgress);
    EXPECT_EQ(shown->lines.back(), "Some items in this folder are listed when the scan finishes.");
    EXPECT_EQ(ResultNoticeContent::stopTitle(false), "Stop");
    EXPECT_EQ(ResultNoticeContent::stopTitle(true), "Stopping\u2026");
}

TEST(ResultNotices, ARescanOfAnEarlierDayGivesItsDateAndTheFailureOnlyTheTime) {
    // Exactly 24 hours back is the same clock time on another day, 10:00 AM on June 14, so only a
    // text with the date can tell it from today.
    const Date yesterday = now.addingSeconds(-86400);
    EXPECT_EQ(ResultNoticeContent::rescanNotice(yesterday, now, en).lines.front(),
              "Showing previous data from Jun 14, 2026 at 10:00 AM. Rescanning\u2026");
    auto failed = stateWith(Notice::rescanFailed("x"));
    failed.finishedAt = yesterday;
    EXPECT_EQ(ResultNoticeContent::stateNotice(failed, en)->lines.front(),
              "The rescan failed (x). The data shown is from 10:00 AM and may be out of date.");
}

// Sizes are keyed by path and added up: three items of 1000 bytes give 3.00 KB, in decimal units.
// The number of items also chooses between "it" and "them" in the sentence.
TEST(ResultNotices, RemovalCountsItemsAndSaturatesTheirSize) {
    struct Case {
        std::map<std::string, std::int64_t> items;
        // True when the disk's available space grew by less than the items took. It changes the
        // text and the symbol, but the button stays a rescan.
        bool trash;
        std::string text;
        std::string symbol;
    };
    for (const auto& c : {
             Case{{{"/a", 4000}}, false, "1 item (4.00 KB) gone. The map shows it until a rescan.", "checkmark.circle"},
             Case{{{"/a", 1000}, {"/b", 1000}, {"/c", 1000}}, false,
                  "3 items (3.00 KB) gone. The map shows them until a rescan.", "checkmark.circle"},
             Case{{{"/a", 4000}}, true,
                  "1 item (4.00 KB) gone, but the disk's available space didn't grow by as much: if it is in the Trash, "
                  "empty it to free the space.",
                  "trash"},
             Case{{{"/a", 1000}, {"/b", 1000}}, true,
                  "2 items (2.00 KB) gone, but the disk's available space didn't grow by as much: if they are in the "
                  "Trash, empty it to free the space.",
                  "trash"},
         }) {
        const auto content = ResultNoticeContent::removalNotice(c.items, c.trash, en);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->lines.front(), c.text);
        EXPECT_EQ(content->symbol, c.symbol);
        EXPECT_EQ(content->action, Action::rescan);
    }
    // Nothing removed gives no notice, rather than one that counts 0 items.
    EXPECT_FALSE(ResultNoticeContent::removalNotice({}, false, en));
    const auto huge = ResultNoticeContent::removalNotice(
        {{"/a", INT64_MAX}, {"/b", INT64_MAX}}, false, en);
    ASSERT_TRUE(huge);
    // Two sizes of INT64_MAX don't fit a signed 64-bit sum. One that wrapped round would show as a
    // negative size, so the text must hold no minus sign.
    EXPECT_EQ(huge->lines.front().find("-"), std::string::npos) << huge->lines.front();
}

// With the third argument true the line of a finished result keeps only its first part. With the
// fourth false it begins with the source's name, unless the third cuts that off as well.
TEST(ResultTitles, StatusLineForEachKindOfResult) {
    ResultState live;
    live.finishedAt = now;
    live.itemCount = 1;
    EXPECT_EQ(ResultTitles::statusLine(live, now, false, true, "Home", en), "Scanned just now \u00b7 1 object");
    EXPECT_EQ(ResultTitles::statusLine(live, now, false, false, "Home", en),
              "Home \u00b7 Scanned just now \u00b7 1 object");
    EXPECT_EQ(ResultTitles::statusLine(live, now, true, false, "Home", en), "Scanned just now");

    ResultState standing = live;
    standing.isFromSnapshot = true;
    standing.snapshotStands = true;
    // Three hours before now gives "3 hours ago". For a snapshot that stands, the reason for not
    // rescanning takes the place of the object count, although itemCount is still 1 from the copy.
    standing.finishedAt = now.addingSeconds(-3 * 3600);
    EXPECT_EQ(ResultTitles::statusLine(standing, now, false, true, "Home", en),
              "From the scan 3 hours ago \u00b7 too little changed to rescan");
    EXPECT_EQ(ResultTitles::statusLine(standing, now, true, true, "Home", en), "From the scan 3 hours ago");

    // The copy still has finishedAt set to now; the scanning notice overrides it. Here the third
    // argument changes nothing, so the running count stays in both forms.
    ResultState scanning = live;
    scanning.notice = Notice::scanning();
    scanning.itemCount = 1234;
    EXPECT_EQ(ResultTitles::statusLine(scanning, now, false, true, "Home", en), "Scanning \u00b7 1,234 objects so far");
    EXPECT_EQ(ResultTitles::statusLine(scanning, now, true, true, "Home", en), "Scanning \u00b7 1,234 objects so far");

    ResultState stopped = live;
    stopped.status = sablemere::ScanOutcome::Stopped{};
    // Coming from a snapshot is not enough for the "From the scan" wording, which also needs
    // snapshotStands. The stopped status leaves no trace in this line either.
    stopped.isFromSnapshot = true;
    EXPECT_EQ(ResultTitles::statusLine(stopped, now, false, true, "Home", en), "Scanned just now \u00b7 1 object");
}

TEST(ResultTitles, TitleIsTheSourceAtTheRootElseTheFolder) {
    using namespace sablemere::handmade;
    // The first number of an entry is its parent, with -1 for the root, so the second entry
    // becomes node 1. Its name has markup and bracket characters to show that the title passes
    // them on unchanged.
    const auto tree = makeTree({folder(-1, "test"), folder(0, "<b>[*] A&B")});
    // At the root the title is the source's name, not the "test" stored in the tree.
    EXPECT_EQ(ResultTitles::title(tree.get(), NodeID::root, "Home"), "Home");
    EXPECT_EQ(ResultTitles::title(tree.get(), NodeID{1}, "Home"), "<b>[*] A&B");
    // An id that is not in the tree falls back to the source's name instead of failing.
    EXPECT_EQ(ResultTitles::title(tree.get(), NodeID{42}, "Home"), "Home");
}

TEST(SmallObjects, RowsClampToTheFolderAndSortByOneKey) {
    using namespace sablemere::handmade;
    const auto tree = makeTree({folder(-1, "test"), file(0, "File10", 5), file(0, "File2", 3), file(0, "big", 100),
                                file(0, "a", 1)});
    // Children by size: big, File10, File2, a.
    auto rows = SmallObjectsRows::make(*tree, NodeID::root, 1, 99);
    // The range includes its start and excludes its end, and is clamped to the four children: 1 to
    // 99 becomes 1 to 4 and leaves out "big".
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.front().name, "File10");
    // The range would be fine for a real folder; it is the unknown node that gives no rows.
    EXPECT_TRUE(SmallObjectsRows::make(*tree, NodeID{77}, 0, 2).empty());
    EXPECT_TRUE(SmallObjectsRows::make(*tree, NodeID::root, 5, 2).empty());
    // The start is raised to 0, which leaves 0 to 1, a single row. A start beyond the end, as in 5
    // to 2, gives none.
    EXPECT_EQ(SmallObjectsRows::make(*tree, NodeID::root, -3, 1).size(), 1u);

    // Names sort as people read them. "a" comes before "File2" although capitals precede small
    // letters in ASCII, and "File2" before "File10" because the digits count as a number.
    SmallObjectsRows::sort(rows, TableSort{"name", true});
    EXPECT_EQ(rows[0].name, "a");
    EXPECT_EQ(rows[1].name, "File2");
    EXPECT_EQ(rows[2].name, "File10");
    SmallObjectsRows::sort(rows, TableSort{"size", true});
    EXPECT_EQ(rows[0].name, "a");
    // This key belongs to the issues table. The rows stay as the size sort left them, and the
    // total below relies on that: "a" with 1 byte and "File2" with 3 make 4.
    SmallObjectsRows::sort(rows, TableSort{"problem", false});
    EXPECT_EQ(rows[0].name, "a") << "an unknown key keeps the order";

    EXPECT_EQ(SmallObjectsRows::total({rows[0], rows[1]}), 4);
    ChildRow huge;
    huge.bytes = INT64_MAX;
    // The sum stops at the largest value instead of overflowing.
    EXPECT_EQ(SmallObjectsRows::total({huge, huge}), INT64_MAX);
    EXPECT_EQ(SmallObjectsRows::summary(1, 4000, en),
              "1 items too small to draw separately, 4.00 KB in total. This group exists only in the map; it isn't a "
              "folder.");
    // Looks only at the first seven characters, "12,345 ", to check the thousands separator; the
    // rest of the sentence is covered by the check before it.
    EXPECT_EQ(SmallObjectsRows::summary(12345, 4000, en).substr(0, 7), "12,345 ");
    EXPECT_EQ(SmallObjectsRows::title("Home"), "Small Objects in \u201cHome\u201d");
}

// The folder names are chosen for the sorting checks, and the issues are recorded out of order on
// purpose: the rows first follow the recording order, while the counts line doesn't.
TEST(IssueRows, PathsFromHomeCountsInCaseOrderAndSorts) {
    sablemere::TreeBuilder b("ann", NodeKind::directory, 0);
    const auto add = [&](NodeID parent, std::string_view name) {
        return b.append(parent, name, NodeKind::directory, 0, 0, std::nullopt, std::nullopt, std::nullopt, false);
    };
    const NodeID docs = add(NodeID::root, "Docs");
    const NodeID gone = add(docs, "gone10");
    const NodeID gone2 = add(docs, "gone2");
    const NodeID locked = add(NodeID::root, "locked");
    // One row arises per issue, not per item, and its id is its place in this order: gone10 is 0,
    // locked 1, gone2 2 and locked again 3.
    b.recordIssue(gone, IssueKind::notFound, 2, "No such file");
    b.recordIssue(locked, IssueKind::permissionDenied, 13, "Permission denied");
    b.recordIssue(gone2, IssueKind::notFound, 2, "No such file");
    b.recordIssue(locked, IssueKind::other, 5, "Input/output error");
    const auto tree = b.finish(sablemere::FileURL::directory("/home/ann"), sablemere::ScanCoverage::whole(), true);

    // The home folder passed in is the tree's root, so path is shortened to begin with "~" while
    // fullPath stays complete.
    auto rows = IssueRows::make(*tree, "/home/ann");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].path, "~/Docs/gone10");
    EXPECT_EQ(rows[0].fullPath, "/home/ann/Docs/gone10");
    EXPECT_EQ(rows[1].path, "~/locked");
    EXPECT_EQ(rows[3].id, 3);
    EXPECT_EQ(rows[3].node, rows[1].node) << "two issues of one item are two rows";
    // A missing item was recorded first, yet "Access denied" leads: the order is fixed by the kind
    // of issue. The two missing items are added up into one entry.
    EXPECT_EQ(IssueRows::countsLine(rows, en),
              "Access denied: 1 \u00b7 Disappeared during scan: 2 \u00b7 Read error: 1");
    EXPECT_EQ(IssueRows::countsLine({}, en), "");

    // The numbers in the names are compared as numbers, so gone2 moves ahead of gone10 although it
    // was recorded later.
    IssueRows::sort(rows, TableSort{"item", true});
    EXPECT_EQ(rows[0].path, "~/Docs/gone2");
    EXPECT_EQ(rows[1].path, "~/Docs/gone10");
    // Descending order reverses the sequence of the counts line: "Read error" first, "Access
    // denied" last.
    IssueRows::sort(rows, TableSort{"problem", false});
    EXPECT_EQ(rows.front().problem, "Read error");
    EXPECT_EQ(rows.back().problem, "Access denied");
}

}  // namespace
}  // namespace ferrowind
