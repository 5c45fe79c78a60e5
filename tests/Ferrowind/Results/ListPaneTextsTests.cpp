/*
 * Pins the exact wording and the enabled states that ListPaneTexts gives for child rows, snapshot
 * comparisons, memory refusals and lists of unreadable files. Several tests run a table of cases
 * through one static function and compare whole strings, so a change of wording, separator or
 * number format has to be made here too. Dates are built and written through one UTC, US-English
 * locale, which keeps the expected times the same on any machine. Comparisons are made from small
 * hand-written snapshots, the earlier one first, whose items are a path and a size, with the empty
 * path as the root.
 */
#include "Ferrowind/Results/ListPaneTexts.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "Ferrowind/Results/SizeText.hpp"

#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"

using namespace ferrowind;
using namespace sablemere::analysisfixture;
using sablemere::Calendar;
using sablemere::Date;
using sablemere::NodeFlags;
using sablemere::NodeKind;
using sablemere::SnapshotComparison;

namespace {

// The size is then only a lower bound. The cases pair these flags with 5 bytes for a folder read
// in part and with 0 for one of which nothing was read.
constexpr NodeFlags kUnread = NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread;

// Fixes the language and the time zone together, so a date made by local() is written back with
// the same hour.
TextLocale utc() { return TextLocale::enUS(Calendar("UTC")); }

// Uses the calendar that also formats the texts: local(2025, 3, 12, 9) is written as 9:00 AM.
// Without hour and minute the date is midnight.
Date local(int year, int month, int day, int hour = 0, int minute = 0) {
    return utc().calendar.date({year, month, day, hour, minute, 0});
}

// The defaults give an unflagged directory of 0 bytes, so that a case names only what it varies.
ChildRow row(NodeFlags flags = {}, std::int64_t bytes = 0, NodeKind kind = NodeKind::directory) {
    ChildRow r;
    r.flags = flags;
    r.bytes = bytes;
    r.kind = kind;
    return r;
}

}  // namespace

// The note on the mark goes with a size that carries it, and only with one: an unread folder of 0 bytes, an
// item of unknown size and another volume show no figure to mark.
TEST(ListPaneTexts, ContentsFooterExplainsTheMarkOnlyWhereASizeCarriesIt) {
    const auto en = utc();
    // Includes the lower-bound flag that marks other sizes, so the case shows that this flag alone
    // doesn't bring the note.
    constexpr NodeFlags unknown = NodeFlags::allocatedUnknown | NodeFlags::allocatedLowerBound | NodeFlags::readFailed;
    struct Case {
        const char* what;
        std::vector<ChildRow> rows;
        std::string footer;
    };
    // The footer counts all rows, and a single marked size is enough for the note: of three rows,
    // one with kUnread and 5 bytes gives "3 items" and the note. The mount point has the same
    // flags and the same 5 bytes, so its kind alone keeps the note away.
    const Case cases[] = {
        {"one plain row", {row()}, "1 item"},
        {"no rows", {}, "0 items"},
        {"a folder with something unread inside", {row(), row(NodeFlags::allocatedLowerBound, 5)},
         "2 items · sizes marked ≥ are lower bounds"},
        {"a folder read in part", {row(), row(kUnread, 5), row()}, "3 items · sizes marked ≥ are lower bounds"},
        {"a folder of nothing read", {row(), row(kUnread), row()}, "3 items"},
        {"an item of unknown size", {row(unknown, 0, NodeKind::other)}, "1 item"},
        {"another volume", {row(kUnread, 5, NodeKind::mountPoint)}, "1 item"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListPaneTexts::contentsFooter(c.rows, en), c.footer) << c.what;
        // Works out from sizeText, which writes the figure in the row, whether any size begins
        // with the mark. Footer and rows decide this separately; if one of them changes its rule
        // alone, the comparison below fails even when the expected footers were updated.
        const bool marked = std::any_of(c.rows.begin(), c.rows.end(), [](const ChildRow& r) {
            return sizeText(r.bytes, r.flags, r.kind).starts_with("\u2265");
        });
        EXPECT_EQ(marked, c.footer.find("≥") != std::string::npos) << c.what;
    }
}

