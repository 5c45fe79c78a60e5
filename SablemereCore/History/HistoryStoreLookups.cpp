// Lookups of the index and of stored snapshots, and the choice of the snapshot that stands for a period.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/DecodesInFlight.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/StoredSnapshotFile.hpp"
#include "SablemereCore/History/UnreadableSnapshot.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {

namespace {

/// Reads each file offered and keeps its cut to the place, the first one that holds it. Within a turn, a file
/// passed over is counted no longer once it is dropped; the one that holds the place is held with the turn.
HistoryStore::CandidateVisitor readingInto(const HistoryStore& store, std::optional<Snapshot>& found) {
    return [&store, &found](const HistorySource& source, const HistoryEntry& entry, const std::string& relative) {
        SnapshotReadingBudget::Turn::Step step;
        if (auto whole = store.snapshot(source, entry)) found = Snapshot::cutOut(std::move(*whole), relative);
        if (found) step.leaveToTurn();
        return found.has_value();
    };
}

/// Stored snapshot files that did not read in this process, with the version of each that was refused: every
/// query that meets one asks again, and its refusal is logged once; a later save may replace it.
struct Refusals {
    struct Refused {
        HistoryFileSystem::FileIdentity identity;
        UnreadableSnapshot reason;
    };
    std::mutex lock;
    std::map<std::string, Refused, std::less<>> files;
};

Refusals& refusals() {
    static Refusals shared;
    return shared;
}

/// Why the file does not read, when the refusal tells of the file as it stands, so that it stays refused until
/// the file changes: it does not decode, or it cannot be opened or read (permissions, as a run as root leaves
/// them; a folder or something other than a file in its place; a read error; a size no snapshot has). Such a
/// file is named and passed over, whatever the reason. None for a refusal for want of memory or descriptors, or
/// of a file gone or changing while read, or of a reading stopped by the quit, which says nothing of the file: it
/// may read next time.
std::optional<UnreadableSnapshot> standingReason(const HistoryStore::Error& error) {
    if (std::holds_alternative<Snapshot::DecodingError>(error)) {
        if (HistoryStore::saysNothingOfTheFile(error)) return std::nullopt;
        return UnreadableSnapshot::damaged;
    }
    const auto* platform = std::get_if<PlatformError>(&error);
    if (!platform || platform->domain != "posix") return std::nullopt;
    switch (platform->code) {
    case EACCES:
    case EPERM:
        return UnreadableSnapshot::noPermission;
    case EISDIR:
    case EINVAL:
    case ELOOP:
    case ENXIO:
        return UnreadableSnapshot::notAFile;
    case EIO:
        return UnreadableSnapshot::readError;
    case EFBIG:
        return UnreadableSnapshot::damaged;
    default:
        return std::nullopt;
    }
}

}  // namespace

void HistoryStore::noteUnreadable(const std::string& file, const Error& error) const {
    const auto reason = standingReason(error);
    if (!reason) return;
    const std::filesystem::path path = directory_ / file;
    const auto status = fileSystem_->status(path);
    const HistoryFileSystem::FileIdentity identity = status ? status->identity : HistoryFileSystem::FileIdentity{};
    {
        std::lock_guard guard(refusals().lock);
        auto [at, inserted] = refusals().files.try_emplace(path.string(), Refusals::Refused{identity, *reason});
        const bool known = !inserted && at->second.identity == identity;
        at->second = {identity, *reason};
        if (known) return;
    }
    log(LogCategory::history, LogLevel::error, "the snapshot " + file + " could not be read: " + describe(error));
}

std::vector<std::string> HistoryStore::unreadableFiles(const HistorySource& place) const {
    std::vector<std::string> found;
    for (const HistorySource& source : sourcesCovering(place)) {
        const SourceRecord* record = findRecord(source);
        if (!record) continue;
        for (const std::string& name : damagedFiles(source)) found.push_back(record->folder + "/" + name);
        const std::string prefix = (directory_ / record->folder).string() + "/";
        std::vector<std::pair<std::string, HistoryFileSystem::FileIdentity>> refused;
        {
            std::lock_guard guard(refusals().lock);
            for (auto at = refusals().files.lower_bound(prefix); at != refusals().files.end() && at->first.starts_with(prefix); ++at) {
                refused.emplace_back(at->first, at->second.identity);
            }
        }
        for (const auto& [path, identity] : refused) {
            // Only while the file is still the version that was refused.
            const auto status = fileSystem_->status(path);
            if (status && status->identity == identity) found.push_back(record->folder + "/" + path.substr(prefix.size()));
        }
    }
    return found;
}

UnreadableSnapshot unreadableSnapshotReason(std::string_view file) {
    const std::string suffix = "/" + std::string(file);
    std::lock_guard guard(refusals().lock);
    for (const auto& [path, refused] : refusals().files) {
        if (path.ends_with(suffix)) return refused.reason;
    }
    return UnreadableSnapshot::damaged;
}

