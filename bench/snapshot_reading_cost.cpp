// What reading a snapshot really takes, against what the reader counts it to cost: for the largest legitimate
// snapshots of the synthetic million-item home folder (every folder that holds a byte, and the application's
// threshold), a backup set of dated hard-linked copies, and a flat file of padded names, the most heap memory
// held at once while one is decoded, compared with an earlier snapshot in which every node differs (so that
// every path is spelled out), rebuilt into a tree and broken down by content. Prints, per snapshot, nodes,
// file and payload bytes, the counted cost, the peak, and peak per node and per counted byte; a peak above the
// counted cost is a failure.
// Then the shape bench/history_fixture writes (a whole disk with, at a place, groups of a thousand folders of 11
// to 60 MB, each day adding a thousand and growing some), at several sizes: the peak of one day's reading as
// above, and the peak of an answer that compares two days (both files decoded, compared and their changes listed,
// as `changes` does), each beside what the reader counts for it (one reading; two readings, as a turn holds them).
//   snapshot_reading_cost [PADDED_NODES] [FIXTURE_FOLDERS,...]   (default 10000000 and 300000,1000000)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "HeapCounter.hpp"
#include "SyntheticHome.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"
#include "SablemereCore/History/SnapshotTree.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Platform/Calendar.hpp"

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

bool report(const std::string& label, const Snapshot& snapshot, bool colors) {
    const auto payload = SnapshotFileFormat::encodePayload(snapshot, colors);
    const auto file = SnapshotFileFormat::encode(snapshot, colors);
    if (!payload || !file) {
        std::printf("%-34s %-7s not written (too large)\n", label.c_str(), colors ? "current" : "day");
        return true;
    }
    const std::uint64_t cost = SnapshotFileFormat::readingCost(snapshot, colors, payload->size(), restParts(snapshot, colors)).bytes();
    const Snapshot earlier = halved(snapshot);
    const std::int64_t before = liveBytes.load();
    peakBytes = before;
    bool read = false;
    {
        const auto decoded = Snapshot::decode(*file);
        if (decoded) {
            const SnapshotComparison comparison(earlier, *decoded);
            const auto tree = scanTree(*decoded, Calendar::utc());
            const ContentMap content(*tree, decoded->restContent());
            read = comparison.totalAfter() >= 0;
        }
    }
    const std::int64_t peak = peakBytes.load() - before;
    std::printf("%-34s %-7s %9d %11zu %11zu %8.1f %8.1f %6.0f %6.2f%s\n", label.c_str(), colors ? "current" : "day",
                snapshot.nodeCount(), file->size(), payload->size(), static_cast<double>(cost) / (1 << 20),
                static_cast<double>(peak) / (1 << 20), static_cast<double>(peak) / snapshot.nodeCount(),
                static_cast<double>(peak) / static_cast<double>(cost), read ? "" : "  REFUSED");
    return read && static_cast<std::uint64_t>(peak) <= cost;
}

