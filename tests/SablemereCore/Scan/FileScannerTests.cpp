/*
 * Runs whole scans over temporary folders on the real file system and compares the finished tree
 * with what the platform reports for the same folders. A test lays out its folders, gets a scanner
 * from makeScanner, often with a lister that injects errors or delays, and runs it away from the
 * main thread, because run turns that thread down. Tests that change mounts or the user do so in a
 * forked child, which reports the failed check through its exit code. The final tests hold a scan
 * inside a folder and check how the process-wide stop waits for it.
 */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <ftw.h>
#include <map>
#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/PreviewTracker.hpp"
#include "SablemereCore/Scan/RunningScans.hpp"
#include "SablemereCore/Scan/ScanPreview.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "tests/SablemereCore/Scan/ScannerFixture.hpp"

namespace sablemere {
namespace {

using testing::FaultyLister;
using testing::makeScanner;
using testing::numbered;
using testing::withLister;
using testing::runOffMainThread;
using testing::TemporaryTree;

// What the platform reports for a tree: entries below the root as find(1) counts them, the blocks of every
// item, folders and the root included, as `du -s -l` sums them, and the content bytes of everything but folders.
struct DiskTotals {
    // The root is left out here, so a complete tree of the same folder has one row more than this
    // count.
    std::int64_t entries = 0;
    std::int64_t allocated = 0;
    std::int64_t logical = 0;
};

// nftw takes a plain function pointer and passes no user argument, so the running totals reach the
// callback through this global. It is set only while diskTotals walks, which means that two walks
// must not overlap, on one thread or on several.
DiskTotals* walkTotals = nullptr;

// Adds the blocks before it looks at the level, so the root's own blocks are in the sum although
// the root is not counted as an entry. Returning 0 tells nftw to go on; another value would end
// the walk early.
int countEntry(const char*, const struct stat* st, int, struct FTW* ftw) {
    // st_blocks is in units of 512 bytes whatever the block size of the file system is: an item
    // with 8 blocks adds 8 × 512 = 4096 bytes.
    walkTotals->allocated += static_cast<std::int64_t>(st->st_blocks) * 512;
    if (ftw->level == 0) return 0;
    ++walkTotals->entries;
    if (!S_ISDIR(st->st_mode)) walkTotals->logical += st->st_size;
    return 0;
}

// Gives the reference figures by a walk that shares no code with the scanner. FTW_PHYS reports
// symlinks themselves instead of following them, and FTW_MOUNT keeps the walk on the root's file
// system, the same two limits that the scanner keeps. At most 32 folders are held open by the
// walk.
DiskTotals diskTotals(const std::string& root) {
    DiskTotals totals;
    walkTotals = &totals;
    ::nftw(root.c_str(), countEntry, 32, FTW_PHYS | FTW_MOUNT);
    walkTotals = nullptr;
    return totals;
}

// Listing the folder opens a descriptor of its own, which is counted too. That is the same one
// extra in each call, so two results can be compared although neither is the exact number held by
// the rest of the process.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Searches the children one by one and compares names byte for byte, so a name that is not UTF-8
// must be given in its stored form. The cost grows with the size of the folder; a missing name
// gives nullopt, which tests use to show that an entry has no row.
std::optional<NodeID> child(const ScanTree& tree, NodeID parent, std::string_view name) {
    for (NodeID node : tree.children(parent)) {
        if (tree.name(node) == name) return node;
    }
    return std::nullopt;
}

// Follows a relative path one name at a time from the root. For "a/f1" the first turn finds "a"
// and leaves "f1"; the second finds no slash, takes "f1" whole and leaves nothing, which ends the
// loop. An empty path gives the root.
NodeID at(const ScanTree& tree, std::string_view relativePath) {
    NodeID node = NodeID::root;
    while (!relativePath.empty()) {
        const auto slash = relativePath.find('/');
        const auto name = relativePath.substr(0, slash);
        const auto found = child(tree, node, name);
        EXPECT_TRUE(found.has_value()) << "no " << name;
        // The failure is already recorded, so the root is returned as a node that exists and the
        // caller's next lookups still have a valid row to work on.
        if (!found) return NodeID::root;
        node = *found;
        relativePath = slash == std::string_view::npos ? std::string_view() : relativePath.substr(slash + 1);
    }
    return node;
}

bool hasFlag(const ScanTree& tree, NodeID node, NodeFlags flag) { return tree.flags(node).contains(flag); }

// ---------------------------------------------------------------------------------------------------------

TEST(FileScanner, TotalsMatchTheDiskForAFixtureOfOddEntries) {
    TemporaryTree root;
    root.makeFolder("a");
    root.makeFolder("a/b");
    root.makeFolder("a/b/c");
    root.makeFile("a/f1", 5000);
    root.makeFile("a/b/f2", 12345);
    root.makeFile("a/b/c/f3", 1);
    root.makeFolder("empty");
    root.makeSymlink("a", "link-to-folder");
    root.makeSymlink("a/f1", "link-to-file");
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0644), 0);
    ASSERT_EQ(::link((root / "a/f1").c_str(), (root / "hard").c_str()), 0);
    root.makeFolder("wide");
    for (int i = 0; i < 20000; ++i) root.makeFile(numbered("wide/entry-with-a-longish-name-", i));
    root.makeFile("bad\xff\xfe.txt", 10);
    root.makeFolder("folder\xff");
    root.makeFile("folder\xff/inside", 100);
    // The two names look alike: C3 A9 is one precomposed letter, while CC 81 is an accent that
    // combines with the plain e before it. Their bytes differ, so these are two files, and their
    // sizes of 3 and 4 bytes tell them apart below.
    root.makeFile("caf\xc3\xa9.txt", 3);
    root.makeFile("cafe\xcc\x81.txt", 4);
    // The reference walk has to come after the last entry is made and before the scan. An entry
    // added later would be in the tree but not in these totals, and the exact comparisons below
    // would fail.
    const DiskTotals disk = diskTotals(root.path());

    const std::size_t descriptorsBefore = openDescriptors();
    auto scanner = makeScanner(root.path(), {}, ScanWorkers::fixed(4));
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.isCompleted());
    ASSERT_TRUE(outcome.tree);
    const ScanTree& tree = *outcome.tree;
    EXPECT_EQ(outcome.itemCount, disk.entries);
    EXPECT_EQ(tree.nodeCount(), disk.entries + 1);
    EXPECT_EQ(tree.allocated(NodeID::root), disk.allocated);
    EXPECT_EQ(tree.logical(NodeID::root), disk.logical);
    EXPECT_TRUE(tree.issues().empty());
    EXPECT_EQ(scanner->progress().snapshot().itemCount, disk.entries);

    // A link to a folder is a row of its own with no children. If it were followed, the files in
    // "a" would be counted a second time and the totals would no longer match the walk, which does
    // not follow links either.
    EXPECT_EQ(tree.kind(at(tree, "link-to-folder")), NodeKind::symlink);
    EXPECT_EQ(tree.childCount(at(tree, "link-to-folder")), 0);
    EXPECT_EQ(tree.kind(at(tree, "link-to-file")), NodeKind::symlink);
    EXPECT_EQ(tree.kind(at(tree, "pipe")), NodeKind::other);
    EXPECT_EQ(tree.kind(at(tree, "hard")), NodeKind::file);
    // Each name of a hard-linked file carries the full size. The reference walk adds st_size once
    // for each name as well, so the root's logical total includes these 5000 bytes twice on both
    // sides.
    EXPECT_EQ(tree.logical(at(tree, "hard")), 5000);
    EXPECT_EQ(tree.kind(at(tree, "empty")), NodeKind::directory);
    EXPECT_EQ(tree.childCount(at(tree, "wide")), 20000);
    EXPECT_EQ(tree.logical(at(tree, "a")), 5000 + 12345 + 1);
    // A name that is not UTF-8 reads in the form that keeps its bytes, and a folder of that name is still
    // opened by its bytes.
    EXPECT_EQ(tree.logical(at(tree, storedForm("bad\xff\xfe.txt"))), 10);
    EXPECT_EQ(tree.logical(at(tree, storedForm("folder\xff/inside"))), 100);
    // Canonically equivalent names are two entries on disk and two rows.
    std::vector<std::int64_t> twins;
    for (NodeID node : tree.children(NodeID::root)) {
        if (equalComposed(tree.name(node), "caf\xc3\xa9.txt")) twins.push_back(tree.logical(node));
    }
    // The order of children is not part of what is tested, so the sizes are sorted before they are
    // compared. A scan that merged the two spellings would leave one value here.
    std::sort(twins.begin(), twins.end());
    EXPECT_EQ(twins, (std::vector<std::int64_t>{3, 4}));

    // The scanner goes first so that any descriptor it still holds is closed before the recount. A
    // folder left open by the scan would make the second number larger than the first.
    scanner.reset();
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

