/*
 * Feeds VolumeEntry hand-written mount tables and device tables through a FakeMachine, so no test
 * depends on the disks of the computer it runs on. The mount lines go through parseMountInfo, the
 * disks are tied to them by device number, and mounted() or read() then works from the environment
 * the machine hands out. The checks centre on which mounts are listed, in what order, and which
 * history key each one gets: a UUID where one is found, otherwise the path. A machine has to be
 * filled in before its environment is used.
 */
#include "Ferrowind/Sources/VolumeEntry.hpp"

#include <gtest/gtest.h>

#include "tests/Ferrowind/Sources/FakeMachine.hpp"

namespace ferrowind {
namespace {

using testing::FakeMachine;

std::vector<std::string> namesOf(const std::vector<VolumeEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
}

// The result points into the caller's vector, so that vector must outlive it; passing a temporary
// list and keeping the reference would leave it dangling. A missing name throws with the name in
// the text, which ends the test there instead of checking some other entry.
const VolumeEntry& named(const std::vector<VolumeEntry>& entries, std::string_view name) {
    for (const auto& entry : entries) {
        if (entry.name == name) return entry;
    }
    throw std::runtime_error("no volume named " + std::string(name));
}

// An unlabeled "/", /home on its own partition, a labelled stick without a UUID link, two archives whose
// names differ in a number, an ISO on a loop device, NFS, a snap, /proc, /tmp and a second mount of the
// stick, as the kernel lists them.
FakeMachine fixtureMachine() {
    FakeMachine machine;
    // In each line the third field is the device's major:minor, the fourth the root inside the
    // file system, the fifth the mount point; type and source follow the dash. The kernel writes a
    // space as a three-digit octal escape, so "Archive\0402" reads as \040 and then 2, giving
    // "Archive 2", and "Archive\04010" gives "Archive 10".
    machine.mountTable->mounts = sablemere::parseMountInfo(
        "21 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "22 21 0:20 / /proc rw,relatime - proc proc rw\n"
        "23 21 0:30 / /tmp rw - tmpfs tmpfs rw\n"
        "24 21 8:3 / /home rw - ext4 /dev/sda3 rw\n"
        "25 21 8:17 / /media/ann/backup rw - vfat /dev/sdb1 rw\n"
        "26 21 8:33 / /media/ann/Archive\\0402 rw - ext4 /dev/sdc1 rw\n"
        "27 21 8:49 / /media/ann/Archive\\04010 rw - ext4 /dev/sdd1 rw\n"
        "28 21 7:0 / /media/ann/iso ro - iso9660 /dev/loop0 ro\n"
        "29 21 0:50 / /mnt/nas rw - nfs4 server:/export rw\n"
        "30 21 7:1 / /snap/core/123 ro - squashfs /dev/loop1 ro\n"
        "31 21 8:17 / /mnt/backup\\040again rw - vfat /dev/sdb1 rw\n");
    // The numbers must match the third field of the mount lines: 8, 2 belongs to "8:2". The
    // stick's 8, 17 serves two lines, which is what makes /mnt/backup again a second mount of the
    // same volume.
    machine.disk(8, 2, "/dev/sda2", "1111-ROOT");
    machine.disk(8, 3, "/dev/sda3", "2222-HOME");
    machine.disk(8, 17, "/dev/sdb1", std::nullopt, "backup", {true, true, false, {}});
    machine.disk(8, 33, "/dev/sdc1", "3333-A2", "Archive 2", {false, true, false, {}});
    machine.disk(8, 49, "/dev/sdd1", "4444-A10", "Archive 10", {false, true, false, {}});
    machine.disk(7, 0, "/dev/loop0", "2024-01-01-00-00-00-00", std::nullopt, {false, false, true, "/home/ann/x.iso"});
    machine.disk(7, 1, "/dev/loop1", std::nullopt, std::nullopt, {false, false, true, "/var/lib/snapd/core.snap"});
    // Only "/" is given a capacity, so the sizes of the other volumes stay unset, as checked for
    // the stick below.
    machine.capacity("/", 500'000'000'000, 120'000'000'000);
    return machine;
}

TEST(VolumeEntry, ListsTheVisibleVolumesStartupFirstThenByName) {
    const FakeMachine machine = fixtureMachine();
    const auto entries = VolumeEntry::mounted(machine.environment());
    // Eleven mounts give seven entries: /proc, /tmp, the snap and the stick's second mount drop
    // out. Numbers inside names compare by value, since plain text order would put "Archive 10"
    // before "Archive 2", and "Computer" leads although "Archive 2" sorts before it.
    EXPECT_EQ(namesOf(entries),
              (std::vector<std::string>{"Computer", "Archive 2", "Archive 10", "backup", "home", "iso", "nas"}));

    const auto& computer = named(entries, "Computer");
    EXPECT_TRUE(computer.isStartupVolume);
    EXPECT_EQ(computer.isInternal, true);
    EXPECT_EQ(computer.totalBytes, 500'000'000'000);
    EXPECT_EQ(computer.availableBytes, 120'000'000'000);
    EXPECT_EQ(computer.fileSystemType, "ext4");
    EXPECT_EQ(computer.historyKey(), "1111-ROOT");

    const auto& backup = named(entries, "backup");
    EXPECT_EQ(backup.url.path, "/media/ann/backup");
    EXPECT_EQ(backup.volumeUUID, std::nullopt);
    // Without a UUID the key is the mount path behind "path:", so it changes when the volume is
    // mounted elsewhere.
    EXPECT_EQ(backup.historyKey(), "path:/media/ann/backup");
    EXPECT_EQ(backup.isInternal, false);
    EXPECT_EQ(backup.totalBytes, std::nullopt);
    EXPECT_FALSE(backup.isStartupVolume);

    EXPECT_EQ(named(entries, "Archive 2").url.path, "/media/ann/Archive 2");
    EXPECT_EQ(named(entries, "Archive 10").isInternal, false);
    EXPECT_TRUE(named(entries, "iso").isDiskImage);
    EXPECT_FALSE(computer.isDiskImage);
    EXPECT_EQ(named(entries, "nas").unsupportedReason, "Network volumes aren't supported in this version.");
    // For a network volume the answer is unset, not false: no block device is there to tell
    // internal from external.
    EXPECT_EQ(named(entries, "nas").isInternal, std::nullopt);
    EXPECT_EQ(named(entries, "nas").volumeUUID, std::nullopt);
    EXPECT_EQ(computer.unsupportedReason, std::nullopt);
    EXPECT_EQ(named(entries, "home").historyKey(), "2222-HOME");
}

TEST(VolumeEntry, SubvolumesOfOneFileSystemHaveKeysOfTheirOwn) {
    FakeMachine machine;
    // Both lines share device 0:31 and differ in the fourth field, the subvolume. That root is
    // appended to the UUID, "U" and "/@home" giving "U:/@home"; with the UUID alone both entries
    // would share one key. A mount whose root is plain "/" keeps the bare UUID, like "1111-ROOT"
    // above.
    machine.mountTable->mounts = sablemere::parseMountInfo(
        "21 1 0:31 /@ / rw - btrfs /dev/nvme0n1p2 rw\n"
        "22 21 0:31 /@home /home rw - btrfs /dev/nvme0n1p2 rw\n");
    // The anonymous device 0:31 is no block device: the UUID comes through the mount source.
    machine.deviceTable->uuids.push_back({"U", 259, 2});
    machine.deviceTable->devices[testing::deviceNumbers(259, 2)] = {false, false, false, {}};
    // This link takes the source name from the mount line to 259:2, under which both the UUID and
    // the device flags are stored.
    machine.deviceTable->sources["/dev/nvme0n1p2"] = testing::deviceNumbers(259, 2);
    const auto entries = VolumeEntry::mounted(machine.environment());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].historyKey(), "U:/@");
    EXPECT_EQ(entries[1].historyKey(), "U:/@home");
    EXPECT_EQ(entries[1].isInternal, true);
}

TEST(VolumeEntry, WithoutDeviceLinksEveryKeyIsAPathKey) {
    // A container: "/" is an overlay, nothing under /dev/disk.
    FakeMachine machine;
    machine.homeFolder = "/root";
    // The escapes \011, \012 and \134 stand for tab, newline and backslash, and must be decoded
    // both in the path and in the key. Of the two overlays only the one at "/" is listed, so three
    // lines give two entries.
    machine.mountTable->mounts = sablemere::parseMountInfo(
        "1 0 0:40 / / rw - overlay overlay rw,lowerdir=/x\n"
        "2 1 0:41 / /mnt/data\\011tab\\012line\\134 rw - ext4 /dev/vdb rw\n"
        "3 1 0:42 / /mnt/overlaid rw - overlay overlay rw\n");
    const auto entries = VolumeEntry::mounted(machine.environment());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Computer");
    EXPECT_EQ(entries[0].historyKey(), "path:/");
    EXPECT_EQ(entries[0].isInternal, std::nullopt);
    EXPECT_EQ(entries[1].url.path, "/mnt/data\ttab\nline\\");
    EXPECT_EQ(entries[1].historyKey(), "path:/mnt/data\ttab\nline\\");
}

TEST(VolumeEntry, AVolumeThatCannotBeReadIsStillAnEntry) {
    FakeMachine machine;
    // The machine has no mounts at all, so the name can only come from the last path component,
    // and whatever would need a mount or a device stays unset or false.
    const auto entry = VolumeEntry::read(sablemere::FileURL::directory("/media/ann/gone"), machine.environment());
    EXPECT_EQ(entry.name, "gone");
    EXPECT_EQ(entry.totalBytes, std::nullopt);
    EXPECT_EQ(entry.fileSystemType, std::nullopt);
    EXPECT_FALSE(entry.isStartupVolume);
    EXPECT_FALSE(entry.isDiskImage);
    EXPECT_EQ(entry.unsupportedReason, std::nullopt);
    EXPECT_EQ(entry.historyKey(), "path:/media/ann/gone");
}

TEST(VolumeEntry, EntriesOfOneVolumeDifferWhenTheFreeSpaceDoes) {
    FakeMachine machine = fixtureMachine();
    const auto before = VolumeEntry::read(sablemere::FileURL::directory("/"), machine.environment());
    machine.capacity("/", 500'000'000'000, 119'000'000'000);
    const auto after = VolumeEntry::read(sablemere::FileURL::directory("/"), machine.environment());
    EXPECT_NE(before, after);
    // A second fixture, built separately, gives an equal entry: equality goes by the values read,
    // not by which machine they came from.
    EXPECT_EQ(before, VolumeEntry::read(sablemere::FileURL::directory("/"), fixtureMachine().environment()));
    // Equal entries must hash alike, but unequal ones need not differ, so this asks for more than
    // std::hash promises: the free space has to take part in the hash.
    EXPECT_NE(std::hash<VolumeEntry>{}(before), std::hash<VolumeEntry>{}(after));
}

TEST(VolumeEntry, DisplayNames) {
    const FakeMachine machine = fixtureMachine();
    EXPECT_EQ(displayName("/", machine.environment()), "Computer");
    // This folder is no mount point, and its trailing slash must not turn the last component into
    // an empty name.
    EXPECT_EQ(displayName("/home/ann/Photos/", machine.environment()), "Photos");
    EXPECT_EQ(displayName("/media/ann/backup", machine.environment()), "backup");
}

}  // namespace
}  // namespace ferrowind
