#pragma once
// Snapshots written as lists of relative paths for the history analysis tests.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"

namespace sablemere::analysisfixture {

inline constexpr std::int64_t MB = 1'000'000;
inline constexpr std::int64_t GB = 1'000'000'000;

/// One node by its relative path ("" for the root); its parent must come earlier in the list.
struct Item {
    std::string path;
    std::int64_t bytes = 0;
    NodeKind kind = NodeKind::directory;
    NodeFlags flags{};
    std::vector<RestPart> rests{};
};

struct Options {
    std::int64_t threshold = 1;
    std::string rootPath = "/data";
    std::vector<std::string> coverage{std::string()};
    std::optional<VolumeCapacity> volume;
    Date date{};
    /// With the colour columns a snapshot made from a scan has (the history store saves only those).
    bool colors = false;
    /// Made since the scanner counts each folder's own blocks.
    bool countsFolderBlocks = false;
    /// With colours: the creation dates of these paths, the others' none.
    std::map<std::string, Date> created;
};

inline Snapshot snapshot(const std::vector<Item>& items, const Options& options = {}) {
    Snapshot::Fields f;
    f.date = options.date;
    f.threshold = options.threshold;
    f.rootPath = options.rootPath;
    f.volume = options.volume;
    f.coverage = ScanCoverage{options.coverage};
    std::vector<std::string> paths;
    for (const Item& item : items) {
        std::int32_t parent = -1;
        std::string_view name = item.path;
        if (!paths.empty()) {
            const std::size_t slash = item.path.rfind('/');
            const std::string parentPath = slash == std::string::npos ? std::string() : item.path.substr(0, slash);
            name = slash == std::string::npos ? std::string_view(item.path) : std::string_view(item.path).substr(slash + 1);
            for (std::size_t p = paths.size(); p-- > 0;) {
                if (paths[p] == parentPath) {
                    parent = static_cast<std::int32_t>(p);
                    break;
                }
            }
        } else {
            name = "root";
        }
        paths.push_back(item.path);
        f.names.append(name);
        f.parents.push_back(parent);
        f.kinds.push_back(item.kind);
        f.flags.push_back(item.flags);
        f.allocated.push_back(item.bytes);
        f.lastChangeDays.push_back(kNoLocalDay);
        f.oldestItemDays.push_back(kNoLocalDay);
        f.restContent.append(item.rests);
        if (options.colors) {
            f.preciseAllocated.push_back(item.bytes);
            f.logical.push_back(item.bytes);
            f.hidden.push_back(false);
            if (!options.created.empty()) {
                const auto found = options.created.find(item.path);
                const std::int32_t seconds = found == options.created.end()
                                                 ? INT32_MIN
                                                 : static_cast<std::int32_t>(found->second.secondsSinceReferenceDate);
                f.timestamps.push_back(Snapshot::Timestamps{INT32_MIN, INT32_MIN, seconds});
            }
        }
    }
    f.hasColors = options.colors;
    f.countsFolderBlocks = options.countsFolderBlocks;
    return Snapshot(std::move(f));
}

inline Options at(Date date, Options options = {}) {
    options.date = date;
    return options;
}

}  // namespace sablemere::analysisfixture
