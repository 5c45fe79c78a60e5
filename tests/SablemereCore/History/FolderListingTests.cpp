/*
 * Makes real folders in a temporary tree and checks what a live listing says about their direct
 * children: kind, sizes, dates and whether they are hidden. The harness gives FolderListing a
 * lister that notes the folders it opens and can feign failures and mount points, so a test can
 * tell a measured subfolder from one that was merely listed. Subfolders the caller names as known
 * come back without a size; the others are scanned to their full depth. Listings run on a second
 * thread, so the record of opened names is guarded by a mutex.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>

#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/History/FolderListing.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "tests/SablemereCore/Scan/ScannerFixture.hpp"

namespace sablemere {
namespace {

using testing::FaultyLister;
using testing::TemporaryTree;

// "Café" written with a combining accent, as some file systems and archives store it, and composed.
const std::string kCafeDecomposed = "Cafe\xCC\x81";
// Looks the same as the decomposed name but has five bytes instead of six, so a comparison by
// bytes keeps the two apart.
const std::string kCafeComposed = "Caf\xC3\xA9";

// Asks the disk instead of fixing a number, because the space a file takes depends on the file
// system. lstat measures a link itself and not its target, and st_blocks counts units of 512 bytes
// whatever the block size of the file system.
std::int64_t allocatedOnDisk(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

// Ties a listing to a lister the test can steer and watch. Set home, mountRoots and the failures
// before calling entries, since each call makes a new FolderListing from what is set by then.
struct Harness {
    std::shared_ptr<FaultyLister> lister = std::make_shared<FaultyLister>();
    std::mutex mutex;
    // A multiset, so a folder opened twice counts twice and a needless second scan would show.
    std::multiset<std::string> opened;
    std::string home;

    Harness() {
        // The callback holds a pointer to this harness, so the harness must stay in place for as
        // long as the lister is used. It may run on a scanning thread, hence the lock.
        lister->onOpen = [this](std::string_view name) {
            std::lock_guard lock(mutex);
            opened.emplace(name);
        };
    }

    FolderListing listing() {
        FileScanner::Services services;
        services.lister = lister;
        // With home left empty no folder counts as a home folder; otherwise the path must match it
        // exactly, character for character.
        services.isHomeFolder = [this](std::string_view path, std::optional<std::string_view>) {
            return !home.empty() && path == home;
        };
        return FolderListing(std::move(services), Calendar::utc());
    }

    // Measuring scans refuse the main thread, which is the test's own.
    Expected<std::vector<LiveEntry>, PlatformError> entries(const std::string& folder,
                                                            const std::unordered_set<std::string>& known = {},
                                                            const ScanTree* tree = nullptr,
                                                            std::optional<NodeID> node = std::nullopt) {
        const FolderListing made = listing();
        // The lambda borrows the arguments and the listing by reference. That holds because get
        // waits for the result before this function returns.
        return std::async(std::launch::async, [&] { return made.entries(FileURL::directory(folder), known, tree, node); })
            .get();
    }

    // Counts by bare name and not by path, so folders of the same name in different places would
    // be counted together. The tests use names that keep this clear.
    std::size_t timesOpened(const std::string& name) {
        std::lock_guard lock(mutex);
        return opened.count(name);
    }
};

// Copies the entries, so the map may outlive the listing. A repeated name keeps its first entry,
// which makes the map smaller than the list.
std::map<std::string, LiveEntry> byName(const std::vector<LiveEntry>& entries) {
    std::map<std::string, LiveEntry> result;
    for (const LiveEntry& entry : entries) result.emplace(entry.name, entry);
    return result;
}

TEST(FolderListing, ListsFilesAsTheyAreAndMeasuresOnlyTheSubfoldersTheCallerLacks) {
    TemporaryTree folder;
    folder.makeFile("notes.txt", 5000);
    folder.makeSymlink("notes.txt", "link");
    folder.makeFolder("known");
    folder.makeFile("known/inside.bin", 70000);
    folder.makeFolder("new");
    folder.makeFolder("new/deeper");
    folder.makeFile("new/deeper/a.bin", 30000);
    folder.makeFile("new/b.bin", 12000);
    // A named pipe is neither a file, a folder nor a link, and needs no special rights to create.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);

    Harness harness;
    const auto listed = harness.entries(folder.path(), {"known"});
    ASSERT_TRUE(listed.hasValue());
    const auto entries = byName(*listed);
    // The five are notes.txt, link, known, new and pipe: what lies inside the subfolders does not
    // appear as entries of its own.
    ASSERT_EQ(entries.size(), 5u);

    const LiveEntry& notes = entries.at("notes.txt");
    EXPECT_EQ(notes.kind, NodeKind::file);
    EXPECT_EQ(notes.allocated, allocatedOnDisk(folder / "notes.txt"));
    EXPECT_EQ(notes.logical, 5000);
    EXPECT_TRUE(notes.modified.has_value());
    EXPECT_FALSE(notes.oldestItem.has_value());
    EXPECT_FALSE(notes.rests.has_value());

    EXPECT_EQ(entries.at("link").kind, NodeKind::symlink);
    EXPECT_EQ(entries.at("link").logical, 9);  // the length of the target's name
    EXPECT_EQ(entries.at("pipe").kind, NodeKind::other);

    const LiveEntry& known = entries.at("known");
    EXPECT_EQ(known.kind, NodeKind::directory);
    // Zero here means not measured, although the folder holds a file of 70,000 bytes. The caller
    // said it already has this one.
    EXPECT_EQ(known.allocated, 0);
    EXPECT_EQ(known.logical, 0);
    EXPECT_FALSE(known.created.has_value());
    EXPECT_FALSE(known.rests.has_value());
    EXPECT_EQ(harness.timesOpened("known"), 0u);

    const LiveEntry& measured = entries.at("new");
    EXPECT_EQ(measured.kind, NodeKind::directory);
    // The allocated size includes the blocks of the two folders themselves as well as those of the
    // files in them.
    EXPECT_EQ(measured.allocated, allocatedOnDisk(folder / "new") + allocatedOnDisk(folder / "new/deeper") +
                                      allocatedOnDisk(folder / "new/deeper/a.bin") + allocatedOnDisk(folder / "new/b.bin"));
    // 30,000 and 12,000 bytes from the two files; the folders add nothing to the logical size.
    EXPECT_EQ(measured.logical, 42000);
    EXPECT_TRUE(measured.modified.has_value());
    EXPECT_TRUE(measured.flags.isEmpty());
    // A measured folder has this value, while the plain file and the known folder above have none.
    ASSERT_TRUE(measured.rests.has_value());
    EXPECT_EQ(measured.rests->entryCount(), 1);
    // The scan went below the direct child and opened the deeper folder a single time.
    EXPECT_EQ(harness.timesOpened("deeper"), 1u);
}

TEST(FolderListing, KnownNamesMatchByTheirBytes) {
    // "é" precomposed and "e" with a combining accent are two folders on Linux: the known one is not
    // measured again, its twin is.
    TemporaryTree folder;
    for (const std::string& name : {kCafeDecomposed, kCafeComposed}) {
        folder.makeFolder(name);
        folder.makeFile(name + "/menu.txt", 4000);
    }

    Harness harness;
    const auto listed = harness.entries(folder.path(), {kCafeComposed});
    ASSERT_TRUE(listed.hasValue());
    // Both spellings must survive as separate folders, which needs a file system that does not
    // normalize names.
    ASSERT_EQ(listed->size(), 2u);
    for (const auto& entry : *listed) {
        SCOPED_TRACE(entry.name);
        const bool known = entry.name == kCafeComposed;
        // The two checks support each other: the twin has a size and was opened, the known folder
        // has neither a size nor an open.
        EXPECT_EQ(entry.allocated > 0, !known);
        EXPECT_EQ(harness.timesOpened(entry.name) > 0, !known);
    }
}

// A folder of a saved result is listed from the disk: a folder whose name is not UTF-8 is reached by its
// bytes, and names that differ only in such bytes, or from their spelling with U+FFFD, are their own entries,
// each measured in its own folder.
TEST(FolderListing, NamesThatDifferOnlyInInvalidBytesAreListedAndMeasuredApart) {
    TemporaryTree folder;
    folder.makeFolder("list\xff");
    // Each subfolder gets a file of a different size, so a folder measured in place of another
    // shows up as a wrong logical size.
    const struct {
        std::string name;
        std::size_t bytes;
    } subfolders[] = {{"x\xff\xfe", 3000}, {"x\xfe\xff", 5000}, {"bad\xff", 1000}, {"bad\xef\xbf\xbd", 7000}};
    for (const auto& sub : subfolders) {
        folder.makeFolder("list\xff/" + sub.name);
        folder.makeFile("list\xff/" + sub.name + "/data", sub.bytes);
    }
    Harness harness;
    // The path is given in its stored form, as a saved result would hold it, and the listing must
    // find its way back to the real bytes on disk.
    const auto listed = harness.entries(storedForm(folder / "list\xff"));
    ASSERT_TRUE(listed.hasValue());
    const auto entries = byName(*listed);
    // The map is keyed by name, so four entries also prove that the four stored names differ.
    ASSERT_EQ(entries.size(), std::size(subfolders));
    for (const auto& sub : subfolders) {
        const LiveEntry& entry = entries.at(storedForm(sub.name));
        EXPECT_EQ(entry.kind, NodeKind::directory) << singleLineText(sub.name);
        EXPECT_EQ(entry.logical, static_cast<std::int64_t>(sub.bytes)) << singleLineText(sub.name);
    }
}

TEST(FolderListing, AnotherVolumeIsAMountPointWithoutSizeAndIsNotMeasured) {
    TemporaryTree folder;
    folder.makeFolder("mounted");
    folder.makeFile("mounted/big.bin", 50000);

    Harness harness;
    // The lister reports this ordinary folder as the root of another volume, so nothing has to be
    // mounted for the test.
    harness.lister->mountRoots.insert("mounted");
    const auto listed = harness.entries(folder.path());
    ASSERT_TRUE(listed.hasValue());
    ASSERT_EQ(listed->size(), 1u);
    const LiveEntry& entry = (*listed)[0];
    EXPECT_EQ(entry.kind, NodeKind::mountPoint);
    EXPECT_EQ(entry.allocated, 0);
    EXPECT_EQ(entry.logical, 0);
    EXPECT_FALSE(entry.created.has_value());
    EXPECT_FALSE(entry.hidden);
    // No known names were passed, so it is the mount point alone that keeps the folder from being
    // measured.
    EXPECT_EQ(harness.timesOpened("mounted"), 0u);
}

TEST(FolderListing, LibraryIsHiddenOnlyDirectlyInAHomeFolderAndTheHiddenFileHidesByName) {
    TemporaryTree folder;
    folder.makeFolder("home");
    folder.makeFolder("home/Library");
    folder.makeFile("home/Library/prefs", 100);
    folder.makeFolder("other");
    folder.makeFolder("other/Library");
    folder.makeFile("other/Library/prefs", 100);
    folder.makeFile("other/secret.txt", 10);
    folder.makeFile("other/plain.txt", 10);
    folder.makeFile("other/.hidden");
    {
        // O_TRUNC empties the file first, so it lists secret.txt and nothing else.
        const int fd = ::open((folder / "other/.hidden").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string text = "secret.txt\n";
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    }

    Harness harness;
    // Both listings below use this harness, so the folder being listed is what changes the answer
    // for "Library".
    harness.home = folder / "home";
    const auto inHome = harness.entries(folder / "home");
    ASSERT_TRUE(inHome.hasValue());
    EXPECT_TRUE(byName(*inHome).at("Library").hidden);

    const auto elsewhere = harness.entries(folder / "other");
    ASSERT_TRUE(elsewhere.hasValue());
    const auto entries = byName(*elsewhere);
    EXPECT_FALSE(entries.at("Library").hidden);
    EXPECT_TRUE(entries.at("secret.txt").hidden);
    // The neighbour that .hidden does not name stays visible, so the file hides by name and not
    // the whole folder.
    EXPECT_FALSE(entries.at("plain.txt").hidden);
}

TEST(FolderListing, DatesOfChildrenComeFromTheTreeOnScreenWhenItHasThem) {
    TemporaryTree folder;
    folder.makeFolder("known");
    folder.makeFile("report.txt", 10);
    folder.makeFile("fresh.txt", 10);

    // Both stored dates lie years before the files are made, so a date from the tree cannot be
    // mistaken for one from the disk.
    const Date stored = Date::fromUnixSeconds(1'600'000'000);
    const Date storedReport = Date::fromUnixSeconds(1'500'000'000);
    TreeBuilder builder("folder", NodeKind::directory, std::nullopt);
    const NodeID sub = builder.append(NodeID::root, "known", NodeKind::directory, std::nullopt, std::nullopt,
                                      std::nullopt, stored, stored, false);
    // Given a date other than that of "known", so the test notices if one child received the date
    // of another. "fresh.txt" is left out of the tree on purpose.
    builder.append(NodeID::root, "report.txt", NodeKind::file, 10, 10, std::nullopt, storedReport, storedReport, false);
    builder.append(sub, "old.txt", NodeKind::file, 10, 10, std::nullopt, stored, stored, false);
    const auto tree = builder.finish(FileURL::directory(folder.path()), ScanCoverage::whole(), true);

    Harness harness;
    const auto listed = harness.entries(folder.path(), {"known"}, tree.get(), NodeID::root);
    ASSERT_TRUE(listed.hasValue());
    const auto entries = byName(*listed);
    EXPECT_EQ(entries.at("known").modified, stored);
    EXPECT_EQ(entries.at("report.txt").modified, storedReport);
    ASSERT_TRUE(entries.at("fresh.txt").modified.has_value());
    // The tree does not have this file, so its date comes from the disk. The bound lies after both
    // stored dates and needs a system clock that is set later than it.
    EXPECT_GT(*entries.at("fresh.txt").modified, Date::fromUnixSeconds(1'700'000'000));

    // Without a node the tree lends nothing.
    const auto withoutNode = harness.entries(folder.path(), {"known"}, tree.get(), std::nullopt);
    ASSERT_TRUE(withoutNode.hasValue());
    // The tree is still passed, but without a node there is no telling which of its folders is
    // being listed.
    EXPECT_NE(byName(*withoutNode).at("known").modified, stored);
}

TEST(FolderListing, ItemsWhoseAttributesCannotBeReadAreLeftOut) {
    TemporaryTree folder;
    folder.makeFile("fine.txt", 10);
    folder.makeFile("vanishing.txt", 10);
    folder.makeFolder("sealed");
    folder.makeFile("sealed/inside.txt", 10);

    Harness harness;
    // The failure is for this one name, so the file is seen in the folder but its attributes
    // cannot be had.
    harness.lister->statFailures["vanishing.txt"] = EIO;
    // The measuring scan of "sealed" cannot read its root, so it gives no tree.
    harness.lister->openFailures["sealed"] = EACCES;
    const auto listed = harness.entries(folder.path());
    // Two of the three items fail, yet the listing succeeds: a bad child costs its own entry and
    // not the whole answer.
    ASSERT_TRUE(listed.hasValue());
    std::vector<std::string> names;
    for (const LiveEntry& entry : *listed) names.push_back(entry.name);
    // Sorted because the order in which a folder gives its entries is not fixed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fine.txt"}));
}

TEST(FolderListing, AFolderThatCannotBeListedIsAnErrorOfItsOwn) {
    TemporaryTree folder;
    folder.makeFile("plain.txt", 10);
    folder.makeFolder("locked");
    Harness harness;
    // Feigned instead of set through permissions, which would not stop a test run as root.
    harness.lister->openFailures["locked"] = EACCES;

    struct Case {
        std::string path;
        int code;
    };
    // The missing folder and the plain file fail for real, the locked one through the lister. Each
    // must keep its own error code, so a caller can tell the three apart.
    for (const Case& c : {Case{folder / "gone", ENOENT}, Case{folder / "plain.txt", ENOTDIR}, Case{folder / "locked", EACCES}}) {
        const auto listed = harness.entries(c.path);
        // Stops here when a listing came back, because there would be no error to read below.
        ASSERT_FALSE(listed.hasValue()) << c.path;
        EXPECT_EQ(listed.error().code, c.code) << c.path;
    }
}

}  // namespace
}  // namespace sablemere