// Every folder's figure is what `du -s -l` gives for it: its own blocks and those of everything below it,
// hard links counted in full. Folders of many entries take more than one block, so their own size matters.
// A folder that refuses to be opened still counts the blocks its parent's listing reported; a mount point
// counts none, as what lies past it belongs to another file system.
TEST(FileScanner, EveryFolderHoldsItsOwnBlocksAndEverythingBelowIt) {
    TemporaryTree root;
    for (int a = 0; a < 30; ++a) {
        const std::string top = numbered("top", a);
        root.makeFolder(top);
        for (int b = 0; b < 40; ++b) {
            const std::string middle = top + "/" + numbered("mid", b);
            root.makeFolder(middle);
            // Five of the 40 values of b divide by 8 (0, 8, 16, 24, 32), so each top folder gets 5
            // leaves. This gives the 30 × 5 in the folder count at the end.
            if (b % 8 == 0) root.makeFolder(middle + "/leaf");
            // Eight values of b divide by 5, from 0 to 35, and the files take 100 + b bytes. With
            // the 70,000 bytes of "data" the content below "top0" is therefore 70,000 + 940 =
            // 70,940.
            if (b % 5 == 0) root.makeFile(middle + "/f", 100 + static_cast<std::size_t>(b));
        }
    }
    root.makeFolder("crowded");
    for (int i = 0; i < 3000; ++i) root.makeFolder(numbered("crowded/a-folder-with-a-long-name-", i));
    root.makeFile("top0/data", 70000);
    // The same file now has a name in two top folders. Both folders must show its blocks in full,
    // and so must the root for each of them; a scan that counted a file once by its inode would
    // fall short of the figures below.
    ASSERT_EQ(::link((root / "top0/data").c_str(), (root / "top1/data-again").c_str()), 0);
    root.makeFolder("refused");
    root.makeFile("refused/unseen", 5000);
    root.makeFolder("mnt");

    // The blocks of every item as the platform reports them, each added to its folder by relative path ("" the root).
    static std::map<std::string, std::int64_t>* ownBlocks = nullptr;
    // Both helpers are static because the walk's callback has to convert to a plain function
    // pointer, and only a lambda without captures does so. Static locals can be used inside it
    // without being captured.
    static std::size_t rootLength = 0;
    std::map<std::string, std::int64_t> own;
    ownBlocks = &own;
    rootLength = root.path().size();
    ::nftw(root.path().c_str(),
           [](const char* path, const struct stat* st, int, struct FTW* ftw) {
               // The extra 1 skips the slash after the root. With a root of "/tmp/x", 6 characters
               // long, "/tmp/x/top0/data" becomes "top0/data". The root has no slash to skip, so
               // it is handled by its level.
               std::string relative = ftw->level == 0 ? std::string() : std::string(path + rootLength + 1);
               // A folder keeps its own full relative path as key, while anything else is credited
               // to the folder that holds it: "top0/data" adds to "top0". A file directly in the
               // root has no slash left and adds to the empty key.
               if (!S_ISDIR(st->st_mode)) {
                   const auto slash = relative.rfind('/');
                   relative = slash == std::string::npos ? std::string() : relative.substr(0, slash);
               }
               (*ownBlocks)[relative] += static_cast<std::int64_t>(st->st_blocks) * 512;
               return 0;
           },
           32, FTW_PHYS);
    ownBlocks = nullptr;
    // What du gives for a folder: the folders at or below it summed.
    const auto du = [&own](const std::string& relative) {
        std::int64_t total = 0;
        // The map is sorted, so the keys that start with the given path lie side by side,
        // beginning at the lower bound. The loop can stop at the first key without that prefix.
        for (auto at = own.lower_bound(relative); at != own.end() && at->first.starts_with(relative); ++at) {
            // A shared prefix is not enough to be below a folder: the range for "top1" also holds
            // "top10" and its subfolders. Requiring equality or a following slash leaves those
            // out. With an empty path every key counts, which gives the total for the root.
            if (relative.empty() || at->first == relative || at->first.starts_with(relative + "/")) total += at->second;
        }
        return total;
    };
    ASSERT_GT(own["crowded"], 4096) << "a folder of 3,000 entries takes more than one block";

    auto lister = std::make_shared<FaultyLister>();
    lister->openFailures = {{"refused", EACCES}};
    lister->mountRoots = {"mnt"};
    auto scanner = makeScanner(root.path(), withLister(lister), ScanWorkers::fixed(4));
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.tree);
    const ScanTree& tree = *outcome.tree;

    struct stat refused {};
    ASSERT_EQ(::lstat((root / "refused").c_str(), &refused), 0);
    const std::int64_t refusedOwn = static_cast<std::int64_t>(refused.st_blocks) * 512;
    // The walk saw the real folders, but the scanner is told that "mnt" is a mount and that
    // "refused" cannot be opened. So all of mnt's blocks come off, and from "refused" only the
    // part inside it. If the folder took 4096 bytes and its file 8192, own["refused"] would be
    // 12,288 and 8192 would be subtracted.
    EXPECT_EQ(tree.allocated(NodeID::root), du("") - own["mnt"] - (own["refused"] - refusedOwn));
    std::int64_t folders = 0;
    for (std::int32_t row = 1; row < tree.nodeCount(); ++row) {
        const NodeID node{row};
        // This also passes over "mnt", whose row is a mount point and not a directory. "refused"
        // does count as a folder, but it is skipped after the count because its figure differs
        // from the walk's and is checked separately.
        if (tree.kind(node) != NodeKind::directory) continue;
        ++folders;
        const std::string relative = tree.relativePath(node);
        if (relative == "refused") continue;
        ASSERT_EQ(tree.allocated(node), du(relative)) << relative;
    }
    // In order: the top folders, the middle ones, the leaves, "crowded", its subfolders and
    // "refused", which makes 4382. The number proves that the loop compared every folder and did
    // not pass because rows were missing.
    EXPECT_EQ(folders, 30 + 30 * 40 + 30 * 5 + 1 + 3000 + 1);
    EXPECT_EQ(tree.allocated(at(tree, "refused")), refusedOwn);
    EXPECT_GT(refusedOwn, 0);
    EXPECT_EQ(tree.allocated(at(tree, "mnt")), 0);
    // Folders take no content bytes: the logical sizes are the files' alone.
    EXPECT_EQ(tree.logical(at(tree, "top0")), 70000 + 100 + 105 + 110 + 115 + 120 + 125 + 130 + 135);
    EXPECT_EQ(tree.logical(at(tree, "crowded")), 0);
}

// Linux names are bytes: names that differ only in bytes that are not UTF-8, and a name beside its
// spelling with U+FFFD, stay apart through the scan, the path lookups and the covered roots that lead
// through them, and the root itself may be such a folder.
TEST(FileScanner, NamesThatDifferOnlyInInvalidBytesStayApart) {
    // The scanned root sits inside an outer folder so that its own name can hold an invalid byte.
    // Its sibling's name has EF BF BD, the UTF-8 form of U+FFFD, which is what a lossy conversion
    // would make of FF. Confusing the two would bring in the 9000-byte file.
    TemporaryTree outer;
    outer.makeFolder("root\xff");
    outer.makeFolder("root\xef\xbf\xbd");
    outer.makeFile("root\xef\xbf\xbd/twin-of-the-root", 9000);
    // The names come in pairs that would become equal if invalid bytes were replaced by U+FFFD or
    // dropped. Each file has a size of its own, so a row that took its twin's place is seen by its
    // size.
    const struct {
        std::string name;
        std::int64_t bytes;
    } files[] = {
        {"x\xff\xfe", 3000},
        {"x\xfe\xff", 5000},
        {"bad\xff", 1000},
        {"bad\xef\xbf\xbd", 7000},
        {"sub\xff/inner\xc3", 11},
        {"sub\xef\xbf\xbd/inner\xef\xbf\xbd", 13},
        {".hidden", 5},
    };
    outer.makeFolder("root\xff/sub\xff");
    outer.makeFolder("root\xff/sub\xef\xbf\xbd");
    for (const auto& file : files) outer.makeFile("root\xff/" + file.name, static_cast<std::size_t>(file.bytes));
    {
        // The file managers' ".hidden" names the raw bytes.
        const int fd = ::open((outer / "root\xff/.hidden").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "bad\xff\n", 5), 5);  // the table's size of ".hidden"
        ::close(fd);
    }
    // Paths handed to the scanner and looked up in the tree use the stored form, while the fixture
    // and lstat work with the raw bytes. Mixing the two would fail to find the folder.
    const std::string rootPath = storedForm(outer / "root\xff");
    const struct {
        const char* what;
        ScanCoverage coverage;
    } scans[] = {
        {"whole", ScanCoverage::defaultCoverage()},
        {"a covered root through such a name", ScanCoverage{{storedForm("sub\xff")}}},
    };
    for (const auto& scan : scans) {
        SCOPED_TRACE(scan.what);
        auto scanner = makeScanner(rootPath, {}, ScanWorkers::fixed(2), true, scan.coverage);
        const ScanOutcome outcome = runOffMainThread(*scanner);
        ASSERT_TRUE(outcome.isCompleted());
        const ScanTree& tree = *outcome.tree;
        EXPECT_EQ(tree.name(NodeID::root), storedForm("root\xff"));
        EXPECT_EQ(tree.node(rootPath), NodeID::root);
        for (const auto& file : files) {
            // In the partial scan only the folder with the raw FF byte is covered. The file of 11
            // bytes must be found there, and the lookup of its twin in the U+FFFD folder must give
            // nothing.
            const bool covered = scan.coverage.isComplete() || file.name.starts_with("sub\xff/");
            const std::string stored = storedForm(file.name);
            const auto node = tree.node(rootPath + "/" + stored);
            ASSERT_EQ(node.has_value(), covered) << singleLineText(file.name);
            if (!covered) continue;
            EXPECT_EQ(tree.path(*node), rootPath + "/" + stored);
            EXPECT_EQ(tree.logical(*node), file.bytes) << singleLineText(file.name);
            // The path in the tree gives the system the very bytes on disk.
            struct stat status {};
            ASSERT_EQ(::lstat(diskBytes(tree.path(*node)).c_str(), &status), 0) << singleLineText(file.name);
            EXPECT_EQ(status.st_size, file.bytes);
            // The inode ties the row to one particular file on disk, which a matching name and
            // size alone would not prove.
            EXPECT_EQ(tree.fileID(*node), status.st_ino);
            // The ".hidden" list names only the entry with the raw FF byte, so its U+FFFD twin
            // must stay visible. The list itself is hidden because its name starts with a dot.
            EXPECT_EQ(tree.isHiddenFromFinder(*node), std::optional<bool>(file.name == "bad\xff" || file.name == ".hidden")) << singleLineText(file.name);
        }
        if (scan.coverage.isComplete()) {
            // The sum is 16,029 bytes. The 9000 bytes in the root's sibling would show here if the
            // scan had opened the wrong folder.
            EXPECT_EQ(tree.logical(NodeID::root), 3000 + 5000 + 1000 + 7000 + 11 + 13 + 5);
        }
    }
}

