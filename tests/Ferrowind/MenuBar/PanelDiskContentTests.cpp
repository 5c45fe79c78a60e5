// What one disk's entry of the tray panel shows, from hand-made volumes and change summaries, in a zone
// where a calendar day is not 24 hours of UTC.
#include "Ferrowind/MenuBar/PanelDiskContent.hpp"

#include <gtest/gtest.h>

#include "Ferrowind/MenuBar/DiskChanges.hpp"

namespace ferrowind {
namespace {

using sablemere::Calendar;
using sablemere::Date;
using sablemere::SnapshotChange;

// Turns one volume and its optional change summary into the texts, bar and places of a panel
// entry, without a model or a machine. The fixture supplies fixed values for the time, the zone,
// the home folder and the disk number; a test fills in the volume or summary fields it is about
// and calls make(). Days are counted by the calendar of the zone: 23:50 on March 11 in New York is
// 03:50 UTC on March 12, the same UTC day as `now`, and must still read "yesterday".
constexpr std::int64_t GB = 1'000'000'000;

class PanelDiskContentTest : public ::testing::Test {
protected:
    TextLocale locale = TextLocale::enUS(Calendar("America/New_York"));
    // Takes wall clock time in New York in 2025; the calendar works out the offset, which is five
    // hours from UTC in February and four by March 12.
    Date local(int month, int day, int hour, int minute = 0) const {
        return locale.calendar.date({2025, month, day, hour, minute, 0});
    }
    // Its initializer calls local(), which reads `locale`, so `locale` has to be declared above
    // it.
    Date now = local(3, 12, 9, 30);

