// What a save cut short leaves in the store is cleared when the store opens, and nothing is ever written
// through a source folder that is a link.
#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace sablemere {
namespace {

using namespace storefixture;

int errorCode(const HistoryStore::Error& error) {
    const auto* platform = std::get_if<PlatformError>(&error);
    return platform ? platform->code : -1;
}

/// A store with two days of history on disk, and its source folder.
struct StoreLeftovers : ::testing::Test {
    void SetUp() override {
        auto store = h.open();
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 13))), kDisk, std::nullopt, std::nullopt));
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
        ASSERT_TRUE(store->record({utc(2024, 3, 14), 10, 5, std::nullopt}, "DISK-UUID"));
        index = store->index();
        folder = h.folderOf(*store, kDisk);
    }

    StoreHarness h;
    HistoryStore::Index index;
    fs::path folder;
};

TEST_F(StoreLeftovers, FilesNoIndexNamesAreRemovedWhenTheStoreOpens) {
    const std::set<std::string> namedFiles = namesIn(folder);
    const std::string dated = index.sources[0].entries[0].file;
    // What kills at every step of a save leave behind.
    writeText(h.directory() / ".index.json.tmp-a1B2c3", "{");
    writeText(h.directory() / "Volumes" / ".DISK-UUID.log.tmp-Zz9Yy8", "half a line");
    writeText(folder / ".7.snap.tmp-Qq1Ww2", "partial");
    writeText(folder / ".current.snap.new.tmp-Ee3Rr4", "partial");
    writeText(folder / "current.snap.new", readText(folder / "current.snap") + "x");
    writeText(folder / "7.snap", readText(folder / dated));
    // Not the store's leftovers: a damaged index kept for inspection, a file of another kind, and a folder
    // that the index does not name (a rebuild could still take it up).
    writeText(h.directory() / "index.damaged-1710000000.json", "{");
    writeText(folder / "notes.txt", "mine");
    const fs::path unnamed = h.directory() / "00000000-0000-0000-0000-000000000001";
    writeText(unnamed / "9.snap", readText(folder / dated));
    writeText(unnamed / ".9.snap.tmp-Tt5Yy6", "partial");

    auto logs = std::make_shared<CapturingLogSink>();
    const ScopedLogSink scopedLog(logs);
    const auto store = h.open();
    EXPECT_EQ(store->index(), index);
    std::set<std::string> expected = namedFiles;
    expected.insert("notes.txt");
    EXPECT_EQ(namesIn(folder), expected);
    EXPECT_EQ(namesIn(h.directory() / "Volumes"), std::set<std::string>{"DISK-UUID.log"});
    EXPECT_TRUE(fs::exists(h.directory() / "index.damaged-1710000000.json"));
    EXPECT_FALSE(fs::exists(h.directory() / ".index.json.tmp-a1B2c3"));
    EXPECT_EQ(namesIn(unnamed), (std::set<std::string>{"9.snap", ".9.snap.tmp-Tt5Yy6"}));
    EXPECT_TRUE(logs->contains("removed 6 files")) << ::testing::PrintToString(logs->lines());
    h.expectIndexNamesOnlyExistingFiles();
}

TEST_F(StoreLeftovers, ASnapshotThatDoesNotReadIsMovedAsideNeverDeleted) {
    // The index lost and rebuilt without a dated snapshot that does not read: the sweep that follows
    // finds a dated file the index does not name, and keeps it aside for the user.
    const std::string dated = index.sources[0].entries[0].file;
    std::string damaged = readText(folder / dated);
    damaged.resize(damaged.size() / 2);
    writeText(folder / dated, damaged);
    // One named by no index, as another's copy might leave it, and one whose damaged name is taken.
    writeText(folder / "77.snap", "FRWZ\x06 not a stream");
    writeText(folder / "77.snap.damaged", "kept from before");
    fs::remove(h.directory() / "index.json");

    auto logs = std::make_shared<CapturingLogSink>();
    const ScopedLogSink scopedLog(logs);
    const auto store = h.open();
    EXPECT_EQ(store->entries(kDisk).size(), index.sources[0].entries.size() - 1);
    EXPECT_FALSE(fs::exists(folder / dated));
    EXPECT_EQ(readText(folder / (dated + ".damaged")), damaged);
    EXPECT_EQ(readText(folder / "77.snap.damaged"), "kept from before");
    EXPECT_EQ(readText(folder / "77.snap.damaged-2"), "FRWZ\x06 not a stream");
    EXPECT_EQ(store->damagedFiles(kDisk), (std::vector<std::string>{dated + ".damaged", "77.snap.damaged", "77.snap.damaged-2"}));
    EXPECT_TRUE(logs->contains("the rebuilt index leaves out")) << ::testing::PrintToString(logs->lines());
    EXPECT_TRUE(logs->contains("could not be read; moved aside as " + dated + ".damaged"));
    EXPECT_FALSE(logs->contains("removed"));

    // A store opened again finds nothing more to move or delete, and still tells of the files aside.
    logs->clear();
    const auto again = h.open();
    EXPECT_EQ(again->damagedFiles(kDisk).size(), 3u);
    EXPECT_FALSE(logs->contains("moved aside"));
}