TEST(FileScanner, AnEmptyFolderCompletesWithItsRootAlone) {
    TemporaryTree root;
    // A fixed count of 0 is among the cases because the scan must still finish: it may not wait
    // for a worker that was never started.
    for (const ScanWorkers workers : {ScanWorkers::fixed(0), ScanWorkers::fixed(1), ScanWorkers::adaptive()}) {
        auto scanner = makeScanner(root.path(), {}, workers);
        const ScanOutcome outcome = runOffMainThread(*scanner);
        ASSERT_TRUE(outcome.isCompleted());
        EXPECT_EQ(outcome.tree->nodeCount(), 1);
        EXPECT_EQ(outcome.itemCount, 0);
        EXPECT_EQ(outcome.tree->name(NodeID::root), std::filesystem::path(root.path()).filename().string());
        EXPECT_LE(outcome.startedAt, outcome.finishedAt);
    }
}

TEST(FileScanner, ARootThatIsNoFolderIsUnreadable) {
    TemporaryTree root;
    root.makeFolder("folder");
    root.makeFile("file", 10);
    // The link leads to a folder that could be read. It is still refused as a root with ENOTDIR,
    // like a plain file, which shows that the last part of the root's path is not followed.
    root.makeSymlink(root / "folder", "link");
    struct Case {
        std::string path;
        IssueKind kind;
        int error;
    };
    // A root that exists but is no folder and a root that is missing end the same way, without a
    // tree, but with different kinds. The message is the system's own text for the error in both
    // situations.
    for (const auto& [path, kind, error] : {Case{root / "file", IssueKind::other, ENOTDIR},
                                            Case{root / "link", IssueKind::other, ENOTDIR},
                                            Case{root / "missing", IssueKind::notFound, ENOENT}}) {
        auto scanner = makeScanner(path);
        const ScanOutcome outcome = runOffMainThread(*scanner);
        ASSERT_TRUE(outcome.rootUnreadable()) << path;
        EXPECT_EQ(outcome.rootUnreadable()->kind, kind) << path;
        EXPECT_EQ(outcome.rootUnreadable()->message, std::strerror(error)) << path;
        EXPECT_FALSE(outcome.tree);
        EXPECT_EQ(outcome.itemCount, 0);
    }
}

TEST(FileScanner, ARootWithoutMountIsUnreadable) {
    TemporaryTree root;
    FileScanner::Services services;
    // The folder exists and can be read; only the lookup of its mount gives nothing. The scan
    // needs that mount to recognise its source later, so it ends before reading and reports the
    // volume as unavailable.
    services.mountLookup = [](const std::string&) { return std::optional<MountInfo>(); };
    auto scanner = makeScanner(root.path(), services);
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.rootUnreadable());
    EXPECT_EQ(outcome.rootUnreadable()->kind, IssueKind::volumeUnavailable);
    EXPECT_EQ(outcome.rootUnreadable()->message, std::strerror(ENXIO));
}

TEST(FileScanner, ARootWhoseListingFailsBeforeAnyEntryIsUnreadable) {
    TemporaryTree root;
    root.makeFile("x");
    auto lister = std::make_shared<FaultyLister>();
    // The lister finds its faults by folder name, so the root's failure is entered under the last
    // part of its path. Since no entry was read before it, there is no partial result to keep. A
    // subfolder that fails leaves the scan completed, with an issue on its row.
    lister->readFailures[std::filesystem::path(root.path()).filename()] = EACCES;
    auto scanner = makeScanner(root.path(), withLister(lister));
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.rootUnreadable());
    EXPECT_EQ(outcome.rootUnreadable()->kind, IssueKind::permissionDenied);
    EXPECT_EQ(outcome.rootUnreadable()->message, std::strerror(EACCES));
    EXPECT_FALSE(outcome.tree);
    // The root had been opened before its listing failed. The count of folders still open must
    // return to zero on this path too, or each failed scan would leave a descriptor behind.
    EXPECT_EQ(lister->openFolders(), 0u);
}

// Subfolders are opened through the batch that named them, also when it is not the folder's last one.
TEST(FileScanner, SubfoldersNamedInEveryBatchOfAFolderAreRead) {
    TemporaryTree root;
    root.makeFolder("many");
    for (int i = 0; i < 60; ++i) {
        root.makeFolder(numbered("many/d", i));
        root.makeFile(numbered("many/d", i) + "/inside", 1);
    }
    auto lister = std::make_shared<FaultyLister>();
    // The small limit spreads the 60 subfolders over several batches. If a folder were kept open
    // only for the subfolders of its final batch, those named earlier could not be opened through
    // it and would show an issue or no child.
    lister->batchLimit = 512;
    auto scanner = makeScanner(root.path(), withLister(lister));
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.isCompleted());
    const ScanTree& tree = *outcome.tree;
    for (int i = 0; i < 60; ++i) {
        const NodeID folder = at(tree, numbered("many/d", i));
        EXPECT_EQ(tree.childCount(folder), 1) << i;
        EXPECT_FALSE(tree.issue(folder)) << i;
    }
    EXPECT_EQ(lister->openFolders(), 0u);
}

TEST(FileScanner, AFolderThatFailsMidwayKeepsWhatWasRead) {
    TemporaryTree root;
    root.makeFolder("long");
    for (int i = 0; i < 300; ++i) root.makeFile(numbered("long/f", i), 1);
    auto lister = std::make_shared<FaultyLister>();
    lister->batchLimit = 1024;
    lister->readFailures["long"] = EIO;
    // Lets the listing begin before the error strikes, so the folder ends with some of its 300
    // files. That lies between the two simple cases, nothing read and everything read.
    lister->readFailureAfter = 2;
    auto scanner = makeScanner(root.path(), withLister(lister));
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.isCompleted());
    const ScanTree& tree = *outcome.tree;
    const NodeID folder = at(tree, "long");
    EXPECT_GT(tree.childCount(folder), 0);
    EXPECT_LT(tree.childCount(folder), 300);
    // What was read stays, but the folder must not pass for complete: one flag says that its
    // contents are not all there, the other that an error was the reason.
    EXPECT_TRUE(hasFlag(tree, folder, NodeFlags::contentsUnread));
    EXPECT_TRUE(hasFlag(tree, folder, NodeFlags::readFailed));
    ASSERT_TRUE(tree.issue(folder));
    // EIO puts the issue in the kind for an unavailable volume, yet the scan as a whole completed.
    // Only a changed or missing mount at the root ends a scan for that reason, and here the mount
    // is still the same.
    EXPECT_EQ(tree.issue(folder)->kind, IssueKind::volumeUnavailable);
    EXPECT_EQ(tree.issue(folder)->code, EIO);
    // The gap has to be visible above the folder as well. Part of "long" is missing from every sum
    // that includes it, so the root's figure is a lower bound too.
    EXPECT_TRUE(tree.isAllocatedLowerBound(NodeID::root));
}

TEST(FileScanner, UnreadableEntriesBecomeRowsWithIssues) {
    TemporaryTree root;
    for (const char* name : {"locked", "broken", "odd", "gone", "fine"}) root.makeFile(name, 10);
    root.makeFolder("secret");
    root.makeFile("secret/inside", 10);
    auto lister = std::make_shared<FaultyLister>();
    // The errors are injected when the attributes are read, after the listing has already given
    // the names. That is why three of the files can still be shown as rows, with the error in
    // place of their sizes.
    lister->statFailures = {{"locked", EACCES}, {"broken", EIO}, {"odd", EOVERFLOW}, {"gone", ENOENT}};
    lister->openFailures = {{"secret", EACCES}};
    auto scanner = makeScanner(root.path(), withLister(lister));
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.isCompleted());
    const ScanTree& tree = *outcome.tree;

    struct Case {
        const char* name;
        IssueKind kind;
        int code;
    };
    for (const auto& [name, kind, code] : {Case{"locked", IssueKind::permissionDenied, EACCES},
                                           Case{"broken", IssueKind::volumeUnavailable, EIO},
                                           Case{"odd", IssueKind::metadataUnavailable, EOVERFLOW}}) {
        const NodeID node = at(tree, name);
        // Without attributes the row cannot claim to be a regular file, although each of these is
        // one on disk. It gets the kind for other items and is marked as failed.
        EXPECT_EQ(tree.kind(node), NodeKind::other) << name;
        EXPECT_TRUE(hasFlag(tree, node, NodeFlags::readFailed)) << name;
        ASSERT_TRUE(tree.issue(node)) << name;
        EXPECT_EQ(tree.issue(node)->kind, kind) << name;
        EXPECT_EQ(tree.issue(node)->code, code) << name;
        EXPECT_EQ(tree.issue(node)->message, std::strerror(code)) << name;
    }
    // An entry that vanished between the listing and its attributes is simply not there.
    EXPECT_FALSE(child(tree, NodeID::root, "gone"));
    // Of the five files "gone" is left out, which leaves four, and the folder "secret" makes five.
    // The file inside it is not counted because the folder was never listed.
    EXPECT_EQ(outcome.itemCount, 5);

    // The folder's own attributes were readable and only opening it failed, so it keeps its
    // directory kind, unlike the files above. It has no children, and the flags tell it from a
    // folder that is really empty.
    const NodeID secret = at(tree, "secret");
    EXPECT_EQ(tree.kind(secret), NodeKind::directory);
    EXPECT_EQ(tree.childCount(secret), 0);
    EXPECT_TRUE(hasFlag(tree, secret, NodeFlags::contentsUnread));
    EXPECT_TRUE(hasFlag(tree, secret, NodeFlags::readFailed));
    EXPECT_EQ(tree.issue(secret)->kind, IssueKind::permissionDenied);
    EXPECT_EQ(lister->openFolders(), 0u);
}

