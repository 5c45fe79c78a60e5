// What reading a snapshot really takes, against what the reader counts it to cost, for each use of a reading:
// - decode: a decode alone, as lookups hold it;
// - compare: two days decoded and compared, their largest changes listed, as `changes` holds them (counted as
//   two readings);
// - rebuild: a decode rebuilt into a tree with its colours, let go, and the tree mapped by content, as `types`;
// - types: two days decoded and compared, and each rebuilt in turn while the comparison is held, as `changes`
//   with its content types (two readings);
// - shown: a reading rebuilt into a tree with its colours, held with the tree, and mapped by content and by
//   colour, as the window shows a saved result; then, in a turn of its own that compares, the day before read
//   and compared with it, as the window checks the result and finds its changes (two readings, each counted
//   for its own turn's use);
// - all: one reading compared with a snapshot held already (which no reading here counts), then rebuilt while
//   the comparison is held, as a restored result checked against the one before it;
// - history: `history` itself, on a worker thread within a turn of its own, over a history store written for
//   the shape: the earlier day kept at three dates, then the later one as the current snapshot (each day also
//   kept as a dated snapshot, in the smaller form that keeps no colours). The place's current snapshot is read
//   and cut to the place, then each stored one read, cut out, compared with it for the place's size and let go
//   (two readings: the held one, counted at what it holds once read, and one stored one at a time). What is
//   counted is the most the turn held.
// Outside the history fixture, the earlier day is the later one with every size halved, so that every node
// changed and the comparison spells out every path. The shapes: the largest legitimate snapshots of the synthetic
// million-item home folder (every folder that holds a byte, and the application's threshold), a backup set of
// dated hard-linked copies, a flat file of padded names (of one size, 0: nothing in it changed), a flat folder
// of 200,000 and a chain of 3,000 folders, and the disk bench/history_fixture writes (at a place, groups of a
// thousand folders of 11 to 60 MB, each day adding a thousand and growing some) at several sizes, with the
// folders' short names and with names of 100 bytes.
// Each use is measured in a process of its own, made for it, with the application's allocator set-up: a tree
// let go of earlier is freed on the trimming thread, while a later use is measured, and took its memory off
// that use's count. Two peaks per use, above what was held before it: the heap (every block the allocator
// hands out, at its usable size) and the resident set's high-water mark. Each use is counted at its own rates
// (`SnapshotReadingCost::rates`), as a turn of that use counts its readings. A peak above the counted cost is a
// failure, and so is a decode's peak above what any use counts the reading for; a count above one and a half
// times the peak is marked, a reading refused that would have fitted.
//   snapshot_reading_cost [PADDED_NODES] [FIXTURE_FOLDERS,...] [USE,...]
//   (default 10000000, 300000,1000000 and every use: decode,compare,rebuild,types,shown,all,history)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <utility>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <random>
#include <semaphore>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FixtureDisk.hpp"
#include "HeapCounter.hpp"
#include "SyntheticHome.hpp"
#include "Support/TemporaryFolder.hpp"
#include "SablemereCore/History/HistoryQueries.hpp"
#include "SablemereCore/History/HistoryReader.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/SnapshotTree.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/MemoryTrim.hpp"

