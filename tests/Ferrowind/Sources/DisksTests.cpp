/*
 * Runs the disk list against a made-up machine and checks which volumes it lists, which number
 * each disk gets, when it signals and how a path is placed below a volume's root. Most tests
 * change the mounts, call refresh and then compare volumes, numbers and signals with the new
 * state. Numbers belong to disk UUIDs and live in a JSON file in a temporary folder, so they
 * outlast a disk's absence.
 */
#include "Ferrowind/Sources/Disks.hpp"


#include <set>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Support/SideBySideProcesses.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind {
namespace {

using sablemere::FileURL;
using testing::FakeMachine;

/// Counts the emissions of one signal.
struct SignalCount {
    int value = 0;
    // The connection holds this, so a counter must stay where it was built and outlive the last
    // emission. Emissions before construction are not counted.
    template <class Signal> SignalCount(Disks* disks, Signal signal) {
        QObject::connect(disks, signal, [this] { ++value; });
    }
    int count() const { return value; }
};

class DisksTest : public ::testing::Test {
protected:
    DisksTest() {
        machine.mount("/", "ext4", 8, 2, "/dev/sda2");
        machine.disk(8, 2, "/dev/sda2", "ROOT");
        machine.capacity("/", 1000, 500);
    }

    void plugStick() {
        machine.mount("/media/ann/stick", "vfat", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "STICK", std::nullopt, {true, true, false, {}});
    }
    void attachImage() {
        machine.mount("/media/ann/iso", "iso9660", 7, 0, "/dev/loop0");
        machine.disk(7, 0, "/dev/loop0", "ISO", std::nullopt, {false, false, true, "/x.iso"});
    }
    // Built on first use, so a test can describe mounts or damage the defaults beforehand. Later
    // changes are still seen, because the environment shares the machine's tables rather than
    // copying them.
    Disks& disks() {
        if (!disks_) disks_ = std::make_unique<Disks>(machine.environment(), defaults);
        return *disks_;
    }
    std::map<std::string, int> numbersByName() {
        std::map<std::string, int> byName;
        for (const auto& volume : disks().volumes()) {
            if (const auto number = disks().number(volume)) byName[volume.name] = *number;
        }
        return byName;
    }

    // Declaration order matters: defaults takes its path from folder, and disks_, declared last,
    // is destroyed before the defaults it was given.
    FakeMachine machine;
    const sablemere::testing::TemporaryFolder folder{"ferrowind-disks"};
    UserDefaults defaults{folder.path() / "defaults.json"};
    std::unique_ptr<Disks> disks_;
};

TEST_F(DisksTest, NumbersStayWithTheirDisks) {
    plugStick();
    attachImage();
    disks().refresh();
    EXPECT_EQ(numbersByName(), (std::map<std::string, int>{{"Computer", 1}, {"stick", 2}}));
    EXPECT_EQ(disks().numbers().size(), 2u);

    // The stick goes, a new disk comes: it gets a number of its own.
    machine.unmount("/media/ann/stick");
    machine.mount("/media/ann/new", "ext4", 8, 33, "/dev/sdc1");
    machine.disk(8, 33, "/dev/sdc1", "NEW");
    disks().refresh();
    // STICK is gone but still holds 2, so NEW gets 3. When the stick returns below, it finds its 2
    // again.
    EXPECT_EQ(numbersByName(), (std::map<std::string, int>{{"Computer", 1}, {"new", 3}}));

    machine.unmount("/media/ann/new");
    plugStick();
    disks().refresh();
    EXPECT_EQ(numbersByName(), (std::map<std::string, int>{{"Computer", 1}, {"stick", 2}}));

    // One disk besides an image: no numbers shown, but none forgotten.
    machine.unmount("/media/ann/stick");
    disks().refresh();
    EXPECT_TRUE(disks().numbers().empty());
    const auto stored = defaults.dictionary("DiskNumbers");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (nlohmann::json{{"ROOT", 1}, {"STICK", 2}, {"NEW", 3}}));
}

TEST_F(DisksTest, DamagedNumbersStartAgainFromOne) {
    plugStick();
    // One entry is text instead of a number, which voids the whole table: ROOT does not keep its
    // valid 7 but becomes 1, and the stick gets 2.
    defaults.setObject("DiskNumbers", nlohmann::json{{"ROOT", 7}, {"STICK", "2"}});
    disks().refresh();
    EXPECT_EQ(numbersByName(), (std::map<std::string, int>{{"Computer", 1}, {"stick", 2}}));
    EXPECT_EQ(*defaults.dictionary("DiskNumbers"), (nlohmann::json{{"ROOT", 1}, {"STICK", 2}}));
}