    // An empty optional means that the volume doesn't know the figure, which is not the same as
    // zero. The name carries markup to show that it comes through as it is.
    static VolumeEntry volume(std::optional<std::int64_t> total, std::optional<std::int64_t> available,
                              std::optional<bool> isInternal = true) {
        VolumeEntry made;
        made.url = sablemere::FileURL::directory("/media/ann/Data");
        made.name = "Data <b>";
        made.totalBytes = total;
        made.availableBytes = available;
        made.isInternal = isInternal;
        return made;
    }
    // A null `changes` stands for a disk without snapshots. The default disk has 250 of 1000 GB
    // free, and the 2 passed on here comes back as content.number.
    PanelDiskContent make(const DiskChanges* changes, const VolumeEntry& disk = volume(1000 * GB, 250 * GB),
                          bool alerted = false) const {
        return PanelDiskContent::make(disk, changes, 2, alerted, now, "/home/ann", locale);
    }
    // Leaves day, month and hotspots unset, so a test adds just the parts it looks at.
    DiskChanges changes(Date scannedAt) const {
        DiskChanges made;
        made.volume = volume(1000 * GB, 250 * GB);
        made.scannedAt = scannedAt;
        return made;
    }
    static std::vector<std::string> changeTexts(const PanelDiskContent& content) {
        std::vector<std::string> texts;
        for (const auto& change : content.changes) texts.push_back(change.label.plainText() + " " + change.since);
        return texts;
    }
};

TEST_F(PanelDiskContentTest, TitleLineFreeSpaceAndBarFollowWhatTheVolumeKnows) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> total;
        std::optional<std::int64_t> available;
        std::optional<bool> isInternal;
        std::optional<std::string> availableText;
        std::optional<double> used;
        const char* symbol;
    };
    // The bar is (total - available) / total, kept within 0 and 1: (1000 - 250) / 1000 = 0.75,
    // 2000 GB free would give -1 and becomes 0, and -5 GB would give 1.005 and becomes 1. A
    // missing figure or a total of zero gives no bar. INT64_MAX minus INT64_MIN doesn't fit into
    // 64 bits, yet has to end at 1.
    const Case cases[] = {
        {"known sizes", 1000 * GB, 250 * GB, true, "250 GB available", 0.75, "internaldrive.fill"},
        {"external", 1000 * GB, 250 * GB, false, "250 GB available", 0.75, "externaldrive.fill"},
        {"internal unknown", 1000 * GB, 250 * GB, std::nullopt, "250 GB available", 0.75, "internaldrive.fill"},
        {"no total", std::nullopt, 250 * GB, true, "250 GB available", std::nullopt, "internaldrive.fill"},
        {"total zero", 0, 0, true, "0 B available", std::nullopt, "internaldrive.fill"},
        {"no free space figure", 1000 * GB, std::nullopt, true, std::nullopt, std::nullopt, "internaldrive.fill"},
        {"more free than total", 1000 * GB, 2000 * GB, true, "2.00 TB available", 0.0, "internaldrive.fill"},
        {"negative free space", 1000 * GB, -5 * GB, true, "0 B available", 1.0, "internaldrive.fill"},
        {"extremes", INT64_MAX, INT64_MIN, true, std::nullopt, 1.0, "internaldrive.fill"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const auto content = make(nullptr, volume(item.total, item.available, item.isInternal));
        // The "extremes" case has a free space figure but no expected text: its wording is left
        // open, and the next check asks just that there is a text.
        if (item.availableText) {
            EXPECT_EQ(content.availableText, item.availableText);
        }
        EXPECT_EQ(content.availableText.has_value(), item.available.has_value());
        EXPECT_EQ(content.usedFraction, item.used);
        // The external symbol needs a definite `false`; an unknown isInternal is shown as
        // internal.
        EXPECT_EQ(content.symbol, item.symbol);
        EXPECT_EQ(content.hoverID, "disk /media/ann/Data");
        EXPECT_EQ(content.accessibleName, "Open Data <b>");
        EXPECT_EQ(content.number, 2);
    }
}

TEST_F(PanelDiskContentTest, WithoutSnapshotsOnlyTheInvitationToScan) {
    // The alert is passed in from outside, so it shows even for a disk that has no snapshots.
    const auto content = make(nullptr, volume(1000 * GB, 250 * GB), true);
    EXPECT_TRUE(content.isAlerted);
    EXPECT_EQ(content.snapshotLine, "No snapshots yet: scan it once in Ferrowind.");
    EXPECT_TRUE(content.changes.empty());
    EXPECT_FALSE(content.placesHeading);
    EXPECT_TRUE(content.places.empty());
}

TEST_F(PanelDiskContentTest, ChangeLineShowsTheDayAndAMonthThatStartsElsewhere) {
    using Change = DiskChanges::Change;
    // Less than ten hours before `now`, but on the day before by the local calendar.
    const Date yesterday = local(3, 11, 23, 50);
    const Date monthAgo = local(2, 10, 8);
    struct Case {
        const char* name;
        std::optional<Change> day;
        std::optional<Change> month;
        std::vector<std::string> texts;
    };
    // The month is dropped when it starts from the same snapshot as the day, even if the amounts
    // differ. The arrow carries the sign, so -3.4 GB reads "▼ 3.40 GB", and the third field of a
    // Change adds the "≈". March 10, 23:59 is under 34 hours ago but two calendar days back, so it
    // gets a date.
    const Case cases[] = {
        {"both", Change{1'200'000'000, yesterday}, Change{-3'400'000'000, monthAgo},
         {"▲ 1.20 GB since yesterday", "▼ 3.40 GB since Feb 10"}},
        {"both from one snapshot", Change{1'200'000'000, yesterday}, Change{9 * GB, yesterday},
         {"▲ 1.20 GB since yesterday"}},
        {"month alone", std::nullopt, Change{9 * GB, monthAgo, true}, {"≈ ▲ 9.00 GB since Feb 10"}},
        {"no change", Change{0, yesterday}, std::nullopt, {"no change since yesterday"}},
        {"two days ago is a date", Change{5, local(3, 10, 23, 59)}, std::nullopt, {"▲ 5 B since Mar 10"}},
        {"neither", std::nullopt, std::nullopt, {}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        DiskChanges summary = changes(local(3, 12, 6));
        summary.day = item.day;
        summary.month = item.month;
        EXPECT_EQ(changeTexts(make(&summary)), item.texts);
    }
}

TEST_F(PanelDiskContentTest, SnapshotLineTellsTheAgeUnlessTakenToday) {
    struct Case {
        Date scannedAt;
        std::optional<std::string> line;
    };
    // A snapshot from today needs no line, even one from midnight. Before that the age decides the
    // form: 23:59 is 9 h 31 min ago and rounds down to 9 hours, 7:00 on March 11 is 26.5 hours ago
    // and reads "yesterday", and two days back gives the full date and time.
    const Case cases[] = {
        {local(3, 12, 0, 0), std::nullopt},
        {local(3, 12, 9, 29), std::nullopt},
        {local(3, 11, 23, 59), "Snapshot 9 hours ago"},
        {local(3, 11, 7, 0), "Snapshot yesterday"},
        {local(3, 10, 9, 30), "Snapshot Mar 10, 2025 at 9:30 AM"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.line.value_or("none"));
        const DiskChanges summary = changes(item.scannedAt);
        EXPECT_EQ(make(&summary).snapshotLine, item.line);
    }
}

TEST_F(PanelDiskContentTest, PlacesThatGrewOnlyWithTheirStart) {
    DiskChanges summary = changes(local(3, 12, 6));
    SnapshotChange grew;
    grew.relativePath = "ann/Projects";
    grew.path = "/home/ann/Projects";
    // The place shows its growth, after minus before: 3 GB - 1 GB = 2.00 GB.
    grew.before = 1 * GB;
    grew.after = 3 * GB;
    SnapshotChange appeared;
    appeared.kind = SnapshotChange::Kind::appeared;
    appeared.relativePath = "srv/<i>new</i>";
    appeared.path = "/srv/<i>new</i>";
    // No `before` is set for a folder that is new, so its whole size counts as growth: 500 MB.
    appeared.after = 500'000'000;
    summary.hotspots = {grew, appeared};

    EXPECT_FALSE(make(&summary).placesHeading);  // no start
    EXPECT_TRUE(make(&summary).places.empty());
    // Places need both the list and the time it counts from; with the start set, the same hotspots
    // now appear, and the heading words it like the change line does.
    summary.hotspotsSince = local(3, 11, 5);
    const auto content = make(&summary);
    EXPECT_EQ(content.placesHeading, "Grew most since yesterday");
    ASSERT_EQ(content.places.size(), 2U);
    EXPECT_EQ(content.places[0].hoverID, "place /home/ann/Projects");
    // Paths under the home folder passed to make() are shortened with "~"; /srv lies outside it
    // and keeps its full path.
    EXPECT_EQ(content.places[0].toolTip, "~/Projects");
    EXPECT_EQ(content.places[0].texts, (CompactPath{"Projects", "~"}));
    EXPECT_EQ(content.places[0].change.plainText(locale), "▲ 2.00 GB");
    EXPECT_EQ(content.places[1].relativePath, "srv/<i>new</i>");
    EXPECT_EQ(content.places[1].toolTip, "/srv/<i>new</i>");
    EXPECT_EQ(content.places[1].change.plainText(locale), "▲ 500 MB");

    // The start alone isn't enough either: without places the heading goes too, so it can't stand
    // over an empty list.
    summary.hotspots.clear();
    EXPECT_FALSE(make(&summary).placesHeading);
}

}  // namespace
}  // namespace ferrowind
