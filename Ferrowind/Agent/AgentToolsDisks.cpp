#include "Ferrowind/Agent/AgentTools.hpp"

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Ferrowind/Agent/AnswerWork.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/HistoryQueries.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/SpaceForecast.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/EnglishDates.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

using sablemere::AgentResult;
using sablemere::JSONValue;

namespace {

std::int64_t roundedAwayFromZero(double value) {
    const double rounded = std::round(value);
    if (!(rounded > -9.2e18 && rounded < 9.2e18)) return rounded > 0 ? INT64_MAX : (rounded < 0 ? INT64_MIN : 0);
    return static_cast<std::int64_t>(rounded);
}

/// What the GUI thread knows of one listed disk when the command is asked: everything but its history.
struct ListedDisk {
    std::string line;
    JSONValue::Object object;
    std::string historyKey;
    std::string path;
    std::optional<sablemere::SpaceForecast> forecast;
};

/// What the stored snapshots say of one whole disk.
struct DiskHistory {
    struct Change {
        const char* key;
        std::int64_t bytes;
        bool uncertain;
        sablemere::Date from;
        /// One of the two snapshots was made before folders' own blocks were counted: part of the change is them.
        bool folderBlocksInOneOnly = false;
    };
    std::optional<sablemere::Date> lastSnapshot;
    std::size_t days = 0;
    std::vector<Change> changes;
    /// The disk's snapshot files that did not read, after the changes tried them.
    std::vector<std::string> unreadable;
};

DiskHistory readDiskHistory(const std::string& historyKey, const sablemere::HistoryStore& history,
                            const sablemere::Calendar& calendar) {
    DiskHistory read;
    const sablemere::HistorySource whole{historyKey, ""};
    std::set<double> days;
    const auto entries = history.entries(whole);
    for (const auto& entry : entries) {
        days.insert(calendar.startOfDay(entry.date).secondsSinceReferenceDate);
    }
    if (const auto current = history.currentEntry(whole)) {
        read.lastSnapshot = current->date;
        read.days = days.size();
    } else if (!entries.empty()) {
        // A current file that a rebuilt index left out, as it could not be read: the dated ones tell the rest.
        read.lastSnapshot = entries.back().date;
        read.days = days.size();
    }
    for (const auto& [key, period] : {std::pair{"since_yesterday", sablemere::HistoryPeriod::yesterday},
                                      std::pair{"past_month", sablemere::HistoryPeriod::month}}) {
        const auto changes =
            sablemere::HistoryQueries::changes(whole, period, history, 0, sablemere::HistoryQueries::TypeBreakdown::skip);
        if (!changes) continue;
        read.changes.push_back(DiskHistory::Change{key, changes->change.bytes, changes->change.isUncertain,
                                                   changes->from, changes->countsFolderBlocksInOneOnly});
    }
    read.unreadable = history.unreadableFiles(whole);
    return read;
}

/// The answer from the disks as listed and, in the same order, their history (none without a store).
AgentResult disksAnswer(const AgentTools& tools, std::vector<ListedDisk> listed, const std::vector<DiskHistory>& read) {
    sablemere::assertMainThread("AgentTools::disks");
    std::vector<std::string> lines;
    JSONValue::Array objects;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        ListedDisk& disk = listed[i];
        std::string& line = disk.line;
        JSONValue::Object& object = disk.object;
        if (i < read.size()) {
            const DiskHistory& history = read[i];
            if (history.lastSnapshot) {
                const std::size_t count = history.days;
                line += "; last snapshot " + tools.dayText(*history.lastSnapshot) + ", " + std::to_string(count) +
                        " day" + (count == 1 ? "" : "s") + " of snapshots";
                object.emplace("last_snapshot", sablemere::EnglishDates::iso8601(*history.lastSnapshot));
                object.emplace("snapshot_days", static_cast<std::int64_t>(count));
            }
            for (const auto& change : history.changes) {
                JSONValue::Object figure{{"bytes", change.bytes},
                                         {"from", sablemere::EnglishDates::iso8601(change.from)},
                                         {"uncertain", change.uncertain}};
                if (change.folderBlocksInOneOnly) figure.emplace("folder_blocks_in_one_snapshot_only", true);
                object.emplace(change.key, JSONValue(std::move(figure)));
                std::string label = change.key;
                for (char& c : label) {
                    if (c == '_') c = ' ';
                }
                line += "; " + label + ": " + AgentTools::changeText(change.bytes, change.uncertain);
                // The earlier snapshot keeps no figure of those blocks: the change is said to hold them, not
                // cleaned of them.
                if (change.folderBlocksInOneOnly) {
                    line += ", partly the space folders themselves take, which the earlier snapshot left out";
                }
            }
        }
        if (disk.forecast) {
            const sablemere::SpaceForecast& forecast = *disk.forecast;
            const std::int64_t perDay = roundedAwayFromZero(forecast.bytesPerDay);
            const sablemere::Date full = forecast.fullDate();
            line += "; at " + sablemere::ByteFormat::string(perDay) + " a day the space runs out around " +
                    tools.dayText(full);
            object.emplace("forecast",
                           JSONValue::fromPairs({{"runs_out", sablemere::EnglishDates::iso8601(full)},
                                                 {"bytes_per_day", perDay},
                                                 {"measured_from", sablemere::EnglishDates::iso8601(forecast.from)},
                                                 {"measured_to", sablemere::EnglishDates::iso8601(forecast.to)}}));
        }
        line += ".";
        if (i < read.size() && !read[i].unreadable.empty()) {
            line += " " + tools.unreadableSnapshotsLine(disk.path, read[i].unreadable);
            AgentTools::addUnreadableSnapshotsJSON(object, read[i].unreadable);
        }
        lines.push_back(std::move(line));
        objects.emplace_back(std::move(object));
    }