std::vector<HistorySource> HistoryStore::sources() const {
    std::vector<HistorySource> result;
    result.reserve(index_.sources.size());
    for (const SourceRecord& record : index_.sources) result.push_back(record.source);
    return result;
}

std::vector<HistoryEntry> HistoryStore::entries(const HistorySource& source) const {
    const SourceRecord* record = findRecord(source);
    return record ? record->entries : std::vector<HistoryEntry>{};
}

std::optional<HistoryEntry> HistoryStore::currentEntry(const HistorySource& source) const {
    const SourceRecord* record = findRecord(source);
    return record ? record->current : std::nullopt;
}

std::optional<HistoryEntry> HistoryStore::selectedEntries(const HistorySource& source, HistoryPeriod period,
                                                          Date reference) const {
    const SourceRecord* record = findRecord(source);
    if (!record) return std::nullopt;
    return comparisonEntry(record->entries, period, reference);
}

std::optional<std::string> HistoryStore::relativePath(std::string_view placePath, std::string_view sourcePath) {
    if (sourcePath.empty()) return std::string(placePath);
    if (placePath == sourcePath) return std::string();
    const std::string prefix = std::string(sourcePath) + "/";
    if (!placePath.starts_with(prefix)) return std::nullopt;
    return std::string(placePath.substr(prefix.size()));
}

std::vector<HistorySource> HistoryStore::sourcesCovering(const HistorySource& place) const {
    struct Covering {
        HistorySource source;
        std::size_t length;
    };
    std::vector<Covering> covering;
    for (const SourceRecord& record : index_.sources) {
        if (record.source.volume != place.volume) continue;
        if (!relativePath(place.path, record.source.path)) continue;
        covering.push_back({record.source, graphemeCount(record.source.path)});
    }
    std::stable_sort(covering.begin(), covering.end(),
                     [](const Covering& a, const Covering& b) { return a.length > b.length; });
    std::vector<HistorySource> result;
    result.reserve(covering.size());
    for (Covering& c : covering) result.push_back(std::move(c.source));
    return result;
}

auto HistoryStore::decodedFile(const HistorySource& source, const HistoryEntry& entry, Snapshot::Columns columns) const
    -> Result<std::shared_ptr<Snapshot>> {
    const SourceRecord* record = findRecord(source);
    // The file name comes from the caller: only the store's own names are read, never a path elsewhere.
    if (!record || (entry.file != "current.snap" && !isDatedFileName(entry.file))) {
        return Unexpected{Error{StoreError::unknownEntry}};
    }
    const std::filesystem::path path = directory_ / record->folder / entry.file;
    const auto read = [&]() -> Result<std::shared_ptr<Snapshot>> {
        auto stored = StoredSnapshotFile::read(*fileSystem_, path, columns);
        if (!stored) {
            noteUnreadable(record->folder + "/" + entry.file, stored.error());
            return Unexpected{stored.error()};
        }
        return std::make_shared<Snapshot>(std::move(stored->snapshot));
    };
    // One version of the file, by what identifies it on disk: a file replaced in between is another one. The
    // decode reads the file through one descriptor, so that what it reads is one version too: the one keyed
    // here, or one that replaced it before it was opened, never an older one.
    const auto status = fileSystem_->status(path);
    if (!status) return read();
    const HistoryFileSystem::FileIdentity& id = status->identity;
    const std::string key = path.string() + '\0' + std::to_string(id.device) + ':' + std::to_string(id.inode) + ':' +
                            std::to_string(id.size) + ':' + std::to_string(id.modifiedNanoseconds) + ':' +
                            std::to_string(id.changedNanoseconds) + ':' +
                            std::to_string(static_cast<int>(columns)) + '\0' +
                            // Within a turn, what is read is held for the turn, and a decode outside it waits for
                            // the turn to end: a turn never joins a decode of other work, nor other work its. The
                            // main thread never joins a decode that may wait.
                            SnapshotReadingBudget::process().sharingGroup();
    return DecodesInFlight::process().run(key, read);
}

auto HistoryStore::snapshot(const HistorySource& source, const HistoryEntry& entry, Snapshot::Columns columns) const
    -> Result<Snapshot> {
    auto decoded = decodedFile(source, entry, columns);
    if (!decoded) return Unexpected{decoded.error()};
    // A decode no other ask shares is handed over without a copy.
    if (decoded->use_count() == 1) return std::move(**decoded);
    return **decoded;
}

auto HistoryStore::sharedSnapshot(const HistorySource& source, const HistoryEntry& entry,
                                  Snapshot::Columns columns) const -> Result<std::shared_ptr<const Snapshot>> {
    auto decoded = decodedFile(source, entry, columns);
    if (!decoded) return Unexpected{decoded.error()};
    return std::shared_ptr<const Snapshot>(std::move(*decoded));
}

