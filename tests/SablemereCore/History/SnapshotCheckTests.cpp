/*
 * Gives SnapshotCheck a saved set of subfolder names and a folder's present listing, and expects
 * at most one difference back. The first test passes made-up listings straight to differences(),
 * so names, order and the size threshold are tried without a disk. The others go through Checker,
 * which lists a real temporary tree with a lister that can be told to fail. PrintTo stands outside
 * the unnamed namespaces because argument-dependent lookup would not find it inside one.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <future>

#include "SablemereCore/History/FolderListing.hpp"
#include "SablemereCore/History/SnapshotCheck.hpp"
#include "tests/SablemereCore/Scan/ScannerFixture.hpp"

namespace sablemere {
namespace {

using Difference = SnapshotCheck::Difference;
using Reason = SnapshotCheck::CannotCheck::Reason;
using testing::FaultyLister;
using testing::TemporaryTree;

}  // namespace

// Readable failures: the case and the name.
void PrintTo(const SnapshotCheck::Difference& difference, std::ostream* out) {
    *out << (difference.kind == SnapshotCheck::Difference::Kind::appeared ? "appeared " : "disappeared ")
         << difference.name;
}

namespace {

// A new folder counts from exactly this size on: 10,000,000 is reported, 9,999,999 is not.
constexpr std::int64_t kThreshold = 10'000'000;
// Six bytes, with a plain e before the two-byte accent; the composed form has five.
const std::string kCafeDecomposed = "Cafe\xCC\x81";
const std::string kCafeComposed = "Caf\xC3\xA9";

// The cases vary name, kind and allocated size; the other fields stay empty. The default size of 0
// keeps an entry that only has to exist from counting as large.
LiveEntry folder(std::string name, std::int64_t allocated = 0, NodeKind kind = NodeKind::directory) {
    return LiveEntry(std::move(name), kind, allocated, std::nullopt, std::nullopt, std::nullopt, false, NodeFlags{},
                     std::nullopt);
}
LiveEntry file(std::string name, std::int64_t allocated) { return folder(std::move(name), allocated, NodeKind::file); }

TEST(SnapshotCheck, DifferencesOfAListing) {
    struct Case {
        const char* what;
        std::vector<LiveEntry> listing;
        std::unordered_set<std::string> known;
        std::optional<Difference> expected;
    };
    // For the two gone names, raw bytes would put e plus accent (0x65 first) before f (0x66).
    // Composed, the accented letter starts with 0xC3 and sorts after f, so f is expected. The
    // known set has no order of its own, so the answer must not depend on iterating it.
    const std::vector<Case> cases{
        {"every known subfolder there, nothing large and new", {folder("a"), folder("b", 5), file("c", 1)}, {"a", "b"},
         std::nullopt},
        // Linux compares names by their bytes: "é" precomposed and "e" with a combining accent are two folders.
        {"a known name gone while its other composition is there", {folder(kCafeDecomposed)}, {kCafeComposed},
         Difference::disappeared(kCafeComposed)},
        {"the other way round", {folder(kCafeComposed)}, {kCafeDecomposed}, Difference::disappeared(kCafeDecomposed)},
        {"both compositions known and listed", {folder(kCafeComposed), folder(kCafeDecomposed)},
         {kCafeDecomposed, kCafeComposed}, std::nullopt},
        {"a known one gone while a large one appeared", {folder("new", kThreshold * 5)}, {"old"},
         Difference::disappeared("old")},
        {"of two gone, the first composed name; composition decides the order",
         {folder("keep")}, {"keep", "f", "e\xCC\x81"}, Difference::disappeared("f")},
        {"a gone name comes back as it was known", {}, {kCafeDecomposed}, Difference::disappeared(kCafeDecomposed)},
        {"a new folder of exactly the threshold", {folder("a"), folder("big", kThreshold)}, {"a"},
         Difference::appeared("big")},
        {"one byte less is not reported", {folder("big", kThreshold - 1)}, {}, std::nullopt},
        {"the first large one in listing order, as listed",
         {folder("zz", kThreshold), folder(kCafeDecomposed, kThreshold * 2)}, {}, Difference::appeared("zz")},
        {"a new name comes back as listed", {folder(kCafeDecomposed, kThreshold)}, {},
         Difference::appeared(kCafeDecomposed)},
        {"a package counts as a folder", {folder("Tool.app", kThreshold, NodeKind::package)}, {},
         Difference::appeared("Tool.app")},
        {"a large new file never counts", {file("movie.mkv", kThreshold * 100)}, {}, std::nullopt},
        {"a file by a known folder's name does not stand in for it", {file("a", 1)}, {"a"},
         Difference::disappeared("a")},
        {"a mount point is not a folder", {folder("disk", 0, NodeKind::mountPoint)}, {"disk"},
         Difference::disappeared("disk")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SnapshotCheck::differences(c.listing, c.known, kThreshold), c.expected) << c.what;
    }
}

struct Checker {
    std::shared_ptr<FaultyLister> lister = std::make_shared<FaultyLister>();

    Expected<std::optional<Difference>, SnapshotCheck::CannotCheck> check(const std::string& path,
                                                                          const std::unordered_set<std::string>& known,
                                                                          std::int64_t threshold) {
        FileScanner::Services services;
        services.lister = lister;
        const FolderListing listing(std::move(services), Calendar::utc());
        // Measuring new subfolders refuses the main thread, which is the test's own.
        return std::async(std::launch::async, [&] {
                   // The lambda refers to the caller's arguments and the local listing, which
                   // works because get() waits for the thread before they go out of scope.
                   return SnapshotCheck::check(FileURL::directory(path), known, threshold, listing);
               }).get();
    }
};

TEST(SnapshotCheck, ComparesTheFolderOnTheDisk) {
    TemporaryTree root;
    root.makeFolder("kept");
    root.makeFolder("grown");
    root.makeFile("grown/data.bin", 64 * 1024);
    root.makeFile("loose.bin", 64 * 1024);
    Checker checker;

    // grown holds 65,536 bytes, under the limit of 1,000,000, so being unknown does not make it a
    // difference. With 4096 below it is one, while loose.bin of the same size is not, being a
    // file.
    auto standing = checker.check(root.path(), {"kept"}, 1'000'000);
    ASSERT_TRUE(standing.hasValue());
    EXPECT_EQ(*standing, std::nullopt);

    auto appeared = checker.check(root.path(), {"kept"}, 4096);
    ASSERT_TRUE(appeared.hasValue());
    EXPECT_EQ(*appeared, Difference::appeared("grown"));

    // rmdir removes only empty folders, so kept must never get a file.
    ASSERT_EQ(::rmdir((root / "kept").c_str()), 0);
    auto disappeared = checker.check(root.path(), {"kept", "grown"}, 4096);
    ASSERT_TRUE(disappeared.hasValue());
    EXPECT_EQ(*disappeared, Difference::disappeared("kept"));
}

TEST(SnapshotCheck, AFolderThatCannotBeListedIsNeverReportedAsStanding) {
    TemporaryTree root;
    root.makeFile("plain.txt", 10);
    root.makeFolder("locked");
    root.makeFolder("link-target");
    root.makeSymlink("link-target", "link");
    Checker checker;
    // An injected error works whatever rights the test runs with; permissions on disk would not
    // stop a privileged user.
    checker.lister->openFailures["locked"] = EACCES;

    struct Case {
        std::string path;
        Reason reason;
        int code;
    };
    const std::vector<Case> cases{
        {root / "deleted", Reason::missing, ENOENT},
        {root / "plain.txt", Reason::notAFolder, ENOTDIR},
        {root / "locked", Reason::unreadable, EACCES},
    };
    // An error swallowed as an empty listing would come out as "anything" having disappeared, not
    // as a failure.
    for (const Case& c : cases) {
        const auto result = checker.check(c.path, {"anything"}, kThreshold);
        ASSERT_FALSE(result.hasValue()) << c.path;
        EXPECT_EQ(result.error().reason, c.reason) << c.path;
        EXPECT_EQ(result.error().error.code, c.code) << c.path;
    }
    // A saved folder is never a link: one in its place is something else.
    const auto link = checker.check(root / "link", {}, kThreshold);
    // The link's target exists and no names are known, so following the link would give a plain
    // result without a difference.
    ASSERT_FALSE(link.hasValue());
    EXPECT_EQ(link.error().reason, Reason::notAFolder);
}

}  // namespace
}  // namespace sablemere