TEST(FileScanner, ADamagedRecordBecomesAnUnreadableEntry) {
    // A lister whose records come back with the last one's length beyond the data.
    class DamagingLister final : public DirectoryLister {
    public:
        int openDirectory(int parent, const char* name) const override { return real->openDirectory(parent, name); }
        void closeDirectory(int fd) const override { real->closeDirectory(fd); }
        long readEntries(int fd, char* buffer, std::size_t size) const override {
            const long n = real->readEntries(fd, buffer, size);
            // Zero is the end of the folder and a negative value an error, so there is no record
            // to damage in either. Past this point the buffer holds at least one record, which
            // makes the offset of the last one valid.
            if (n <= 0) return n;
            std::size_t last = 0;
            for (std::size_t offset = 0; offset < static_cast<std::size_t>(n);) {
                std::uint16_t length;
                // In the directory records of Linux the record length is a 16-bit field at byte
                // 16, after the 8-byte inode and the 8-byte offset. Following these lengths from
                // one record to the next leads to the start of the last.
                std::memcpy(&length, buffer + offset + 16, 2);
                last = offset;
                offset += length;
            }
            // This is 65,520 bytes, much more than the few short records of this folder take up. A
            // reader that trusted the length would step beyond the bytes it was given.
            const std::uint16_t tooLong = 0xFFF0;
            std::memcpy(buffer + last + 16, &tooLong, 2);
            return n;
        }
        int statEntry(int d, const char* name, EntryStatus& s) const override { return real->statEntry(d, name, s); }
        int statDescriptor(int fd, EntryStatus& s) const override { return real->statDescriptor(fd, s); }
        int readSmallFile(int d, const char* n, std::size_t l, std::string& c) const override {
            return real->readSmallFile(d, n, l, c);
        }
        std::shared_ptr<const DirectoryLister> real = systemDirectoryLister();
    };
    TemporaryTree root;
    for (int i = 0; i < 5; ++i) root.makeFile(numbered("f", i));
    auto scanner = makeScanner(root.path(), withLister(std::make_shared<DamagingLister>()));
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.isCompleted());
    const ScanTree& tree = *outcome.tree;
    // The damaged record becomes a row with a placeholder name, so the loss shows in the result.
    // The scan completes, because one bad record says nothing against the rest of the tree.
    const auto unreadable = child(tree, NodeID::root, "(unreadable entry)");
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(tree.kind(*unreadable), NodeKind::other);
    ASSERT_TRUE(tree.issue(*unreadable));
    EXPECT_EQ(tree.issue(*unreadable)->code, EBADMSG);
    EXPECT_EQ(tree.issue(*unreadable)->kind, IssueKind::metadataUnavailable);
}

TEST(FileScanner, ABirthTimeOfZeroIsNoDate) {
    // A lister of a file system that sets the birth-time bit and reports 0: every entry named "zero…".
    class ZeroBirthLister final : public DirectoryLister {
    public:
        int openDirectory(int parent, const char* name) const override { return real->openDirectory(parent, name); }
        void closeDirectory(int fd) const override { real->closeDirectory(fd); }
        long readEntries(int fd, char* buffer, std::size_t size) const override {
            return real->readEntries(fd, buffer, size);
        }
        int statEntry(int d, const char* name, EntryStatus& s) const override {
            const int error = real->statEntry(d, name, s);
            // The value is replaced after the real call, so everything else about the entry stays
            // true. The other names get one fixed time, which makes the expected oldest date
            // independent of when the test runs.
            s.createdUnixSeconds = std::string_view(name).starts_with("zero") ? 0 : 1'600'000'000;
            return error;
        }
        int statDescriptor(int fd, EntryStatus& s) const override {
            const int error = real->statDescriptor(fd, s);
            // The root is read through its descriptor and not by name, so it needs a zero of its
            // own. Otherwise its real birth time would stay in the result.
            s.createdUnixSeconds = 0;
            return error;
        }
        int readSmallFile(int d, const char* n, std::size_t l, std::string& c) const override {
            return real->readSmallFile(d, n, l, c);
        }
        std::shared_ptr<const DirectoryLister> real = systemDirectoryLister();
    };
    TemporaryTree root;
    root.makeFolder("docs");
    root.makeFile("docs/zero.txt", 10);
    root.makeFile("docs/dated.txt", 10);
    root.makeFolder("zeroes");
    root.makeFile("zeroes/zero.txt", 10);
    auto scanner = makeScanner(root.path(), withLister(std::make_shared<ZeroBirthLister>()));
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.isCompleted());
    const ScanTree& tree = *outcome.tree;
    const auto dated = Date::fromUnixSeconds(1'600'000'000);
    EXPECT_EQ(tree.created(at(tree, "docs/zero.txt")), std::nullopt);
    EXPECT_EQ(tree.created(at(tree, "zeroes")), std::nullopt);
    // Zero taken as a date would be the start of 1970 and would win as the oldest everywhere. Here
    // it must be passed over, so that the folder shows the one real date, while "zeroes" has no
    // date at all below it.
    EXPECT_EQ(tree.oldest(at(tree, "docs")), dated);
    EXPECT_EQ(tree.oldest(at(tree, "zeroes")), std::nullopt);
    EXPECT_EQ(tree.oldest(NodeID::root), dated);
}

TEST(FileScanner, CancellingBeforeTheFirstRoundStops) {
    TemporaryTree root;
    root.makeFolder("a");
    root.makeFile("a/f", 10);
    auto scanner = makeScanner(root.path());
    // The cancel comes before run, so the scan starts with its stop already set. It must keep that
    // request and not clear it at the start, and it still hands over a tree: the root alone,
    // marked as unread.
    scanner->cancel();
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.isStopped());
    ASSERT_TRUE(outcome.tree);
    EXPECT_EQ(outcome.tree->nodeCount(), 1);
    EXPECT_TRUE(hasFlag(*outcome.tree, NodeID::root, NodeFlags::contentsUnread));
    EXPECT_TRUE(scanner->stopState().cancelled);
}

TEST(FileScanner, CancellingMidScanMarksEveryCutFolder) {
    TemporaryTree root;
    for (int i = 0; i < 20; ++i) {
        const std::string folder = numbered("d", i);
        root.makeFolder(folder);
        for (int j = 0; j < 5; ++j) {
            root.makeFolder(folder + numbered("/s", j));
            root.makeFile(folder + numbered("/s", j) + "/f", 10);
        }
    }
    auto lister = std::make_shared<FaultyLister>();
    // The hook needs the scanner and the scanner is made with the lister that holds the hook, so
    // the pointer is declared first and captured by reference. It is filled before the scan runs
    // and the hook can reach its thirtieth call.
    std::shared_ptr<FileScanner> scanner;
    std::atomic<int> opened{0};
    lister->onOpen = [&](std::string_view) {
        // Both workers call this, so the counter is atomic. Its increment gives each call a
        // different number, and exactly one of them sees 30 and cancels.
        if (++opened == 30) scanner->cancel();
    };
    scanner = makeScanner(root.path(), withLister(lister), ScanWorkers::fixed(2));
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.isStopped());
    ASSERT_TRUE(outcome.tree);
    const ScanTree& tree = *outcome.tree;
    // Each of the 20 folders adds itself, 5 subfolders and 5 files, so the whole tree would have 1
    // + 20 × 11 = 221 rows. Fewer rows prove that the cancel took effect while there was still
    // work left.
    EXPECT_LT(tree.nodeCount(), 1 + 20 * 11);
    int cut = 0;
    for (std::int32_t row = 0; row < tree.nodeCount(); ++row) {
        const NodeID node{row};
        if (tree.kind(node) != NodeKind::directory) continue;
        // Which folders are cut depends on timing, so no names are expected. The rule tested is
        // that a folder either carries the mark or has exactly as many children as there are
        // entries on disk.
        if (hasFlag(tree, node, NodeFlags::contentsUnread)) {
            ++cut;
            continue;
        }
        // A folder not marked was read completely.
        std::size_t onDisk = 0;
        const std::string path = root.path() + (row == 0 ? "" : "/" + tree.relativePath(node));
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path)) ++onDisk;
        EXPECT_EQ(static_cast<std::size_t>(tree.childCount(node)), onDisk) << tree.relativePath(node);
    }
    EXPECT_GT(cut, 0);
    EXPECT_TRUE(tree.isAllocatedLowerBound(NodeID::root));
    EXPECT_EQ(lister->openFolders(), 0u);
}

