#include "Ferrowind/Agent/AgentTools.hpp"

#include <cmath>
#include <set>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/History/HistoryQueries.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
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

}  // namespace

AgentResult AgentTools::disks() const {
    sablemere::assertMainThread("AgentTools::disks");
    if (!model_) return modelGoneAnswer();
    AppModel& model = *model_;
    const auto history = historyStore();
    const auto& calendar = model.environment().calendar;

    std::vector<std::string> lines;
    JSONValue::Array objects;
    for (const VolumeEntry& volume : model.disks().volumes()) {
        const std::string mountPath = volume.url.fileSystemPath();
        std::string line = volume.name + " (" + mountPath + ")";
        JSONValue::Object object{
            {"name", volume.name},
            {"path", sablemere::ScopeResolver::canonicalPath(mountPath)},
            {"internal", volume.isInternal.value_or(true)},
        };
        if (volume.totalBytes && volume.availableBytes) {
            line += ": " + sablemere::ByteFormat::string(*volume.availableBytes) + " available of " +
                    sablemere::ByteFormat::string(*volume.totalBytes);
            object.emplace("total_bytes", *volume.totalBytes);
            object.emplace("available_bytes", *volume.availableBytes);
        }
        if (volume.unsupportedReason) {
            line += "; not scanned: " + *volume.unsupportedReason;
            object.emplace("unsupported", *volume.unsupportedReason);
        }
        if (model.disks().hasWholeDiskAccess(volume)) {
            object.emplace("access", "whole disk");
        } else {
            auto names = model.coverageNames(model.disks().rememberedRoots(volume), volume);
            if (names.empty()) {
                object.emplace("access", "none");
            } else {
                object.emplace("access", "folders");
                JSONValue::Array folders(names.begin(), names.end());
                object.emplace("readable_folders", std::move(folders));
            }
        }
        if (history) {
            const sablemere::HistorySource whole{volume.historyKey(), ""};
            std::set<double> days;
            for (const auto& entry : history->entries(whole)) {
                days.insert(calendar.startOfDay(entry.date).secondsSinceReferenceDate);
            }
            if (const auto current = history->currentEntry(whole)) {
                const std::size_t count = days.size();
                line += "; last snapshot " + dayText(current->date) + ", " + std::to_string(count) + " day" +
                        (count == 1 ? "" : "s") + " of snapshots";
                object.emplace("last_snapshot", sablemere::EnglishDates::iso8601(current->date));
                object.emplace("snapshot_days", static_cast<std::int64_t>(count));
            }
            for (const auto& [key, period] : {std::pair{"since_yesterday", sablemere::HistoryPeriod::yesterday},
                                              std::pair{"past_month", sablemere::HistoryPeriod::month}}) {
                const auto changes = sablemere::HistoryQueries::changes(whole, period, *history, 0,
                                                                        sablemere::HistoryQueries::TypeBreakdown::skip);
                if (!changes) continue;
                const std::int64_t bytes = changes->change.bytes;
                const bool uncertain = changes->change.isUncertain;
                object.emplace(key, JSONValue::fromPairs({{"bytes", bytes},
                                                          {"from", sablemere::EnglishDates::iso8601(changes->from)},
                                                          {"uncertain", uncertain}}));
                std::string label = key;
                for (char& c : label) {
                    if (c == '_') c = ' ';
                }
                line += "; " + label + ": " + changeText(bytes, uncertain);
            }
        }
        const auto& timelines = model.volumeTimelines();
        if (const auto found = timelines.find(mountPath); found != timelines.end() && found->second.forecast) {
            const sablemere::SpaceForecast& forecast = *found->second.forecast;
            const std::int64_t perDay = roundedAwayFromZero(forecast.bytesPerDay);
            const sablemere::Date full = forecast.fullDate();
            line += "; at " + sablemere::ByteFormat::string(perDay) + " a day the space runs out around " + dayText(full);
            object.emplace("forecast",
                           JSONValue::fromPairs({{"runs_out", sablemere::EnglishDates::iso8601(full)},
                                                 {"bytes_per_day", perDay},
                                                 {"measured_from", sablemere::EnglishDates::iso8601(forecast.from)},
                                                 {"measured_to", sablemere::EnglishDates::iso8601(forecast.to)}}));
        }
        line += ".";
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
    while (!fits(result) && shown > 0) result = build(--shown);
    return result;
}

}  // namespace ferrowind