    // Many disks could exceed an agent's context: trailing disks are left out, and counted, until it fits.
    const auto build = [&](std::size_t shown) {
        AgentResult result;
        for (std::size_t i = 0; i < shown; ++i) {
            if (i > 0) result.text += '\n';
            result.text += lines[i];
        }
        JSONValue::Object object{{"disks", JSONValue::Array(objects.begin(), objects.begin() + static_cast<std::ptrdiff_t>(shown))}};
        if (shown < lines.size()) {
            const std::size_t more = lines.size() - shown;
            if (!result.text.empty()) result.text += '\n';
            result.text += "+ " + std::to_string(more) + " more disk" + (more == 1 ? "" : "s") + ".";
            object.emplace("more_disks", static_cast<std::int64_t>(more));
        }
        if (lines.empty()) result.text = "No disks.";
        result.structured = JSONValue(std::move(object));
        return result;
    };
    std::size_t shown = lines.size();
    AgentResult result = build(shown);
    while (!AgentTools::fits(result) && shown > 0) result = build(--shown);
    return result;
}

}  // namespace

void AgentTools::disks(Completion completion) {
    sablemere::assertMainThread("AgentTools::disks");
    if (!model_) return completion(modelGoneAnswer());
    AppModel& model = *model_;

    // Free space changes by the second, and the list is otherwise read again only when a disk comes or goes
    // and at the alert check's pace: the answer reads the disks' figures now.
    model.disks().refresh();
    // The disk list, the access held and the forecasts are the GUI thread's: they are all taken now, so the
    // answer describes one moment even though its history comes later.
    std::vector<ListedDisk> listed;
    const auto& timelines = model.volumeTimelines();
    for (const VolumeEntry& volume : model.disks().volumes()) {
        const std::string mountPath = volume.url.fileSystemPath();
        ListedDisk disk;
        disk.line = nameText(volume.name) + " (" + nameText(mountPath) + ")";
        disk.object = JSONValue::Object{
            {"name", volume.name},
            {"path", sablemere::ScopeResolver::canonicalPath(mountPath)},
            // A disk image is a file on some disk, which says nothing of the image: not internal, as its card
            // calls it "Disk image" rather than "Internal".
            {"internal", !volume.isDiskImage && volume.isInternal.value_or(true)},
        };
        if (volume.totalBytes && volume.availableBytes) {
            disk.line += ": " + sablemere::ByteFormat::string(*volume.availableBytes) + " available of " +
                         sablemere::ByteFormat::string(*volume.totalBytes);
            disk.object.emplace("total_bytes", *volume.totalBytes);
            disk.object.emplace("available_bytes", *volume.availableBytes);
        }
        if (volume.unsupportedReason) {
            disk.line += "; not scanned: " + *volume.unsupportedReason;
            disk.object.emplace("unsupported", *volume.unsupportedReason);
        }
        if (model.disks().hasWholeDiskAccess(volume)) {
            disk.object.emplace("access", "whole disk");
        } else {
            auto names = model.coverageNames(model.disks().rememberedRoots(volume), volume);
            if (names.empty()) {
                disk.object.emplace("access", "none");
            } else {
                disk.object.emplace("access", "folders");
                JSONValue::Array folders(names.begin(), names.end());
                disk.object.emplace("readable_folders", std::move(folders));
            }
        }
        disk.historyKey = volume.historyKey();
        disk.path = sablemere::ScopeResolver::canonicalPath(mountPath);
        if (const auto found = timelines.find(mountPath); found != timelines.end()) disk.forecast = found->second.forecast;
        listed.push_back(std::move(disk));
    }

    const auto history = historyStore();
    if (!history) return completion(disksAnswer(*this, std::move(listed), {}));
    // Each change decodes two snapshots of a whole disk, seconds for a large one: a worker reads them from
    // a frozen copy of the store.
    std::vector<std::string> keys;
    keys.reserve(listed.size());
    for (const auto& disk : listed) keys.push_back(disk.historyKey);
    AnswerWork::run<std::vector<DiskHistory>>(
        askerGone_, this,
        std::function<std::vector<DiskHistory>(std::stop_token)>(
            [frozen = history->readingCopy(), keys = std::move(keys),
             calendar = model.environment().calendar](std::stop_token stop) {
                std::vector<DiskHistory> read;
                read.reserve(keys.size());
                for (const auto& key : keys) {
                    // A disk's snapshots are held while its changes are measured, and dropped before the next's.
                    const sablemere::SnapshotReadingBudget::Turn turn(sablemere::SnapshotReadingCost::Use::compare, stop);
                    if (stop.stop_requested()) break;
                    read.push_back(readDiskHistory(key, *frozen, calendar));
                }
                return read;
            }),
        std::function<void(std::vector<DiskHistory>)>(
            [this, listed = std::move(listed), completion = std::move(completion)](std::vector<DiskHistory> read) mutable {
                if (!model_) return completion(modelGoneAnswer());
                completion(disksAnswer(*this, std::move(listed), read));
            }));
}

}  // namespace ferrowind