namespace {

using namespace sablemere;
using namespace sablemere::bench::heap;

/// The same snapshot with every size halved: compared with it, every node has changed.
Snapshot halved(const Snapshot& snapshot) {
    Snapshot::Fields f = snapshot.fields();
    for (std::int64_t& bytes : f.allocated) bytes = bytes / 2 / f.threshold * f.threshold;
    for (std::int64_t& bytes : f.preciseAllocated) bytes /= 2;
    for (std::int64_t& bytes : f.logical) bytes /= 2;
    return Snapshot(std::move(f));
}

std::size_t restParts(const Snapshot& snapshot, bool colors) {
    std::size_t parts = 0;
    for (std::int32_t i = 0; i < snapshot.nodeCount(); ++i) {
        for (const RestPart& part : snapshot.restContent().parts(i)) {
            if (part.bytes >= SnapshotFileFormat::megabyte && (colors || part.mode == RestMode::content)) ++parts;
        }
    }
    return parts;
}

/// A folder row of `bytes`, changed last on `lastChangeDay`; one that holds a file has it as its rest.
std::int32_t addFolder(Snapshot::Fields& f, std::int32_t parent, const std::string& name, std::int64_t bytes,
                       std::int32_t lastChangeDay, bool holdsFile) {
    f.names.append(name);
    f.parents.push_back(parent);
    f.kinds.push_back(NodeKind::directory);
    f.flags.push_back(NodeFlags{});
    f.allocated.push_back(bytes);
    f.preciseAllocated.push_back(bytes);
    f.logical.push_back(bytes);
    f.hidden.push_back(false);
    f.lastChangeDays.push_back(lastChangeDay);
    f.oldestItemDays.push_back(18'000);
    const RestPart part{RestMode::content, 3, bytes};
    f.restContent.append(holdsFile ? std::span<const RestPart>(&part, 1) : std::span<const RestPart>());
    return static_cast<std::int32_t>(f.parents.size() - 1);
}

Snapshot backupSet(int copies, int folders) {
    Snapshot::Fields f;
    f.date = bench::kSyntheticScanDate;
    f.threshold = Snapshot::defaultThreshold;
    f.rootPath = "/srv/backup";
    f.hasColors = true;
    f.coverage = ScanCoverage::defaultCoverage();
    const auto add = [&f](std::int32_t parent, const std::string& name, std::int64_t bytes) {
        addFolder(f, parent, name, bytes, 19'000, true);
    };
    add(-1, "backup", std::int64_t{copies} * folders * 10'000'000);
    for (int c = 0; c < copies; ++c) {
        const auto copy = static_cast<std::int32_t>(f.parents.size());
        add(0, "daily." + std::to_string(c), std::int64_t{folders} * 10'000'000);
        for (int i = 0; i < folders; ++i) add(copy, "project" + std::to_string(i), 10'000'000);
    }
    return Snapshot(std::move(f));
}

/// A flat folder of tiny names, one of them 6 MB of letters that do not compress.
Snapshot flatPadded(std::int32_t nodes) {
    Snapshot::Fields f = backupSet(0, 0).fields();
    std::mt19937 random(11);
    std::string padding(6'000'000, 'a');
    for (char& c : padding) c = static_cast<char>('a' + random() % 26);
    for (std::int32_t i = 1; i < nodes; ++i) {
        f.names.append(i == 1 ? std::string_view(padding) : std::string_view("f"));
        f.parents.push_back(0);
        f.kinds.push_back(NodeKind::directory);
        f.flags.push_back(NodeFlags{});
        f.allocated.push_back(0);
        f.preciseAllocated.push_back(0);
        f.logical.push_back(0);
        f.hidden.push_back(false);
        f.lastChangeDays.push_back(kNoLocalDay);
        f.oldestItemDays.push_back(kNoLocalDay);
        f.restContent.append(std::span<const RestPart>());
    }
    return Snapshot(std::move(f));
}

/// `count` folders of 20 MB side by side, or each inside the one before (a chain whose paths grow with the
/// square of its depth); side by side, they hold nothing read as a rest.
Snapshot folders(std::int32_t count, bool chained, const std::string& name) {
    Snapshot::Fields f = backupSet(0, 0).fields();
    f.allocated[0] = std::int64_t{count} * 20'000'000;
    for (std::int32_t i = 1; i <= count; ++i) {
        addFolder(f, chained ? i - 1 : 0, name + std::to_string(i), 20'000'000, 19'000, chained);
    }
    return Snapshot(std::move(f));
}

/// A figure of /proc/self/status, in bytes.
std::int64_t statusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(key)) return std::stoll(line.substr(std::strlen(key) + 1)) * 1024;
    }
    return 0;
}

struct Peak {
    std::int64_t heap = 0;
    std::int64_t resident = 0;
};

/// The peaks of `work` above what was held before it. Freed pages are handed back first, and the resident
/// high-water mark is set back to the resident set, so that neither tells of what was made before.
template <class Work>
Peak peakOf(const Work& work) {
    MemoryTrim::now();
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::int64_t resident = statusBytes("VmRSS:");
    const std::int64_t before = liveBytes.load();
    peakBytes = before;
    work();
    return {peakBytes.load() - before, statusBytes("VmHWM:") - resident};
}

/// The earlier and later snapshots of a shape, made anew in each process that measures it.
struct Shape {
    std::string label;
    bool colors = true;
    std::function<std::pair<Snapshot, Snapshot>()> make;
    /// The place `history` is asked about, relative to the snapshots' root.
    std::string place;
};

/// A history store holding `earlier` at three dates a day apart, then `later` as the current snapshot, in a
/// folder of its own.
struct StoredDays {
    testing::TemporaryFolder folder{"snapshot_reading_cost"};
    std::optional<HistoryStore> store;
    HistorySource source{"bench-disk", ""};