TEST(ListPaneTexts, ChangesFooterWritesTheStartAsTimeOnTheSameDayAndMarksUncertainChanges) {
    const auto en = utc();
    // The day of the later scan decides how the start is written: 9:00 on March 12 falls on the
    // same day and gives the time, 23:59 on March 10 gives the date without its year.
    const Date to = local(2025, 3, 12, 15, 7);
    // Only "a" grows, from 400 to 900, and the root grows with it from 1000 to 1500. No item is
    // flagged, so the footer ends after the start.
    const std::vector<Item> before{{"", 1000}, {"a", 400}, {"b", 600}};
    const std::vector<Item> after{{"", 1500}, {"a", 900}, {"b", 600}};
    EXPECT_EQ(ListPaneTexts::changesFooter(SnapshotComparison(snapshot(before, at(local(2025, 3, 12, 9))),
                                                              snapshot(after, at(to))),
                                           "", en),
              "Changes since 9:00 AM");
    EXPECT_EQ(ListPaneTexts::changesFooter(SnapshotComparison(snapshot(before, at(local(2025, 3, 10, 23, 59))),
                                                              snapshot(after, at(to))),
                                           "", en),
              "Changes since Mar 10");

    // "Users" was read only in part by the later scan: its change is uncertain, and it is listed at the root.
    const SnapshotComparison partly(
        snapshot({{"", 1000}, {"Users", 900}, {"Users/Music", 400}, {"Users/Docs", 100}}, at(local(2025, 3, 10))),
        snapshot({{"", 750, NodeKind::directory, NodeFlags::allocatedLowerBound},
                  {"Users", 650, NodeKind::directory, NodeFlags::allocatedLowerBound},
                  {"Users/Music", 100, NodeKind::directory, kUnread},
                  {"Users/Docs", 150}},
                 at(to)));
    // Users goes from 900 to at least 650, so the fall of 250 may be data that was not read rather
    // than data that is gone.
    EXPECT_EQ(ListPaneTexts::changesFooter(partly, "", en),
              "Changes since Mar 10 · ≈ not read fully in one of the scans, listed last");
    // The same comparison gives no note one level down: the note depends on the folder asked for,
    // not on the comparison as a whole.
    EXPECT_EQ(ListPaneTexts::changesFooter(partly, "Users", en), "Changes since Mar 10");

    // A snapshot made before the folders' own blocks were counted, against one made since.
    auto counting = at(to);
    // Set on the later snapshot only. The two then differ in what their totals include, which adds
    // the note although no item is flagged; in the first comparisons both sides were made alike
    // and no such note appears.
    counting.countsFolderBlocks = true;
    EXPECT_EQ(ListPaneTexts::changesFooter(SnapshotComparison(snapshot(before, at(local(2025, 3, 10))),
                                                              snapshot(after, counting)),
                                           "", en),
              "Changes since Mar 10 · one of the snapshots left out the space that folders themselves take");
}

// Up to three places, zero included, the text is empty; beyond that it gives the number minus
// three, so 4 becomes "and 1 more". The function takes no locale, and 1000 is written without a
// thousands separator.
TEST(ListPaneTexts, NotComparedNoteCountsThePlacesBeyondThree) {
    struct Case { std::size_t places; const char* more; };
    for (const auto& c : {Case{0, ""}, Case{1, ""}, Case{3, ""}, Case{4, "and 1 more"}, Case{5, "and 2 more"},
                          Case{1003, "and 1000 more"}}) {
        EXPECT_EQ(ListPaneTexts::morePlacesText(c.places), c.more) << c.places;
    }
    // The name goes between the quotation marks as it is: the tag characters are neither escaped
    // nor dropped at this level.
    EXPECT_EQ(ListPaneTexts::goUpText("Mus<b>ic"), "Go up to “Mus<b>ic”");
}