TEST_F(StoreLeftovers, ASnapshotThatAReadRefusesIsNamedAndLoggedOnceUntilItIsReplaced) {
    std::string current = readText(folder / "current.snap");
    current.resize(current.size() - 8);
    writeText(folder / "current.snap", current);
    auto logs = std::make_shared<CapturingLogSink>();
    const ScopedLogSink scopedLog(logs);
    auto store = h.open();
    EXPECT_FALSE(store->currentSnapshot(kDisk));
    EXPECT_FALSE(store->currentSnapshot(kDisk));
    const std::string named = index.sources[0].folder + "/current.snap";
    EXPECT_EQ(store->unreadableFiles(kDisk), std::vector<std::string>{named});
    EXPECT_EQ(store->unreadableFiles(HistorySource{"DISK-UUID", "Users/ann"}), std::vector<std::string>{named});
    const std::vector<std::string> lines = logs->lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("could not be read") != std::string::npos; }),
              1)
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(logs->contains("the snapshot " + named + " could not be read: the snapshot file is damaged"));

    // The save keeps the refused file aside before its own takes the name.
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    EXPECT_TRUE(store->currentSnapshot(kDisk));
    EXPECT_EQ(readText(folder / "current.snap.damaged"), current);
    EXPECT_EQ(store->unreadableFiles(kDisk), std::vector<std::string>{named + ".damaged"});
}

/// How many lines of the log hold `text`.
std::size_t linesHolding(const CapturingLogSink& logs, std::string_view text) {
    const std::vector<std::string> lines = logs.lines();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [text](const std::string& line) { return line.find(text) != std::string::npos; }));
}

/// The file with one byte of its compressed stream changed, which no decode accepts.
std::string flippedOneByte(const fs::path& file) {
    std::string bytes = readText(file);
    bytes.at(5) = static_cast<char>(bytes.at(5) ^ 0x20);
    writeText(file, bytes);
    return bytes;
}

TEST_F(StoreLeftovers, ADamagedCurrentSnapshotIsMovedAsideBeforeASaveReplacesIt) {
    for (const bool indexLost : {false, true}) {
        SCOPED_TRACE(indexLost ? "the index rebuilt" : "the index intact");
        StoreHarness fresh;
        {
            auto store = fresh.open();
            ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 13))), kDisk, std::nullopt, std::nullopt));
            ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
        }
        const std::string sourceFolder = fresh.indexOnDisk()["sources"][0]["folder"].get<std::string>();
        const fs::path folder = fresh.directory() / sourceFolder;
        const std::string damaged = flippedOneByte(folder / "current.snap");
        ASSERT_FALSE(Snapshot::decode(std::span(reinterpret_cast<const std::uint8_t*>(damaged.data()), damaged.size())));
        if (indexLost) fs::remove(fresh.directory() / "index.json");

        auto logs = std::make_shared<CapturingLogSink>();
        const ScopedLogSink scopedLog(logs);
        auto store = fresh.open();
        EXPECT_FALSE(store->currentSnapshot(kDisk));
        // Named as it stands: refused where the index names it, aside where a rebuild left it out.
        EXPECT_EQ(store->unreadableFiles(kDisk),
                  std::vector<std::string>{sourceFolder + (indexLost ? "/current.snap.damaged" : "/current.snap")});
        EXPECT_EQ(store->entries(kDisk).size(), 2u);

        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
        EXPECT_EQ(readText(folder / "current.snap.damaged"), damaged);
        EXPECT_EQ(store->damagedFiles(kDisk), std::vector<std::string>{"current.snap.damaged"});
        EXPECT_EQ(store->unreadableFiles(kDisk), std::vector<std::string>{sourceFolder + "/current.snap.damaged"});
        ASSERT_TRUE(store->currentSnapshot(kDisk));
        EXPECT_EQ(store->currentSnapshot(kDisk)->date(), utc(2024, 3, 15));
        EXPECT_EQ(linesHolding(*logs, "current.snap could not be read; moved aside as current.snap.damaged"), 1u)
            << ::testing::PrintToString(logs->lines());

        // Damaged again, the next one takes the next name, and the first stays.
        const std::string again = flippedOneByte(folder / "current.snap");
        if (indexLost) fs::remove(fresh.directory() / "index.json");
        auto reopened = fresh.open();
        ASSERT_TRUE(reopened->save(encoded(snapshotAt(utc(2024, 3, 16))), kDisk, std::nullopt, std::nullopt));
        EXPECT_EQ(readText(folder / "current.snap.damaged"), damaged);
        EXPECT_EQ(readText(folder / "current.snap.damaged-2"), again);
        EXPECT_EQ(reopened->damagedFiles(kDisk), (std::vector<std::string>{"current.snap.damaged", "current.snap.damaged-2"}));
        fresh.expectIndexNamesOnlyExistingFiles();
    }
}