    StoredDays(const Snapshot& earlier, const Snapshot& later) {
        Date now = later.date();
        store.emplace(folder.path() / "History", Calendar::utc(), std::int64_t{1} << 40, [&now] { return now; });
        for (int daysBefore = 3; daysBefore >= 1; --daysBefore) {
            Snapshot::Fields f = earlier.fields();
            f.date = later.date().addingSeconds(-86'400.0 * daysBefore);
            now = f.date;
            if (!store->save(Snapshot(std::move(f)), source, 0, false)) throw std::runtime_error("not saved");
        }
        now = later.date();
        if (!store->save(later, source, 0, false)) throw std::runtime_error("not saved");
    }
};

enum class Use { decode, compare, rebuild, compareTypes, shown, everything, history };

constexpr std::pair<Use, const char*> useNames[] = {{Use::decode, "decode"},   {Use::compare, "compare"},
                                                  {Use::rebuild, "rebuild"}, {Use::compareTypes, "types"},
                                                  {Use::shown, "shown"},     {Use::everything, "all"},
                                                  {Use::history, "history"}};

const char* nameOf(Use use) {
    for (const auto& [each, name] : useNames) {
        if (each == use) return name;
    }
    return "?";
}

/// One use of `shape`, measured in this process; prints its line, and whether the peaks stayed within the
/// counted cost.
bool measure(const Shape& shape, Use use) {
    MemoryTrim::setUpAllocator();
    // Named apart rather than bound from the pair: a lambda may not capture a structured binding in C++20.
    const std::pair<Snapshot, Snapshot> days = shape.make();
    const Snapshot& earlier = days.first;
    const Snapshot& later = days.second;
    const auto earlierFile = SnapshotFileFormat::encode(earlier, shape.colors);
    const auto laterFile = SnapshotFileFormat::encode(later, shape.colors);
    const char* name = nameOf(use);
    const char* form = shape.colors ? "current" : "day";
    if (!earlierFile || !laterFile) {
        std::printf("%-36s %-7s %-7s not written (too large)\n", shape.label.c_str(), form, name);
        return true;
    }
    // Each use is counted at its own rates, as a turn of that use counts its readings.
    const SnapshotReadingCost::Use counting = use == Use::decode    ? SnapshotReadingCost::Use::decode
                                              : use == Use::compare ? SnapshotReadingCost::Use::compare
                                              : use == Use::rebuild ? SnapshotReadingCost::Use::rebuild
                                              : use == Use::compareTypes ? SnapshotReadingCost::Use::compareAndRebuild
                                              : use == Use::shown        ? SnapshotReadingCost::Use::shown
                                              : use == Use::history      ? SnapshotReadingCost::Use::history
                                                                         : SnapshotReadingCost::Use::everything;
    // The stored days of a history are kept in the form without colours.
    const auto termsIn = [&](const Snapshot& snapshot, bool colors) {
        const auto payload = SnapshotFileFormat::encodePayload(snapshot, colors).value();
        SnapshotReadingCost cost =
            SnapshotFileFormat::readingCost(snapshot, colors, payload.size(), restParts(snapshot, colors));
        cost.use = counting;
        return cost;
    };
    const auto terms = [&](const Snapshot& snapshot) { return termsIn(snapshot, shape.colors); };
    const auto cost = [&](const Snapshot& snapshot) { return terms(snapshot).bytes(); };
    // The terms printed are the later reading's, with the earlier's beside them where one turn reads both.
    const bool both = use == Use::compare || use == Use::compareTypes || use == Use::history;
    // What is counted: the later reading's terms, with the earlier's beside them where both are read.
    SnapshotReadingCost laterTerms = terms(later);
    if (both) {
        const SnapshotReadingCost e = use == Use::history ? termsIn(earlier, false) : terms(earlier);
        laterTerms.payloadBytes += e.payloadBytes;
        laterTerms.nodes += e.nodes;
        laterTerms.restParts += e.restParts;
        laterTerms.pathBytes += e.pathBytes;
        laterTerms.headerBytes += e.headerBytes;
        laterTerms.colorNodes += e.colorNodes;
    }
    const auto comparedCost = [&](const Snapshot& snapshot) {
        SnapshotReadingCost compared = terms(snapshot);
        compared.use = SnapshotReadingCost::Use::compare;
        return compared.bytes();
    };
    const std::uint64_t readingsCounted = use == Use::history ? termsIn(earlier, false).bytes() + cost(later)
                                          : both              ? cost(earlier) + cost(later)
                                          : use == Use::shown ? cost(later) + comparedCost(earlier)
                                                              : cost(later);
    bool read = false;
    // Within a turn of the use, as the application reads: what a comparison or a rebuild finds it needs beyond
    // the readings' count is taken as it goes, and held by the turn (or a step of it) with them. What is counted
    // is the most the budget held at once once the readings are done: a decode's room taken ahead of its cost,
    // which it gives back, never refuses a reading that its cost lets through.
    // The later day decoded into a snapshot that may be let go of before the tree made of it.
    const auto decodedLater = [&] {
        std::optional<Snapshot> snapshot;
        if (auto decoded = Snapshot::decode(*laterFile)) snapshot.emplace(std::move(*decoded));
        return snapshot;
    };
    // The tree rebuilt with the colours the file has, as the window and `types` rebuild it.
    const auto rebuilt = [](const Snapshot& snapshot) {
        return snapshot.hasColors()
                   ? coloredScanTree(snapshot, FileURL::directory(snapshot.rootPath()), {}, Calendar::utc())
                   : scanTree(snapshot, Calendar::utc());
    };
    // `history` reads on a worker thread within its own turn, as the command does. The worker is started,
    // and its allocator's arena made, before the measuring: the application's pool threads are running long
    // before an answer, and a new thread's stack and arena are no part of what the reading takes.
    std::optional<StoredDays> stored;
    std::binary_semaphore go(0);
    std::function<void()> workerTask;
    std::thread worker;
    if (use == Use::history) {
        stored.emplace(earlier, later);
        worker = std::thread([&] {
            std::free(std::malloc(64));
            go.acquire();
            if (workerTask) workerTask();
        });
    }
    // Released however the measuring ends.
    struct Released {
        std::binary_semaphore& go;
        std::thread& worker;
        ~Released() {
            if (!worker.joinable()) return;
            go.release();
            worker.join();
        }
    } released{go, worker};
    std::uint64_t historyHeld = 0;
    std::optional<SnapshotReadingBudget::Turn> turn;
    if (use != Use::history) turn.emplace(counting);
    const auto readingsDone = [] { SnapshotReadingBudget::process().resetPeak(); };
    const Peak peak = peakOf([&] {
        switch (use) {
            case Use::decode:
                read = Snapshot::decode(*laterFile).hasValue();
                readingsDone();
                break;
            case Use::compare: {
                // As `changes` holds them: both days decoded, compared, and the largest changes listed.
                const auto before = Snapshot::decode(*earlierFile);
                const auto after = Snapshot::decode(*laterFile);
                if (!before || !after) return;
                readingsDone();
                const SnapshotComparison comparison(*before, *after);
                read = comparison.totalAfter() >= 0 && comparison.grewMost("", 15).size() <= 15;
                break;
            }
            case Use::compareTypes: {
                // As `changes` with its content-type lines: both days decoded and compared, and while the
                // comparison is held each rebuilt in turn and broken down by content.
                const auto before = Snapshot::decode(*earlierFile);
                const auto after = Snapshot::decode(*laterFile);
                if (!before || !after) return;
                readingsDone();
                const SnapshotComparison comparison(*before, *after);
                std::int64_t total = 0;
                for (const Snapshot* snapshot : {&*before, &*after}) {
                    // Each tree given back before the next, as the answer's breakdown does.
                    const SnapshotReadingBudget::Turn::Step step;
                    const auto tree = scanTree(*snapshot, Calendar::utc());
                    const ContentMap content(*tree, snapshot->restContent());
                    total += content.totals(NodeID::root, *tree).bytes[0];
                }
                read = total >= 0 && comparison.totalAfter() >= 0;
                break;
            }
            case Use::everything: {
                // One reading put to every use at once: compared with a snapshot held already (counted by a
                // reading of its own), then rebuilt and broken down by content while the comparison is held.
                const auto decoded = Snapshot::decode(*laterFile);
                if (!decoded) return;
                readingsDone();
                const SnapshotComparison comparison(earlier, *decoded);
                const auto tree = scanTree(*decoded, Calendar::utc());
                const ContentMap content(*tree, decoded->restContent());
                read = comparison.totalAfter() >= 0;
                break;
            }
            case Use::shown: {
                // As the window holds a saved result: the tree rebuilt with its colours beside the snapshot, and
                // the maps it shows first, by content and by colour.
                std::optional<Snapshot> snapshot = decodedLater();
                if (!snapshot) return;
                readingsDone();
                const auto tree = rebuilt(*snapshot);
                const auto rests = tree->rests();
                const auto content = rests ? std::make_shared<const ContentMap>(*tree, *rests)
                                           : std::make_shared<const ContentMap>(*tree);
                const ColorMap map(*tree, ColorMode::contentType, content, rests.get(), bench::kSyntheticScanDate,
                                   Calendar::utc(), nullptr);
                // Held by the window from here; the day before is read in a turn that compares.
                const auto kept = turn->keep();
                turn.reset();
                const SnapshotReadingBudget::Turn comparing(SnapshotReadingCost::Use::compare);
                const auto before = Snapshot::decode(*earlierFile);
                if (!before) return;
                readingsDone();
                const auto comparison = SnapshotComparison::withinBudget(*before, *snapshot);
                read = comparison && comparison->totalAfter() >= 0;
                break;
            }
            case Use::history: {
                // As `history` measures a place: within a turn of its own on a worker, the place's current
                // snapshot read and cut to it, then each stored one read in a step of its own, cut, compared
                // with the current one for the place's size and let go before the next is read.
                workerTask = [&] {
                    const SnapshotReadingBudget::Turn measuring(SnapshotReadingCost::Use::history);
                    const auto points = HistoryQueries::sizeHistory({stored->source.volume, shape.place},
                                                                    HistoryStoreReader(*stored->store));
                    read = points.size() == 4 && !measuring.refusedReading();
                    historyHeld = measuring.mostHeld();
                };
                go.release();
                worker.join();
                break;
            }
            case Use::rebuild: {
                // As `types` holds it: the tree rebuilt with the colours the file has, the snapshot let go, then
                // the tree's map by content type.
                std::optional<Snapshot> snapshot = decodedLater();
                if (!snapshot) return;
                readingsDone();
                const auto tree = rebuilt(*snapshot);
                snapshot.reset();
                const ColorMap map(*tree, ColorMode::contentType, nullptr, nullptr, bench::kSyntheticScanDate,
                                   Calendar::utc(), nullptr);
                read = true;
                break;
            }
        }
    });
    const std::uint64_t counted = use == Use::history
                                      ? historyHeld
                                      : std::max(readingsCounted, SnapshotReadingBudget::process().peakReserved());
    // A turn of any use may read a snapshot and only hold it: each use counts a reading at least at what a
    // decode alone takes at its peak.
    bool eachUseHoldsADecode = true;
    if (use == Use::decode) {
        const std::int64_t decodePeak = std::max(peak.heap, peak.resident);
        for (const auto other : {SnapshotReadingCost::Use::compare, SnapshotReadingCost::Use::rebuild,
                                 SnapshotReadingCost::Use::compareAndRebuild, SnapshotReadingCost::Use::shown,
                                 SnapshotReadingCost::Use::history}) {
            SnapshotReadingCost held = terms(later);
            held.use = other;
            if (held.bytes() < static_cast<std::uint64_t>(decodePeak)) eachUseHoldsADecode = false;
        }
    }
    // Beyond what the readings count, as the terms above do: what the comparison and the rebuild took.
    const std::uint64_t grown = counted > readingsCounted ? counted - readingsCounted : 0;
    const auto mib = [](double bytes) { return bytes / (1 << 20); };
    const std::int64_t most = std::max(peak.heap, peak.resident);
    const auto u = [](std::uint64_t value) { return static_cast<unsigned long long>(value); };
    std::printf("%-36s %-7s %-7s %9llu %11zu %10llu %9llu %11llu %9llu %8.1f %8.1f %8.1f %8.1f %6.0f %6.2f%s\n",
                shape.label.c_str(), form, name, u(laterTerms.nodes), laterFile->size(), u(laterTerms.payloadBytes),
                u(laterTerms.restParts), u(laterTerms.pathBytes), u(laterTerms.headerBytes),
                mib(static_cast<double>(counted)), mib(static_cast<double>(grown)), mib(static_cast<double>(peak.heap)),
                mib(static_cast<double>(peak.resident)), static_cast<double>(most) / static_cast<double>(laterTerms.nodes),
                static_cast<double>(counted) / static_cast<double>(most),
                !read                  ? "  NOT READ"
                : !eachUseHoldsADecode ? "  a use counts it below"
                : static_cast<double>(counted) > 1.5 * static_cast<double>(most) ? "  over 1.5x"
                                                                                  : "");
    return read && eachUseHoldsADecode && most >= 0 && static_cast<std::uint64_t>(most) <= counted;
}

/// `measure` in a child process of its own.
bool measureApart(const Shape& shape, Use use) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        const bool ok = measure(shape, use);
        std::fflush(stdout);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::int32_t padded = argc > 1 ? std::stoi(argv[1]) : 10'000'000;
    std::vector<std::int64_t> fixtureFolders{300'000, 1'000'000};
    if (argc > 2) {
        fixtureFolders.clear();
        for (std::string rest = argv[2]; !rest.empty();) {
            const std::size_t comma = rest.find(',');
            fixtureFolders.push_back(std::stoll(rest.substr(0, comma)));
            rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        }
    }
    std::vector<Use> uses{Use::decode, Use::compare, Use::rebuild, Use::compareTypes, Use::shown, Use::everything,
                          Use::history};
    if (argc > 3) {
        uses.clear();
        for (std::string rest = argv[3]; !rest.empty();) {
            const std::size_t comma = rest.find(',');
            const std::string name = rest.substr(0, comma);
            for (const auto& [use, each] : useNames) {
                if (name == each) uses.push_back(use);
            }
            rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        }
    }
    // The parent makes nothing and starts no thread: each measuring process is forked from a process with one.
    std::vector<Shape> shapes;
    for (const std::int64_t threshold : {std::int64_t{1}, Snapshot::defaultThreshold}) {
        for (const bool colors : {true, false}) {
            shapes.push_back({"synthetic home, threshold " + std::to_string(threshold), colors, [threshold] {
                                  const auto home = bench::syntheticHome(1'000'000);
                                  Snapshot snapshot = Snapshot::ofScan(
                                      *home, nullptr, threshold, bench::kSyntheticScanDate,
                                      VolumeCapacity{2'000'000'000'000, 500'000'000'000}, Calendar::utc());
                                  Snapshot earlier = halved(snapshot);
                                  return std::pair{std::move(earlier), std::move(snapshot)};
                              }, ""});
        }
    }
    for (const bool colors : {true, false}) {
        shapes.push_back({"backup set, 1,000 x 100", colors, [] {
                              Snapshot backups = backupSet(1'000, 100);
                              Snapshot earlier = halved(backups);
                              return std::pair{std::move(earlier), std::move(backups)};
                          }, ""});
    }
    shapes.push_back({"flat, " + std::to_string(padded) + " nodes, a padded name", false, [padded] {
                          Snapshot flat = flatPadded(padded);
                          Snapshot earlier = halved(flat);
                          return std::pair{std::move(earlier), std::move(flat)};
                      }, ""});
    shapes.push_back({"flat, 200,000 folders", true, [] {
                          Snapshot flat = folders(200'000, false, "item ");
                          Snapshot earlier = halved(flat);
                          return std::pair{std::move(earlier), std::move(flat)};
                      }, ""});
    shapes.push_back({"a chain 3,000 deep", true, [] {
                          Snapshot chain = folders(3'000, true, "abcdefgh");
                          Snapshot earlier = halved(chain);
                          return std::pair{std::move(earlier), std::move(chain)};
                      }, ""});
    for (const std::int64_t folders : fixtureFolders) {
        for (const std::size_t nameBytes : {std::size_t{0}, std::size_t{100}}) {
            shapes.push_back(
                {"fixture, " + std::to_string(folders) + " folders" + (nameBytes > 0 ? ", long names" : ""), true,
                 [folders, nameBytes] {
                     // The place's folders as history_fixture writes them, on the last two of two days; below
                     // two thousand folders, the earlier day would hold none, and the place no size to keep.
                     const std::vector<std::string> place{"home", "user", "Data"};
                     const VolumeCapacity disk{2'000'000'000'000, 500'000'000'000};
                     const Date later = bench::kSyntheticScanDate;
                     const std::int64_t days = folders >= 2000 ? 2 : 1;
                     return std::pair{bench::fixtureDiskDay(place, folders, 0, days, later.addingSeconds(-86'400), disk,
                                                            nameBytes),
                                      bench::fixtureDiskDay(place, folders, days - 1, days, later, disk, nameBytes)};
                 },
                 "home/user/Data"});
        }
    }
    std::printf("%-36s %-7s %-7s %9s %11s %10s %9s %11s %9s %8s %8s %8s %8s %6s %6s\n", "snapshot", "form", "use", "nodes",
                "file", "payload", "restParts", "pathBytes", "header", "costMiB", "grownMiB", "heapMiB", "rssMiB", "B/node", "cost/");
    bool ok = true;
    for (const Shape& shape : shapes) {
        for (const Use use : uses) {
            ok = measureApart(shape, use) && ok;
        }
    }
    if (!ok) std::cerr << "snapshot_reading_cost: a reading took more than its counted cost, or a snapshot was refused\n";
    return ok ? 0 : 1;
}