Snapshot backupSet(int copies, int folders) {
    Snapshot::Fields f;
    f.date = bench::kSyntheticScanDate;
    f.threshold = Snapshot::defaultThreshold;
    f.rootPath = "/srv/backup";
    f.hasColors = true;
    f.coverage = ScanCoverage::defaultCoverage();
    const auto add = [&f](std::int32_t parent, const std::string& name, std::int64_t bytes) {
        f.names.append(name);
        f.parents.push_back(parent);
        f.kinds.push_back(NodeKind::directory);
        f.flags.push_back(NodeFlags{});
        f.allocated.push_back(bytes);
        f.preciseAllocated.push_back(bytes);
        f.logical.push_back(bytes);
        f.hidden.push_back(false);
        f.lastChangeDays.push_back(19'000);
        f.oldestItemDays.push_back(18'000);
        const RestPart part{RestMode::content, 3, bytes};
        f.restContent.append(std::span<const RestPart>(&part, 1));
    };
    add(-1, "backup", std::int64_t{copies} * folders * 10'000'000);
    for (int c = 0; c < copies; ++c) {
        const auto copy = static_cast<std::int32_t>(f.parents.size());
        add(0, "daily." + std::to_string(c), std::int64_t{folders} * 10'000'000);
        for (int i = 0; i < folders; ++i) add(copy, "project" + std::to_string(i), 10'000'000);
    }
    return Snapshot(std::move(f));
}

/// A day of the history fixture's disk: the root, the place's folders, then `folders` folders in groups of a
/// thousand, each folder 11 to 60 MB holding one file; on `day` 1 a thousand more, and every seventh grown.
Snapshot fixtureDay(std::int64_t folders, int day) {
    Snapshot::Fields f;
    f.date = bench::kSyntheticScanDate.addingSeconds(day * 86'400.0);
    f.threshold = Snapshot::defaultThreshold;
    f.rootPath = "/";
    f.hasColors = true;
    f.coverage = ScanCoverage::defaultCoverage();
    const auto add = [&f, day](std::int32_t parent, const std::string& name, std::int64_t bytes, bool file) {
        f.names.append(name);
        f.parents.push_back(parent);
        f.kinds.push_back(NodeKind::directory);
        f.flags.push_back(NodeFlags{});
        f.allocated.push_back(bytes);
        f.preciseAllocated.push_back(bytes);
        f.logical.push_back(bytes);
        f.hidden.push_back(false);
        f.lastChangeDays.push_back(19'000 + day);
        f.oldestItemDays.push_back(18'000);
        const RestPart part{RestMode::content, 3, bytes};
        f.restContent.append(file ? std::span<const RestPart>(&part, 1) : std::span<const RestPart>());
        return static_cast<std::int32_t>(f.parents.size() - 1);
    };
    const std::int64_t present = folders + day * 1000;
    const auto size = [day](std::int64_t i) { return (11 + i % 50 + (day > 0 && i % 7 == 0 ? 3 : 0)) * 1'000'000; };
    std::int64_t total = 0;
    for (std::int64_t i = 0; i < present; ++i) total += size(i);
    std::int32_t place = add(-1, "Disk", total, false);
    for (const char* part : {"home", "user", "Data"}) place = add(place, part, total, false);
    std::int32_t group = place;
    for (std::int64_t i = 0; i < present; ++i) {
        if (i % 1000 == 0) group = add(place, "group " + std::to_string(i / 1000), 1000 * size(i), false);
        add(group, "folder " + std::to_string(i), size(i), true);
    }
    return Snapshot(std::move(f));
}

/// The peak heap of `work` above what was live before it.
template <class Work>
std::int64_t peakOf(const Work& work) {
    const std::int64_t before = liveBytes.load();
    peakBytes = before;
    work();
    return peakBytes.load() - before;
}

/// One day's reading and a comparison of two days of the fixture of `folders` folders, each beside its count.
bool reportFixture(std::int64_t folders) {
    const Snapshot earlier = fixtureDay(folders, 0);
    const Snapshot later = fixtureDay(folders, 1);
    const auto file = [](const Snapshot& snapshot) { return SnapshotFileFormat::encode(snapshot, true).value(); };
    const auto cost = [](const Snapshot& snapshot) {
        const auto payload = SnapshotFileFormat::encodePayload(snapshot, true).value();
        return SnapshotFileFormat::readingCost(snapshot, true, payload.size(), restParts(snapshot, true)).bytes();
    };
    const auto earlierFile = file(earlier);
    const auto laterFile = file(later);
    const std::uint64_t one = cost(later);
    const std::uint64_t two = cost(earlier) + one;
    bool read = true;
    // One reading: as the window's result, decoded, rebuilt into a tree and broken down by content.
    const std::int64_t peakOne = peakOf([&] {
        const auto decoded = Snapshot::decode(laterFile);
        if (!decoded) { read = false; return; }
        const auto tree = scanTree(*decoded, Calendar::utc());
        const ContentMap content(*tree, decoded->restContent());
    });
    // An answer of changes: both days decoded, compared, the changes inside the place and the largest listed.
    const std::int64_t peakTwo = peakOf([&] {
        const auto before = Snapshot::decode(earlierFile);
        const auto after = Snapshot::decode(laterFile);
        if (!before || !after) { read = false; return; }
        const SnapshotComparison comparison(*before, *after);
        const auto inside = comparison.changes("home/user/Data");
        const auto grew = comparison.grewMost("home/user/Data", 15);
        read = read && !inside.empty() && !grew.empty();
    });
    const auto line = [&](const char* what, std::int32_t nodes, std::uint64_t counted, std::int64_t peak) {
        std::printf("%-34s %-7s %9d %11zu %11s %8.1f %8.1f %6.0f %6.2f\n",
                    ("fixture, " + std::to_string(folders) + " folders").c_str(), what, nodes, laterFile.size(), "",
                    static_cast<double>(counted) / (1 << 20), static_cast<double>(peak) / (1 << 20),
                    static_cast<double>(peak) / nodes, static_cast<double>(peak) / static_cast<double>(counted));
    };
    line("one", later.nodeCount(), one, peakOne);
    line("two", later.nodeCount(), two, peakTwo);
    if (!read) std::printf("  NOT READ\n");
    return read && static_cast<std::uint64_t>(peakOne) <= one && static_cast<std::uint64_t>(peakTwo) <= two;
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
    std::printf("%-34s %-7s %9s %11s %11s %8s %8s %6s %6s\n", "snapshot", "form", "nodes", "file", "payload",
                "costMiB", "peakMiB", "B/node", "/cost");
    bool ok = true;
    const auto home = bench::syntheticHome(1'000'000);
    for (const std::int64_t threshold : {std::int64_t{1}, Snapshot::defaultThreshold}) {
        const Snapshot snapshot = Snapshot::ofScan(*home, nullptr, threshold, bench::kSyntheticScanDate,
                                                   VolumeCapacity{2'000'000'000'000, 500'000'000'000}, Calendar::utc());
        for (const bool colors : {true, false}) {
            ok = report("synthetic home, threshold " + std::to_string(threshold), snapshot, colors) && ok;
        }
    }
    const Snapshot backups = backupSet(1'000, 100);
    for (const bool colors : {true, false}) ok = report("backup set, 1,000 x 100", backups, colors) && ok;

    // A flat folder of tiny names, one of them 6 MB of letters that do not compress.
    Snapshot::Fields f = backupSet(0, 0).fields();
    std::mt19937 random(11);
    std::string padding(6'000'000, 'a');
    for (char& c : padding) c = static_cast<char>('a' + random() % 26);
    for (std::int32_t i = 1; i < padded; ++i) {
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
    ok = report("flat, " + std::to_string(padded) + " nodes, a padded name", Snapshot(std::move(f)), false) && ok;
    for (const std::int64_t folders : fixtureFolders) ok = reportFixture(folders) && ok;
    if (!ok) std::cerr << "snapshot_reading_cost: a reading took more than its counted cost, or a snapshot was refused\n";
    return ok ? 0 : 1;
}
