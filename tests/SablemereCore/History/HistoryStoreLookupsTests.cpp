// Lookups of places in the history and the snapshot that stands for a period.
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "SablemereCore/History/UnreadableSnapshot.hpp"
#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"

namespace sablemere {
namespace {

using namespace storefixture;

// Snapshot sizes below are whole multiples of this, so a test can tell which saved snapshot
// answered by comparing a total such as 300 * MB.
constexpr std::int64_t MB = 1'000'000;

// Fills in only the id, the date and a file name made from the id, and writes nothing to disk. An
// id of 999 gives "999.snap", a name of the right form whose file does not exist unless a test
// makes it.
HistoryEntry dated(std::int64_t id, Date date) {
    HistoryEntry e;
    e.id = id;
    e.date = date;
    e.file = std::to_string(id) + ".snap";
    return e;
}

// Covering goes by whole path components within one volume. For the place "Projects/app" the
// sources "Proj" and "Pro/x" share leading letters but are not its parents, and
// "Projects/app/build" lies below it, so only "Projects" and the volume's root remain, the longer
// path first.
TEST(HistoryStoreLookups, CoveringSourcesAreTheMostSpecificFirst) {
    StoreHarness h;
    auto store = h.open();
    for (const HistorySource& source : {HistorySource{"V", ""}, HistorySource{"V", "Projects"},
                                        HistorySource{"V", "Projects/app/build"}, HistorySource{"V", "Proj"},
                                        HistorySource{"W", ""}, HistorySource{"V", "Other"}, HistorySource{"V", "Pro/x"}}) {
        // Each save under a source not seen before adds that source to the index, which is what
        // the count of seven at the end checks.
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), source, std::nullopt, std::nullopt));
    }
    EXPECT_EQ(store->sourcesCovering({"V", "Projects/app"}),
              (std::vector<HistorySource>{{"V", "Projects"}, {"V", ""}}));
    // A source covers its own path too: "Projects" is its own first answer, before the root.
    EXPECT_EQ(store->sourcesCovering({"V", "Projects"}), (std::vector<HistorySource>{{"V", "Projects"}, {"V", ""}}));
    // Paths of equal length keep their index order.
    EXPECT_EQ(store->sourcesCovering({"V", "Other"}), (std::vector<HistorySource>{{"V", "Other"}, {"V", ""}}));
    // No source was saved on volume X, not even a root, so a path known on another volume does not
    // help.
    EXPECT_TRUE(store->sourcesCovering({"X", "Projects"}).empty());
    EXPECT_EQ(store->sources().size(), 7u);
}

// An empty result and no result mean different things here. "Projects" under "Projects" gives "",
// the source itself, while a place outside the source gives nullopt.
TEST(HistoryStoreLookups, RelativePaths) {
    struct Case {
        std::string place;
        std::string source;
        std::optional<std::string> relative;
    };
    // The source has to end where a component ends, so "Projects/ap" does not hold
    // "Projects/app/build". The accented names are compared byte by byte: the precomposed C3 A9
    // and the letter e followed by CC 81 look alike but do not match, while the same decomposed
    // bytes on both sides leave "x".
    for (const Case& c : {Case{"Projects/app/build", "Projects/app", "build"}, Case{"Projects/app/build", "Projects/ap", std::nullopt},
                          Case{"Projects/app/build", "", "Projects/app/build"}, Case{"Projects", "Projects", ""},
                          Case{"", "Projects", std::nullopt}, Case{"Caf\xC3\xA9/x", "Cafe\xCC\x81", std::nullopt},
                          Case{"Cafe\xCC\x81/x", "Cafe\xCC\x81", "x"}}) {
        EXPECT_EQ(HistoryStore::relativePath(c.place, c.source), c.relative) << c.place << " under " << c.source;
    }
}

/// The whole disk and its Projects folder, each with a current snapshot of its own time.
struct CurrentSnapshots : ::testing::Test {
    // Opens a fresh store and saves the disk first, then Projects. The sizes for the app folder
    // differ on purpose: 300 MB in the disk's snapshot and 200 MB in the Projects one, so a total
    // names the source it came from. A failed ASSERT here ends only this helper, not the test that
    // called it.
    void saveBoth(Date diskDate, Date folderDate, bool diskHoldsApp = true) {
        store = h.open();
        std::vector<std::pair<std::string, std::int64_t>> disk{{"", 900 * MB}, {"Projects", 400 * MB}};
        // Left out, the disk's snapshot still holds Projects but not the folder inside it, which
        // makes a newer scan that never saw the place.
        if (diskHoldsApp) disk.push_back({"Projects/app", 300 * MB});
        ASSERT_TRUE(store->save(encoded(snapshotAt(diskDate, disk)), kDisk, std::nullopt, std::nullopt));
        ASSERT_TRUE(store->save(encoded(snapshotAt(folderDate, {{"", 400 * MB}, {"app", 200 * MB}})), kProjects,
                                std::nullopt, std::nullopt));
    }

