// The capacity log of each volume: one tab-separated line per reading, only ever appended.
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {
namespace {

// A log grows by one short line per stored scan: centuries of daily readings stay far below this.
constexpr std::size_t largestLogBytes = std::size_t{256} << 20;
constexpr std::string_view volumesFolderName = "Volumes";

}  // namespace

std::string HistoryStore::volumeLogFileName(std::string_view volumeKey) {
    std::string name(volumeKey);
    for (char& c : name) {
        if (c == '/' || c == ':') c = '_';
    }
    name += ".log";
    return name;
}

auto HistoryStore::record(const VolumeMeasurement& measurement, std::string_view volumeKey) -> Result<void> {
    ChangeNotice notice(*this);
    // The logs are written like the snapshots: relative to the store folder, never through a link, so a
    // "Volumes" folder or a log that links elsewhere is refused rather than written through.
    if (auto made = fileSystem_->createDirectories(directory_); !made) return Unexpected{Error{made.error()}};
    if (auto made = fileSystem_->createSourceFolder(directory_, volumesFolderName); !made) {
        return Unexpected{Error{made.error()}};
    }
    const std::string name = volumeLogFileName(volumeKey);
    const std::filesystem::path log = volumesFolder() / name;
    std::string line = measurement.logLine();

    // Another process starting the same log must not have its first line replaced by ours.
    auto lock = fileSystem_->lockFolder(directory_);
    if (!lock) return Unexpected{Error{lock.error()}};
    const auto status = fileSystem_->status(log);
    if (!status) {
        // A first line written whole or not at all: a failed write leaves no log behind.
        if (auto written = fileSystem_->writeSourceFile(directory_, volumesFolderName, name, line); !written) {
            return Unexpected{Error{written.error()}};
        }
        return {};
    }
    // A last line without its line feed was cut short by a crash or a full disk. Ended with a line feed it
    // could pass for a reading ("…\t500\t150" of "…\t500\t1500000"), so it goes before the new line comes.
    // Only a regular file is read: what a link in its place names is no business of the store, and the
    // append below refuses it.
    if (const auto existing = status->isRegularFile ? fileSystem_->readFile(log, largestLogBytes)
                                                    : Expected<std::string, PlatformError>(std::string());
        existing && !existing->empty() && existing->back() != '\n') {
        const std::size_t lastLineFeed = existing->rfind('\n');
        const std::size_t kept = lastLineFeed == std::string::npos ? 0 : lastLineFeed + 1;
        if (auto written = fileSystem_->writeSourceFile(directory_, volumesFolderName, name, existing->substr(0, kept) + line);
            !written) {
            return Unexpected{Error{written.error()}};
        }
        return {};
    }
    line.pop_back();  // the append writes its own line feed, after one that a torn line lacks
    if (auto appended = fileSystem_->appendLine(directory_, volumesFolderName, name, line); !appended) {
        return Unexpected{Error{appended.error()}};
    }
    return {};
}

std::vector<VolumeMeasurement> HistoryStore::volumeMeasurements(std::string_view volumeKey) const {
    const auto bytes = fileSystem_->readFile(volumesFolder() / volumeLogFileName(volumeKey), largestLogBytes);
    if (!bytes || !isValidUTF8(*bytes)) return {};
    std::vector<VolumeMeasurement> readings;
    std::string_view rest = *bytes;
    for (;;) {
        const std::size_t end = rest.find('\n');
        // Every line is written with its line feed: a last line without one was torn by a crash or a full
        // disk, or is still being written.
        if (end == std::string_view::npos) break;
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (line.empty()) continue;
        if (auto reading = VolumeMeasurement::fromLogLine(line)) readings.push_back(*reading);
    }
    return readings;
}

std::int64_t HistoryStore::volumeLogsBytes() const {
    const auto names = fileSystem_->listNames(volumesFolder());
    if (!names) return 0;
    std::int64_t total = 0;
    for (const std::string& name : *names) {
        const auto status = fileSystem_->status(volumesFolder() / name);
        if (status && status->isRegularFile) total = saturatingAdd(total, status->identity.size);
    }
    return total;
}

}  // namespace sablemere
