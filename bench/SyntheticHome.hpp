#pragma once
// The synthetic home folder as a scan leaves it: the shape of SyntheticTree.hpp, names as a home folder holds
// them, file sizes spread over the orders of magnitude from 1 byte to 64 MB and modification dates over three
// years, so that its snapshots carry every field a real one does.

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "SyntheticTree.hpp"
#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace sablemere::bench {

/// The day the synthetic scans are taken.
inline const Date kSyntheticScanDate = Date::fromUnixSeconds(1'704'200'000);

inline std::shared_ptr<const ScanTree> syntheticHome(std::int32_t nodes) {
    constexpr std::array<std::string_view, 16> extensions{"jpg", "png", "mp4", "mp3", "pdf",   "txt", "json", "o",
                                                          "gz",  "zip", "log", "dat", "bin", "cache", "h",   "cpp"};
    constexpr std::array<std::string_view, 12> folderNames{"node_modules", "Caches",   ".git",  "src",
                                                           "Documents",    "logs",     "Pictures", "build",
                                                           "Library",      "target",   "lib",   "tmp"};
    TreeBuilder builder("home", NodeKind::directory, std::nullopt, nodes);
    std::string name;
    std::int32_t serial = 0;
    growSyntheticTree(builder, nodes, [&](NodeID parent, std::uint64_t pick, bool folder) {
        const Date modified = kSyntheticScanDate.addingSeconds(-static_cast<double>((pick >> 32) % (86'400 * 1100)));
        if (folder) {
            name = pick % 7 == 0 ? std::string(folderNames[(pick >> 8) % folderNames.size()])
                                 : "folder " + std::to_string(++serial);
            return builder.append(parent, name, NodeKind::directory, std::nullopt, std::nullopt, std::nullopt, modified,
                                  modified, false);
        }
        name = "IMG_" + std::to_string(++serial) + "." + std::string(extensions[(pick >> 16) % extensions.size()]);
        const double magnitude = static_cast<double>((pick >> 24) % 10000) / 10000.0;
        const auto bytes = static_cast<std::int64_t>(std::exp(magnitude * std::log(64e6)));
        return builder.append(parent, name, NodeKind::file, bytes, bytes, std::nullopt, modified, modified,
                              (pick >> 40) % 50 == 0);
    });
    return builder.finish(FileURL::directory("/home/ann"), ScanCoverage::whole(), true);
}

}  // namespace sablemere::bench