    StoreHarness h;
    std::unique_ptr<HistoryStore> store;
    // No snapshot is saved for this place itself. It is found inside the others, as "Projects/app"
    // in the disk's snapshot and as "app" in the Projects one.
    const HistorySource app{"DISK-UUID", "Projects/app"};
};

// The disk was scanned at 12:00 and Projects at 9:00, so the date decides before the depth of the
// source does, and the answer is the disk's 300 MB.
TEST_F(CurrentSnapshots, TheNewestScanThatSawThePlaceWins) {
    saveBoth(utc(2024, 3, 15, 12), utc(2024, 3, 15, 9));
    const auto found = store->currentSnapshot(app);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->total(), 300 * MB);
}

// With the dates tied at 12:00 the deeper source answers for the app folder, giving 200 MB.
// Projects measures 400 MB in both snapshots, so that line checks the size and not which source
// gave it.
TEST_F(CurrentSnapshots, OfEqualDatesTheMoreSpecificSourceWins) {
    saveBoth(utc(2024, 3, 15, 12), utc(2024, 3, 15, 12));
    EXPECT_EQ(store->currentSnapshot(app)->total(), 200 * MB);
    EXPECT_EQ(store->currentSnapshot(kProjects)->total(), 400 * MB);
    EXPECT_EQ(store->currentSnapshot(kDisk)->total(), 900 * MB);
}

// Candidates are tried in turn, and one that cannot answer hands over to the next. The disk's
// newer snapshot lacks the app folder, so the older Projects one answers with 200 MB.
TEST_F(CurrentSnapshots, ASnapshotWithoutThePlaceOrUnreadableIsPassedOver) {
    saveBoth(utc(2024, 3, 15, 12), utc(2024, 3, 15, 9), /*diskHoldsApp=*/false);
    EXPECT_EQ(store->currentSnapshot(app)->total(), 200 * MB);
    EXPECT_EQ(store->currentSnapshot({"DISK-UUID", "Projects/app/missing"}), std::nullopt);
    // The same open store has just read this file for the lookup above, so the next lines hold
    // only if the changed file is read again and not answered from an earlier decode.
    writeText(h.folderOf(*store, kProjects) / "current.snap", "damaged");
    EXPECT_EQ(store->currentSnapshot(app), std::nullopt);
    // The damaged file belongs to Projects itself, yet the place still has an answer, because the
    // disk's snapshot holds Projects at 400 MB.
    EXPECT_EQ(store->currentSnapshot(kProjects)->total(), 400 * MB);
}

// The volume is part of a place's identity: the path "Projects" exists in the store, but on
// another disk. Every lookup then reports nothing through an empty value, and none of them fails.
TEST_F(CurrentSnapshots, APlaceWithoutACoveringSourceHasNoSnapshots) {
    saveBoth(utc(2024, 3, 15, 12), utc(2024, 3, 15, 9));
    const HistorySource elsewhere{"OTHER-DISK", "Projects"};
    EXPECT_EQ(store->currentSnapshot(elsewhere), std::nullopt);
    EXPECT_EQ(store->snapshot(elsewhere, HistoryPeriod::all, utc(2025, 1, 1)), std::nullopt);
    EXPECT_TRUE(store->entries(elsewhere).empty());
    EXPECT_EQ(store->currentEntry(elsewhere), std::nullopt);
    EXPECT_EQ(store->selectedEntries(elsewhere, HistoryPeriod::all, utc(2025, 1, 1)), std::nullopt);
    EXPECT_EQ(store->latestEntryBytes(elsewhere), std::nullopt);
}