TEST(FileScanner, LosingTheSourceEndsWithSourceUnavailable) {
    TemporaryTree root;
    for (int i = 0; i < 10; ++i) {
        root.makeFolder(numbered("d", i));
        root.makeFile(numbered("d", i) + "/f", 10);
    }
    root.makeFolder("victim");
    auto lister = std::make_shared<FaultyLister>();
    // The failed open is what makes the scan look at its mount again. Without some failure it
    // would have no reason to ask whether the source is still there.
    lister->openFailures["victim"] = EIO;
    const auto real = MountInfo::of(root.path());
    ASSERT_TRUE(real);
    std::atomic<int> lookups{0};
    FileScanner::Services services = withLister(lister);
    // After the first look, another file system is mounted at the same place.
    services.mountLookup = [&](const std::string&) {
        auto info = real;
        // The first call finds the counter at 0 and returns the real mount, which the scan
        // remembers as its source. Later calls change the ID; flipping bits with a nonzero mask
        // cannot give the old value back, so the comparison must fail.
        if (lookups++ > 0) info->fileSystemID ^= 0xFFFF;
        return info;
    };
    auto scanner = makeScanner(root.path(), services);
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.sourceUnavailable());
    EXPECT_EQ(outcome.sourceUnavailable()->message, std::strerror(EIO));
    // What was read until then is handed over with the outcome. The stop state separates this end
    // from a cancel by the user, although both cut the scan short.
    ASSERT_TRUE(outcome.tree);
    EXPECT_TRUE(scanner->stopState().sourceLost);
    EXPECT_FALSE(scanner->stopState().cancelled);
    EXPECT_EQ(lister->openFolders(), 0u);
}

TEST(FileScanner, AFolderThatVanishedWhileTheSourceStaysIsAnIssueOnly) {
    TemporaryTree root;
    root.makeFolder("vanished");
    root.makeFolder("kept");
    root.makeFile("kept/f", 10);
    auto lister = std::make_shared<FaultyLister>();
    // A failure to open that also makes one ask about the source, but here the mount at the root
    // has not changed. So the scan goes on, "kept" is read in full, and the missing folder is an
    // issue on its own row.
    lister->openFailures["vanished"] = ENOENT;
    auto scanner = makeScanner(root.path(), withLister(lister));
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.isCompleted());
    const NodeID vanished = at(*outcome.tree, "vanished");
    EXPECT_EQ(outcome.tree->issue(vanished)->kind, IssueKind::notFound);
    EXPECT_EQ(outcome.tree->childCount(at(*outcome.tree, "kept")), 1);
}

TEST(FileScanner, SourceIsPresentOnlyForTheSameFileSystemAtTheSameMountPoint) {
    TemporaryTree root;
    const auto real = MountInfo::of(root.path());
    ASSERT_TRUE(real);
    struct Case {
        const char* what;
        std::function<std::optional<MountInfo>()> lookup;
        std::string path;
        bool present;
    };
    // Makes a lookup that returns a copy of the real mount with one detail altered. The change is
    // captured by value because the parameter ends with this call, while the lookup is stored in
    // the table and used later.
    auto changed = [&](auto change) {
        return [&, change]() {
            auto info = real;
            change(*info);
            return info;
        };
    };
    // The file system, the mount point and the path must all hold. In the last case the mount is
    // unchanged and only the path is missing, and that alone makes the source count as gone.
    const std::vector<Case> cases = {
        {"unchanged", [&] { return real; }, root.path(), true},
        {"other file system", changed([](MountInfo& m) { m.fileSystemID += 1; }), root.path(), false},
        {"other mount point", changed([](MountInfo& m) { m.mountPoint += "x"; }), root.path(), false},
        {"no mount", [] { return std::optional<MountInfo>(); }, root.path(), false},
        {"root gone", [&] { return real; }, root / "missing", false},
    };
    for (const auto& c : cases) {
        FileScanner::Services services;
        services.mountLookup = [&](const std::string&) { return c.lookup(); };
        EXPECT_EQ(FileScanner::sourceIsPresent(c.path, *real, services), c.present) << c.what;
    }
}

TEST(FileScanner, APartialScanReadsOnlyItsCoveredRoots) {
    TemporaryTree root;
    root.makeFolder("a");
    root.makeFolder("a/b");
    root.makeFolder("a/c");
    root.makeFolder("a/other");
    root.makeFile("a/b/f1", 100);
    root.makeFile("a/c/f2", 200);
    root.makeFile("a/other/f3", 300);
    root.makeFile("top", 400);
    // The third root does not exist. It is passed over without an issue or a failure, as the two
    // others can be read, but the tree's coverage still names it, as it records what was asked
    // for.
    auto scanner = makeScanner(root.path(), {}, ScanWorkers::fixed(2), true, ScanCoverage{{"a/b", "a/c", "missing"}});
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.isCompleted());
    const ScanTree& tree = *outcome.tree;
    EXPECT_EQ(tree.nodeCount(), 6);  // root, a, b, c and one file in each
    EXPECT_EQ(outcome.itemCount, 2);  // the rows leading to the covered roots are not counted
    // The root and "a" list only the way down to the covered folders: "top" and "a/other" have no
    // rows. The mark says so, and a folder that is covered itself and was read in full must not
    // carry it.
    EXPECT_TRUE(hasFlag(tree, NodeID::root, NodeFlags::contentsUnread));
    EXPECT_TRUE(hasFlag(tree, at(tree, "a"), NodeFlags::contentsUnread));
    EXPECT_FALSE(hasFlag(tree, at(tree, "a/b"), NodeFlags::contentsUnread));
    // Only f1 and f2 count, 100 + 200. The 300 bytes in "a/other" and the 400 of "top" stay out,
    // as they lie outside the covered roots.
    EXPECT_EQ(tree.logical(NodeID::root), 300);
    EXPECT_FALSE(child(tree, NodeID::root, "top"));
    EXPECT_EQ(tree.coverage(), (ScanCoverage{{"a/b", "a/c", "missing"}}));
}

TEST(FileScanner, TwoCoveredRootsUnderOneFolderShareItsRow) {
    TemporaryTree root;
    root.makeFolder("a");
    root.makeFolder("a/b");
    root.makeFolder("a/c");
    TreeBuilder builder("root", NodeKind::directory, std::nullopt);
    PreviewTracker tracker("root", NodeKind::directory, std::nullopt);
    // Called without a scan, so the rows can be seen before any folder is read. The builder and
    // the tracker are given the same root and must get the same rows in the same order.
    const auto tasks = FileScanner::seedCoverage(root.path(), builder, &tracker, ScanCoverage{{"a/b", "a/c"}});
    ASSERT_EQ(tasks.size(), 2u);
    // Row 0 is the root, row 1 is "a", and rows 2 and 3 are "b" and "c". If each covered root laid
    // its own way down, "a" would appear twice and there would be five rows.
    ASSERT_EQ(builder.count(), 4);
    EXPECT_EQ(builder.name(NodeID{1}), "a");
    EXPECT_EQ(builder.parents[2], 1);
    EXPECT_EQ(builder.parents[3], 1);
    EXPECT_TRUE(builder.nodeFlags[0].contains(NodeFlags::contentsUnread));
    EXPECT_TRUE(builder.nodeFlags[1].contains(NodeFlags::contentsUnread));
    EXPECT_FALSE(builder.nodeFlags[2].contains(NodeFlags::contentsUnread));
    EXPECT_EQ(tasks[0].node, NodeID{2});
    // A covered root is opened by its full path and has no parent folder to be opened through,
    // since the folders on the way to it are not listed. Tasks found while listing can use their
    // parent instead.
    EXPECT_EQ(tasks[0].name, root / "a/b");
    EXPECT_EQ(tasks[0].path->string(), root / "a/b");
    EXPECT_FALSE(tasks[0].parent);
    EXPECT_EQ(tasks[1].node, NodeID{3});
    // The tracker saw the same rows: its placement follows the builder's.
    EXPECT_EQ(tracker.placement.size(), 4u);
    EXPECT_EQ(tracker.waitingFolders[0], 0);
}

TEST(FileScanner, ACoveredPackageKeepsItsKindAndTheWayToItIsPlain) {
    TemporaryTree root;
    root.makeFolder("Outer.app");
    root.makeFolder("Outer.app/Inner.app");
    TreeBuilder builder("root", NodeKind::directory, std::nullopt);
    const auto tasks = FileScanner::seedCoverage(root.path(), builder, nullptr, ScanCoverage{{"Outer.app/Inner.app"}});
    ASSERT_EQ(tasks.size(), 1u);
    // Both names end in ".app", but the outer folder is shown only as the way to the inner one, so
    // it stays a plain directory. The inner one is covered itself and gets the kind that its name
    // calls for.
    EXPECT_EQ(builder.kind(NodeID{1}), NodeKind::directory);
    EXPECT_EQ(builder.kind(NodeID{2}), NodeKind::package);
    // The attributes of the covered root were read, which gives it an inode. The row on the way
    // keeps 0, as no more than its name is taken.
    EXPECT_NE(builder.fileIDs[2], 0u);
    EXPECT_EQ(builder.fileIDs[1], 0u);
}

TEST(FileScanner, APartialScanWithoutAnyExistingRootIsUnreadable) {
    TemporaryTree root;
    // The second coverage names no folder at all. Both must end like a root that cannot be read,
    // although the root is there, since a tree without one covered folder would look like a disk
    // with nothing on it.
    for (const ScanCoverage& coverage : {ScanCoverage{{"gone", "also/gone"}}, ScanCoverage{}}) {
        auto scanner = makeScanner(root.path(), {}, ScanWorkers::fixed(2), false, coverage);
        const ScanOutcome outcome = runOffMainThread(*scanner);
        ASSERT_TRUE(outcome.rootUnreadable());
        EXPECT_EQ(outcome.rootUnreadable()->kind, IssueKind::other);
        EXPECT_EQ(outcome.rootUnreadable()->message, std::strerror(ENOENT));
    }
}

