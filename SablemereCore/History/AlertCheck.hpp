#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "SablemereCore/History/AlertReading.hpp"
#include "SablemereCore/History/HistorySource.hpp"
#include "SablemereCore/History/SharedDecodeReader.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {

class HistoryReader;
class HistoryStore;
class ParallelPass;

/// Whether an alert rule is exceeded now, and which exceeded rules still have to be announced.
/// Every threshold is strict: a quantity equal to it is not exceeded.
namespace AlertCheck {

/// The capacity of the volume that holds a rule's place.
struct Disk {
    std::int64_t total = 0;
    std::int64_t available = 0;

    /// None for a total below 1 byte.
    std::optional<double> usedPercent() const;
    friend bool operator==(const Disk&, const Disk&) = default;
};

/// `place` is absent when no mounted volume holds the rule's path, `disk` when the volume's numbers are
/// missing, `history` when there is no store. Never fails: missing data reads as unknown.
AlertReading reading(const SpaceAlert::Condition& condition, const std::optional<HistorySource>& place,
                     const std::optional<Disk>& disk, const HistoryReader* history, Date now);
AlertReading reading(const SpaceAlert::Condition& condition, const std::optional<HistorySource>& place,
                     const std::optional<Disk>& disk, const HistoryStore* store, Date now);

/// One rule to measure: what `reading` takes besides the history and the date.
struct Measure {
    SpaceAlert::Condition condition;
    std::optional<HistorySource> place;
    std::optional<Disk> disk;
};

/// The reading of every rule, each exactly what `reading` answers for it on the store, worked out together
/// on the pass's threads: a disk's rules share one decode of each stored file they read, of only the columns
/// the rules read (and read the known files from memory); a few disks are taken at once, as many as give the
/// threads a file each to decode, and what was decoded for them is let go before the next. Any thread; the
/// store is a reading copy no one changes meanwhile. None once `stop` is requested.
std::optional<std::vector<AlertReading>> readings(const std::vector<Measure>& rules,
                                                  const std::shared_ptr<const HistoryStore>& store,
                                                  const std::vector<SharedDecodeReader::KnownFile>& known, Date now,
                                                  ParallelPass& pass, std::stop_token stop);

struct Announcement {
    /// In ascending order of the identifiers.
    std::vector<std::string> toAnnounce;
    std::set<std::string> announced;
    friend bool operator==(const Announcement&, const Announcement&) = default;
};

/// A rule is announced once when it becomes exceeded, stays announced while exceeded or unknown, and
/// can be announced again only after a reading below its threshold. Identifiers without a reading
/// (rules that no longer exist) drop out of the announced set.
Announcement rulesToNotify(const std::map<std::string, AlertReading>& readings, const std::set<std::string>& announced);

}  // namespace AlertCheck

}  // namespace sablemere