// The two walks run in opposite orders over the same two sources. Current files go newest first,
// so the disk's 12:00 comes before Projects' 9:00; for the period "all" the oldest dated snapshot
// is preferred, so Projects comes first.
TEST_F(CurrentSnapshots, VisitorsAreOfferedTheFilesInTheOrderTheLookupsTryThem) {
    saveBoth(utc(2024, 3, 15, 12), utc(2024, 3, 15, 9));
    using Offer = std::tuple<HistorySource, std::int64_t, std::string>;
    const auto offers = [&](bool acceptFirst, bool current) {
        std::vector<Offer> offered;
        // Returning true accepts the offer and ends the walk, and returning false asks for the
        // next candidate. The third argument is the place's path within the offered source, which
        // a visitor needs to find the place in that snapshot.
        const auto visit = [&](const HistorySource& source, const HistoryEntry& entry, const std::string& relative) {
            offered.emplace_back(source, entry.id, relative);
            return acceptFirst;
        };
        if (current) {
            store->visitCurrentCandidates(app, visit);
        } else {
            // The reference is the day after both saves, so both dated snapshots lie before it and
            // qualify as candidates.
            store->visitPeriodCandidates(app, HistoryPeriod::all, utc(2024, 3, 16), visit);
        }
        return offered;
    };
    // The ids are taken from the store because it assigns them on saving. Each source was saved
    // once, so its first dated entry is its only one.
    const Offer diskCurrent{kDisk, store->currentEntry(kDisk)->id, "Projects/app"};
    const Offer folderCurrent{kProjects, store->currentEntry(kProjects)->id, "app"};
    const Offer diskDated{kDisk, store->entries(kDisk).front().id, "Projects/app"};
    const Offer folderDated{kProjects, store->entries(kProjects).front().id, "app"};
    // Current files newest first; dated ones as the period rule picks them, a refused one giving way.
    EXPECT_EQ(offers(false, true), (std::vector<Offer>{diskCurrent, folderCurrent}));
    EXPECT_EQ(offers(true, true), (std::vector<Offer>{diskCurrent}));
    EXPECT_EQ(offers(false, false), (std::vector<Offer>{folderDated, diskDated}));
    EXPECT_EQ(offers(true, false), (std::vector<Offer>{folderDated}));
}

// The failures fall into three kinds: an entry the store refuses to look up, a file the platform
// cannot open, and a file that opens but does not decode. Callers can tell them apart by the
// alternative the error holds.
TEST(HistoryStoreLookups, ReadingAStoredSnapshotReportsEachFailure) {
    StoreHarness h;
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    const HistoryEntry current = *store->currentEntry(kDisk);
    // The unchanged entry reads well, so each refusal below comes from the one thing altered
    // before it.
    ASSERT_TRUE(store->snapshot(kDisk, current));

    // The entry is real, but it is asked for under a source that was never saved, and an entry
    // counts only together with its source.
    const auto unknown = store->snapshot(kProjects, current);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), HistoryStore::Error{HistoryStore::StoreError::unknownEntry});

    // Only the file name of a good entry is replaced. A name that leads out of the source folder,
    // is empty, or is a file other than a snapshot gives unknownEntry, so an entry's name cannot
    // be used to reach the index or the source's own file.
    HistoryEntry elsewhere = current;
    for (const char* file : {"../../index.json", "/etc/passwd", "source.json", "..", ""}) {
        elsewhere.file = file;
        const auto refused = store->snapshot(kDisk, elsewhere);
        ASSERT_FALSE(refused) << file;
        EXPECT_EQ(refused.error(), HistoryStore::Error{HistoryStore::StoreError::unknownEntry}) << file;
    }

    // A file that is not (or no longer) one of the record's entries is read all the same.
    const HistoryEntry gone = dated(999, utc(2024, 3, 1));
    const auto missing = store->snapshot(kDisk, gone);
    ASSERT_FALSE(missing);
    ASSERT_TRUE(std::holds_alternative<PlatformError>(missing.error()));
    EXPECT_EQ(std::get<PlatformError>(missing.error()).code, ENOENT);

    writeText(h.folderOf(*store, kDisk) / "current.snap", "FRWZ");
    const auto damaged = store->snapshot(kDisk, current);
    ASSERT_FALSE(damaged);
    EXPECT_TRUE(std::holds_alternative<Snapshot::DecodingError>(damaged.error()));
}