// Coverage is what counts first. An uncovered disk gives State::otherwise whether the daily
// snapshot is on or off; only for a covered one does the setting choose between offer (off) and
// ready (on).
TEST(ListPaneTexts, NoComparisonOffersDailySnapshotsOnlyForACoveredDiskWhileTheyAreOff) {
    using State = ListPaneTexts::NoComparison;
    struct Case { bool covered; bool on; State state; const char* text; };
    for (const auto& c : {
             Case{true, false, State::offer,
                  "Changes appear after the next scan. With a snapshot once a day, they are ready whenever you open "
                  "Ferrowind; it then opens at login."},
             Case{true, true, State::ready,
                  "Changes appear after the next scan. The daily snapshot takes it by itself, so they are ready "
                  "tomorrow."},
             Case{false, false, State::otherwise, "Changes appear after the next scan."},
             Case{false, true, State::otherwise, "Changes appear after the next scan."},
         }) {
        // The state found here is passed on to noComparisonText, so the choice and its wording are
        // tested as one chain. On a failure the two flags are printed as digits: 10 means covered
        // and off.
        const auto state = ListPaneTexts::noComparisonCase(c.covered, c.on);
        EXPECT_EQ(state, c.state) << c.covered << c.on;
        EXPECT_EQ(ListPaneTexts::noComparisonText(state), c.text);
    }
}

// Without a comparison for want of memory, the page says what is true: what the baseline takes against what
// Ferrowind may use, or what the window keeps beside it; that the snapshot, not read, is not vouched for; nothing of a wait for tomorrow.
TEST(ListPaneTexts, NotComparedForWantOfMemorySaysWhy) {
    using Reason = sablemere::SnapshotReadingBudget::Refusal::Reason;
    struct Case {
        sablemere::SnapshotReadingBudget::Refusal refusal;
        std::string text;
    };
    // After the reason come the bytes the reading takes, the bytes allowed and the bytes already
    // kept, as the texts show. In the first case 3.0 GB exceeds the 2.0 GB limit by itself. In the
    // second 0.9 GB would fit alone, but with the 1.5 GB kept it makes 2.4 GB.
    const std::vector<Case> cases{
        {{Reason::neverFits, 3'000'000'000, 2'000'000'000, 0},
         "Reading the earlier snapshot takes 3.00 GB of memory, more than the 2.00 GB Ferrowind may use for "
         "snapshots on this computer. It was not read, so whether it is sound is not known."},
        {{Reason::besideKept, 900'000'000, 2'000'000'000, 1'500'000'000},
         "Reading the earlier snapshot takes more memory than is free beside the 1.50 GB of snapshots the window "
         "keeps, this result among them. It was not read, so whether it is sound is not known."},
    };
    // The title takes no refusal, so both reasons share it.
    EXPECT_EQ(ListPaneTexts::notComparedTitle(), "Could not compare");
    for (const Case& c : cases) EXPECT_EQ(ListPaneTexts::notComparedText(c.refusal), c.text);
}

// The view picker needs a history and a finished result, and stays enabled during a scan. The
// period menu needs a finished result and no running scan, and doesn't ask for a history. Both
// functions take two booleans, so swapped arguments would still compile: finished comes second in
// each.
TEST(ListPaneTexts, PickerAndPeriodMenuFollowTheResultTheHistoryAndTheScan) {
    struct Case { bool history; bool finished; bool scanning; bool picker; bool menu; };
    for (const auto& c : {Case{true, true, false, true, true}, Case{true, true, true, true, false},
                          Case{true, false, false, false, false}, Case{false, true, false, false, true},
                          Case{false, false, true, false, false}}) {
        EXPECT_EQ(ListPaneTexts::viewPickerEnabled(c.history, c.finished), c.picker);
        EXPECT_EQ(ListPaneTexts::periodMenuEnabled(c.scanning, c.finished), c.menu);
    }
}

