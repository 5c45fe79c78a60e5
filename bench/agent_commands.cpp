// Benchmark of the model.
// The command engine: the round trip of "status" over the agent socket, idle and while another connection
// waits for a scan, and "disks" answered as the command-line client does in its own process (a model
// without windows and the history store opened afresh) over three volumes of 100,000-node snapshots.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include "BenchSupport.hpp"
#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "tests/Ferrowind/Model/ScriptedScanner.hpp"
#include "Ferrowind/Agent/AgentListener.hpp"
#include "Ferrowind/Agent/AgentTools.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/QtMainExecutor.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Agent/AgentRequest.hpp"
#include "SablemereCore/Agent/LineConnection.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace ferrowind;
using Clock = std::chrono::steady_clock;

namespace {

using ferrowind::bench::SilentLog;

// The program plays both sides of the exchange on one described machine. It first fills a history
// folder with three snapshots for each volume, then times the command engine on models made afresh
// over that folder. After that one longer-lived model serves a socket from the main thread, while
// clients on other threads send requests and block on the answers, so the main thread has to keep
// processing events during each measurement. The fixed clock, the snapshot dates and the stores'
// time all start from kToday, so the history has the same age on every run.
constexpr double kDay = 86400;
const sablemere::Date kToday{800000000};

/// A disk's snapshot: 100 folders of 999 files each under the root, sizes moved by `shift`.
sablemere::Snapshot diskSnapshot(sablemere::Date date, std::int64_t shift) {
    sablemere::Snapshot::Fields f;
    f.date = date;
    f.threshold = 10'000'000;
    f.rootPath = "/";
    f.volume = sablemere::VolumeCapacity{2'000'000'000'000, 500'000'000'000};
    f.coverage = sablemere::ScanCoverage::whole();
    // A node is one row across parallel columns, so each call must push to all of them: a column
    // left out would give later nodes their neighbours' values. Parents are row numbers, with -1
    // for the root in row 0.
    const auto add = [&f](std::string_view name, std::int32_t parent, sablemere::NodeKind kind, std::int64_t bytes) {
        f.names.append(name);
        f.parents.push_back(parent);
        f.kinds.push_back(kind);
        f.flags.push_back({});
        f.allocated.push_back(bytes);
        f.lastChangeDays.push_back(sablemere::kNoLocalDay);
        f.oldestItemDays.push_back(sablemere::kNoLocalDay);
        f.restContent.append({});
        f.preciseAllocated.push_back(bytes);
        f.logical.push_back(bytes);
        f.hidden.push_back(false);
    };
    // Totals are written out, not summed, and must agree with the files below: 999 files of
    // 20,000,000 bytes make 19,980,000,000 a folder and 1,998,000,000,000 here, plus the shift
    // once for each folder. The LL suffix keeps the product in 64 bits, which a 32-bit int could
    // not hold.
    add("root", -1, sablemere::NodeKind::directory, 100 * 999 * 20'000'000LL + 100 * shift);
    for (int folder = 0; folder < 100; ++folder) {
        // Taken before the folder is added, the column's length is the row the folder is about to
        // get: 1 for the first and 1001 for the second, as a folder and its files fill 1000 rows.
        const auto parent = static_cast<std::int32_t>(f.parents.size());
        add("folder " + std::to_string(folder), 0, sablemere::NodeKind::directory, 999 * 20'000'000LL + shift);
        // Only the first file of a folder carries the shift: 30,000,000 makes it 50,000,000 bytes
        // and leaves the other 998 as they were. At 20,000,000 bytes the files lie above the
        // threshold of 10,000,000.
        for (int file = 0; file < 999; ++file) {
            add("file " + std::to_string(file), parent, sablemere::NodeKind::file,
                20'000'000 + (file == 0 ? shift : 0));
        }
    }
    f.hasColors = true;
    return sablemere::Snapshot(std::move(f));
}

// Sorts its own copy and rounds the rank down: 2,000 values give index 1900, the 1,901st smallest.
double percentile95(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 95 / 100)];
}

/// Round trips of "status" on one connection while the GUI thread answers; milliseconds each.
std::vector<double> statusRoundTrips(const std::filesystem::path& socket, int count) {
    std::atomic<bool> done{false};
    // The client needs a thread of its own: its readLine blocks, and this thread must meanwhile
    // run the event loop.
    auto client = std::async(std::launch::async, [&socket, count, &done] {
        // Wakes the GUI thread's wait below, which sleeps until an event comes, however the client ends.
        struct Wake {
            std::atomic<bool>& done;
            ~Wake() {
                // The flag goes up before the event is posted. The other way round, the loop could
                // handle the event, still see false and go back to sleep with nothing left to wake
                // it.
                done = true;
                QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
            }
        } const wake{done};
        std::vector<double> times;
        // Declared after the guard, the connection is destroyed before the guard raises the flag,
        // on the early return too.
        auto connection = sablemere::LineConnection::connect(socket);
        if (!connection) return times;
        const std::string line = sablemere::AgentCommands::Request{"status", {}, false}.encodedLine();
        for (int i = 0; i < count; ++i) {
            const auto start = Clock::now();
            connection->writeLine(line);
            // A connection that ends early leaves fewer times than asked for, which is why the
            // callers print the number of samples.
            if (!connection->readLine()) break;
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        return times;
    });
    // With a time limit the call returns at once when no event is pending: the wait would spin beside the
    // client it measures.
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The flag rises while the client's lambda is still returning, so this may wait a moment more
    // for the result.
    return client.get();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Declared straight after the application, this is destroyed after the models, stores and
    // machine below and before the application itself.
    const bench::DrainedWorkAtReturn drained;
    sablemere::setMainExecutor(std::make_shared<QtMainExecutor>(&application));
    sablemere::ScopedLogSink silent(std::make_shared<SilentLog>());
    const sablemere::testing::TemporaryFolder root{"fw-bench-agent"};

    testing::FakeMachine machine;
    machine.homeFolder = (root.path() / "home").string();
    std::filesystem::create_directories(machine.homeFolder);
    const std::vector<std::pair<std::string, std::string>> volumes{
        {"/", "UUID-ROOT"}, {"/media/ann/Archive", "UUID-ARCHIVE"}, {"/media/ann/Backup", "UUID-BACKUP"}};
    // The minor number tells the volumes apart and names their devices: /dev/sda1, /dev/sda2 and
    // /dev/sda3.
    std::uint32_t minor = 1;
    for (const auto& [point, uuid] : volumes) {
        machine.mount(point, "ext4", 8, minor, "/dev/sda" + std::to_string(minor));
        machine.disk(8, minor, "/dev/sda" + std::to_string(minor), uuid);
        machine.capacity(point, 2'000'000'000'000, 500'000'000'000);
        ++minor;
    }
    UserDefaults defaults(root.path() / "defaults.json");
    // Each call makes a new environment with its own clock, but all of them point to the same
    // defaults and machine, which must outlive the models.
    const auto environment = [&] {
        AppEnvironment made;
        made.standardDefaults = &defaults;
        made.homeDirectory = sablemere::FileURL::directory(machine.homeFolder);
        made.clock = std::make_shared<sablemere::FixedClock>(kToday);
        made.sources = machine.environment();
        made.makeScanner = testing::ScriptedScanners().factory();
        return made;
    };
    const auto historyFolder = root.path() / "History";
    {
        // The block ends this store before the timed runs, so each of them opens the folder anew.
        sablemere::Date now = kToday;
        sablemere::HistoryStore store(historyFolder, sablemere::Calendar::utc(), 20'000'000'000, [&now] { return now; });
        for (const auto& [point, uuid] : volumes) {
            // Oldest first: from 40 days ago to today each folder grows by 60,000,000 bytes, so
            // each volume grows by 6,000,000,000.
            for (const auto& [days, shift] : {std::pair{-40, 0LL}, std::pair{-1, 30'000'000LL}, std::pair{0, 60'000'000LL}}) {
                // The store reads this variable as its clock, so it moves to the snapshot's date
                // before the save.
                now = kToday.addingSeconds(days * kDay);
                if (!store.save(diskSnapshot(now, shift), {uuid, ""}, std::nullopt, std::nullopt)) {
                    std::fprintf(stderr, "agent_commands: a snapshot could not be saved\n");
                    return 1;
                }
            }
        }
    }

    // disks in the client's own process, from opening the store to the answer.
    std::vector<double> disksTimes;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        // Model, store and engine are made inside the timed span, as a new process would have to
        // make them. Their destruction falls outside it, since the time is taken before the loop
        // body ends.
        AppModel model(defaults, environment());
        auto store = std::make_shared<sablemere::HistoryStore>(historyFolder, sablemere::Calendar::utc(), 20'000'000'000,
                                                               [] { return kToday; });
        model.disks().refresh();
        auto tools = AgentTools::Environment::system();
        // Hands the engine the store opened in this run in place of the system environment's own
        // history source.
        tools.history = [store] { return std::shared_ptr<const sablemere::HistoryStore>(store); };
        AgentTools engine(model, true, std::move(tools));
        std::optional<sablemere::AgentResult> answered;
        // The callback may run at once or from a later event; the loop checks the answer before it
        // first sleeps, so both work.
        engine.disks([&answered](sablemere::AgentResult result) { answered = std::move(result); });
        while (!answered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const auto& answer = *answered;
        disksTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // An answer without history would be timed for less work than intended, so the first run
        // checks the text and stops the program.
        if (run == 0 && answer.text.find("past month") == std::string::npos) {
            std::fprintf(stderr, "agent_commands: disks found no history:\n%s\n", answer.text.c_str());
            return 1;
        }
    }
    std::printf("disks in process, 3 volumes of 100,000-node snapshots: median %.0f ms, worst %.0f ms\n",
                (std::sort(disksTimes.begin(), disksTimes.end()), disksTimes[disksTimes.size() / 2]), disksTimes.back());

    // status over the socket.
    AppModel model(defaults, environment());
    model.disks().refresh();
    AgentListener listener;
    AgentListener::Options options;
    options.socketPath = root.path() / "Ferrowind.sock";
    // Client and listener share this process, and the peer lookup returns the same signer as the
    // listener's own whatever credentials it gets.
    options.own = sablemere::CodeIdentity::Signer{"1000", "/bench"};
    options.peerSigner = [](const sablemere::PeerCredentials&) {
        return std::optional(sablemere::CodeIdentity::Signer{"1000", "/bench"});
    };
    listener.start(model, AgentTools::Environment::system(), options);
    const auto idle = statusRoundTrips(options.socketPath, 2000);
    std::printf("status round trip, idle: p95 %.3f ms over %zu\n", percentile95(idle), idle.size());

    // A scan that never ends, and a wait for it on another connection.
    const auto url = sablemere::FileURL::directory(machine.homeFolder);
    sablemere::ScanScope scope;
    scope.selectedURL = url;
    scope.scanRoot = url;
    // Takes the first volume of the list, so the disks must have been refreshed before.
    model.setSource(ScanSource::make(model.disks().volumes().front(), scope, sablemere::ScanCoverage::whole(),
                                     std::nullopt, std::set<std::string>{},
                                     std::vector<ScanSource::Access>{ScanSource::Access{url, false, ScanSource::Origin::openPanel}},
                                     machine.environment()));
    model.startScan();
    // Holds its connection open inside readLine while the second series runs. The answer itself is
    // not used.
    auto waiting = std::async(std::launch::async, [&options] {
        auto connection = sablemere::LineConnection::connect(options.socketPath);
        if (!connection) return;
        connection->writeLine(sablemere::AgentCommands::Request{"wait", {{"timeout_s", 600}}, false}.encodedLine());
        connection->readLine();
    });
    const auto busy = statusRoundTrips(options.socketPath, 2000);
    std::printf("status round trip, a wait pending: p95 %.3f ms over %zu\n", percentile95(busy), busy.size());
    // The listener closes before the thread is joined, because that thread may still be blocked
    // reading its answer, with a timeout of 600 seconds.
    listener.close();
    waiting.get();
    model.stopScan();
    // The executor was made with a pointer to the application on this stack frame, so it is taken
    // out before the frame ends.
    sablemere::setMainExecutor(nullptr);
    return 0;
}
