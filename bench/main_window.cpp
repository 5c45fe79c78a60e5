// Benchmark of the views.
// The main window on the GUI thread: a start screen of 30 disk cards updated by a clock tick (and whether it
// makes any widget), the content bar with its legend's search at 12 colour groups, and a scan poll that
// replaces a preview of 150,000 nodes with the whole window on screen. Medians; run offscreen in a Release
// build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>

#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "tests/Ferrowind/Model/ScriptedScanner.hpp"
#include "Ferrowind/Map/Views/ContentBar.hpp"
#include "Ferrowind/Map/Views/ContentBarLegend.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Platform/QtMainExecutor.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Shell/Views/ContentView.hpp"
#include "Ferrowind/Shell/Views/StartView.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/RunningScans.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "SyntheticTree.hpp"
#include "Support/TemporaryFolder.hpp"
#include "BenchSupport.hpp"

using namespace ferrowind;
using sablemere::NodeID;
using sablemere::NodeKind;
using bench::median;

namespace {

// The 64-bit type carries over into products such as 500 * GB, which would not fit a 32-bit int.
constexpr std::int64_t GB = 1'000'000'000;

// findChildren searches recursively by default, so this counts all descendants but not the object
// itself. Two counts give a net difference: an object made and deleted between them does not show.
int objectsBelow(const QObject& object) { return static_cast<int>(object.findChildren<QObject*>().size()); }

/// A model over `machine` with preferences in `folder`, scanning with `scanners`.
std::unique_ptr<AppModel> makeModel(testing::FakeMachine& machine, UserDefaults& defaults,
                                    const testing::ScriptedScanners& scanners) {
    AppEnvironment environment;
    // The model works on the caller's preferences through a reference and this pointer, so they
    // must outlive it. The callers declare them before the model, which is therefore destroyed
    // first.
    environment.standardDefaults = &defaults;
    environment.homeDirectory = sablemere::FileURL::directory("/home/bench");
    // A fixed clock gives each run the same starting time, whatever the day it is run on.
    environment.clock = std::make_shared<sablemere::FixedClock>(sablemere::Date{800000000});
    environment.sources = machine.environment();
    environment.makeScanner = scanners.factory();
    return std::make_unique<AppModel>(defaults, std::move(environment));
}

// Call it after disks().refresh(): the source is made from the first volume, and front() needs a
// list that is not empty.
void openHome(AppModel& model, testing::FakeMachine& machine) {
    const auto url = sablemere::FileURL::directory("/home/bench");
    sablemere::ScanScope scope;
    scope.selectedURL = url;
    scope.scanRoot = url;
    scope.mount.mountPoint = "/";
    model.setSource(ScanSource::make(model.disks().volumes().front(), scope, sablemere::ScanCoverage::whole(),
                                     std::nullopt, std::set<std::string>{}, std::vector<ScanSource::Access>{},
                                     machine.environment()));
}

/// The home folder at the size of a preview at its limit, with files of a dozen kinds.
std::shared_ptr<const sablemere::ScanTree> previewTree(std::int32_t nodes, int variant) {
    static constexpr std::array<const char*, 12> extensions{"jpg", "mp4", "mp3", "pdf", "zip", "cpp",
                                                            "iso", "ttf", "sqlite", "log", "psd", "epub"};
    sablemere::TreeBuilder builder("bench", NodeKind::directory, std::nullopt, nodes);
    // One counter serves folders and files, so no two names in the tree are equal.
    std::int32_t serial = 0;
    sablemere::bench::growSyntheticTree(builder, nodes, [&](NodeID parent, std::uint64_t pick, bool folder) {
        if (folder) {
            // Folders are appended without sizes of their own; only the files carry bytes.
            return builder.append(parent, "folder " + std::to_string(++serial), NodeKind::directory, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
        }
        // Each preview grows a little, as the scan goes on.
        const auto bytes = static_cast<std::int64_t>((pick >> 24) % 2'000'000) + variant;
        // The extension and the size come from different bit positions of the same pick, so the
        // kind of a file does not simply follow its size. With variant 3, a given pick yields a
        // file 3 bytes larger than with variant 0.
        return builder.append(parent, "file " + std::to_string(++serial) + "." + extensions[(pick >> 8) % 12],
                              NodeKind::file, bytes, bytes, std::nullopt, std::nullopt, std::nullopt, false);
    });
    return builder.finish(sablemere::FileURL::directory("/home/bench"), sablemere::ScanCoverage::whole(), true);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Must be set before the QApplication is constructed, since Qt chooses its platform plugin
    // there. With it the benchmark needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared after app and before the folder, so its destructor runs once the folder object is
    // gone but while the application still exists.
    const bench::DrainedWorkAtReturn drained;
    sablemere::setMainExecutor(std::make_shared<QtMainExecutor>(&app));
    // Each section below keeps its preferences in a file of its own here, so no setting carries
    // over from one measurement to the next.
    const sablemere::testing::TemporaryFolder folder{"ferrowind-window-bench"};

    {
        // 30 disks on the start screen; each tick moves the clock by 30 seconds, as the model's timer does.
        UserDefaults defaults(folder.path() / "cards.json");
        testing::FakeMachine machine;
        testing::ScriptedScanners scanners;
        machine.mount("/", "ext4", 8, 2, "/dev/sda2");
        machine.disk(8, 2, "/dev/sda2", "ROOT-UUID");
        machine.capacity("/", 500 * GB, 120 * GB);
        // Counting from 1 adds 29 disks to the root disk, 30 in all. The second device number is a
        // multiple of 16, from 16 for disk 1 to 464 for disk 29, so it stays unique and never
        // meets the root's 2. The capacities differ as well: disk 1 gets 200 GB and 10 GB.
        for (std::uint32_t disk = 1; disk < 30; ++disk) {
            const std::string point = "/media/bench/Disk " + std::to_string(disk);
            const std::string device = "/dev/sd" + std::to_string(disk);
            machine.mount(point, "ext4", 8, 16 * disk, device);
            machine.disk(8, 16 * disk, device, "UUID-" + std::to_string(disk), "Disk " + std::to_string(disk),
                         {true, true, false, "Passport"});
            machine.capacity(point, (disk + 1) * 100 * GB, disk * 10 * GB);
        }
        auto model = makeModel(machine, defaults, scanners);
        // The machine has to be fully set up before this call, and the list filled before the view
        // is built over it.
        model->disks().refresh();
        StartView view(*model, {});
        view.resize(1320, 800);
        view.show();
        // Lets the first layout and paint finish, so that neither their time nor the objects they
        // make count towards the ticks.
        QCoreApplication::processEvents();
        const int before = objectsBelow(view);
        std::vector<double> ticks, repaints;
        sablemere::Date clock = model->clock();
        for (int run = 0; run < 60; ++run) {
            // The time moves on in each run, so no tick sets the value that is already there. The
            // 60 runs cover half an hour, enough for texts that depend on the age of something to
            // change.
            clock = clock.addingSeconds(30);
            // The two steps are timed apart: first what the model and its listeners do at once,
            // then the events this left in the queue, repaints included.
            ticks.push_back(bench::timedMilliseconds([&] { model->setClock(clock); }));
            repaints.push_back(bench::timedMilliseconds([&] { QCoreApplication::processEvents(); }));
        }
        std::printf("start screen of %zu cards, a clock tick: %.3f ms, then its repaint %.3f ms; objects made: %d\n",
                    model->disks().volumes().size(), median(ticks), median(repaints), objectsBelow(view) - before);
    }

    {
        UserDefaults defaults(folder.path() / "bar.json");
        testing::FakeMachine machine;
        testing::ScriptedScanners scanners;
        machine.mount("/", "ext4", 8, 2, "/dev/sda2");
        machine.disk(8, 2, "/dev/sda2", "ROOT-UUID");
        auto model = makeModel(machine, defaults, scanners);
        model->disks().refresh();
        openHome(*model, machine);
        sablemere::TreeBuilder builder("bench", NodeKind::directory, 100);
        // Each file is 10,000 bytes smaller than the one before, so no two sizes tie. The 14 files
        // run from 1,000,000 down to 870,000 bytes, which leaves 860,000 for the blob in the cache
        // folder.
        std::int64_t bytes = 1'000'000;
        // One file of each content group the classifier knows from a name alone, and a cache folder.
        for (const char* extension : {"mp4", "jpg", "mp3", "pdf", "zip", "cpp", "gguf", "qcow2", "log", "AppImage", "deb", "ttf", "sqlite",
                                      "xyz"}) {
            builder.append(NodeID::root, std::string("file.") + extension, NodeKind::file, bytes, bytes, std::nullopt,
                           std::nullopt, std::nullopt, false);
            bytes -= 10'000;
        }
        // The last argument marks the folder as hidden. The returned ID is kept because the next
        // call needs it as the parent.
        const NodeID cache = builder.append(NodeID::root, ".cache", NodeKind::directory, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt, std::nullopt, true);
        builder.append(cache, "blob", NodeKind::file, bytes, bytes, std::nullopt, std::nullopt, std::nullopt, false);
        const auto tree = builder.finish(sablemere::FileURL::directory("/home/bench"), sablemere::ScanCoverage::whole(), true);
        ResultState state;
        state.tree = tree;
        model->showResult(std::move(state), nullptr, nullptr);
        // The content map is made from the same tree that was just shown, so its figures belong to
        // the nodes of the result.
        model->setContent(std::make_shared<sablemere::ContentMap>(*tree));
        ContentBar bar(*model, {});
        bar.resize(900, 100);
        bar.show();
        QCoreApplication::processEvents();
        std::vector<double> refreshes;
        // Every other width, so that the legend's search for the entries that fit runs each time.
        for (int run = 0; run < 200; ++run) {
            // The multiplication follows the remainder, so even runs are 900 wide and odd runs
            // 860. The resize is left out of the timing.
            bar.resize(900 - run % 2 * 40, 100);
            // The loop handles no events, so repaints that Qt has only queued are not part of this
            // figure.
            refreshes.push_back(bench::timedMilliseconds([&] { bar.refresh(); }));
        }
        std::printf("content bar and legend at %zu groups: %.3f ms a refresh (%d entries shown)\n",
                    bar.figures().parts.size(), median(refreshes), bar.legend().shownEntries());
    }

    {
        UserDefaults defaults(folder.path() / "poll.json");
        testing::FakeMachine machine;
        testing::ScriptedScanners scanners;
        machine.mount("/", "ext4", 8, 2, "/dev/sda2");
        machine.disk(8, 2, "/dev/sda2", "ROOT-UUID");
        machine.capacity("/", 500 * GB, 120 * GB);
        auto model = makeModel(machine, defaults, scanners);
        model->disks().refresh();
        openHome(*model, machine);
        ContentView view(*model, {});
        view.resize(1320, 800);
        view.show();
        // The scan must be started before scanners.last() is used below, since the model gets its
        // scanner from the factory in its environment.
        model->startScan();
        constexpr std::int32_t nodes = 150'000;
        std::vector<std::shared_ptr<const sablemere::ScanTree>> previews;
        // All six trees are built before the timing starts, so making 150,000 nodes does not count
        // as part of a poll.
        for (int variant = 0; variant < 6; ++variant) previews.push_back(previewTree(nodes, variant));
        // The first preview is taken in and painted untimed. Each timed poll then replaces an
        // earlier preview, which is the case to be measured.
        scanners.last().publishPreview(previews.front(), nodes);
        model->scan()->tick();
        QCoreApplication::processEvents();
        std::vector<double> polls;
        // Runs 1 to 5 use the remaining five previews, a different tree each time, so the window
        // has a new one to take in at each poll.
        for (int run = 1; run < 6; ++run) {
            scanners.last().publishPreview(previews[static_cast<std::size_t>(run)], nodes);
            // Here the tick and the events it causes are timed together, because the figure is
            // meant to cover everything up to the repainted window.
            polls.push_back(bench::timedMilliseconds([&] {
                model->scan()->tick();
                QCoreApplication::processEvents();
            }));
        }
        std::printf("scan poll replacing a preview of %d nodes, window repainted: %.1f ms\n", nodes, median(polls));
        model->stopScan();
    }
    // Scans are stopped and waited for while the executor and the application still exist. Only
    // then is the executor taken away: it was given a pointer to app, which is local to main and
    // ends with it.
    sablemere::RunningScans::stopAllAndWait();
    sablemere::setMainExecutor(nullptr);
    return 0;
}
