#pragma once
// The disk that bench/history_fixture writes a history of, as it stands on one day: its whole tree scanned
// and kept as a snapshot, for the benchmarks that read such snapshots.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Maps/VolumeCapacity.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace sablemere::bench {

/// The disk as it stands on `day` (0 the oldest): the folders of the days before it, grown, and a thousand
/// more a day. Their names are "Folder N", or letters after it up to `nameBytes` where that is longer: names
/// weigh in a reading beside the columns every node has.
inline Snapshot fixtureDiskDay(const std::vector<std::string>& placeParts, std::int64_t folders, std::int64_t day,
                               std::int64_t days, Date date, VolumeCapacity capacity, std::size_t nameBytes = 0) {
    const std::int64_t present = folders - (days - 1 - day) * 1000;
    TreeBuilder builder("Disk", NodeKind::directory, std::nullopt,
                        present * 2 + present / 1000 + static_cast<std::int64_t>(placeParts.size()) + 2);
    NodeID place = NodeID::root;
    for (const auto& part : placeParts) {
        place = builder.append(place, part, NodeKind::directory, std::nullopt, std::nullopt, std::nullopt, date, date,
                               false);
    }
    NodeID group = place;
    for (std::int64_t i = 0; i < present; ++i) {
        if (i % 1000 == 0) {
            group = builder.append(place, "group " + std::to_string(i / 1000), NodeKind::directory, std::nullopt,
                                   std::nullopt, std::nullopt, date, date, false);
        }
        std::string name = "Folder " + std::to_string(i) + (nameBytes > 0 ? " " : "");
        for (std::size_t k = name.size(); k < nameBytes; ++k) name.push_back(static_cast<char>('a' + (i + k) % 26));
        const NodeID folder = builder.append(group, name, NodeKind::directory, std::nullopt,
                                             std::nullopt, std::nullopt, date, date, false);
        // Every seventh folder grows a little each day; the others keep their size.
        const std::int64_t bytes = 11'000'000 + (i * 7919 % 40'000'000) + (i % 7 == 0 ? day * 100'000 : 0);
        builder.append(folder, "file.bin", NodeKind::file, bytes, bytes, std::nullopt, date, date, false);
    }
    const auto tree = builder.finish(FileURL::directory("/"), ScanCoverage::whole(), true);
    const ContentMap content(*tree);
    return Snapshot::ofScan(*tree, &content, Snapshot::defaultThreshold, date, capacity, Calendar::utc());
}

}  // namespace sablemere::bench
