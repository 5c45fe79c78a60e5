// Benchmark of the model.
// history_fixture --store DIR --place PATH [--days N | --ages A,B,...] [--folders N] [--name-bytes N]:
// writes a history of N
// daily snapshots (30 by default, the latest yesterday), or of one snapshot for each age in days, into the history store folder DIR, for the real disk that holds
// PATH, under the key the application gives that disk. Each snapshot is of the whole disk, with a subtree at
// PATH of groups of a thousand folders (--folders, 300 000 by default) of 11 to 60 MB, each holding one
// file: every folder is above the snapshot threshold, so a snapshot keeps them all (the files are counted in
// their folders, not kept), about 300 000 nodes. The folders are named "Folder N", padded with letters to
// --name-bytes where that is longer. The days differ: some folders grow, and each day adds a
// thousand folders, so that comparing two days finds changes everywhere. For scripts/desktop-run, which
// then opens PATH in the real application over that history; prints the key, the size and the time taken.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FixtureDisk.hpp"
#include "Ferrowind/Platform/DeviceTable.hpp"
#include "Ferrowind/Sources/SourcesEnvironment.hpp"
#include "SablemereCore/History/HistorySource.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/MountTable.hpp"
#include "SablemereCore/Maps/VolumeCapacity.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace {

using sablemere::NodeID;
using sablemere::NodeKind;

constexpr double kDay = 86'400;

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: history_fixture --store DIR --place PATH [--days N | --ages A,B,...] [--folders N] "
                         "[--name-bytes N]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char* argv[]) {
    std::filesystem::path store;
    std::string place;
    std::int64_t days = 30;
    std::int64_t folders = 300'000;
    std::int64_t nameBytes = 0;
    // Days before today of each snapshot, the oldest first.
    std::vector<std::int64_t> ages;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (i + 1 >= argc) usage();
        if (word == "--store") store = argv[++i];
        else if (word == "--place") place = argv[++i];
        else if (word == "--days") days = std::atoll(argv[++i]);
        else if (word == "--folders") folders = std::atoll(argv[++i]);
        else if (word == "--name-bytes") nameBytes = std::atoll(argv[++i]);
        else if (word == "--ages") {
            for (std::string_view rest = argv[++i]; !rest.empty();) {
                const auto comma = rest.find(',');
                ages.push_back(std::atoll(std::string(rest.substr(0, comma)).c_str()));
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            }
        } else usage();
    }
    if (!ages.empty()) days = static_cast<std::int64_t>(ages.size());
    else for (std::int64_t day = 0; day < days; ++day) ages.push_back(days - day);
    if (store.empty() || place.empty() || place.front() != '/' || days < 1 || folders < days * 1000 || nameBytes < 0 || nameBytes > 255) {
        usage();
    }

    const auto& machine = ferrowind::SourcesEnvironment::system();
    const auto mount = machine.mounts->mountHolding(place);
    if (!mount) {
        std::fprintf(stderr, "history_fixture: no mount holds %s\n", place.c_str());
        return 1;
    }
    const std::string key = machine.volumeKey(*mount, machine.devices->uuidLinks());
    // The place as a path inside its disk: the snapshots are of the whole disk.
    std::vector<std::string> parts;
    for (const auto& part : std::filesystem::path(place).lexically_relative(mount->mountPoint)) {
        if (part != ".") parts.push_back(part.string());
    }
    const auto figures = sablemere::VolumeCapacity::ofVolume(mount->mountPoint);
    const sablemere::VolumeCapacity capacity =
        figures ? *figures : sablemere::VolumeCapacity{std::int64_t{2'000'000'000'000}, std::int64_t{1'000'000'000'000}};

    std::filesystem::create_directories(store);
    const sablemere::Date today = sablemere::SystemClock().now();
    sablemere::Date now = today;
    sablemere::HistoryStore history(store, sablemere::Calendar::utc(), std::int64_t{20'000'000'000},
                                    [&now] { return now; });
    const auto started = std::chrono::steady_clock::now();
    std::int32_t nodes = 0;
    for (std::int64_t day = 0; day < days; ++day) {
        now = today.addingSeconds(-kDay * static_cast<double>(ages[static_cast<std::size_t>(day)]));
        const auto snapshot = sablemere::bench::fixtureDiskDay(parts, folders, day, days, now, capacity,
                                                                     static_cast<std::size_t>(nameBytes));
        nodes = snapshot.nodeCount();
        if (!history.save(snapshot, sablemere::HistorySource{key, ""}, 0, false)) {
            std::fprintf(stderr, "history_fixture: the snapshot of day %lld was not saved\n",
                         static_cast<long long>(day));
            return 1;
        }
    }
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(store)) {
        if (entry.is_regular_file()) bytes += entry.file_size();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("history_fixture: %lld snapshots of %d nodes for disk %s (%s) under %s: %.1f MB in %.1f s\n",
                static_cast<long long>(days), nodes, key.c_str(), mount->mountPoint.c_str(), place.c_str(),
                static_cast<double>(bytes) / 1e6, seconds);
    return 0;
}
