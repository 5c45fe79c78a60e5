// Loading the index, moving a damaged one aside and rebuilding it from the source folders.
#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "SablemereCore/Platform/Json.hpp"

namespace sablemere {
namespace {

using namespace storefixture;

// Folder names in the UUID form that a rebuild accepts. A sorts before B, which the tests on
// folder order depend on.
constexpr const char* kFolderA = "0AAAAAAA-0000-4000-8000-000000000000";
constexpr const char* kFolderB = "0BBBBBBB-0000-4000-8000-000000000000";

std::string bytesOf(const std::vector<std::uint8_t>& data) { return {data.begin(), data.end()}; }

/// A source folder as a save leaves it: "source.json" and the given snapshot files, each a snapshot of `date`.
void makeSourceFolder(const fs::path& store, const std::string& folder, const HistorySource& source,
                      const std::vector<std::pair<std::string, Date>>& files) {
    // Creates the store folder as well when it is missing, so no store has to be opened first.
    fs::create_directories(store / folder);
    writeText(store / folder / "source.json", dumpJSON(source.toJSON()));
    for (const auto& [name, date] : files) {
        const Snapshot::Encoded e = encoded(snapshotAt(date));
        // The encoded snapshot has separate bytes for a current and for a dated file. Any name
        // other than "current.snap" gets the dated form, including the names a rebuild should
        // reject.
        writeText(store / folder / name, bytesOf(name == "current.snap" ? e.current : e.day));
    }
}

TEST(HistoryStoreLayout, AMissingFolderGivesAnEmptyIndexAndCreatesNothing) {
    StoreHarness h;
    const auto store = h.open();
    EXPECT_EQ(store->index(), HistoryStore::Index{});
    // The first ID given out is 1, so 0 is not in use as an ID.
    EXPECT_EQ(store->index().nextID, 1);
    EXPECT_FALSE(fs::exists(h.directory()));
    EXPECT_EQ(h.posts, 0);
}

TEST(HistoryStoreLayout, AnEmptyObjectIsMovedAsideAsDamaged) {
    // The fraction is there on purpose: the name of the damaged file uses whole seconds, cut and
    // not rounded, so 100.9 becomes 100.
    StoreHarness h(Date::fromUnixSeconds(100.9));
    // Valid JSON without the expected members, which shows that parsing alone does not make an
    // index acceptable.
    writeText(h.directory() / "index.json", "{}");
    const auto store = h.open();
    EXPECT_EQ(store->index(), HistoryStore::Index{});
    // Just the moved file is left: opening does not write a new index in its place.
    EXPECT_EQ(namesIn(h.directory()), (std::set<std::string>{"index.damaged-100.json"}));
    EXPECT_EQ(readText(h.directory() / "index.damaged-100.json"), "{}");
}

TEST(HistoryStoreLayout, ADamagedIndexIsRebuiltFromTheFolders) {
    StoreHarness h;
    makeSourceFolder(h.directory(), kFolderA, kDisk, {{"current.snap", utc(2024, 3, 2)}, {"5.snap", utc(2024, 3, 1)}});
    // One entry lacks "isKept".
    writeText(h.directory() / "index.json",
              R"({"nextID": 9, "sources": [{"source": {"volume": "DISK-UUID", "path": ""}, "folder": ")" +
                  std::string(kFolderA) +
                  R"(", "entries": [{"id": 5, "date": 1, "total": 0, "file": "5.snap", "bytes": 1}]}]})");
    const auto store = h.open();
    ASSERT_EQ(store->index().sources.size(), 1u);
    EXPECT_EQ(store->index().sources[0].source, kDisk);
    EXPECT_EQ(store->index().sources[0].entries.size(), 1u);
    // The 9 in the damaged file is ignored. "5.snap" keeps 5, the current snapshot takes 6, and so
    // the next ID is 7.
    EXPECT_EQ(store->index().nextID, 7);
    EXPECT_FALSE(fs::exists(h.directory() / "index.json"));
    // The name carries the harness clock's time, which is why the test can work it out.
    EXPECT_EQ(namesIn(h.directory()).count("index.damaged-" + std::to_string(static_cast<std::int64_t>(
                                                                  h.clock.now().unixSeconds())) + ".json"),
              1u);
}