TEST(FileScanner, AMountPointBelowTheRootIsAnEmptyRowNeverOpened) {
    TemporaryTree root;
    root.makeFolder("mnt");
    root.makeFile("mnt/hidden-by-mount", 1000);
    auto lister = std::make_shared<FaultyLister>();
    lister->mountRoots = {"mnt"};
    // The hook runs on the threads that read folders, so the flag is atomic. It catches a folder
    // that was opened and then thrown away, which the empty row alone would not reveal.
    std::atomic<bool> openedMount{false};
    lister->onOpen = [&](std::string_view name) {
        if (name == "mnt") openedMount = true;
    };
    auto scanner = makeScanner(root.path(), withLister(lister));
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.isCompleted());
    const NodeID mount = at(*outcome.tree, "mnt");
    EXPECT_EQ(outcome.tree->kind(mount), NodeKind::mountPoint);
    EXPECT_EQ(outcome.tree->allocated(mount), 0);
    EXPECT_EQ(outcome.tree->childCount(mount), 0);
    EXPECT_FALSE(openedMount);
}

TEST(FileScanner, RealMountsBelowTheRootAreNotCrossed) {
    // /dev usually holds mounts of its own (pts, shm, mqueue).
    std::string mountPoint;
    for (const char* candidate : {"/dev/pts", "/dev/shm", "/dev/mqueue"}) {
        const auto info = MountInfo::of(candidate);
        // For a plain folder the lookup gives the mount that contains it, such as "/dev". Only
        // when the mount point equals the path itself is the candidate a mount of its own.
        if (info && info->mountPoint == candidate) {
            mountPoint = candidate;
            break;
        }
    }
    if (mountPoint.empty()) GTEST_SKIP() << "no mount below /dev here";
    auto scanner = makeScanner("/dev");
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.tree);
    // Five characters are cut off, the length of "/dev/", so "/dev/pts" is looked up as "pts"
    // directly below the root.
    const auto node = child(*outcome.tree, NodeID::root, mountPoint.substr(5));
    ASSERT_TRUE(node);
    EXPECT_EQ(outcome.tree->kind(*node), NodeKind::mountPoint);
    EXPECT_EQ(outcome.tree->childCount(*node), 0);
}

TEST(FileScanner, ABindMountOfTheRootInsideItselfIsNotFollowed) {
    // A bind mount shares the device of what it shows: only the mount itself tells it apart. The mount
    // lives in a private mount namespace of a child process, which needs the right to make one.
    TemporaryTree root;
    root.makeFolder("loop");
    root.makeFile("f", 100);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The new namespace keeps the bind mount out of the rest of the system, and it goes away
        // with the child. Making every mount private first matters because a shared one would
        // still pass the new mount on. Code 77 tells the parent to skip, as these calls need a
        // privilege.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(77);
        }
        if (::mount(root.path().c_str(), (root / "loop").c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(77);
        auto scanner = makeScanner(root.path());
        const ScanOutcome outcome = runOffMainThread(*scanner);
        // A failed expectation in the child would not reach the parent's test run, so each check
        // has an exit code of its own. Ending through _exit also leaves the objects copied by the
        // fork undestroyed; they belong to the parent.
        if (!outcome.isCompleted()) ::_exit(10);
        const auto loop = child(*outcome.tree, NodeID::root, "loop");
        if (!loop) ::_exit(11);
        if (outcome.tree->kind(*loop) != NodeKind::mountPoint) ::_exit(12);
        // Two items are expected, the folder "loop" and the file. Followed even once, the mount
        // would show the root's contents again, with another "loop" inside.
        if (outcome.tree->childCount(*loop) != 0 || outcome.itemCount != 2) ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit code, so this is checked before the code is read. A
    // crash in the scan thus fails the test and cannot pass as a skip.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no right to make a mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FileScanner, UnmountingTheScannedVolumeEndsWithSourceUnavailable) {
    TemporaryTree root;
    root.makeFolder("volume");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string volume = root / "volume";
        // A small tmpfs is mounted over an ordinary folder. Once it is gone, the same path still
        // exists but belongs to the file system below, so the path alone cannot tell the scan that
        // its source is lost.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("ferrowind-test", volume.c_str(), "tmpfs", 0, "size=1m") != 0) {
            ::_exit(77);
        }
        for (const char* folder : {"/a", "/b", "/victim", "/c"}) {
            if (::mkdir((volume + folder).c_str(), 0755) != 0) ::_exit(9);
        }
        // The volume goes away while its folders are being read; the failure that follows is what the
        // scan notices, and the mount table then names another file system at that path.
        auto lister = std::make_shared<FaultyLister>();
        lister->onOpen = [volume](std::string_view name) {
            // The scan has folders of the volume open, so a normal unmount would fail as busy.
            // MNT_DETACH takes the volume out of the mount table at once and lets the open
            // descriptors live on until they are closed.
            if (name == "victim") ::umount2(volume.c_str(), MNT_DETACH);
        };
        lister->openFailures["victim"] = EIO;
        auto scanner = makeScanner(volume, withLister(lister), ScanWorkers::fixed(1));
        const ScanOutcome outcome = runOffMainThread(*scanner);
        if (!outcome.sourceUnavailable()) ::_exit(10);
        if (outcome.sourceUnavailable()->message != std::strerror(EIO)) ::_exit(11);
        if (!outcome.tree) ::_exit(12);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no right to mount here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FileScanner, EntriesNamedInTheHiddenFileAreHidden) {
    TemporaryTree root;
    root.makeFolder("small");
    root.makeFolder("large");
    for (const char* folder : {"small", "large"}) {
        const int count = std::string_view(folder) == "large" ? 300 : 3;
        for (int i = 0; i < count; ++i) root.makeFile(std::string(folder) + numbered("/file", i));
        root.makeFolder(std::string(folder) + "/sub");
        const int fd = ::open((root / (std::string(folder) + "/.hidden")).c_str(), O_CREAT | O_WRONLY, 0644);
        // The list mixes the line ends that occur in practice: "sub" ends in a carriage return
        // that must be cut off, and the empty line must hide nothing.
        const std::string names = "file1\nsub\r\n\nfile2\n";
        ASSERT_EQ(::write(fd, names.data(), names.size()), static_cast<ssize_t>(names.size()));
        ::close(fd);
    }
    auto lister = std::make_shared<FaultyLister>();
    // Many small batches, so that ".hidden" may come in any of them.
    lister->batchLimit = 512;
    auto scanner = makeScanner(root.path(), withLister(lister));
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.isCompleted());
    const ScanTree& tree = *outcome.tree;
    // The small and the large folder must give the same answers. In the large one names may have
    // been stored before ".hidden" was seen, so they have to be marked afterwards and not only as
    // they come in.
    for (const char* folder : {"small", "large"}) {
        const std::string f = folder;
        EXPECT_EQ(tree.isHiddenFromFinder(at(tree, f + "/file1")), true) << f;
        EXPECT_EQ(tree.isHiddenFromFinder(at(tree, f + "/file2")), true) << f;
        EXPECT_EQ(tree.isHiddenFromFinder(at(tree, f + "/sub")), true) << f;
        EXPECT_EQ(tree.isHiddenFromFinder(at(tree, f + "/file0")), false) << f;
        EXPECT_EQ(tree.isHiddenFromFinder(at(tree, f + "/.hidden")), true) << f;
    }
    EXPECT_EQ(tree.isHiddenFromFinder(at(tree, "small")), false);
}

TEST(FileScanner, ALibraryFolderIsHiddenOnlyDirectlyInAHomeFolder) {
    TemporaryTree root;
    root.makeFolder("home");
    root.makeFolder("home/Library");
    root.makeFolder("elsewhere");
    root.makeFolder("elsewhere/Library");
    FileScanner::Services services;
    const std::string home = root / "home";
    // Stands in for the real test of home folders, so that the result does not depend on the user
    // who runs it. The path is captured by value, which keeps the function usable wherever the
    // services are copied to.
    services.isHomeFolder = [home](std::string_view path, std::optional<std::string_view>) { return path == home; };
    auto scanner = makeScanner(root.path(), services);
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.isCompleted());
    // The same name gives two results: the parent folder decides, not the name alone.
    // "home/Library" is hidden because "home" is reported as a home folder, and
    // "elsewhere/Library" is not.
    EXPECT_EQ(outcome.tree->isHiddenFromFinder(at(*outcome.tree, "home/Library")), true);
    EXPECT_EQ(outcome.tree->isHiddenFromFinder(at(*outcome.tree, "elsewhere/Library")), false);
}

TEST(FileScanner, TheRootIsHiddenWhenItOrAFolderAboveItIs) {
    TemporaryTree root;
    root.makeFolder(".cache");
    root.makeFolder(".cache/inner");
    root.makeFolder("home");
    root.makeFolder("home/Library");
    root.makeFolder("home/Library/Caches");
    root.makeFolder("home/Documents");
    root.makeFolder("listed");
    root.makeFolder("listed/inside");
    root.makeFile(".hidden");
    {
        const int fd = ::open((root / ".hidden").c_str(), O_WRONLY | O_TRUNC);
        ASSERT_EQ(::write(fd, "listed\n", 7), 7);
        ::close(fd);
    }
    FileScanner::Services services;
    const std::string home = root / "home";
    services.isHomeFolder = [home](std::string_view path, std::optional<std::string_view>) { return path == home; };
    const auto mount = MountInfo::of(root.path());
    ASSERT_TRUE(mount);
    struct Case {
        std::string path;
        bool hidden;
    };
    // The reasons are a dot in the name, the Library of a home folder, and an entry in a ".hidden"
    // list. Each is tried with the root below the hidden folder, so the check has to look at the
    // folders above too.
    for (const auto& [path, hidden] : {Case{root / ".cache/inner", true}, Case{root / ".cache", true},
                                       Case{root / "home/Library/Caches", true}, Case{root / "home/Documents", false},
                                       Case{root / "listed/inside", true}, Case{root.path(), false}}) {
        EXPECT_EQ(FileScanner::isRootHidden(path, *mount, services), hidden) << path;
    }
    // The mount point itself never counts, whatever its name.
    MountInfo here = *mount;
    // Now the same folder is taken for the mount point. The check stops there, so the dot in its
    // name hides neither the folder itself nor what lies inside it.
    here.mountPoint = root / ".cache";
    EXPECT_FALSE(FileScanner::isRootHidden(root / ".cache", here, services));
    EXPECT_FALSE(FileScanner::isRootHidden(root / ".cache/inner", here, services));
}

