#pragma once
// A headless model on a described machine of several disks, with a history store whose snapshots the
// benchmark puts there: what the alert checks and the daily summaries read on the GUI thread.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "BenchSupport.hpp"
#include "Ferrowind/Model/AppEnvironment.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind::bench {

struct StoredDisk {
    std::string mountPoint, uuid;
    std::uint32_t minor;
};

/// A disk of `folders` folders of 20 to 60 MB, a thousand to a group, each holding one file: every folder
/// is above the snapshot's threshold, so the snapshot keeps them all.
inline sablemere::Snapshot folderSnapshot(std::int64_t folders, sablemere::Date date, std::int64_t diskBytes) {
    using sablemere::NodeID;
    using sablemere::NodeKind;
    sablemere::TreeBuilder builder("Disk", NodeKind::directory, std::nullopt, folders * 2 + folders / 1000 + 2);
    NodeID group = NodeID::root;
    for (std::int64_t i = 0; i < folders; ++i) {
        if (i % 1000 == 0) {
            group = builder.append(NodeID::root, "group " + std::to_string(i / 1000), NodeKind::directory, std::nullopt,
                                   std::nullopt, std::nullopt, date, date, false);
        }
        const NodeID folder = builder.append(group, "Folder " + std::to_string(i), NodeKind::directory, std::nullopt,
                                             std::nullopt, std::nullopt, date, date, false);
        const std::int64_t bytes = 20'000'000 + (i * 7919 % 40'000'000);
        builder.append(folder, "file.bin", NodeKind::file, bytes, bytes, std::nullopt, date, date, false);
    }
    const auto tree = builder.finish(sablemere::FileURL::directory("/"), sablemere::ScanCoverage::whole(), true);
    const sablemere::ContentMap content(*tree);
    return sablemere::Snapshot::ofScan(*tree, &content, sablemere::Snapshot::defaultThreshold, date,
                                       sablemere::VolumeCapacity{diskBytes, diskBytes / 2}, sablemere::Calendar::utc());
}

/// The model, its machine and its store, on temporary defaults and a fixed clock at `now`.
struct StoredHistory {
    sablemere::testing::TemporaryFolder folder;
    testing::FakeMachine machine;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppModel> model;
    std::shared_ptr<sablemere::HistoryStore> store;
    sablemere::Date now;

    /// The disks are mounted at their mount points, or inside the temporary folder when `inFolder`.
    StoredHistory(const char* name, std::vector<StoredDisk>& disks, std::int64_t diskBytes, sablemere::Date at,
                  bool inFolder)
        : folder(name), now(at) {
        application();
        for (auto& disk : disks) {
            if (inFolder) {
                disk.mountPoint = (folder.path() / disk.mountPoint.substr(1)).string();
                std::filesystem::create_directories(disk.mountPoint);
            }
            const std::string device = "/dev/sd" + std::to_string(disk.minor);
            machine.mount(disk.mountPoint, "ext4", 8, disk.minor, device);
            machine.disk(8, disk.minor, device, disk.uuid);
            machine.capacity(disk.mountPoint, diskBytes, diskBytes / 2);
        }
        defaults = std::make_unique<UserDefaults>(folder.path() / "defaults.json");
        store = std::make_shared<sablemere::HistoryStore>(folder.path() / "History", sablemere::Calendar::utc(),
                                                          std::int64_t{20'000'000'000}, [this] { return now; });
    }

    /// Stores `made` on each disk as of `date`, encoded once.
    void save(const sablemere::Snapshot& made, sablemere::Date date, const std::vector<StoredDisk>& disks) {
        const sablemere::Date kept = now;
        now = date;
        auto fields = made.fields();
        fields.date = date;
        const sablemere::Snapshot dated(std::move(fields));
        const sablemere::Snapshot::Encoded encoded{dated, *dated.encode(true), *dated.encode(false)};
        for (const auto& disk : disks) {
            if (!store->save(encoded, sablemere::HistorySource{disk.uuid, ""}, 0, false)) std::abort();
        }
        now = kept;
    }

    /// Makes the model on the stored defaults, hands it the store and reads the disks.
    AppModel& makeModel() {
        AppEnvironment environment;
        environment.standardDefaults = defaults.get();
        environment.homeDirectory = sablemere::FileURL::directory(machine.homeFolder);
        environment.clock = std::make_shared<sablemere::FixedClock>(now);
        environment.calendar = sablemere::Calendar::utc();
        environment.sources = machine.environment();
        model = std::make_unique<AppModel>(*defaults, environment);
        model->setHistory(store);
        model->disks().refresh();
        return *model;
    }
};

}  // namespace ferrowind::bench