TEST(HistoryStoreLayout, RebuildTakesDatedIDsFromNamesAndGivesCurrentEntriesFreshOnes) {
    StoreHarness h;
    makeSourceFolder(h.directory(), kFolderA, kProjects,
                     {{"current.snap", utc(2024, 3, 3)}, {"40.snap", utc(2024, 3, 1)}, {"12.snap", utc(2024, 3, 2)}});
    // A file that is not a snapshot must not become an entry or stop the rebuild.
    writeText(h.directory() / kFolderA / "notes.txt", "mine");
    // Called directly with the plain file system, so the result comes from the folders alone,
    // without a store or an index file.
    const auto index = HistoryStore::rebuildIndex(h.directory(), HistoryFileSystem{});
    ASSERT_EQ(index.sources.size(), 1u);
    const auto& record = index.sources[0];
    EXPECT_EQ(record.folder, kFolderA);
    ASSERT_EQ(record.entries.size(), 2u);
    // Entry order is by date: 40 is the older snapshot.
    EXPECT_EQ(record.entries[0].id, 40);
    EXPECT_EQ(record.entries[1].id, 12);
    EXPECT_EQ(record.entries[1].file, "12.snap");
    // The size comes from the file on disk, and the totals below come from inside the snapshot, as
    // snapshotAt() sets them by default.
    EXPECT_EQ(record.entries[1].bytes, static_cast<std::int64_t>(fs::file_size(h.directory() / kFolderA / "12.snap")));
    EXPECT_EQ(record.entries[1].volumeTotal, 500'000'000'000);
    EXPECT_EQ(record.entries[1].total, 50'000'000);
    // Whether a snapshot was kept is not recovered from the folders, so rebuilt entries start as
    // not kept.
    EXPECT_FALSE(record.entries[1].isKept);
    ASSERT_TRUE(record.current.has_value());
    // The highest number in a file name is 40, so the current entry gets 41 and the next ID is 42.
    // Dates play no part in the numbering.
    EXPECT_EQ(record.current->id, 41);
    EXPECT_EQ(record.current->date, utc(2024, 3, 3));
    EXPECT_EQ(index.nextID, 42);
}

TEST(HistoryStoreLayout, CurrentEntriesAreNumberedInFolderOrder) {
    StoreHarness h;
    // B is created before A, so that the order checked below has to come from the folder names and
    // not from creation.
    makeSourceFolder(h.directory(), kFolderB, {"DISK-UUID", "B"}, {{"current.snap", utc(2024, 3, 3)}, {"3.snap", utc(2024, 3, 1)}});
    makeSourceFolder(h.directory(), kFolderA, {"DISK-UUID", "A"}, {{"current.snap", utc(2024, 3, 3)}, {"7.snap", utc(2024, 3, 1)}});
    const auto index = HistoryStore::rebuildIndex(h.directory(), HistoryFileSystem{});
    ASSERT_EQ(index.sources.size(), 2u);
    EXPECT_EQ(index.sources[0].folder, kFolderA);
    // Fresh numbers start above the highest dated ID of all folders, here 7 and not B's own 3. A
    // gets 8, B gets 9, and 10 comes next.
    EXPECT_EQ(index.sources[0].current->id, 8);
    EXPECT_EQ(index.sources[1].current->id, 9);
    EXPECT_EQ(index.nextID, 10);
}

TEST(HistoryStoreLayout, OnlyCanonicalNumbersNameDatedSnapshots) {
    StoreHarness h;
    // Each name but "12.snap" breaks one rule: not a number, a plus sign, a leading zero, zero, a
    // negative number, the largest 64-bit value, which leaves no room for a next ID, and a number
    // too large for 64 bits.
    makeSourceFolder(h.directory(), kFolderA, kDisk,
                     {{"x.snap", utc(2024, 3, 1)}, {"+12.snap", utc(2024, 3, 2)}, {"012.snap", utc(2024, 3, 3)},
                      {"0.snap", utc(2024, 3, 4)}, {"-4.snap", utc(2024, 3, 5)}, {"12.snap", utc(2024, 3, 6)},
                      {"9223372036854775807.snap", utc(2024, 3, 7)}, {"99999999999999999999.snap", utc(2024, 3, 8)}});
    const auto index = HistoryStore::rebuildIndex(h.directory(), HistoryFileSystem{});
    ASSERT_EQ(index.sources.size(), 1u);
    ASSERT_EQ(index.sources[0].entries.size(), 1u);
    EXPECT_EQ(index.sources[0].entries[0].file, "12.snap");
    // 12 + 1: the rejected names do not raise the counter either. Counting the largest 64-bit
    // value would overflow it.
    EXPECT_EQ(index.nextID, 13);
}

TEST(HistoryStoreLayout, IDsStayUniqueAcrossFoldersThatRepeatThem) {
    StoreHarness h;
    makeSourceFolder(h.directory(), kFolderA, {"DISK-UUID", "A"}, {{"3.snap", utc(2024, 3, 1)}, {"4.snap", utc(2024, 3, 2)}});
    // A copy of the folder under another name, with the same numbers.
    makeSourceFolder(h.directory(), kFolderB, {"DISK-UUID", "B"},
                     {{"3.snap", utc(2024, 3, 1)}, {"4.snap", utc(2024, 3, 2)}, {"current.snap", utc(2024, 3, 3)}});
    const auto index = HistoryStore::rebuildIndex(h.directory(), HistoryFileSystem{});
    std::set<std::int64_t> ids;
    std::size_t count = 0;
    for (const auto& record : index.sources) {
        for (const auto& entry : record.entries) {
            ids.insert(entry.id);
            ++count;
            // Otherwise the next save could give out a number that is already taken.
            EXPECT_LT(entry.id, index.nextID);
        }
        if (record.current) {
            ids.insert(record.current->id);
            ++count;
        }
    }
    // A set drops duplicates, so the sizes are equal only if no ID repeats. The count is two dated
    // entries from A, two from B and B's current one.
    EXPECT_EQ(ids.size(), count);
    EXPECT_EQ(count, 5u);
    // The copy's entries keep their files and their date order.
    const auto& copy = index.sources[1].entries;
    // An entry's `file`, and not its ID, says where its bytes are: a renumbered entry still points
    // to the file under its old number.
    EXPECT_EQ(copy[0].file, "3.snap");
    EXPECT_EQ(copy[1].file, "4.snap");
}

TEST(HistoryStoreLayout, DamagedSnapshotsAndFoldersAreLeftOut) {
    StoreHarness h;
    makeSourceFolder(h.directory(), kFolderA, kDisk, {{"5.snap", utc(2024, 3, 1)}});
    // The current file cannot be decoded, but that must not cost the source its dated entry.
    writeText(h.directory() / kFolderA / "current.snap", "FRWZ but not really");
    // Without a readable "source.json", and under a name the store does not give: both are passed over.
    makeSourceFolder(h.directory(), kFolderB, kProjects, {{"6.snap", utc(2024, 3, 1)}});
    // Valid JSON without "path", so the folder cannot be matched to a source.
    writeText(h.directory() / kFolderB / "source.json", R"({"volume": "DISK-UUID"})");
    makeSourceFolder(h.directory(), "not-a-uuid", {"DISK-UUID", "other"}, {{"7.snap", utc(2024, 3, 1)}});
    const auto index = HistoryStore::rebuildIndex(h.directory(), HistoryFileSystem{});
    ASSERT_EQ(index.sources.size(), 1u);
    EXPECT_EQ(index.sources[0].source, kDisk);
    EXPECT_EQ(index.sources[0].current, std::nullopt);
    EXPECT_EQ(index.sources[0].entries.size(), 1u);
    // 5 + 1: the 6 and 7 in the skipped folders do not count, and the unreadable current file uses
    // up no number.
    EXPECT_EQ(index.nextID, 6);
}

TEST(HistoryStoreLayout, ADeletedIndexIsRebuiltAndWrittenAtTheNextChange) {
    StoreHarness h;
    {
        const auto store = h.open();
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kProjects, 3, true));
    }
    // Read before the file is deleted, as the reference for the rebuilt entries. The block above
    // has closed its store, so the next one starts from disk alone.
    const auto before = HistoryStore::Index::fromJSON(h.indexOnDisk());
    fs::remove(h.directory() / "index.json");
    const auto store = h.open();
    ASSERT_EQ(store->index().sources.size(), 2u);
    // The rebuild lives in memory until something writes the index, so opening a store does not
    // create the file.
    EXPECT_FALSE(fs::exists(h.directory() / "index.json"));
    for (const auto& record : before->sources) {
        const auto rebuilt = store->entries(record.source);
        ASSERT_EQ(rebuilt.size(), record.entries.size());
        // Only dated entries are compared by ID, since their numbers are in the file names; a
        // rebuild gives current entries fresh ones.
        EXPECT_EQ(rebuilt[0].id, record.entries[0].id);
        EXPECT_EQ(rebuilt[0].bytes, record.entries[0].bytes);
        EXPECT_EQ(rebuilt[0].date, record.entries[0].date);
    }
    ASSERT_TRUE(store->writeIndex());
    EXPECT_EQ(HistoryStore::Index::fromJSON(h.indexOnDisk()), store->index());
}

TEST(HistoryStoreLayout, ADamagedIndexStaysWhenItsNewNameIsTaken) {
    StoreHarness h(Date::fromUnixSeconds(100.9));
    makeSourceFolder(h.directory(), kFolderA, kDisk, {{"5.snap", utc(2024, 3, 1)}});
    writeText(h.directory() / "index.json", "not JSON");
    // Occupies the very name that the clock's 100 seconds lead to, so the move has to fail instead
    // of overwriting an older damaged index.
    writeText(h.directory() / "index.damaged-100.json", "an earlier one");
    const auto store = h.open();
    // The rebuild does not depend on the move: the source is known although the bad file is still
    // in place.
    EXPECT_EQ(store->index().sources.size(), 1u);
    EXPECT_EQ(readText(h.directory() / "index.json"), "not JSON");
    EXPECT_EQ(readText(h.directory() / "index.damaged-100.json"), "an earlier one");
    // The next write puts a sound index in its place.
    ASSERT_TRUE(store->writeIndex());
    EXPECT_EQ(HistoryStore::Index::fromJSON(h.indexOnDisk()), store->index());
}

TEST(HistoryStoreLayout, MissingSourceFilesAreRestoredWhereTheFolderIsThere) {
    StoreHarness h;
    {
        const auto store = h.open();
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kProjects, std::nullopt, std::nullopt));
        // Two kinds of loss: one source misses just its "source.json", the other its whole folder.
        fs::remove(h.folderOf(*store, kDisk) / "source.json");
        fs::remove_all(h.folderOf(*store, kProjects));
    }
    // Opening is what restores the file. A later rebuild needs it to tell which source a folder
    // belongs to.
    const auto store = h.open();
    const fs::path disk = h.folderOf(*store, kDisk);
    EXPECT_EQ(HistorySource::fromJSON(nlohmann::json::parse(readText(disk / "source.json"))), kDisk);
    // Compact JSON, members in any order for readers.
    EXPECT_EQ(readText(disk / "source.json").find('\n'), std::string::npos);
    // A missing folder is not created again just to hold a "source.json".
    EXPECT_FALSE(fs::exists(h.folderOf(*store, kProjects)));
}

