// Benchmark of the model.
// GUI-thread work of the disk list on a machine of forty mounts whose table is read afresh at every look,
// as the system's is: listing the disks, a lookup of a path on no listed disk, and the access of a disk
// with twenty remembered folders (each resolved and looked up on the real disk).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QCoreApplication>

#include "BenchSupport.hpp"
#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MountTable.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind {
namespace {

using testing::FakeMachine;

using ferrowind::bench::application;

using ferrowind::bench::SilentLog;

/// A mount table that parses its mountinfo text at every call, as the system's table reads the file.
class ParsedMountTable final : public sablemere::MountTable {
public:
    explicit ParsedMountTable(std::string text) : text_(std::move(text)) {}
    std::optional<sablemere::MountEntry> mountHolding(std::string_view path) const override {
        std::optional<sablemere::MountEntry> best;
        for (auto& mount : sablemere::parseMountInfo(text_)) {
            const std::string_view point = mount.mountPoint;
            const bool holds = point == "/" || path == point ||
                               (path.size() > point.size() && path.starts_with(point) && path[point.size()] == '/');
            if (holds && (!best || point.size() >= best->mountPoint.size())) best = std::move(mount);
        }
        return best;
    }
    std::vector<sablemere::MountEntry> entries() const override { return sablemere::parseMountInfo(text_); }

private:
    std::string text_;
};

/// Forty mounts: the root and home disks, eight removable disks, and the virtual and loop mounts a
/// desktop carries.
struct FortyMounts {
    FakeMachine machine;
    std::string text;

    FortyMounts() {
        int id = 20;
        auto line = [&](int major, int minor, const std::string& point, const std::string& type, const std::string& source) {
            text += std::to_string(id++) + " 1 " + std::to_string(major) + ":" + std::to_string(minor) + " / " + point +
                    " rw,relatime shared:1 - " + type + " " + source + " rw\n";
        };
        line(8, 2, "/", "ext4", "/dev/sda2");
        machine.disk(8, 2, "/dev/sda2", "ROOT-UUID", "System");
        line(8, 3, "/home", "ext4", "/dev/sda3");
        machine.disk(8, 3, "/dev/sda3", "HOME-UUID", "Home");
        for (int i = 0; i < 8; ++i) {
            const auto minor = static_cast<std::uint32_t>(16 * (i + 1) + 1);
            const std::string device = "/dev/sd" + std::string(1, static_cast<char>('b' + i)) + "1";
            line(8, static_cast<int>(minor), "/media/ann/Disk" + std::to_string(i), i % 2 ? "vfat" : "ext4", device);
            machine.disk(8, minor, device, "DISK-" + std::to_string(i), "Disk" + std::to_string(i),
                         {true, true, false, {}});
            machine.capacity("/media/ann/Disk" + std::to_string(i), 1'000'000'000'000, 400'000'000'000);
        }
        const char* virtualMounts[][2] = {{"/proc", "proc"}, {"/sys", "sysfs"}, {"/dev", "devtmpfs"},
                                          {"/run", "tmpfs"}, {"/dev/shm", "tmpfs"}, {"/run/lock", "tmpfs"},
                                          {"/sys/fs/cgroup", "cgroup2"}, {"/dev/pts", "devpts"},
                                          {"/sys/kernel/debug", "debugfs"}, {"/dev/mqueue", "mqueue"},
                                          {"/run/user/1000", "tmpfs"}, {"/tmp", "tmpfs"}};
        for (const auto& mount : virtualMounts) line(0, id, mount[0], mount[1], mount[1]);
        for (int i = 0; i < 18; ++i) line(7, i, "/snap/app" + std::to_string(i) + "/1", "squashfs", "/dev/loop" + std::to_string(i));
        machine.capacity("/", 500'000'000'000, 100'000'000'000);
        machine.capacity("/home", 1'000'000'000'000, 300'000'000'000);
    }

    SourcesEnvironment environment() const {
        SourcesEnvironment made = machine.environment();
        made.mounts = std::make_shared<ParsedMountTable>(text);
        return made;
    }
};

/// The disk list of the forty mounts, listed once, with its defaults in a temporary folder and the log silent.
struct Listed {
    QCoreApplication& app = application();
    sablemere::ScopedLogSink silent{std::make_shared<SilentLog>()};
    const sablemere::testing::TemporaryFolder folder{"ferrowind-bench-sources"};
    FortyMounts machine;
    UserDefaults defaults{folder.path() / "defaults.json"};
    Disks disks{machine.environment(), defaults};

    Listed() { disks.refresh(); }
};

void BM_Refresh(benchmark::State& state) {
    Listed listed;
    for (auto _ : state) listed.disks.refresh();
    state.counters["listed"] = static_cast<double>(listed.disks.volumes().size());
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);

void BM_VolumeForMiss(benchmark::State& state) {
    Listed listed;
    for (auto _ : state) benchmark::DoNotOptimize(listed.disks.volumeFor("/proc/self"));
}
BENCHMARK(BM_VolumeForMiss)->Unit(benchmark::kMillisecond);

void BM_AccessWithTwentyRememberedFolders(benchmark::State& state) {
    Listed listed;
    Disks& disks = listed.disks;
    const auto& folder = listed.folder;
    // The temporary folder lies on whichever disk of the forty holds it by path: "/" or "/tmp".
    for (int i = 0; i < 20; ++i) {
        const auto path = folder.path() / ("remembered " + std::to_string(i));
        std::filesystem::create_directories(path);
        const std::string canonical = sablemere::ScopeResolver::canonicalPath(path.string());
        disks.folderStore().remember(sablemere::FileURL::directory(canonical), canonical);
    }
    disks.reloadRemembered();
    const auto volume = disks.volumeFor(folder.path().string());
    if (!volume) {
        state.SkipWithError("the temporary folder is on no listed disk");
        return;
    }
    for (auto _ : state) {
        DiskAccess access = disks.access(*volume, std::nullopt, false);
        for (const auto& entry : access.access) {
            if (entry.isStarted) listed.machine.machine.accessScope->stop(entry.url.fileSystemPath());
        }
        benchmark::DoNotOptimize(access);
    }
}
BENCHMARK(BM_AccessWithTwentyRememberedFolders)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrowind
