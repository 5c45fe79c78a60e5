// Benchmark of the views.
// session_stalls [--nodes N] [--quick]: how long the GUI thread stays away from its event loop during a
// user's session with the whole main window on screen (offscreen), on a disk of a million nodes (N) whose
// history holds snapshots of a month, a week and a day ago. The session: open the disk (its scan ends, the
// history is written, the maps are built), close it and open it again from the day's saved snapshot, rescan
// it, show every colour mode, go 20 folders down and back up, move the pointer over the map, check 20 alert
// rules, rebuild the sidebar's favourites and write the history once more.
//
// A 1 ms heartbeat timer on the GUI thread records every gap between its ticks: a gap is the time the loop
// could not answer an input. Each gap is charged to the step that ran, and the longest event delivered in
// it is named (the receiver's class and the event's type), so that a stall shows what caused it. Printed:
// per step its longest gap, its gaps over 16, 50 and 100 ms, its wall time and that event; then the
// session's longest gap, the 99th percentile of all gaps, and the time-weighted 99th percentile (the wait
// of an input that arrives at a random moment of the session), against the targets (no gap over 100 ms,
// p99 at most 16 ms). Run in a Release build; --quick uses 100 000 nodes for a trial run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QThreadPool>
#include <QTimer>

#include "tests/Ferrowind/Model/ScriptedScanner.hpp"
#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "BenchSupport.hpp"
#include "SyntheticTree.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Inspector/Views/InspectorColumn.hpp"
#include "Ferrowind/Map/Views/SunburstView.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Platform/QtMainExecutor.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Shell/Views/ContentView.hpp"
#include "Ferrowind/Shell/Views/MainWindow.hpp"
#include "Ferrowind/Sidebar/FolderFavorites.hpp"
#include "Ferrowind/Sidebar/Views/SourcesSidebar.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/Json.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/MemoryTrim.hpp"
#include "SablemereCore/Scan/RunningScans.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace ferrowind;
using sablemere::NodeID;
using sablemere::NodeKind;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int64_t kDiskBytes = 2'000'000'000'000;
const sablemere::Date kNow{800'000'000};
constexpr int kDeepLevels = 24;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string fixed1(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

/// The application object, timing every event it delivers from the loop itself (not the ones sent from
/// inside another), so that a long gap can name the event that filled most of it.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0) {
            ++depth_;
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        // Read before delivery: the receiver may be gone after it (a deferred delete).
        std::string receiverClass = receiver == nullptr ? "none" : receiver->metaObject()->className();
        if (receiver != nullptr && !receiver->objectName().isEmpty()) receiverClass = receiver->objectName().toStdString();
        const QEvent::Type type = event->type();
        ++depth_;
        const auto start = Clock::now();
        const bool handled = QApplication::notify(receiver, event);
        const double took = msSince(start);
        --depth_;
        ++events;
        if (took > slowestMs) {
            slowestMs = took;
            const char* key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
            slowestWhat = receiverClass + " " + (key ? key : std::to_string(static_cast<int>(type)));
        }
        return handled;
    }

    void resetSlowest() {
        events = 0;
        slowestMs = 0;
        slowestWhat.clear();
    }

    /// Events delivered from the loop since the last reset, and the longest of them.
    int events = 0;
    double slowestMs = 0;
    std::string slowestWhat;

private:
    int depth_ = 0;
};

struct Gap {
    double ms;
    int step;
    std::string what;
};

/// The heartbeat: a 1 ms precise timer whose gaps are the stalls.
class Heartbeat final : public QObject {
public:
    explicit Heartbeat(TimedApplication& app) : app_(app) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] { beat(); });
        timer_.start();
    }

    /// Charges the following gaps to `step`; -1 pauses the recording (the driver's own set-up between steps).
    void charge(int step) {
        step_ = step;
        last_ = Clock::now();
        app_.resetSlowest();
    }

    std::vector<Gap> gaps;

private:
    void beat() {
        const auto now = Clock::now();
        if (step_ >= 0) {
            const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
            gaps.push_back({gap, step_, gap > 16 ? app_.slowestWhat + " " + fixed1(app_.slowestMs) + " ms of " + std::to_string(app_.events) + " events" : std::string()});
        }
        last_ = now;
        app_.resetSlowest();
    }

    TimedApplication& app_;
    QTimer timer_;
    int step_ = -1;
    Clock::time_point last_ = Clock::now();
};

}  // namespace


namespace {

/// A disk of `nodes` nodes rooted at "/": the synthetic home folder's shape with files of a dozen kinds
/// and sizes from bytes to 4 MB, dated over five years, hidden folders and caches among the folders, and a
/// chain of `kDeepLevels` folders at the top for the navigation. `variant` changes a few sizes, so that a
/// rescan differs from what the history holds.
std::shared_ptr<const sablemere::ScanTree> diskTree(std::int32_t nodes, int variant, std::vector<NodeID>* chain) {
    static constexpr std::array<const char*, 14> extensions{"jpg", "mp4", "mp3", "pdf", "zip", "cpp", "iso",
                                                            "ttf", "sqlite", "log", "psd", "epub", "deb", "xyz"};
    sablemere::TreeBuilder builder("", NodeKind::directory, std::nullopt, nodes);
    const auto date = [](std::uint64_t pick, int shift) {
        return kNow.addingSeconds(-static_cast<double>((pick >> shift) % (5 * 365 * 86'400)));
    };
    NodeID deep = NodeID::root;
    for (int level = 0; level < kDeepLevels; ++level) {
        deep = builder.append(deep, "level " + std::to_string(level), NodeKind::directory, std::nullopt, std::nullopt,
                              std::nullopt, date(level * 7919, 0), date(level * 7919, 1), false);
        if (chain) chain->push_back(deep);
        for (int file = 0; file < 3; ++file) {
            const std::int64_t bytes = 30'000'000 + level * 1000 + file;
            builder.append(deep, "part " + std::to_string(file) + ".bin", NodeKind::file, bytes, bytes, std::nullopt,
                           date(level * 31 + file, 0), date(level * 31 + file, 2), false);
        }
    }
    std::int32_t serial = 0;
    sablemere::bench::growSyntheticTree(builder, nodes, [&](NodeID parent, std::uint64_t pick, bool folder) {
        ++serial;
        if (folder) {
            std::string name = "folder " + std::to_string(serial);
            if (pick % 53 == 0) name = ".hidden " + std::to_string(serial);
            if (pick % 41 == 0) name = "cache";
            return builder.append(parent, name, NodeKind::directory, std::nullopt, std::nullopt, std::nullopt,
                                  date(pick, 3), date(pick, 5), name.starts_with('.'));
        }
        auto bytes = static_cast<std::int64_t>(1) << ((pick >> 20) % 23);
        if (variant != 0 && serial % 97 == 0) bytes += variant * 1'000'000;
        return builder.append(parent, "file " + std::to_string(serial) + "." + extensions[(pick >> 8) % extensions.size()],
                              NodeKind::file, bytes, bytes - bytes / 8, std::nullopt, date(pick, 7), date(pick, 9),
                              false);
    });
    return builder.finish(sablemere::FileURL::directory("/"), sablemere::ScanCoverage::defaultCoverage(), true);
}

/// Twenty rules on the disk and its folders: size, share, fullness, and growth over a day, a week, a month.
std::vector<sablemere::SpaceAlert> rules(const std::vector<std::string>& places) {
    using Condition = sablemere::SpaceAlert::Condition;
    using sablemere::HistoryPeriod;
    using sablemere::SpaceAlert;
    std::vector<SpaceAlert> made;
    made.push_back(SpaceAlert::make("/", Condition::diskUsed(95)));
    made.push_back(SpaceAlert::make("/", Condition::size(1'900'000'000'000)));
    for (int i = 0; i < 6; ++i) {
        const std::string& place = places[static_cast<std::size_t>(i) % places.size()];
        made.push_back(SpaceAlert::make(place, Condition::size(500'000'000'000)));
        made.push_back(SpaceAlert::make(place, Condition::share(60)));
        made.push_back(SpaceAlert::make(place, Condition::growth(100'000'000'000, i % 3 == 0   ? HistoryPeriod::yesterday
                                                                                  : i % 3 == 1 ? HistoryPeriod::week
                                                                                               : HistoryPeriod::month)));
    }
    return made;
}

struct Step {
    std::string name;
    double wallMs = 0;
    int runs = 0;
    bool timedOut = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    std::int32_t nodes = 1'000'000;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--quick") {
            nodes = 100'000;
        } else if (argument == "--nodes" && i + 1 < argc) {
            nodes = std::max(10'000, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: session_stalls [--nodes N] [--quick]\n");
            return 2;
        }
    }
    const sablemere::testing::TemporaryFolder folder{"ferrowind-session-stalls"};
    // Nothing of the user's own settings, caches or history is read or written.
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        qputenv(variable, QByteArray::fromStdString((folder.path() / variable).string()));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the application does at its start.
    sablemere::MemoryTrim::setUpAllocator();
    TimedApplication app(argc, argv);
    const bench::DrainedWorkAtReturn drained;
    sablemere::setMainExecutor(std::make_shared<QtMainExecutor>(&app));
    sablemere::ScopedLogSink silent(std::make_shared<bench::SilentLog>());

    // The history: the disk as it was a month, a week and a day ago.
    std::printf("building the disk of %d nodes and its history...\n", nodes);
    std::fflush(stdout);
    const auto calendar = sablemere::Calendar::utc();
    auto store = std::make_shared<sablemere::HistoryStore>(folder.path() / "History", calendar,
                                                           std::int64_t{20'000'000'000}, [] { return kNow; });
    const sablemere::HistorySource wholeDisk{"ROOT", ""};
    std::int32_t snapshotRecords = 0;
    {
        const auto past = diskTree(nodes, 0, nullptr);
        const sablemere::ContentMap content(*past);
        for (const double days : {-31.0, -8.0, -1.0}) {
            const auto date = kNow.addingSeconds(days * 86'400);
            const auto snapshot = sablemere::Snapshot::ofScan(*past, &content, AppModel::defaultHistoryThreshold, date,
                                                              sablemere::VolumeCapacity{kDiskBytes, kDiskBytes / 2},
                                                              calendar);
            snapshotRecords = snapshot.nodeCount();
            if (!store->save(snapshot, wholeDisk, 0, false)) {
                std::fprintf(stderr, "session_stalls: the history could not be stored\n");
                return 1;
            }
        }
    }
    std::vector<NodeID> chain;
    // Handed to the model as a scanner would hand them: the model is their last owner, so that closing or
    // replacing a result releases them where the application would.
    std::shared_ptr<const sablemere::ScanTree> scanned = diskTree(nodes, 1, &chain);
    std::shared_ptr<const sablemere::ScanTree> rescanned = diskTree(nodes, 2, nullptr);
    auto scannedContent = std::make_shared<const sablemere::ContentMap>(*scanned);
    auto rescannedContent = std::make_shared<const sablemere::ContentMap>(*rescanned);

    // The rules and favourites name real folders: the largest at the top and one level down, and the chain.
    std::vector<std::string> places{"/level 0"};
    for (const NodeID child : scanned->children(NodeID::root)) {
        if (scanned->kind(child) != NodeKind::directory || places.size() >= 6) continue;
        places.push_back(scanned->path(child));
        for (const NodeID grandchild : scanned->children(child)) {
            if (scanned->kind(grandchild) != NodeKind::directory) continue;
            places.push_back(scanned->path(grandchild));
            break;
        }
    }

    testing::FakeMachine machine;
    machine.mount("/", "ext4", 8, 2, "/dev/sda2");
    machine.disk(8, 2, "/dev/sda2", "ROOT");
    machine.capacity("/", kDiskBytes, kDiskBytes / 2);
    machine.homeFolder = (folder.path() / "home").string();
    std::filesystem::create_directories(machine.homeFolder);
    UserDefaults defaults(folder.path() / "defaults.json");
    {
        const std::string text = sablemere::dumpJSON(sablemere::SpaceAlert::json(rules(places)));
        defaults.set(SpaceWatch::rulesKey, UserDefaults::Data(text.begin(), text.end()));
    }
    testing::ScriptedScanners scanners;
    AppEnvironment environment;
    environment.standardDefaults = &defaults;
    environment.homeDirectory = sablemere::FileURL::directory(machine.homeFolder);
    environment.clock = std::make_shared<sablemere::FixedClock>(kNow);
    environment.calendar = calendar;
    environment.sources = machine.environment();
    environment.makeScanner = scanners.factory();
    environment.loadOwnerIndex = AppEnvironment::system().loadOwnerIndex;
    AppModel model(defaults, environment);
    model.setHistory(store);
    model.connectHistory();
    model.disks().refresh();
    for (const auto& place : places) model.folderFavorites().insert(place, std::nullopt, machine.homeFolder);
    model.folderFavorites().insert("/level 0/level 1/level 2", std::nullopt, machine.homeFolder);
    model.spaceWatch().start();

    MainWindow window;
    ContentView::Actions actions;
    actions.size = [&window](bool compact, QSize minimum) { window.sizing().request(compact, minimum); };
    auto content = std::make_unique<ContentView>(model, std::move(actions));
    content->setSidebar(new SourcesSidebar(model));
    content->setInspector(new InspectorColumn(model));
    window.addToolBar(Qt::TopToolBarArea, &content->toolBar());
    window.setContent(std::move(content));
    window.resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
    window.show();

    Heartbeat heartbeat(app);
    std::vector<Step> steps;
    std::map<std::string, int> stepIndex;
    const auto idle = [&model] {
        for (const auto priority : {WorkPriority::userInitiated, WorkPriority::utility, WorkPriority::background}) {
            if (BackgroundWork::pool(priority).activeThreadCount() > 0) return false;
        }
        return QThreadPool::globalInstance()->activeThreadCount() == 0 && model.pendingHistoryWrites() == 0;
    };
    // Runs `action` from the event loop, then the loop until `done` holds, no background work runs, and
    // 100 ms passed so (the repaints and queued calls that follow); the gaps meanwhile go to the step.
    const auto run = [&](const std::string& name, std::function<void()> action, std::function<bool()> done) {
        auto [found, added] = stepIndex.try_emplace(name, static_cast<int>(steps.size()));
        if (added) steps.push_back(Step{name});
        Step& step = steps[static_cast<std::size_t>(found->second)];
        QEventLoop loop;
        QTimer poll;
        std::optional<Clock::time_point> quietSince;
        const auto start = Clock::now();
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done() && idle()) {
                if (!quietSince) quietSince = Clock::now();
                if (msSince(*quietSince) >= 100) loop.quit();
            } else {
                quietSince.reset();
            }
            if (msSince(start) > 120'000) {
                step.timedOut = true;
                std::fprintf(stderr, "session_stalls: step \"%s\" timed out (%s, %s)\n", step.name.c_str(),
                             done() ? "done" : "not done", idle() ? "idle" : "background work running");
                loop.quit();
            }
        });
        poll.start(5);
        QObject actionContext;
        actionContext.setObjectName(QStringLiteral("the step's own call"));
        QTimer::singleShot(0, &actionContext, std::move(action));
        heartbeat.charge(found->second);
        loop.exec();
        heartbeat.charge(-1);
        step.wallMs += msSince(start) - 100;
        ++step.runs;
    };
    const auto shown = [&] { return model.session() != nullptr && model.colorMap() != nullptr && model.scan() == nullptr; };
    const auto finishScan = [&](std::shared_ptr<const sablemere::ScanTree>& tree,
                                std::shared_ptr<const sablemere::ContentMap>& map) {
        const std::int64_t items = tree->nodeCount() - 1;
        auto outcome = testing::completed(std::move(tree), items, kNow, kNow);
        outcome.content = std::move(map);
        scanners.last().finish(std::move(outcome));
    };

    std::printf("session...\n");
    std::fflush(stdout);
    run("window shown", [] {}, [] { return true; });
    // Opened as `ferrowind --open /` or a drop of the disk on the window opens it.
    const std::vector<sablemere::FileURL> diskURL{sablemere::FileURL::directory("/")};
    run("open the disk (scan starts)", [&] { model.open(diskURL, false); }, [&] { return model.scan() != nullptr; });
    if (!model.scan() || model.source()->coverage() != scanned->coverage()) {
        std::fprintf(stderr, "session_stalls: the disk did not start scanning with the tree's coverage (%s%s)\n",
                     model.alert() ? model.alert()->title.c_str() : "no alert",
                     model.accessRequest() ? ", access asked for" : "");
        return 1;
    }
    run("scan ends: result, history write, maps", [&] { finishScan(scanned, scannedContent); }, shown);
    run("close the disk", [&] { model.closeResult(); }, [&] { return model.session() == nullptr; });
    run("open the disk's saved snapshot", [&] { model.open(diskURL, false); },
        [&] { return shown() && model.resultState() && model.resultState()->isFromSnapshot; });
    const bool snapshotShown = model.resultState() && model.resultState()->isFromSnapshot;
    run("rescan (scan starts)", [&] { model.rescan(); }, [&] { return model.scan() != nullptr; });
    if (!model.scan()) {
        std::fprintf(stderr, "session_stalls: the rescan did not start\n");
        return 1;
    }
    run("rescan ends: result, history write, maps", [&] { finishScan(rescanned, rescannedContent); }, shown);
    for (const auto mode : sablemere::kAllColorModes) {
        if (mode == sablemere::ColorMode::contentType) continue;
        run("colour mode " + std::string(sablemere::rawValue(mode)), [&model, mode] { model.setColorMode(mode); },
            [&model, mode] { return model.colorMap() && model.colorMap()->mode() == mode; });
    }
    run("colour mode contentType", [&model] { model.setColorMode(sablemere::ColorMode::contentType); },
        [&model] { return model.colorMap() && model.colorMap()->mode() == sablemere::ColorMode::contentType; });
    // The rescanned tree numbers its rows as the first one: the chain's rows are the same.
    for (int level = 0; level < 20; ++level) {
        const NodeID target = chain[static_cast<std::size_t>(level)];
        run("navigate 20 levels down", [&model, target] { model.openMapTarget(target); },
            [&model, target] { return model.navigator().currentRoot() == target; });
    }
    for (int level = 0; level < 20; ++level) {
        const NodeID target = level == 19 ? NodeID::root : chain[static_cast<std::size_t>(18 - level)];
        run("navigate 20 levels back up", [&model] { model.goUp(); },
            [&model, target] { return model.navigator().currentRoot() == target; });
    }
    auto* map = window.findChild<SunburstView*>();
    if (map != nullptr) {
        int moves = 0;
        QTimer mover;
        mover.setInterval(16);
        QObject::connect(&mover, &QTimer::timeout, map, [&] {
            if (moves >= 120) return;
            const QPointF centre(map->width() / 2.0, map->height() / 2.0);
            const double radius = std::min(map->width(), map->height()) * (0.1 + 0.35 * (moves % 12) / 12.0);
            const double angle = moves * 0.37;
            const QPointF at = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
            QCoreApplication::postEvent(map, new QMouseEvent(QEvent::MouseMove, at, map->mapToGlobal(at), Qt::NoButton,
                                                             Qt::NoButton, Qt::NoModifier));
            ++moves;
        });
        run("hover over the map (120 moves)", [&] { mover.start(); }, [&] { return moves >= 120; });
        mover.stop();
    } else {
        std::fprintf(stderr, "session_stalls: no map in the window; the hover is left out\n");
    }
    run("alert check of 20 rules", [&model] { model.spaceWatch().check(); }, [] { return true; });
    run("favourites rebuild", [&model] { model.reloadFolderItems(); }, [] { return true; });
    bool written = false;
    run("history write",
        [&] {
            model.writeHistory(model.resultState()->tree, model.content(), model.source(),
                               [&written](std::shared_ptr<const sablemere::Snapshot>) { written = true; });
        },
        [&] { return written; });

    // Figures.
    std::vector<double> all;
    double total = 0;
    for (const auto& gap : heartbeat.gaps) {
        all.push_back(gap.ms);
        total += gap.ms;
    }
    std::sort(all.begin(), all.end());
    const auto percentile = [&](double share) { return all[std::min(all.size() - 1, static_cast<std::size_t>(share * all.size()))]; };
    double weighted = 0;
    {
        double covered = 0;
        for (const double gap : all) {
            covered += gap;
            if (covered >= 0.99 * total) {
                weighted = gap;
                break;
            }
        }
    }
    struct StepFigures {
        double longest = 0;
        int over16 = 0, over50 = 0, over100 = 0;
        std::string what;
    };
    std::vector<StepFigures> figures(steps.size());
    for (const auto& gap : heartbeat.gaps) {
        auto& f = figures[static_cast<std::size_t>(gap.step)];
        f.over16 += gap.ms > 16;
        f.over50 += gap.ms > 50;
        f.over100 += gap.ms > 100;
        if (gap.ms > f.longest) {
            f.longest = gap.ms;
            f.what = gap.what;
        }
    }
    int knownReadings = 0;
    for (const auto& [id, reading] : model.spaceWatch().readings()) {
        knownReadings += reading.state != sablemere::AlertReading::State::unknown;
    }
    std::printf("\nnodes %d, snapshot records %d, saved snapshot shown: %s, alert rules %zu (%d known readings), "
                "sidebar folders %zu\n",
                nodes, snapshotRecords, snapshotShown ? "yes" : "NO", model.spaceWatch().rules().size(), knownReadings,
                model.folderItems().size());
    std::printf("%-42s %5s %9s %5s %5s %5s %10s  %s\n", "step", "runs", "longest", ">16", ">50", ">100", "wall ms",
                "longest event in the longest gap");
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& f = figures[i];
        std::printf("%-42s %5d %9.1f %5d %5d %5d %10.0f  %s%s\n", steps[i].name.c_str(), steps[i].runs, f.longest, f.over16,
                    f.over50, f.over100, steps[i].wallMs, f.what.c_str(), steps[i].timedOut ? " (TIMED OUT)" : "");
    }
    std::vector<std::size_t> order(steps.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return figures[a].longest > figures[b].longest; });
    std::printf("\nslowest steps:\n");
    for (std::size_t i = 0; i < std::min<std::size_t>(3, order.size()); ++i) {
        std::printf("  %zu. %s: %.1f ms (%s)\n", i + 1, steps[order[i]].name.c_str(), figures[order[i]].longest,
                    figures[order[i]].what.c_str());
    }
    const double longest = all.empty() ? 0 : all.back();
    std::printf("\nlongest stall %.1f ms (target <= 100, stretch <= 50): %s\n", longest, longest <= 100 ? "met" : "MISSED");
    std::printf("p99 of %zu gaps %.1f ms (target <= 16): %s\n", all.size(), percentile(0.99),
                percentile(0.99) <= 16 ? "met" : "MISSED");
    std::printf("time-weighted p99 %.1f ms (an input at a random moment waits at most this, 99%% of the time)\n", weighted);

    window.close();
    model.closeResult();
    sablemere::RunningScans::stopAllAndWait();
    BackgroundWork::waitForAll();
    sablemere::setMainExecutor(nullptr);
    return 0;
}