TEST(HistoryStoreLayout, AHandEditedIndexCannotReachOutsideTheStore) {
    StoreHarness h;
    const fs::path victim = h.folder.path() / "victim";
    writeText(victim / "precious.txt", "keep me");
    writeText(victim / "1.snap", "keep me too");
    makeSourceFolder(h.directory(), kFolderA, kDisk, {{"5.snap", utc(2024, 3, 1)}});
    // One name climbs out with "..", the other is absolute. The absolute one matters because
    // joining it to the store path with `/` yields the absolute path alone.
    for (const std::string& hostile : {std::string("../victim"), victim.string()}) {
        // The entry is otherwise complete, "isKept" included, so the folder name is the one reason
        // to reject this index.
        writeText(h.directory() / "index.json",
                  R"({"nextID": 9, "sources": [{"source": {"volume": "V", "path": "folder"}, "folder": ")" + hostile +
                      R"(", "entries": [{"id": 1, "date": 1, "total": 0, "file": "1.snap", "bytes": 1, "isKept": false}]}]})");
        auto store = h.open();
        // Moved aside and rebuilt: only the real source folder is known.
        ASSERT_EQ(store->index().sources.size(), 1u) << hostile;
        EXPECT_EQ(store->index().sources[0].folder, kFolderA);
        // Both removals run because they are what would delete the victim folder if its name had
        // been accepted.
        EXPECT_TRUE(store->removeFolderSources());
        EXPECT_TRUE(store->removeAll());
        EXPECT_EQ(readText(victim / "precious.txt"), "keep me");
        EXPECT_EQ(readText(victim / "1.snap"), "keep me too");
        // removeAll() has deleted the source folder, so the next round needs a new one to rebuild
        // from.
        makeSourceFolder(h.directory(), kFolderA, kDisk, {{"5.snap", utc(2024, 3, 1)}});
    }
}

TEST(HistoryStoreLayout, RemovalDeletesLinksWithoutFollowingThem) {
    StoreHarness h;
    const fs::path victim = h.folder.path() / "victim";
    writeText(victim / "precious.txt", "keep me");
    const auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kProjects, std::nullopt, std::nullopt));
    const fs::path folder = h.folderOf(*store, kProjects);
    // A link inside a source folder: deleting the folder must remove the link and not go down into
    // its target.
    fs::create_directory_symlink(victim, folder / "link");
    // A source folder that is itself a link is unlinked, never emptied.
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
    const fs::path diskFolder = h.folderOf(*store, kDisk);
    // Swaps the real folder for a link of the same name, so the index still names it and
    // removeAll() will come to it.
    fs::remove_all(diskFolder);
    fs::create_directory_symlink(victim, diskFolder);

    ASSERT_TRUE(store->removeAll());
    EXPECT_FALSE(fs::exists(folder));
    // symlink_status() looks at the link itself, while a plain exists() would follow it and could
    // not tell a remaining link from its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(diskFolder)));
    EXPECT_EQ(readText(victim / "precious.txt"), "keep me");
}

}  // namespace
}  // namespace sablemere