void HistoryStore::visitCurrentCandidates(const HistorySource& place, const CandidateVisitor& visit) const {
    struct Candidate {
        HistorySource source;
        HistoryEntry entry;
        std::string relative;
    };
    std::vector<Candidate> candidates;
    for (HistorySource& source : sourcesCovering(place)) {
        const SourceRecord* record = findRecord(source);
        if (!record || !record->current) continue;
        auto relative = relativePath(place.path, source.path);
        if (!relative) continue;
        candidates.push_back({std::move(source), *record->current, std::move(*relative)});
    }
    // Newest first; of equal dates the more specific source, which comes first already.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.entry.date > b.entry.date; });
    for (const Candidate& candidate : candidates) {
        if (visit(candidate.source, candidate.entry, candidate.relative)) return;
    }
}

void HistoryStore::visitPeriodCandidates(const HistorySource& place, HistoryPeriod period, Date reference,
                                         const CandidateVisitor& visit) const {
    std::vector<SourcedEntry> candidates;
    for (const HistorySource& source : sourcesCovering(place)) {
        const SourceRecord* record = findRecord(source);
        if (!record) continue;
        for (const HistoryEntry& entry : record->entries) candidates.push_back({source, entry});
    }
    std::vector<Date> dates;
    // Every round drops at least the chosen candidate, so the search ends.
    for (;;) {
        dates.clear();
        for (const SourcedEntry& candidate : candidates) dates.push_back(candidate.entry.date);
        const auto chosen = comparisonIndex(dates, period, reference);
        if (!chosen) return;
        const SourcedEntry& pick = candidates[*chosen];
        if (const auto relative = relativePath(place.path, pick.source.path)) {
            if (visit(pick.source, pick.entry, *relative)) return;
        }
        const std::int64_t failedID = pick.entry.id;
        std::erase_if(candidates, [failedID](const SourcedEntry& candidate) { return candidate.entry.id == failedID; });
    }
}

std::optional<Snapshot> HistoryStore::currentSnapshot(const HistorySource& place) const {
    std::optional<Snapshot> found;
    visitCurrentCandidates(place, readingInto(*this, found));
    return found;
}

std::optional<Snapshot> HistoryStore::snapshot(const HistorySource& place, HistoryPeriod period,
                                               Date reference) const {
    std::optional<Snapshot> found;
    visitPeriodCandidates(place, period, reference, readingInto(*this, found));
    return found;
}

std::optional<std::size_t> HistoryStore::comparisonIndex(std::span<const Date> dates, HistoryPeriod period,
                                                         Date before) const {
    std::vector<std::size_t> earlier;
    for (std::size_t i = 0; i < dates.size(); ++i) {
        if (dates[i] < before) earlier.push_back(i);
    }
    if (earlier.empty()) return std::nullopt;
    std::stable_sort(earlier.begin(), earlier.end(), [&](std::size_t a, std::size_t b) { return dates[a] < dates[b]; });
    if (period == HistoryPeriod::all) return earlier.front();
    for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
        if (covers(period, dates[*it], before, calendar_)) return *it;
    }
    // A history shorter than the period compares with its oldest snapshot.
    return earlier.front();
}

std::optional<HistoryEntry> HistoryStore::comparisonEntry(const std::vector<HistoryEntry>& among, HistoryPeriod period,
                                                          Date before) const {
    std::vector<Date> dates;
    dates.reserve(among.size());
    for (const HistoryEntry& entry : among) dates.push_back(entry.date);
    const auto chosen = comparisonIndex(dates, period, before);
    if (!chosen) return std::nullopt;
    return among[*chosen];
}

auto HistoryStore::comparisonEntry(const std::vector<SourcedEntry>& among, HistoryPeriod period, Date before) const
    -> std::optional<SourcedEntry> {
    std::vector<Date> dates;
    dates.reserve(among.size());
    for (const SourcedEntry& candidate : among) dates.push_back(candidate.entry.date);
    const auto chosen = comparisonIndex(dates, period, before);
    if (!chosen) return std::nullopt;
    return among[*chosen];
}

std::optional<std::int64_t> HistoryStore::latestEntryBytes(const HistorySource& source) const {
    const SourceRecord* record = findRecord(source);
    if (!record || record->entries.empty()) return std::nullopt;
    return record->entries.back().bytes;
}

std::optional<std::int64_t> HistoryStore::latestDiskEntryBytes(const std::set<std::string>& volumes) const {
    std::optional<std::int64_t> sum;
    for (const SourceRecord& record : index_.sources) {
        if (!record.source.path.empty() || record.entries.empty() || !volumes.contains(record.source.volume)) continue;
        sum = saturatingAdd(sum.value_or(0), record.entries.back().bytes);
    }
    return sum;
}

}  // namespace sablemere