// Files come as paths relative to the History folder, which the text puts before each. By default
// at most three are named and the others counted, so five files give three names and "and 2 more".
// One file gives the singular sentence, none an empty string.
TEST(ListPaneTexts, UnreadableSnapshotsAreNamedAFewAtATime) {
    struct Case {
        std::vector<std::string> files;
        std::string text;
    };
    for (const auto& [files, text] : {
             Case{{}, ""},
             Case{{"F/current.snap"}, "A snapshot could not be read: History/F/current.snap"},
             Case{{"F/1.snap", "F/2.snap.damaged"}, "2 snapshots could not be read: History/F/1.snap, History/F/2.snap.damaged"},
             Case{{"F/1.snap", "F/2.snap", "F/3.snap", "G/4.snap", "G/5.snap"},
                  "5 snapshots could not be read: History/F/1.snap, History/F/2.snap, History/F/3.snap and 2 more"},
         }) {
        EXPECT_EQ(ListPaneTexts::unreadableSnapshotsText(files), text);
    }
    // The second argument lowers how many are named, while the leading count still covers both
    // files.
    EXPECT_EQ(ListPaneTexts::unreadableSnapshotsText({"F/1.snap", "F/2.snap"}, 1),
              "2 snapshots could not be read: History/F/1.snap and 1 more");
}

TEST(ListPaneTexts, ComparisonNoteAndMenuHelp) {
    const auto en = utc();
    const SnapshotComparison c(snapshot({{"", 1}}, at(local(2025, 3, 10, 8))),
                               snapshot({{"", 2}}, at(local(2025, 3, 12, 15, 7))));
    // Both dates in the text come from the comparison; the baseline date of January 1 is not used
    // beside one. The scan's date equals that of the later snapshot, so no remark on the clock
    // follows.
    const auto compared = ListPaneTexts::comparisonNote(&c, local(2025, 1, 1), local(2025, 3, 12, 15, 7), en);
    ASSERT_TRUE(compared);
    EXPECT_EQ(compared->text, "Mar 10, 2025 at 8:00 AM → Mar 12, 2025 at 3:07 PM");
    EXPECT_EQ(compared->help, "The current scan is compared with the day snapshot at the start of this period, or the "
                              "earliest one when the history is shorter.");
    // A scan made while the clock read earlier is dated before the snapshots compared, which the note says.
    const auto earlier = ListPaneTexts::comparisonNote(&c, local(2025, 1, 1), local(2024, 3, 12, 15, 7), en);
    ASSERT_TRUE(earlier);
    EXPECT_EQ(earlier->text, "Mar 10, 2025 at 8:00 AM → Mar 12, 2025 at 3:07 PM\nThe scan on screen is dated Mar 12, "
                             "2024 at 3:07 PM, before these: the computer's clock was changed since they were made.");
    // The help changes along with the text: the later side of the comparison is no longer the scan
    // on screen, so it speaks of the snapshot dated latest instead of the current scan.
    EXPECT_EQ(earlier->help, "Snapshots are ordered by their dates: the one dated latest is compared with the day "
                             "snapshot at the start of this period before it, or the earliest one when the history is "
                             "shorter.");
    // Without a comparison a baseline date is enough for a note, which then has no help. With
    // neither of them there is no note at all.
    const auto baseline = ListPaneTexts::comparisonNote(nullptr, local(2025, 3, 11, 21, 30), std::nullopt, en);
    ASSERT_TRUE(baseline);
    EXPECT_EQ(baseline->text, "Baseline saved: Mar 11, 2025 at 9:30 PM. Changes appear after the next scan.");
    EXPECT_EQ(baseline->help, "");
    EXPECT_FALSE(ListPaneTexts::comparisonNote(nullptr, std::nullopt, std::nullopt, en));

    EXPECT_EQ(ListPaneTexts::periodMenuHelp(nullptr, "", en), "Changes appear after the next scan.");
    // The 1 B is the growth of the root from 1 to 2 bytes between the two snapshots.
    EXPECT_EQ(ListPaneTexts::periodMenuHelp(&c, "", en), "Since Mar 10: ▲ 1 B");
}