TEST(FileScanner, PermissionsRefusedToAnotherUserBecomeIssues) {
    // CI runs as root, which no permission stops: the scan runs in a child that gives up root first.
    TemporaryTree root;
    ::chmod(root.path().c_str(), 0755);
    root.makeFolder("open");
    root.makeFile("open/f", 10);
    root.makeFolder("closed");
    root.makeFile("closed/f", 10);
    ::chmod((root / "closed").c_str(), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group has to be given up first: once the user ID is no longer root's, the process
        // may not change its group any more. A run that did not start as root skips this, as a
        // folder of mode 0 already refuses its owner.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
        auto scanner = makeScanner(root.path());
        const ScanOutcome outcome = runOffMainThread(*scanner);
        if (!outcome.isCompleted()) ::_exit(11);
        const ScanTree& tree = *outcome.tree;
        const auto closed = child(tree, NodeID::root, "closed");
        if (!closed || !tree.issue(*closed)) ::_exit(12);
        if (tree.issue(*closed)->kind != IssueKind::permissionDenied || tree.issue(*closed)->code != EACCES) ::_exit(13);
        if (!tree.flags(*closed).contains(NodeFlags::contentsUnread)) ::_exit(14);
        // The neighbour with normal permissions is read in full, which shows that the refusal
        // stayed with the one folder.
        if (tree.childCount(at(tree, "open")) != 1) ::_exit(15);
        ::_exit(0);
    }
    int status = 0;
    // The parent waits before it restores the mode, so the child's scan is sure to meet the closed
    // folder. The permissions then come back so that the temporary tree can be removed.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::chmod((root / "closed").c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A scan of some folders of a disk whose every folder refuses the user ends unreadable, never with a tree of
// the way down to them that a result could be taken for; one folder that reads is a result with an issue.
TEST(FileScanner, APartialScanWhoseFoldersAllRefuseTheUserIsUnreadable) {
    TemporaryTree root;
    ::chmod(root.path().c_str(), 0755);
    root.makeFolder("way");
    root.makeFolder("way/closed");
    root.makeFile("way/closed/f", 10);
    root.makeFolder("way/open");
    root.makeFile("way/open/f", 10);
    ::chmod((root / "way").c_str(), 0755);
    ::chmod((root / "way/closed").c_str(), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
        const ScanOutcome refused =
            runOffMainThread(*makeScanner(root.path(), {}, ScanWorkers::fixed(2), false, ScanCoverage{{"way/closed"}}));
        if (!refused.rootUnreadable()) ::_exit(11);
        if (refused.rootUnreadable()->kind != IssueKind::permissionDenied) ::_exit(12);
        // The folders on the way down had rows before the refusal was known. They must not come
        // out as a tree or as a number of items, since not one covered folder was read.
        if (refused.tree || refused.itemCount != 0) ::_exit(13);
        // With one more covered folder that can be read, the same refusal no longer ends the scan.
        // It becomes an issue on the row of "way/closed", and the outcome is a completed tree.
        const ScanOutcome partly = runOffMainThread(
            *makeScanner(root.path(), {}, ScanWorkers::fixed(2), false, ScanCoverage{{"way/closed", "way/open"}}));
        if (!partly.isCompleted() || !partly.tree) ::_exit(14);
        const auto closed = partly.tree->node(root / "way/closed");
        if (!closed || !partly.tree->issue(*closed)) ::_exit(15);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::chmod((root / "way/closed").c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FileScanner, AVeryDeepFolderChainCompletes) {
    TemporaryTree root;
    constexpr int depth = 100000;
    int fd = ::open(root.path().c_str(), O_RDONLY | O_DIRECTORY);
    // The full path would grow to about 200,000 characters, far past the system's limit for one
    // path. So each folder is made and opened relative to the one above, and the parent is closed
    // right after, which keeps few descriptors open at a time.
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << i;
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    ::close(fd);
    auto scanner = makeScanner(root.path(), {}, ScanWorkers::fixed(2), true);
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.isCompleted());
    EXPECT_EQ(outcome.itemCount, depth);
    EXPECT_EQ(outcome.tree->nodeCount(), depth + 1);
    // Every folder has one child, so the row number equals the depth and the last row is the
    // deepest folder. Code that called itself once for each level would need 100,000 nested calls
    // for this tree.
    EXPECT_EQ(outcome.tree->depth(NodeID{depth}), depth);
}

TEST(FileScanner, RunRefusesTheMainThread) {
    TemporaryTree root;
    auto scanner = makeScanner(root.path());
    // The call is made directly from the test's own thread, which is the main one. It returns at
    // once with an unreadable root, so a scan cannot block a user interface by mistake.
    const ScanOutcome outcome = scanner->run();
    ASSERT_TRUE(outcome.rootUnreadable());
    EXPECT_FALSE(outcome.tree);
}

TEST(FileScanner, StartRunsOnANamedThreadAndAddsTheContentMap) {
    TemporaryTree root;
    root.makeFile("movie.mp4", 100);
    std::promise<std::pair<ScanOutcome, std::string>> done;
    auto result = done.get_future();
    std::atomic<bool> activityHeld{false};
    FileScanner::Services services;
    services.beginActivity = [&](ScanPriority, std::string_view reason) {
        EXPECT_EQ(reason, "Scanning disk usage");
        activityHeld = true;
        // A shared pointer made with a deleter calls it even when it holds null, so no object is
        // needed here: the flag falls when the last copy is let go. The completion checks that
        // this has happened before it is called.
        return std::shared_ptr<void>(nullptr, [&](void*) { activityHeld = false; });
    };
    {
        // The scanner is dropped right after start, while the scan is still running. The scan
        // therefore has to keep itself alive until its completion has been called.
        auto scanner = makeScanner(root.path(), services);
        scanner->start([&](ScanOutcome outcome) {
            // The completion runs on the scan's own thread, so the name is read there. Linux
            // allows 15 characters and a closing zero, which is why 16 bytes are enough.
            char name[16] = {};
            ::pthread_getname_np(::pthread_self(), name, sizeof name);
            EXPECT_FALSE(activityHeld);
            done.set_value({std::move(outcome), name});
        });
    }
    auto [outcome, threadName] = result.get();
    EXPECT_EQ(threadName, "Ferrowind scan");
    ASSERT_TRUE(outcome.isCompleted());
    ASSERT_TRUE(outcome.content);
    EXPECT_EQ(outcome.content->category(at(*outcome.tree, "movie.mp4")), ContentCategory::video);
}

TEST(FileScanner, TheContentMadeDuringTheScanIsTheContentOfTheFinishedTree) {
    // Folder rules reach their files through several levels, strong and weak, top level or not.
    TemporaryTree root;
    for (const char* folder : {"web", "web/node_modules", "web/node_modules/Caches", "Library", "Library/Caches",
                               "sub", "sub/Library", ".cursor", ".cursor/Movies", ".cursor/logs", "Movies"}) {
        root.makeFolder(folder);
    }
    // The sizes rise by 4096 from file to file, 1000, 5096, 9192 and so on, so no two are equal. A
    // file placed in the wrong category then changes the totals of both categories.
    std::size_t bytes = 1000;
    for (const char* file : {"web/node_modules/logo.psd", "web/node_modules/Caches/blob.bin", "Library/Caches/c.dat",
                             "Library/song.mp3", "sub/Library/x.plist", ".cursor/Movies/clip.mp4", ".cursor/logs/x.txt",
                             "Movies/cat.gif", "notes", "report.pdf"}) {
        root.makeFile(file, bytes);
        bytes += 4096;
    }
    std::promise<ScanOutcome> done;
    auto result = done.get_future();
    makeScanner(root.path(), {}, ScanWorkers::fixed(3))->start([&](ScanOutcome outcome) {
        done.set_value(std::move(outcome));
    });
    const ScanOutcome outcome = result.get();
    ASSERT_TRUE(outcome.isCompleted());
    ASSERT_TRUE(outcome.content);
    const ScanTree& tree = *outcome.tree;
    // The reference map is made in one pass over the finished tree, when every folder above a file
    // is known. The scan makes its map while rows are still coming in, and the two must agree for
    // each row, in category and in sums.
    const ContentMap afterwards(tree, ContentMap::kDefaultThreshold);
    for (std::int32_t row = 0; row < tree.nodeCount(); ++row) {
        const NodeID node{row};
        EXPECT_EQ(outcome.content->category(node), afterwards.category(node)) << tree.relativePath(node);
        EXPECT_EQ(outcome.content->totals(node, tree), afterwards.totals(node, tree)) << tree.relativePath(node);
    }
    // The file lies below two folders with rules, and the inner "Caches" decides. In the next
    // check the outer ".cursor" wins over both the "Movies" folder and the video ending, so
    // neither the nearest nor the topmost folder wins in general.
    EXPECT_EQ(outcome.content->category(at(tree, "web/node_modules/Caches/blob.bin")), ContentCategory::caches);
    EXPECT_EQ(outcome.content->category(at(tree, ".cursor/Movies/clip.mp4")), ContentCategory::ai);
}

TEST(FileScanner, AStoppedScanHasNoContentMap) {
    TemporaryTree root;
    root.makeFile("f", 1);
    std::promise<ScanOutcome> done;
    auto scanner = makeScanner(root.path());
    scanner->cancel();
    scanner->start([&](ScanOutcome outcome) { done.set_value(std::move(outcome)); });
    const ScanOutcome outcome = done.get_future().get();
    EXPECT_TRUE(outcome.isStopped());
    // A stopped scan still calls its completion, but its tree has gaps, so no content is added to
    // it.
    EXPECT_FALSE(outcome.content);
}

TEST(FileScanner, ASlowScanPublishesPreviewsWhileItRuns) {
    TemporaryTree root;
    root.makeFolder("quick");
    root.makeFolder("denied");
    root.makeFolder("slow");
    root.makeFile("quick/f", 1000);
    root.makeFile("slow/f", 1000);
    auto lister = std::make_shared<FaultyLister>();
    lister->openFailures["denied"] = EACCES;
    lister->onOpen = [](std::string_view name) {
        // Holds one worker for 1.5 seconds while the other folders are finished, so that a preview
        // has time to appear before the scan ends.
        if (name == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    };
    auto scanner = makeScanner(root.path(), withLister(lister), ScanWorkers::fixed(3), true);
    // The scan gets its own thread for two reasons: run refuses the main one, and the test has to
    // ask for previews in the meantime.
    auto running = std::async(std::launch::async, [&] { return scanner->run(); });
    std::shared_ptr<const ScanPreview> preview;
    // Up to 100 waits of 20 ms make two seconds, longer than the held folder takes. The loop keeps
    // the first preview it finds.
    for (int i = 0; i < 100 && !preview; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        preview = scanner->progress().latestPreview();
    }
    // The scan is waited for before the first check that could leave the test, so the finished
    // tree is there to compare with.
    const ScanOutcome outcome = running.get();
    ASSERT_TRUE(outcome.isCompleted());
    ASSERT_TRUE(preview);
    const ScanTree& tree = preview->tree();
    EXPECT_FALSE(tree.hasDetails());
    // The root stays marked for as long as anything below it is open. "quick" has lost its mark,
    // and its size in the preview already equals the one in the finished tree.
    EXPECT_TRUE(hasFlag(tree, NodeID::root, NodeFlags::stillScanning));
    EXPECT_TRUE(hasFlag(tree, at(tree, "slow"), NodeFlags::stillScanning));
    EXPECT_FALSE(hasFlag(tree, at(tree, "quick"), NodeFlags::stillScanning));
    EXPECT_EQ(tree.allocated(at(tree, "quick")), outcome.tree->allocated(at(*outcome.tree, "quick")));
    ASSERT_EQ(preview->inaccessible().size(), 1u);
    EXPECT_EQ(preview->inaccessible()[0], (InaccessibleItem{root / "denied", EACCES}));
    EXPECT_TRUE(scanner->progress().snapshot().currentPath.starts_with(root.path()));
}

TEST(FileScanner, ABackgroundScanReadsAtALowerPriorityAndTheIdleInputOutputClass) {
    TemporaryTree root;
    root.makeFolder("a");
    root.makeFolder("b");
    struct Seen {
        int nice;
        int ioClass;
    };
    std::mutex mutex;
    std::vector<Seen> seen;
    auto lister = std::make_shared<FaultyLister>();
    // On Linux the nice value and the input/output priority belong to a thread, not to the whole
    // process. They are read here because this hook runs on the thread that is about to open a
    // folder.
    lister->onOpen = [&](std::string_view) {
        const auto tid = static_cast<id_t>(::gettid());
        // The C library has no wrapper for this call, so it is made by number. The result packs
        // two values: the class sits above bit 13, so idle comes as 3 × 8192 = 24,576 and a shift
        // by 13 gives 3.
        const int ioPriority = static_cast<int>(::syscall(SYS_ioprio_get, 1 /* IOPRIO_WHO_PROCESS */, tid));
        std::lock_guard lock(mutex);
        seen.push_back(Seen{::getpriority(PRIO_PROCESS, tid), ioPriority >> 13});
    };
    // A thread without privileges cannot lower its nice value, so the expected values start from
    // the test's own. Started at 0, a scan for the user runs at 4; started at 7, it stays at 7.
    const int ownNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    for (const ScanPriority priority : {ScanPriority::background, ScanPriority::userInitiated}) {
        seen.clear();
        auto scanner = FileScanner::make(FileURL::directory(root.path()), ScanCoverage::defaultCoverage(),
                                         ScanWorkers::fixed(2), false, priority, withLister(lister));
        std::promise<ScanOutcome> done;
        scanner->start([&](ScanOutcome outcome) { done.set_value(std::move(outcome)); });
        ASSERT_TRUE(done.get_future().get().isCompleted());
        ASSERT_GE(seen.size(), 4u);  // at least the root's check, its listing, a and b
        for (const Seen& s : seen) {
            if (priority == ScanPriority::background) {
                EXPECT_GE(s.nice, std::max(ownNice, 10));
                EXPECT_EQ(s.ioClass, 3);  // IOPRIO_CLASS_IDLE
            } else {
                EXPECT_EQ(s.nice, std::max(ownNice, 4));  // below the GUI thread, above a background scan
                EXPECT_NE(s.ioClass, 3);
            }
        }
    }
}

TEST(FileScanner, AnAdaptiveBackgroundScanCompletes) {
    TemporaryTree root;
    for (int i = 0; i < 50; ++i) {
        root.makeFolder(numbered("d", i));
        root.makeFile(numbered("d", i) + "/f", 100);
    }
    auto scanner = FileScanner::make(FileURL::directory(root.path()), ScanCoverage::defaultCoverage(),
                                     ScanWorkers::adaptive(), true, ScanPriority::background);
    const ScanOutcome outcome = runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.isCompleted());
    // 50 folders and one file in each. With adaptive workers the number of threads may change
    // during the scan, and no folder may be lost or read twice by that.
    EXPECT_EQ(outcome.itemCount, 100);
}

}  // namespace
}  // namespace sablemere

