/*
 * Checks the plain text made from one snapshot (a listing) or from a comparison of two (the
 * changes), down to tabs, header and line ends. The tests build small snapshots from the fixture,
 * with paths relative to the root that disk() sets, and pass the calendar explicitly so that
 * printed times do not depend on the machine. The expected strings pin row order, rounding and
 * wording together, so one change of format shows up in several tests.
 */
#include "SablemereCore/History/SnapshotText.hpp"

#include <cerrno>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/DirectoryLister.hpp"

namespace sablemere {
namespace {

using namespace analysisfixture;

// 2025-03-07 14:05:30 UTC.
const Date kLater = Date::fromUnixSeconds(1'741'356'330);
// Two days and one hour before kLater, 2025-03-05 13:05:30 UTC, so both the day and the hour
// differ in the header of a comparison.
const Date kEarlier = Date::fromUnixSeconds(1'741'356'330 - 2 * 86'400 - 3600);

// The threshold set here is the "10 MB" that comes back in the listing header, in the "Nothing of"
// line and in the phrases for folders that crossed it.
Options disk(std::string rootPath = "/Volumes/Disk", Date date = kLater) {
    Options options;
    options.threshold = 10 * MB;
    options.rootPath = std::move(rootPath);
    options.date = date;
    return options;
}

TEST(SnapshotText, Megabytes) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // Halves round up: 500,000 bytes give 1, 499,999 give 0. Negative sizes give 0. INT64_MAX ends
    // in 775,807 bytes and so rounds up to ...855, where adding half a megabyte before dividing
    // would overflow; 400,000 bytes less leaves 375,807 and rounds down.
    for (const auto& [bytes, text] : {Case{10'000'000, "10"}, Case{500'000, "1"}, Case{499'999, "0"}, Case{0, "0"},
                                      Case{-2'000'000, "0"}, Case{1'499'999, "1"}, Case{INT64_MIN, "0"},
                                      Case{INT64_MAX, "9223372036855"}, Case{INT64_MAX - 400'000, "9223372036854"}}) {
        EXPECT_EQ(SnapshotText::megabytes(bytes), text) << bytes;
    }
}

TEST(SnapshotText, ListingOfAFolderLargestFirst) {
    // The sizes do not add up on purpose: "opt/a" has 20 MB but its child 580 MB. The rows are
    // therefore seen to be ordered by size alone, not nested under their parents. Equal sizes stay
    // in the order given here, "opt/b" before "opt/a".
    const Snapshot s = snapshot({{"", 900 * MB}, {"Users", 300 * MB}, {"Users/ann", 300 * MB}, {"opt", 600 * MB},
                                 {"opt/b", 20 * MB}, {"opt/a", 20 * MB}, {"opt/a/c", 580 * MB}},
                                disk());
    EXPECT_EQ(SnapshotText::listing(s, "", "Disk", Calendar::utc()),
              "# Ferrowind: Disk, scanned 2025-03-07 14:05; sizes in MB (1 MB = 1,000,000 bytes); items of 10 MB and "
              "more\n"
              "900\t/Volumes/Disk\n"
              "600\t/Volumes/Disk/opt\n"
              "580\t/Volumes/Disk/opt/a/c\n"
              "300\t/Volumes/Disk/Users\n"
              "300\t/Volumes/Disk/Users/ann\n"
              "20\t/Volumes/Disk/opt/b\n"
              "20\t/Volumes/Disk/opt/a\n");
    // The chosen folder is a row of its own listing, and the paths stay absolute instead of
    // starting at that folder.
    EXPECT_EQ(SnapshotText::listing(s, "Users", "Disk", Calendar::utc()),
              "# Ferrowind: Disk, scanned 2025-03-07 14:05; sizes in MB (1 MB = 1,000,000 bytes); items of 10 MB and "
              "more\n"
              "300\t/Volumes/Disk/Users\n"
              "300\t/Volumes/Disk/Users/ann\n");
}

TEST(SnapshotText, ListingDatesFollowTheCalendarsTimeZone) {
    // Berlin is one hour ahead of UTC on this date, as summer time has not begun, so 14:05 reads
    // 15:05.
    const Snapshot s = snapshot({{"", 1}}, disk());
    EXPECT_TRUE(SnapshotText::listing(s, "", "Disk", Calendar("Europe/Berlin")).starts_with(
        "# Ferrowind: Disk, scanned 2025-03-07 15:05;"));
}

TEST(SnapshotText, ListingPathsAreCanonical) {
    // Joining the root "/" with a name must not double the slash: "/etc", not "//etc".
    EXPECT_TRUE(SnapshotText::listing(snapshot({{"", 20 * MB}, {"etc", 20 * MB}}, disk("/")), "", "Root", Calendar::utc())
                    .ends_with("\n20\t/\n20\t/etc\n"));
    // The data volume's mount path is written as "/", the path under which its files are normally
    // seen.
    EXPECT_TRUE(SnapshotText::listing(snapshot({{"", 20 * MB}}, disk("/System/Volumes/Data")), "", "Data", Calendar::utc())
                    .ends_with("\n20\t/\n"));
}

TEST(SnapshotText, ListingOfAFolderThatIsNotThere) {
    const std::string header =
        "# Ferrowind: Disk, scanned 2025-03-07 14:05; sizes in MB (1 MB = 1,000,000 bytes); items of 10 MB and more\n";
    // The message repeats the path as it was asked for, relative to the root, and the header still
    // comes first.
    EXPECT_EQ(SnapshotText::listing(snapshot({{"", 20 * MB}}, disk()), "Missing/dir", "Disk", Calendar::utc()),
              header + "# Nothing of 10 MB or more in Missing/dir\n");
    // A default snapshot has no rows, not even a root. The empty path leaves a space before the
    // line end.
    Snapshot empty;
    EXPECT_TRUE(SnapshotText::listing(empty, "", "Disk", Calendar::utc()).ends_with("# Nothing of 10 MB or more in \n"));
}

TEST(SnapshotText, ChangesWithPlacesReadByOneScanAndUncertainChanges) {
    // Marks a folder whose contents the scan could not read. Its size of 0 then means "unknown",
    // so "Locked" must not be reported as 200 MB smaller or as gone.
    constexpr NodeFlags unread = NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread;
    const Snapshot before = snapshot({{"", 1000 * MB}, {"Projects", 300 * MB}, {"Projects/app", 100 * MB},
                                      {"Projects2", 50 * MB}, {"Locked", 200 * MB}, {"Old", 40 * MB}},
                                     disk("/Volumes/Disk", kEarlier));
    const Snapshot after = snapshot({{"", 610 * MB, NodeKind::directory, NodeFlags::allocatedLowerBound},
                                     {"Projects", 120 * MB}, {"Projects/app", 100 * MB},
                                     {"Projects/new.iso", 20 * MB, NodeKind::file},
                                     {"Projects2", 80 * MB}, {"Locked", 0, NodeKind::directory, unread}},
                                    disk());
    const SnapshotComparison c(before, after);
    // The root fell from 1000 to 610 MB, but the 200 MB of "Locked" are left out of the earlier
    // side: 610 - (1000 - 200) = -190. Its total is still a lower bound, so it carries the "partly
    // unreadable" note and comes last despite the largest change. "Projects/app" has the same size
    // in both and gets no row.
    EXPECT_EQ(SnapshotText::changes(c, "", "Disk", Calendar::utc()),
              "# Ferrowind: Disk, changes from 2025-03-05 13:05 to 2025-03-07 14:05; in MB (1 MB = 1,000,000 bytes): "
              "change, size now, path\n"
              "# Not compared, read in only one of the scans (not the latest): /Volumes/Disk/Locked\n"
              "-180\t120\t/Volumes/Disk/Projects\n"
              "under 10 MB now\t\t/Volumes/Disk/Old\n"
              "+30\t80\t/Volumes/Disk/Projects2\n"
              "grew past 10 MB\t20\t/Volumes/Disk/Projects/new.iso\n"
              "-190\t610\t/Volumes/Disk\t(partly unreadable)\n");
    // Folders are matched by whole path components: "Projects2" shares the prefix but is not
    // inside "Projects". The note on "Locked" goes too, since that folder lies outside the chosen
    // one.
    EXPECT_EQ(SnapshotText::changes(c, "Projects", "Disk", Calendar::utc()),
              "# Ferrowind: Disk, changes from 2025-03-05 13:05 to 2025-03-07 14:05; in MB (1 MB = 1,000,000 bytes): "
              "change, size now, path\n"
              "-180\t120\t/Volumes/Disk/Projects\n"
              "grew past 10 MB\t20\t/Volumes/Disk/Projects/new.iso\n");

    // With the sides swapped it is the earlier scan that could not read the folder, and the note
    // has to name that side. Asking for the unread folder itself still gives the note.
    const SnapshotComparison reversed(after, before);
    EXPECT_TRUE(SnapshotText::changes(reversed, "Locked", "Disk", Calendar::utc())
                    .ends_with("\n# Not compared, read in only one of the scans (not the earlier): /Volumes/Disk/Locked\n"));
}

// The copied text says what the table says of a folder one snapshot lacks: it may only have crossed the size
// below which snapshots keep no folder, unless it is known new or gone.
TEST(SnapshotText, ChangesOfFoldersThatCrossedTheThresholdSayItAsTheTableDoes) {
    Options earlier = disk("/Volumes/Disk", kEarlier);
    earlier.colors = true;
    Options later = disk();
    later.colors = true;
    // "made" was created after the earlier scan, as the later one read it: new.
    later.created = {{"made", kEarlier.addingSeconds(60)}};
    SnapshotComparison c(snapshot({{"", 100 * MB}, {"shrink", 25 * MB}, {"deleted", 30 * MB}}, earlier),
                         snapshot({{"", 100 * MB}, {"small", 25 * MB}, {"made", 20 * MB}}, later));
    // The disk now: "shrink" is a folder there, "deleted" is not there at all.
    class Disk final : public DirectoryLister {
    public:
        // The stub follows two conventions: calls that yield a descriptor or a length report
        // failure as a negative errno, while the stat calls return 0 or a positive errno.
        int openDirectory(int, const char*) const override { return -ENOENT; }
        void closeDirectory(int) const override {}
        long readEntries(int, char*, std::size_t) const override { return -ENOENT; }
        int statEntry(int, const char* path, EntryStatus& status) const override {
            // The comparison asks with absolute paths, so the root has to be part of the string.
            // Any other path counts as missing, which is what turns "deleted" into "gone".
            if (std::string_view(path) != "/Volumes/Disk/shrink") return ENOENT;
            status.type = EntryType::directory;
            return 0;
        }
        int statDescriptor(int, EntryStatus&) const override { return ENOENT; }
        int readSmallFile(int, const char*, std::size_t, std::string&) const override { return ENOENT; }
    };
    // Changes the comparison in place, so it has to run before the text is made. A folder found on
    // the disk has merely shrunk below the threshold; one that is not found is gone.
    c.settleThresholdCrossings(Disk());
    // Under the threshold the size now is not known: the column is left empty, where a gone folder's is 0.
    EXPECT_EQ(SnapshotText::changes(c, "", "Disk", Calendar::utc()),
              "# Ferrowind: Disk, changes from 2025-03-05 13:05 to 2025-03-07 14:05; in MB (1 MB = 1,000,000 bytes): "
              "change, size now, path\n"
              "gone\t0\t/Volumes/Disk/deleted\n"
              "grew past 10 MB\t20\t/Volumes/Disk/small\n"
              "new\t20\t/Volumes/Disk/made\n"
              "under 10 MB now\t\t/Volumes/Disk/shrink\n");
}

TEST(SnapshotText, ChangesWithoutChangesAreTheHeaderAlone) {
    const Snapshot s = snapshot({{"", 20 * MB}}, disk());
    // Comparing a snapshot with itself gives the same time twice in the header, and the unchanged
    // 20 MB root gets no row.
    const std::string text = SnapshotText::changes(SnapshotComparison(s, s), "", "Disk", Calendar::utc());
    EXPECT_EQ(text,
              "# Ferrowind: Disk, changes from 2025-03-07 14:05 to 2025-03-07 14:05; in MB (1 MB = 1,000,000 bytes): "
              "change, size now, path\n");
}

}  // namespace
}  // namespace sablemere