// A file that cannot be opened as it stands (permissions, as a run as root leaves them; a folder in its place;
// a read error) is named among the files that do not read, as a damaged one is, so that what asks passes over
// it to the dated snapshots; a refusal that says nothing of the file (memory, descriptors, a file changing while
// read) is not.
TEST(HistoryStoreLookups, ACurrentSnapshotThatCannotBeOpenedIsNamedAsADamagedOneIs) {
    struct Case {
        const char* what;
        int error;  // refused when opened; 0: a folder in the file's place
        bool named;
    };
    const Case cases[] = {
        {"no permission", EACCES, true},
        {"not permitted", EPERM, true},
        {"a read error", EIO, true},
        {"a folder in its place", 0, true},
        {"no memory", ENOMEM, false},
        {"no descriptor", EMFILE, false},
        {"changing while read", EAGAIN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreHarness h;
        // Each case gets its own file system, so a failure set for one does not carry over into
        // the next.
        const auto files = std::make_shared<FaultyFileSystem>();
        auto store = h.openOn(files);
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
        const HistoryEntry current = *store->currentEntry(kDisk);
        const fs::path file = h.folderOf(*store, kDisk) / "current.snap";
        // The fault is put in place only after the save, so the store holds a proper entry for a
        // file that then stops opening.
        if (c.error != 0) {
            files->fail("readFile", "/current.snap", c.error);
        } else {
            fs::remove(file);
            fs::create_directory(file);
        }
        // The refused read comes before the names are asked for, since it is the read that finds
        // out what is wrong with the file.
        const auto refused = store->snapshot(kDisk, current);
        ASSERT_FALSE(refused);
        ASSERT_TRUE(std::holds_alternative<PlatformError>(refused.error()));
        // Reading a folder as if it were a file reports EISDIR, which stands in for the 0 of that
        // case.
        EXPECT_EQ(std::get<PlatformError>(refused.error()).code, c.error != 0 ? c.error : EISDIR);
        const std::string folder = h.folderOf(*store, kDisk).filename().string();
        EXPECT_EQ(store->unreadableFiles(kDisk),
                  c.named ? std::vector<std::string>{folder + "/current.snap"} : std::vector<std::string>{});
    }
}

// The same when the index is rebuilt (missing or damaged) and leaves the file out: the store that opens names
// the current or dated file that cannot be opened, or that does not decode and cannot be moved aside, and keeps
// it where it is; one moved aside is named by its new name; a refusal that says nothing of the file is not named.
TEST(HistoryStoreLookups, AFileARebuiltIndexLeavesOutIsNamedWhenItCannotBeOpened) {
    // The last two differ in whether the store may rename the file: a damaged one is moved aside,
    // while a stuck one stays where it is because the move is refused.
    enum class Make : std::uint8_t { refusedOpen, folder, damaged, damagedStuck };
    struct Case {
        const char* what;
        Make make;
        int error;  // refused when opened
        std::string named;  // the name the file is named by, after "<folder>/<file>"; empty: not named
    };
    const Case cases[] = {
        {"no permission", Make::refusedOpen, EACCES, ""},
        {"not permitted", Make::refusedOpen, EPERM, ""},
        {"a read error", Make::refusedOpen, EIO, ""},
        {"a folder in its place", Make::folder, 0, ""},
        {"damaged", Make::damaged, 0, ".damaged"},
        {"damaged, and its folder refuses to move it", Make::damagedStuck, 0, ""},
        {"no memory", Make::refusedOpen, ENOMEM, "-"},
        {"no descriptor", Make::refusedOpen, EMFILE, "-"},
        {"changing while read", Make::refusedOpen, EAGAIN, "-"},
    };
    // Both kinds of file, both ways of losing the index and nine faults make 36 runs, each with
    // its own store folder and file system.
    for (const bool current : {true, false}) {
        for (const char* index : {"missing", "damaged"}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(current ? "current" : "dated") + ", index " + index + ", " + c.what);
                StoreHarness h;
                const auto files = std::make_shared<FaultyFileSystem>();
                std::string folder;
                std::string file;
                {
                    auto store = h.openOn(files);
                    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
                    folder = h.folderOf(*store, kDisk).filename().string();
                    // The store picks the number in a dated file's name, so the name is read from
                    // the entry. The single save leaves one dated file and one current file.
                    file = current ? "current.snap" : store->entries(kDisk).front().file;
                }
                const fs::path path = h.directory() / folder / file;
                switch (c.make) {
                case Make::refusedOpen: files->fail("readFile", "/" + file, c.error); break;
                case Make::folder:
                    fs::remove(path);
                    fs::create_directory(path);
                    break;
                case Make::damagedStuck:
                    // Refuses the move to the ".damaged" name, then falls through so that the file
                    // gets the same undecodable content as in the plain damaged case.
                    files->fail("moveWithoutReplacing", "/" + file + ".damaged", EACCES);
                    [[fallthrough]];
                case Make::damaged: writeText(path, "FRWZ"); break;
                }
                // A missing index and one that does not parse both have to lead to a rebuild with
                // the same result.
                if (std::string(index) == "missing") {
                    fs::remove(h.directory() / "index.json");
                } else {
                    writeText(h.directory() / "index.json", "{");
                }

                // Opening does the whole work here: the rebuild tries the files itself, so no
                // lookup is needed before the names are asked for. The same file system is passed
                // on, which keeps the refusals in force.
                const auto store = h.openOn(files);
                // The file left out was the only one of its kind, so either there is no current
                // entry or the list of dated entries is empty.
                EXPECT_FALSE(current ? store->currentEntry(kDisk).has_value() : !store->entries(kDisk).empty());
                // A "-" expects no name at all. Any other value is added to the file's path within
                // the store, so "" expects the file under its own name and ".damaged" expects, for
                // example, "current.snap.damaged".
                const std::vector<std::string> named =
                    c.named == "-" ? std::vector<std::string>{} : std::vector<std::string>{folder + "/" + file + c.named};
                EXPECT_EQ(store->unreadableFiles(kDisk), named);
                // Only a damaged file that could be moved has left its old path. A folder, a
                // refused file and a stuck one are still there.
                EXPECT_EQ(fs::exists(path), c.make != Make::damaged);
                // A copy for another thread names it alike.
                EXPECT_EQ(store->readingCopy()->unreadableFiles(kDisk), store->unreadableFiles(kDisk));
            }
        }
    }
}