namespace sablemere::testing {
namespace {

// Leaving the process stops the scans nobody waits for and returns only once their completions have run.
TEST(RunningScans, StopAllAndWaitStopsAScanHeldMidFolderAndReturnsAfterItsCompletion) {
    TemporaryTree root;
    for (int i = 0; i < 4; ++i) {
        root.makeFolder(numbered("d", i));
        root.makeFile(numbered("d", i) + "/f", 10);
    }
    auto lister = std::make_shared<FaultyLister>();
    std::promise<void> opened;
    // A plain pointer is used because the test gives up its own share of the scanner below.
    // Holding a shared one here would hide a scan that fails to keep itself alive.
    FileScanner* held = nullptr;  // alive while its thread lists: the thread holds it
    lister->onOpen = [&](std::string_view name) {
        if (name != "d0") return;
        opened.set_value();
        // The scan waits inside this folder until it is asked to stop (bounded, so a fault fails, not hangs).
        for (int i = 0; i < 30000 && !held->stopState().cancelled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::atomic<bool> completed{false};
    {
        // One worker is enough to hold the whole scan: while it waits in "d0", nothing else can
        // finish the work, so the scan cannot complete before it is stopped.
        auto scanner = makeScanner(root.path(), withLister(lister), ScanWorkers::fixed(1));
        held = scanner.get();
        scanner->start([&](ScanOutcome outcome) {
            EXPECT_TRUE(outcome.isStopped());
            completed = true;
        });
    }
    // Waiting for the hook makes sure that the scan is inside the folder. Otherwise the stop might
    // come before the first folder is opened and would test a simpler case.
    opened.get_future().wait();
    EXPECT_GE(RunningScans::count(), 1u);
    RunningScans::stopAllAndWait();
    // This is read right after the stop without any more waiting. The stop must return only when
    // the completion has run, because that completion uses locals of this function.
    EXPECT_TRUE(completed);
    EXPECT_EQ(RunningScans::count(), 0u);
}

// A scan held in a system call that does not return (a network mount that stopped answering) cannot stop:
// leaving the process waits for it only as long as it is told to.
TEST(RunningScans, StopAllAndWaitWithABoundGivesUpOnAScanThatCannotStop) {
    TemporaryTree root;
    root.makeFolder("stuck");
    root.makeFile("stuck/f", 10);
    auto lister = std::make_shared<FaultyLister>();
    std::promise<void> opened;
    std::promise<void> release;
    // The hook waits on this until the test lets it go, and it does not look at the stop state.
    // The cancel is therefore recorded but has no effect until the promise is fulfilled.
    std::shared_future<void> released = release.get_future().share();
    // Deaf to the cancel, as such a call is.
    lister->onOpen = [&](std::string_view name) {
        if (name != "stuck") return;
        opened.set_value();
        released.wait();
    };
    std::atomic<bool> completed{false};
    {
        auto scanner = makeScanner(root.path(), withLister(lister), ScanWorkers::fixed(1));
        scanner->start([&](ScanOutcome outcome) {
            EXPECT_TRUE(outcome.isStopped());
            completed = true;
        });
    }
    opened.get_future().wait();
    // The bounded form returns false when the time is up, here after 50 ms. The scan stays on the
    // list of running scans and its completion has not been called, so giving up forgets nothing.
    EXPECT_FALSE(RunningScans::stopAllAndWait(std::chrono::milliseconds(50)));
    EXPECT_GE(RunningScans::count(), 1u);
    EXPECT_FALSE(completed);
    // Once the call returns, the scan sees the cancel and ends.
    release.set_value();
    // The second call has no bound and so waits for the real end. The test cannot return before
    // that, as the hook and the completion still refer to its locals. The outcome is a stopped
    // scan, which shows that the cancel of the first call was kept.
    RunningScans::stopAllAndWait();
    EXPECT_TRUE(completed);
    EXPECT_EQ(RunningScans::count(), 0u);
}

}  // namespace
}  // namespace sablemere::testing
