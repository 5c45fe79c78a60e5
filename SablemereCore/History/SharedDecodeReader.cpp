#include "SablemereCore/History/SharedDecodeReader.hpp"

#include <algorithm>

#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"
#include "SablemereCore/Scan/ParallelPass.hpp"

namespace sablemere {

SharedDecodeReader::SharedDecodeReader(std::shared_ptr<const HistoryStore> store, std::vector<KnownFile> known,
                                       Snapshot::Columns columns)
    : store_(std::move(store)), columns_(columns) {
    for (KnownFile& given : known) {
        if (!given.snapshot) continue;
        // Only a current file holds a snapshot exactly as it was in memory: a dated one keeps less of it.
        const std::optional<HistoryEntry> listed = store_->currentEntry(given.source);
        if (!listed || listed->id != given.entryID) continue;
        auto file = std::make_shared<File>();
        // Marked done: the snapshot in hand is what the file holds.
        std::call_once(file->once, [&] { file->snapshot = std::move(given.snapshot); });
        files_.insert_or_assign(FileKey{given.source, listed->file}, std::move(file));
    }
}

std::size_t SharedDecodeReader::FileKeyHash::operator()(const FileKey& key) const {
    return std::hash<HistorySource>()(key.source) * 31 + std::hash<std::string>()(key.name);
}

std::shared_ptr<const Snapshot> SharedDecodeReader::heldFile(const HistorySource& source,
                                                             const HistoryEntry& entry) const {
    std::shared_ptr<File> found;
    {
        const std::lock_guard lock(mutex_);
        const auto slot = files_.find(FileKey{source, entry.file});
        if (slot == files_.end() || !slot->second) return nullptr;
        found = slot->second;
    }
    // Decoded, or being decoded: the decode is waited for, as any asker of the file would.
    std::call_once(found->once, [&] {
        if (auto decoded = store_->sharedSnapshot(source, entry, columns_)) found->snapshot = std::move(*decoded);
        const std::lock_guard lock(mutex_);
        ++decoded_;
    });
    return found->snapshot;
}

std::shared_ptr<const Snapshot> SharedDecodeReader::file(const HistorySource& source, const HistoryEntry& entry) const {
    std::shared_ptr<File> found;
    {
        const std::lock_guard lock(mutex_);
        auto& slot = files_[FileKey{source, entry.file}];
        if (!slot) slot = std::make_shared<File>();
        found = slot;
    }
    // Outside the lock: decodes of different files run side by side, askers of the same one wait here.
    std::call_once(found->once, [&] {
        if (auto decoded = store_->sharedSnapshot(source, entry, columns_)) found->snapshot = std::move(*decoded);
        const std::lock_guard lock(mutex_);
        ++decoded_;
    });
    return found->snapshot;
}

namespace {

/// The place's folder of a whole stored snapshot, as `Snapshot::subtree` cuts it; the root's is the
/// snapshot itself, shared rather than copied.
std::shared_ptr<const Snapshot> cut(const std::shared_ptr<const Snapshot>& whole, const std::string& relative) {
    const auto node = whole->node(relative);
    if (node && *node == 0 && isFolderLike(whole->kinds()[0])) return whole;
    auto part = whole->subtree(relative);
    return part ? std::make_shared<const Snapshot>(std::move(*part)) : nullptr;
}

std::optional<Snapshot> copied(const std::shared_ptr<const Snapshot>& snapshot) {
    if (!snapshot) return std::nullopt;
    return *snapshot;
}

}  // namespace

std::shared_ptr<const Snapshot> SharedDecodeReader::sharedCurrentSnapshot(const HistorySource& place) const {
    // The store's own search, each file offered read through the shared decodes.
    std::shared_ptr<const Snapshot> found;
    store_->visitCurrentCandidates(place, [&](const HistorySource& source, const HistoryEntry& entry,
                                              const std::string& relative) {
        if (const auto whole = file(source, entry)) found = cut(whole, relative);
        return found != nullptr;
    });
    return found;
}

std::shared_ptr<const Snapshot> SharedDecodeReader::sharedSnapshot(const HistorySource& place, HistoryPeriod period,
                                                                   Date reference) const {
    std::shared_ptr<const Snapshot> found;
    store_->visitPeriodCandidates(place, period, reference,
                                  [&](const HistorySource& source, const HistoryEntry& entry,
                                      const std::string& relative) {
                                      if (const auto whole = file(source, entry)) found = cut(whole, relative);
                                      return found != nullptr;
                                  });
    return found;
}

std::optional<Snapshot> SharedDecodeReader::currentSnapshot(const HistorySource& place) const {
    return copied(sharedCurrentSnapshot(place));
}

std::optional<Snapshot> SharedDecodeReader::snapshot(const HistorySource& place, HistoryPeriod period,
                                                     Date reference) const {
    return copied(sharedSnapshot(place, period, reference));
}

std::vector<HistorySource> SharedDecodeReader::sourcesCovering(const HistorySource& place) const {
    return store_->sourcesCovering(place);
}

std::vector<HistoryEntry> SharedDecodeReader::entries(const HistorySource& source) const {
    return store_->entries(source);
}

std::optional<Snapshot> SharedDecodeReader::snapshot(const HistorySource& source, const HistoryEntry& entry) const {
    const auto whole = file(source, entry);
    if (!whole) return std::nullopt;
    return *whole;
}

std::vector<VolumeMeasurement> SharedDecodeReader::volumeMeasurements(std::string_view volumeKey) const {
    return store_->volumeMeasurements(volumeKey);
}

auto SharedDecodeReader::firstFiles(const std::vector<Question>& questions) const -> std::vector<Entry> {
    std::vector<Entry> firsts;
    const auto add = [&](const HistorySource& source, const HistoryEntry& entry) {
        const bool taken = std::any_of(firsts.begin(), firsts.end(), [&](const Entry& f) {
            return f.source == source && f.entry.file == entry.file;
        });
        if (!taken) firsts.push_back({source, entry});
    };
    for (const Question& question : questions) {
        std::optional<HistoryEntry> current;
        store_->visitCurrentCandidates(question.place, [&](const HistorySource& source, const HistoryEntry& entry,
                                                           const std::string&) {
            add(source, entry);
            current = entry;
            return true;
        });
        if (!current || !question.period) continue;
        // The current file's recorded date stands for the date its snapshot holds, which it always is for
        // the store's own files; should they differ, the answer reads the right file later all the same.
        store_->visitPeriodCandidates(question.place, *question.period, current->date,
                                      [&](const HistorySource& source, const HistoryEntry& entry, const std::string&) {
                                          add(source, entry);
                                          return true;
                                      });
    }
    return firsts;
}

bool SharedDecodeReader::isHeld(const Entry& file) const {
    const std::lock_guard lock(mutex_);
    return files_.contains(FileKey{file.source, file.entry.file});
}

std::size_t SharedDecodeReader::filesToDecode(const std::vector<Question>& questions) const {
    const std::vector<Entry> firsts = firstFiles(questions);
    return static_cast<std::size_t>(std::count_if(firsts.begin(), firsts.end(), [&](const Entry& f) { return !isHeld(f); }));
}

void SharedDecodeReader::decodeAhead(const std::vector<Question>& questions, ParallelPass& pass,
                                     std::stop_token stop) const {
    const std::vector<Entry> firsts = firstFiles(questions);
    // The pass's threads read for the work that asked, within its turn and step if it has them.
    const SnapshotReadingBudget& budget = SnapshotReadingBudget::process();
    SnapshotReadingBudget::Turn* const turn = SnapshotReadingBudget::Turn::current(budget);
    SnapshotReadingBudget::Turn::Step* const step = SnapshotReadingBudget::Turn::Step::current(budget);
    pass.run(firsts.size(), [&](std::size_t i) {
        const SnapshotReadingBudget::Turn::Joined within(turn, step);
        if (!stop.stop_requested()) (void)file(firsts[i].source, firsts[i].entry);
    });
}

std::size_t SharedDecodeReader::decodedCount() const {
    const std::lock_guard lock(mutex_);
    return decoded_;
}

}  // namespace sablemere