TEST_F(DisksTest, ProcessesNumberingNewDisksSideBySideGiveEachItsOwnNumber) {
    // Command lines and the application number the disks they see, at the same time: every process's new
    // disks keep the number it was given, and no two disks share one.
    constexpr int processes = 6, disksEach = 5;
    const auto path = folder.path() / "defaults.json";
    EXPECT_EQ(sablemere::testing::failedSideBySide(processes, [&](int p) {
        // Each process opens the same file through its own UserDefaults, so the numbers can agree
        // only through what is on disk.
        UserDefaults mine(path);
        std::vector<VolumeEntry> list(1);
        list[0].url = FileURL::directory("/");
        list[0].volumeUUID = "ROOT";
        std::map<std::string, int> given;
        bool kept = true;
        for (int d = 0; d < disksEach; ++d) {
            VolumeEntry disk;
            disk.url = FileURL::directory("/media/" + std::to_string(p) + "-" + std::to_string(d));
            disk.volumeUUID = std::to_string(p) + "-" + std::to_string(d);
            list.push_back(disk);
            const auto numbers = Disks::assignNumbers(list, mine);
            // Numbers are keyed by mount path here, not by UUID. Each round passes the whole list
            // with one more disk, and the earlier disks must keep what the previous round gave.
            for (const auto& [mountPath, number] : given) kept = kept && numbers.at(mountPath) == number;
            given = numbers;
        }
        return kept && given.size() == disksEach + 1;
    }), 0);
    const auto stored = UserDefaults(path).dictionary("DiskNumbers");
    ASSERT_TRUE(stored);
    std::set<std::int64_t> numbers;
    for (const auto& [key, number] : stored->items()) numbers.insert(number.get<std::int64_t>());
    EXPECT_EQ(stored->size(), std::size_t{processes * disksEach + 1});
    EXPECT_EQ(numbers.size(), stored->size());
    // 6 * 5 + 1 = 31 distinct numbers with 31 as the largest leave no gap, provided they start at
    // 1.
    EXPECT_EQ(*numbers.rbegin(), std::int64_t{processes * disksEach + 1});
}

TEST_F(DisksTest, APathOnAGoneDiskHasNoNumber) {
    plugStick();
    disks().refresh();
    EXPECT_EQ(disks().number(std::string_view("/media/ann/stick/x")), 2);
    EXPECT_EQ(disks().number(std::string_view("/home/ann")), 1);
    // The mount table places it on "/", but it names a disk that is not there.
    EXPECT_EQ(disks().number(std::string_view("/media/ann/Gone/x")), std::nullopt);
    EXPECT_EQ(disks().number(std::string_view("relative/x")), std::nullopt);
}

TEST_F(DisksTest, SignalsOnlyWhatChanged) {
    plugStick();
    // The counters go in before the first refresh, which must report both the list and the numbers
    // once.
    SignalCount volumes(&disks(), &Disks::volumesChanged);
    SignalCount numbers(&disks(), &Disks::numbersChanged);
    SignalCount folders(&disks(), &Disks::rememberedFoldersChanged);
    disks().refresh();
    EXPECT_EQ(volumes.count(), 1);
    EXPECT_EQ(numbers.count(), 1);
    disks().refresh();
    EXPECT_EQ(volumes.count(), 1);
    EXPECT_EQ(numbers.count(), 1);
    machine.capacity("/", 1000, 499);
    disks().refresh();
    EXPECT_EQ(volumes.count(), 2);
    EXPECT_EQ(numbers.count(), 1);
    EXPECT_EQ(folders.count(), 0);
}

TEST_F(DisksTest, AnUnlistedVolumeStaysUntilItGoes) {
    disks().refresh();
    machine.mount("/proc", "proc", 0, 20, "proc");
    // The deepest mount holding this path is /proc, which is not offered as a volume; the answer
    // must be none and not the root.
    EXPECT_EQ(disks().volumeFor("/proc/self"), std::nullopt);
    machine.mount("/srv/data", "ext4", 8, 49, "/dev/sdd1");
    machine.disk(8, 49, "/dev/sdd1", "DATA");
    SignalCount volumes(&disks(), &Disks::volumesChanged);
    // Asking about a path on a disk mounted since the last refresh adds that volume to the list at
    // once.
    const auto data = disks().volumeFor("/srv/data/x");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->url.path, "/srv/data");
    EXPECT_EQ(disks().volumeContaining("/srv/data/x")->url.path, "/srv/data");
    EXPECT_EQ(disks().volumes().size(), 2u);
    disks().refresh();
    EXPECT_EQ(disks().volumes().size(), 2u);
    machine.unmount("/srv/data");
    disks().refresh();
    EXPECT_EQ(disks().volumes().size(), 1u);
    // At least one signal for the arrival and one for the departure; the refresh in between may
    // add its own.
    EXPECT_GE(volumes.count(), 2);
}

// An empty result means the volume's root itself, none means the path lies outside it. The startup
// volume also accepts the /System/Volumes/Data prefix as its root, so
// /System/Volumes/Data/Users/ann gives Users/ann, and an empty path counts as its root.
// /media/ann/backupX shares the letters of the backup's path but not the slash after them.
TEST_F(DisksTest, RelativePathsLieBelowTheRoot) {
    const VolumeEntry backup = testing::volumeEntry("/media/ann/backup", "backup");
    const VolumeEntry startup = testing::volumeEntry("/", "Computer", true);
    struct Case { std::string_view path; const VolumeEntry* volume; std::optional<std::string> relative; };
    for (const auto& [path, volume, relative] : {
             Case{"/media/ann/backup/Photos/2024", &backup, "Photos/2024"},
             Case{"/media/ann/backup", &backup, ""},
             Case{"/media/ann/backupX/y", &backup, std::nullopt},
             Case{"/media/ann", &backup, std::nullopt},
             // A path that reaches the volume only through a link is not below its root.
             Case{"/home/ann/link", &backup, std::nullopt},
             Case{"/home/ann", &startup, "home/ann"},
             Case{"/", &startup, ""},
             Case{"", &startup, ""},
             Case{"/System/Volumes/Data", &startup, ""},
             Case{"/System/Volumes/Data/Users/ann", &startup, "Users/ann"},
         }) {
        EXPECT_EQ(Disks::relativePath(path, *volume), relative) << path;
    }
}

}  // namespace
}  // namespace ferrowind