// The words that say why files do not read follow what this process found of each: a file that cannot be opened
// as it stands (permissions, a folder in its place) is said to be so, never damaged; files of several reasons
// give each; a file moved aside is damaged. The same after a rebuild left the file out.
TEST(HistoryStoreLookups, WhyAFileDoesNotReadIsSaidAsItWasFound) {
    struct Case {
        const char* what;
        const char* current;  // how each file is refused: "", "damaged", "moved aside", "folder", "EACCES", "EIO"
        const char* dated;
        bool rebuilt;
        std::string text;
        std::string clause;
    };
    const Case cases[] = {
        {"damaged", "damaged", "", false, "could not be read (damaged)", "it is damaged"},
        {"moved aside", "moved aside", "", false, "could not be read (damaged)", "it is damaged"},
        {"no permission", "EACCES", "", false, "can't be opened (no permission)", "it can't be opened (no permission)"},
        {"a folder in its place", "folder", "", false, "can't be opened (not a file)", "it can't be opened (not a file)"},
        {"a read error", "EIO", "", false, "could not be read (read error)", "it can't be read (read error)"},
        {"two without permission", "EACCES", "EACCES", false, "can't be opened (no permission)",
         "they can't be opened (no permission)"},
        {"two that cannot be opened", "EACCES", "folder", false, "can't be opened (no permission; not a file)",
         "they can't be opened (no permission; not a file)"},
        {"damaged beside no permission", "EACCES", "damaged", false, "could not be read (damaged; no permission)",
         "they can't be read (damaged; no permission)"},
        {"no permission, rebuilt", "EACCES", "", true, "can't be opened (no permission)",
         "it can't be opened (no permission)"},
        {"a folder in its place, rebuilt", "folder", "", true, "can't be opened (not a file)",
         "it can't be opened (not a file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreHarness h;
        const auto files = std::make_shared<FaultyFileSystem>();
        auto store = h.openOn(files);
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
        const fs::path folder = h.folderOf(*store, kDisk);
        const std::vector<std::pair<std::string_view, HistoryEntry>> refused{{c.current, *store->currentEntry(kDisk)},
                                                                             {c.dated, store->entries(kDisk).front()}};
        // Applies one fault to the current file and one to the dated file. An empty word leaves
        // the file as it is, and only refused files count towards the names below.
        for (const auto& [how, entry] : refused) {
            const fs::path path = folder / entry.file;
            if (how == "damaged") writeText(path, "FRWZ");
            // Renames the file by hand, as the store would on moving it aside, and skips the read:
            // the ".damaged" name alone has to be enough for the file to be listed as damaged.
            if (how == "moved aside") {
                fs::rename(path, folder / (entry.file + ".damaged"));
                continue;
            }
            if (how == "folder") {
                fs::remove(path);
                fs::create_directory(path);
            }
            if (how == "EACCES") files->fail("readFile", "/" + entry.file, EACCES);
            if (how == "EIO") files->fail("readFile", "/" + entry.file, EIO);
            // Without a rebuild, this read is what discovers the reason. In the rebuilt cases it
            // is left out, so the reason has to come from the opening further down.
            if (!how.empty() && !c.rebuilt) {
                EXPECT_FALSE(store->snapshot(kDisk, entry));
            }
        }
        if (c.rebuilt) {
            fs::remove(h.directory() / "index.json");
            store = h.openOn(files);
        }
        const auto unreadable = store->unreadableFiles(kDisk);
        // One name for the current file, and a second only where the case also refuses the dated
        // one.
        ASSERT_EQ(unreadable.size(), std::string_view(c.dated).empty() ? 1u : 2u);
        // Equal reasons are given once and different ones are joined with a semicolon. "Can't be
        // opened" is used only while every reason is about opening; a damaged file beside one
        // without permission turns it into "could not be read". The clause also changes from "it"
        // to "they" for two files.
        EXPECT_EQ(unreadableSnapshotsText(unreadable), c.text);
        EXPECT_EQ(unreadableSnapshotsClause(unreadable), c.clause);
    }
}

// The rule works on entries alone, so no files are written. "Yesterday" goes by calendar days and
// not by 24 hours: with the reference on 15 March at 10:00, the entry of 14 March at 22:00 is
// chosen although it is only 12 hours old, and the one from 8:00 the same day is not.
TEST(HistoryStoreLookups, ThePeriodRule) {
    StoreHarness h;
    const auto store = h.open();
    const Date reference = utc(2024, 3, 15, 10);
    const Calendar& calendar = store->calendar();
    struct Case {
        const char* what;
        HistoryPeriod period;
        std::vector<Date> dates;
        // An index into the dates above, or nullopt where no entry may be chosen. Several lists
        // are out of order, so the choice has to follow the dates and not the positions.
        std::optional<std::size_t> chosen;
    };
    // Limits are inclusive: exactly seven days counts as a week, and for the month 15 February at
    // 10:00:00 is chosen while one second later is too recent. When nothing is old enough, as for
    // the year, the oldest entry stands in.
    const std::vector<Case> cases{
        {"an entry at the reference is no candidate", HistoryPeriod::all, {reference}, std::nullopt},
        {"nothing before the reference", HistoryPeriod::week, {utc(2024, 3, 16)}, std::nullopt},
        {"yesterday", HistoryPeriod::yesterday, {utc(2024, 3, 15, 8), utc(2024, 3, 14, 22)}, 1},
        {"day before yesterday", HistoryPeriod::dayBeforeYesterday, {utc(2024, 3, 14, 9), utc(2024, 3, 13, 23, 59)}, 1},
        {"a week exactly", HistoryPeriod::week, {calendar.addingDays(reference, -7), calendar.addingDays(reference, -6)}, 0},
        {"a year over two months falls back to the oldest", HistoryPeriod::year,
         {utc(2024, 2, 1), utc(2024, 1, 15), utc(2024, 3, 1)}, 1},
        {"all takes the oldest", HistoryPeriod::all, {utc(2023, 6, 1), utc(2023, 3, 20), utc(2024, 3, 1)}, 1},
        {"month takes the newest old enough", HistoryPeriod::month,
         {utc(2024, 1, 10), utc(2024, 2, 15, 10), utc(2024, 2, 15, 10, 0, 1)}, 1},
    };
    for (const Case& c : cases) {
        std::vector<HistoryEntry> entries;
        // Ids start at 1 and differ within a case, so comparing whole entries shows exactly which
        // one was picked.
        for (std::size_t i = 0; i < c.dates.size(); ++i) entries.push_back(dated(static_cast<std::int64_t>(i + 1), c.dates[i]));
        const auto chosen = store->comparisonEntry(entries, c.period, reference);
        EXPECT_EQ(chosen, c.chosen ? std::optional<HistoryEntry>(entries[*c.chosen]) : std::nullopt) << c.what;
    }
}

// Projects grows by 100 MB a day, so the totals 100, 200 and 300 MB name the snapshots of 1, 2 and
// 3 March.
TEST(HistoryStoreLookups, ADatedSnapshotWhoseFileWentIsPassedOver) {
    StoreHarness h;
    auto store = h.open();
    for (int day = 1; day <= 3; ++day) {
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, day), {{"", 900 * MB}, {"Projects", day * 100 * MB}})),
                                kDisk, std::nullopt, std::nullopt));
    }
    const auto entries = store->entries(kDisk);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(store->selectedEntries(kDisk, HistoryPeriod::yesterday, utc(2024, 3, 3, 12)), entries[1]);
    EXPECT_EQ(store->snapshot(kProjects, HistoryPeriod::yesterday, utc(2024, 3, 3, 12))->total(), 200 * MB);
    // Only the file goes; the open store still lists the entry. The lookup has to notice this on
    // reading and apply the rule again to the rest, which leaves 1 March with 100 MB.
    fs::remove(h.folderOf(*store, kDisk) / entries[1].file);
    EXPECT_EQ(store->snapshot(kProjects, HistoryPeriod::yesterday, utc(2024, 3, 3, 12))->total(), 100 * MB);
    // Left with a snapshot of the reference's own day, the rule falls back to it.
    fs::remove(h.folderOf(*store, kDisk) / entries[0].file);
    EXPECT_EQ(store->snapshot(kProjects, HistoryPeriod::yesterday, utc(2024, 3, 3, 12))->total(), 300 * MB);
    // The current snapshot is never a candidate.
    fs::remove(h.folderOf(*store, kDisk) / entries[2].file);
    // The widest period finds nothing once the last dated file is gone, even though the current
    // file, from the same save as 3 March, still answers on the next line.
    EXPECT_EQ(store->snapshot(kProjects, HistoryPeriod::all, utc(2024, 3, 3, 12)), std::nullopt);
    EXPECT_TRUE(store->currentSnapshot(kProjects).has_value());
}

