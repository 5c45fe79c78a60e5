#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <map>

#include "SablemereCore/Platform/AtomicFile.hpp"
#include "SablemereCore/Platform/MountTable.hpp"
#include "SablemereCore/Scan/MountInfo.hpp"
#include "SablemereCore/Scan/VolumeSpace.hpp"

using namespace sablemere;

namespace {

struct FixedMountTable final : MountTable {
    std::map<std::string, MountEntry, std::less<>> entries;
    std::optional<MountEntry> mountHolding(std::string_view path) const override {
        const auto found = entries.find(path);
        if (found == entries.end()) return std::nullopt;
        return found->second;
    }
};

std::vector<MountEntry> fixtureEntries() {
    const auto text = readFile(FERROWIND_TEST_DATA "/Scan/mountinfo");
    EXPECT_TRUE(text);
    return parseMountInfo(*text);
}

}  // namespace

TEST(MountTable, MountInfoLinesAreParsedWithTheirEscapes) {
    const auto entries = fixtureEntries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].fileSystemType, "proc");
    EXPECT_EQ(entries[1].mountPoint, "/");
    EXPECT_EQ(entries[1].source, "/dev/sda1");
    EXPECT_EQ(entries[1].deviceMajor, 8u);
    EXPECT_EQ(entries[1].deviceMinor, 1u);
    EXPECT_EQ(entries[2].mountPoint, "/media/My Disk");
    EXPECT_EQ(entries[2].fileSystemType, "vfat");
    EXPECT_TRUE(entries[2].isReadOnly());
    EXPECT_FALSE(entries[1].isReadOnly());
    EXPECT_EQ(entries[3].mountPoint, "/mnt/back\\slash");
    EXPECT_EQ(entries[3].root, "/export");
    EXPECT_EQ(entries[3].source, "server:/export");
    EXPECT_EQ(decodeMountInfoField("a\\011b\\012c\\9\\"), "a\tb\nc\\9\\");
}

TEST(MountInfo, MadeFromTheMountHoldingThePath) {
    const auto entries = fixtureEntries();
    FixedMountTable table;
    table.entries["/media/My Disk/x"] = entries[2];
    table.entries["/mnt/back\\slash"] = entries[3];

    const auto disk = MountInfo::of("/media/My Disk/x", table);
    ASSERT_TRUE(disk);
    EXPECT_EQ(*disk, (MountInfo{"/media/My Disk", "/dev/sdb1", "vfat", 45, true, true}));
    const auto share = MountInfo::of("/mnt/back\\slash", table);
    ASSERT_TRUE(share);
    EXPECT_FALSE(share->isLocal);
    EXPECT_EQ(share->fileSystemID, 50u);
    EXPECT_EQ(MountInfo::of("/elsewhere", table), std::nullopt);
}

TEST(MountInfo, ThisMachine) {
    const auto root = MountInfo::of("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->mountPoint, "/");
    EXPECT_TRUE(root->isLocal);
    struct statx status{};
    ASSERT_EQ(::statx(AT_FDCWD, "/", 0, STATX_BASIC_STATS, &status), 0);
    EXPECT_EQ(root->fileSystemID, (std::uint64_t{status.stx_dev_major} << 32) | status.stx_dev_minor);

    const auto proc = MountInfo::of("/proc/self/status");
    ASSERT_TRUE(proc);
    EXPECT_EQ(proc->fileSystemType, "proc");
    EXPECT_EQ(proc->mountPoint, "/proc");
    EXPECT_EQ(MountInfo::of("/no/such/path/here"), std::nullopt);
    EXPECT_EQ(MountInfo::of(""), std::nullopt);
}

TEST(VolumeSpace, UsedSpaceOfThisMachine) {
    const auto used = VolumeSpace::usedSpace("/");
    ASSERT_TRUE(used);
    EXPECT_GT(*used, 0);
    EXPECT_EQ(VolumeSpace::usedSpace("/no/such/path/here"), std::nullopt);
}

TEST(MountTable, ListsEveryMountOfItsFile) {
    const SystemMountTable table(FERROWIND_TEST_DATA "/Scan/mountinfo");
    EXPECT_EQ(table.entries(), fixtureEntries());
    EXPECT_TRUE(SystemMountTable("/nonexistent/mountinfo").entries().empty());
}