TEST_F(StoreLeftovers, ACurrentSnapshotThatCannotBeReadStaysWhereItIs) {
    // Left out by a rebuild as a damaged one is, but nothing tells that it is damaged: it is not moved.
    const std::string current = readText(folder / "current.snap");
    fs::remove(h.directory() / "index.json");
    h.files->fail("readFile", "current.snap", EACCES);
    auto logs = std::make_shared<CapturingLogSink>();
    const ScopedLogSink scopedLog(logs);
    const auto store = h.open();
    EXPECT_FALSE(store->currentEntry(kDisk));
    EXPECT_EQ(readText(folder / "current.snap"), current);
    EXPECT_TRUE(store->damagedFiles(kDisk).empty());
    EXPECT_TRUE(logs->contains("kept " + index.sources[0].folder + "/current.snap, which the index does not name and "
                               "which could not be read"))
        << ::testing::PrintToString(logs->lines());
    EXPECT_FALSE(logs->contains("moved aside"));
}

TEST_F(StoreLeftovers, ASaveReadsNoCurrentSnapshotItWroteItself) {
    // The first save of a store makes sure of the file it is about to replace; later ones know their own.
    auto store = h.open();
    h.files->forgetCalls();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    EXPECT_EQ(h.files->countOf("readFile", "current.snap"), 1u);
    h.files->forgetCalls();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 16))), kDisk, std::nullopt, std::nullopt));
    auto copy = store->changingCopy();
    ASSERT_TRUE(copy->save(encoded(snapshotAt(utc(2024, 3, 17))), kDisk, std::nullopt, std::nullopt));
    store->takeUp(*copy);
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 18))), kDisk, std::nullopt, std::nullopt));
    EXPECT_EQ(h.files->countOf("readFile", "current.snap"), 0u);
}