// The snapshot of 2 March is the rule's first choice and reads well, but it does not hold
// Projects, so it is passed over just like a missing file and 1 March answers with 100 MB.
TEST(HistoryStoreLookups, ADatedSnapshotWithoutThePlaceGivesWayToAnOlderOne) {
    StoreHarness h;
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 1), {{"", 900 * MB}, {"Projects", 100 * MB}})), kDisk,
                            std::nullopt, std::nullopt));
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 2), {{"", 900 * MB}})), kDisk, std::nullopt, std::nullopt));
    EXPECT_EQ(store->snapshot(kProjects, HistoryPeriod::yesterday, utc(2024, 3, 3, 12))->total(), 100 * MB);
}

TEST(HistoryStoreLookups, BytesOfTheNewestDatedSnapshots) {
    StoreHarness h;
    auto store = h.open();
    // With no history the answer is no value and not zero, so a caller can tell "nothing known"
    // from a small size.
    EXPECT_EQ(store->latestDiskEntryBytes({"DISK-UUID"}), std::nullopt);
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 1))), kDisk, std::nullopt, std::nullopt));
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 2), {{"", 900 * MB}, {"a", 300 * MB}, {"b", 200 * MB}})),
                            kDisk, std::nullopt, std::nullopt));
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 2))), HistorySource{"OTHER", ""}, std::nullopt, std::nullopt));
    // This snapshot is on the same disk but covers only a folder. It must not enter the disk's
    // figure, which counts sources with an empty path.
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 2))), kProjects, std::nullopt, std::nullopt));
    const std::int64_t disk = store->entries(kDisk).back().bytes;
    const std::int64_t other = store->entries({"OTHER", ""}).back().bytes;
    EXPECT_EQ(store->latestEntryBytes(kDisk), disk);
    EXPECT_EQ(store->latestDiskEntryBytes({"DISK-UUID"}), disk);
    // The disks' newest entries are added up, and the unknown "NONE" is skipped without spoiling
    // the sum. Only when no disk in the list has an entry, as in the last two lines, is there no
    // value.
    EXPECT_EQ(store->latestDiskEntryBytes({"DISK-UUID", "OTHER", "NONE"}), disk + other);
    EXPECT_EQ(store->latestDiskEntryBytes({}), std::nullopt);
    EXPECT_EQ(store->latestDiskEntryBytes({"NONE"}), std::nullopt);
}

}  // namespace
}  // namespace sablemere
