#include "SablemereCore/History/VolumeKey.hpp"

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "SablemereCore/Platform/MountTable.hpp"
#include "SablemereCore/Scan/MountInfo.hpp"

namespace sablemere {
namespace {

constexpr std::uint64_t device(std::uint32_t major, std::uint32_t minor) {
    return (std::uint64_t{major} << 32) | minor;
}

TEST(VolumeKey, TheUUIDOfTheMountedDevice) {
    const std::vector<VolumeUUIDLink> links{{"1111-AAAA", 8, 1}, {"2b3c4d5e-0000-4000-8000-00000000000a", 8, 2}};
    EXPECT_EQ(volumeKey("/", device(8, 1), "/", links), "1111-AAAA");
    EXPECT_EQ(volumeKey("/home", device(8, 2), "/", links), "2b3c4d5e-0000-4000-8000-00000000000a");
    // Subvolumes and bind mounts of one file system share its UUID; the mounted folder tells them apart.
    EXPECT_EQ(volumeKey("/home", device(8, 2), "/@home", links), "2b3c4d5e-0000-4000-8000-00000000000a:/@home");
    // The major and minor numbers must both match.
    EXPECT_EQ(volumeKey("/mnt/x", device(8, 3), "/", links), "path:/mnt/x");
    EXPECT_EQ(volumeKey("/mnt/y", device(9, 1), "/", links), "path:/mnt/y");
    EXPECT_EQ(volumeKey("/tmp", device(0, 45), "/", {}), "path:/tmp");
}

TEST(VolumeKey, AnAnonymousDeviceIsNamedThroughItsMountSource) {
    // btrfs: every mount gets an anonymous device; the source names the partition that holds them all.
    const std::vector<VolumeUUIDLink> links{{"U", 259, 2}};
    EXPECT_EQ(volumeKey("/", device(0, 31), "/@", links, device(259, 2)), "U:/@");
    EXPECT_EQ(volumeKey("/home", device(0, 32), "/@home", links, device(259, 2)), "U:/@home");
    EXPECT_EQ(volumeUUID(device(0, 31), device(259, 2), "/", links), "U");
    // The mount's own device wins over its source; no link for either gives the path key.
    EXPECT_EQ(volumeKey("/x", device(259, 2), "/", links, device(8, 1)), "U");
    EXPECT_EQ(volumeKey("/y", device(0, 33), "/", links, device(8, 9)), "path:/y");
    EXPECT_EQ(volumeUUID(device(0, 33), std::nullopt, "/", links), std::nullopt);
}

TEST(VolumeKey, OnlyABlockDeviceNamesADevice) {
    for (const char* source : {"server:/export", "tmpfs", "/dev/null", "/nonexistent/sda1", "", "proc"}) {
        EXPECT_EQ(blockDeviceNamedBy(source), std::nullopt) << source;
    }
}

struct OneMount final : MountTable {
    MountEntry entry;
    std::optional<MountEntry> mountHolding(std::string_view) const override { return entry; }
};

TEST(VolumeKey, TakesTheMountsRootFromTheMountTable) {
    OneMount table;
    table.entry.mountPoint = "/srv";
    table.entry.root = "/@srv";
    MountInfo mount;
    mount.mountPoint = "/srv";
    mount.fileSystemID = device(8, 5);
    const std::vector<VolumeUUIDLink> links{{"CAFE", 8, 5}};
    EXPECT_EQ(volumeKey(mount, table, links), "CAFE:/@srv");
    // The table answers for another mount (the mount point went away): the whole file system is meant.
    table.entry.mountPoint = "/";
    EXPECT_EQ(volumeKey(mount, table, links), "CAFE");
}

TEST(VolumeKey, LinksOfAFolderWithoutBlockDevicesAreNone) {
    const testing::TemporaryFolder links("history-store");
    std::filesystem::create_symlink("/dev/null", links.path() / "1234-5678");
    storefixture::writeText(links.path() / "ABCD-EF01", "not a device");
    EXPECT_TRUE(volumeUUIDLinks(links.path()).empty());
    EXPECT_TRUE(volumeUUIDLinks(links.path() / "missing").empty());
}

}  // namespace
}  // namespace sablemere