TEST(HistoryStoreUnnamedFolders, AFolderOfNothingButTemporaryFilesIsRemoved) {
    // What a kill during a source's very first save leaves: a folder no index names yet, with the temporary
    // files of the writes under way. Anything else in such a folder is left for a rebuild or for the user.
    struct Case {
        std::string_view what;
        std::vector<std::string> files;
        bool removed;
    };
    const std::vector<Case> cases{
        {"the source file being written", {".source.json.tmp-Ab12Cd"}, true},
        {"every write of a first save", {".source.json.tmp-a", ".2.snap.tmp-b", ".current.snap.tmp-c"}, true},
        {"nothing written yet", {}, true},
        {"a snapshot beside", {".source.json.tmp-a", "9.snap"}, false},
        {"a damaged snapshot beside", {".current.snap.tmp-a", "current.snap.damaged"}, false},
        {"its source file written", {".2.snap.tmp-a", "source.json"}, false},
        {"a file of another kind", {".source.json.tmp-a", "notes.txt"}, false},
        {"a temporary name of no file the store writes", {".notes.txt.tmp-a"}, false},
    };
    StoreHarness h;
    {
        auto store = h.open();
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
    }
    std::vector<fs::path> folders;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        folders.push_back(h.directory() / ("00000000-0000-0000-0000-00000000000" + std::to_string(i)));
        fs::create_directory(folders.back());
        for (const std::string& file : cases[i].files) writeText(folders.back() / file, "partial");
    }
    // Not a source folder's name, and a folder in a temporary file's place.
    const fs::path notSource = h.directory() / "Mine";
    writeText(notSource / ".source.json.tmp-a", "partial");
    const fs::path withFolder = h.directory() / "00000000-0000-0000-0000-00000000000F";
    fs::create_directories(withFolder / ".source.json.tmp-a");

    auto logs = std::make_shared<CapturingLogSink>();
    const ScopedLogSink scopedLog(logs);
    const auto store = h.open();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(fs::exists(folders[i]), !cases[i].removed);
        if (!cases[i].removed) {
            EXPECT_EQ(namesIn(folders[i]).size(), cases[i].files.size());
        }
        EXPECT_EQ(logs->contains("removed the folder " + folders[i].filename().string()), cases[i].removed);
    }
    EXPECT_TRUE(fs::exists(notSource / ".source.json.tmp-a"));
    EXPECT_TRUE(fs::is_directory(withFolder / ".source.json.tmp-a"));
    EXPECT_EQ(store->sources(), std::vector<HistorySource>{kDisk});
}

TEST_F(StoreLeftovers, TheFolderOfASourceTheIndexNamesStaysWhateverItHolds) {
    for (const std::string& name : namesIn(folder)) fs::remove(folder / name);
    writeText(folder / ".source.json.tmp-Ab12Cd", "partial");
    const auto store = h.open();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(store->index(), index);
    // The index names it: a save puts it back in use.
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    EXPECT_TRUE(store->currentSnapshot(kDisk));
}

TEST_F(StoreLeftovers, ASaveStoppedAfterItsIndexWasWrittenIsFinished) {
    const std::string earlier = readText(folder / "current.snap");
    {
        auto store = h.open();
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    }
    // The state a kill leaves between writing the index and putting the staged file in place.
    const std::string newer = readText(folder / "current.snap");
    ASSERT_NE(newer, earlier);
    fs::rename(folder / "current.snap", folder / "current.snap.new");
    writeText(folder / "current.snap", earlier);

    const auto store = h.open();
    EXPECT_FALSE(fs::exists(folder / "current.snap.new"));
    EXPECT_EQ(readText(folder / "current.snap"), newer);
    const auto current = store->currentSnapshot(kDisk);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->date(), utc(2024, 3, 15));
}

TEST_F(StoreLeftovers, AReadingRefusedForWantOfMemoryNeverTakesASoundFileForDamagedNorLeavesItOut) {
    const std::string earlier = readText(folder / "current.snap");
    {
        auto store = h.open();
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    }
    const HistoryStore::Index saved = h.open()->index();
    // A save stopped before its staged file was put in place, and a sound dated file no index names.
    const std::string newer = readText(folder / "current.snap");
    fs::rename(folder / "current.snap", folder / "current.snap.new");
    writeText(folder / "current.snap", earlier);
    writeText(folder / "7.snap", readText(folder / saved.sources[0].entries[0].file));

    // Long-lived holders keep all but a few bytes of what the process's readings may take.
    SnapshotReadingBudget& budget = SnapshotReadingBudget::process();
    std::optional<SnapshotReadingBudget::Reservation> held = budget.reserve(budget.total() - 16);
    ASSERT_TRUE(held);
    held->keep();
    {
        auto logs = std::make_shared<CapturingLogSink>();
        const ScopedLogSink scopedLog(logs);
        const auto store = h.open();
        // Nothing is moved aside, deleted or put in place on a reading that was refused: it is left for later.
        EXPECT_EQ(readText(folder / "7.snap"), readText(folder / saved.sources[0].entries[0].file));
        EXPECT_EQ(readText(folder / "current.snap.new"), newer);
        EXPECT_EQ(readText(folder / "current.snap"), earlier);
        EXPECT_TRUE(store->damagedFiles(kDisk).empty());
        EXPECT_TRUE(logs->contains("could not be read now")) << ::testing::PrintToString(logs->lines());
        EXPECT_FALSE(logs->contains("moved aside"));
    }
    {
        // A rebuilt index reads each file alone: none is left out for want of room.
        fs::rename(folder / "current.snap.new", folder / "current.snap");
        fs::remove(folder / "7.snap");
        fs::remove(h.directory() / "index.json");
        const auto store = h.open();
        EXPECT_EQ(store->entries(kDisk).size(), saved.sources[0].entries.size());
        ASSERT_TRUE(store->currentEntry(kDisk));
        EXPECT_EQ(store->currentEntry(kDisk)->date, utc(2024, 3, 15));
        EXPECT_TRUE(store->damagedFiles(kDisk).empty());
    }
    held.reset();
    EXPECT_EQ(budget.reserved(), 0u);
}

// A save tells whether the current file it replaces decodes by reading it and dropping it: counted for a
// decode alone, the check of a large file is made where it fits, and the save neither skips it nor says the
// file could not be read.
TEST_F(StoreLeftovers, TheCheckBeforeASaveReplacesTheCurrentFileIsCountedForADecodeAlone) {
    std::vector<std::pair<std::string, std::int64_t>> folders{{"", 900'000 * 1'000'000LL}};
    for (int i = 0; i < 5'000; ++i) folders.emplace_back("folder " + std::to_string(i), 20'000'000);
    {
        // Written by another process: the store that saves next has not written it, and reads it.
        auto store = h.open();
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15), folders)), kDisk, std::nullopt, std::nullopt));
    }
    auto store = h.open();
    const auto entry = store->currentEntry(kDisk);
    ASSERT_TRUE(entry);
    const auto readingFor = [&](SnapshotReadingCost::Use use) {
        std::uint64_t held = 0;
        std::jthread([&] {
            const SnapshotReadingBudget::Turn turn(use);
            EXPECT_TRUE(store->snapshot(kDisk, *entry));
            held = turn.held();
        }).join();
        return held;
    };
    const std::uint64_t decode = readingFor(SnapshotReadingCost::Use::decode);
    const std::uint64_t everyUse = readingFor(SnapshotReadingCost::Use::everything);
    ASSERT_LT(decode, everyUse);

    SnapshotReadingBudget& budget = SnapshotReadingBudget::process();
    budget.setTotal(decode + (everyUse - decode) / 2);
    auto logs = std::make_shared<CapturingLogSink>();
    {
        const ScopedLogSink scopedLog(logs);
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 16))), kDisk, std::nullopt, std::nullopt));
    }
    budget.setTotal(SnapshotReadingCost::budget());
    EXPECT_FALSE(logs->contains("could not be read")) << ::testing::PrintToString(logs->lines());
    EXPECT_TRUE(store->damagedFiles(kDisk).empty());
    EXPECT_EQ(budget.reserved(), 0u);
}

TEST_F(StoreLeftovers, ASourceFolderThatIsALinkIsNeverWrittenThrough) {
    // The folder moved elsewhere, a link to it in its place.
    const fs::path elsewhere = h.folder.path() / "elsewhere";
    fs::rename(folder, elsewhere);
    fs::create_directory_symlink(elsewhere, folder);
    writeText(elsewhere / "current.snap.new", "not the store's");
    writeText(elsewhere / "99.snap", "not the store's");
    const auto before = namesIn(elsewhere);
    const std::string current = readText(elsewhere / "current.snap");

    const auto store = h.open();
    const auto saved = store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt);
    ASSERT_FALSE(saved);
    EXPECT_EQ(errorCode(saved.error()), ENOTDIR);
    EXPECT_EQ(store->index(), index);
    EXPECT_EQ(namesIn(elsewhere), before);
    EXPECT_EQ(readText(elsewhere / "current.snap"), current);
    EXPECT_TRUE(fs::is_symlink(folder));
}

TEST(HistoryStoreLinks, AFileWhereASourceFolderShouldBeFailsTheSave) {
    StoreHarness h;
    {
        auto store = h.open();
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
    }
    auto store = h.open();
    const fs::path folder = h.folderOf(*store, kDisk);
    fs::remove_all(folder);
    writeText(folder, "a file");
    const auto saved = store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt);
    ASSERT_FALSE(saved);
    EXPECT_EQ(errorCode(saved.error()), ENOTDIR);
    EXPECT_EQ(readText(folder), "a file");
}

}  // namespace
}  // namespace sablemere
