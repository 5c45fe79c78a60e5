#include "SablemereCore/History/HistoryStore.hpp"

#include <algorithm>
#include <cerrno>

#include <nlohmann/json.hpp>

#include "SablemereCore/Platform/Json.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/NotificationCenter.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Platform/XdgPaths.hpp"

namespace sablemere {
namespace {

// Far above any real index (2000 entries take well under a megabyte), low enough to refuse a runaway file.
constexpr std::size_t largestIndexBytes = std::size_t{256} << 20;

}  // namespace

HistoryStore::HistoryStore(std::filesystem::path directory, Calendar calendar, std::int64_t sizeLimit,
                           std::function<Date()> now, std::shared_ptr<const HistoryFileSystem> fileSystem,
                           NotificationCenter* notifications)
    : directory_(std::move(directory)),
      calendar_(std::move(calendar)),
      sizeLimit_(sizeLimit),
      now_(std::move(now)),
      fileSystem_(fileSystem ? std::move(fileSystem) : std::make_shared<const HistoryFileSystem>()),
      notifications_(notifications ? notifications : &NotificationCenter::shared()) {
    const Date loadedAt = now_();
    // Another process that writes holds the lock, so the index read here and the version remembered below
    // are one and the same. A missing folder has nothing to guard.
    auto lock = fileSystem_->lockFolder(directory_);
    index_ = loadIndex(directory_, loadedAt, *fileSystem_);
    rememberIndexFile();
    // Without the lock another process may be in the middle of a change, and its files are no leftovers.
    if (lock) removeLeftovers();
    for (const SourceRecord& record : index_.sources) {
        // Restoring is a courtesy for a later rebuild: a failure here changes nothing the store relies on.
        if (auto written = writeSourceFileIfMissing(record.source, record.folder); !written) {
            log(LogCategory::history, LogLevel::error, "could not restore a source file");
        }
    }
}

std::filesystem::path HistoryStore::defaultDirectory() { return dataDirectory() / "History"; }

void HistoryStore::post() {
    if (holdsNotices_) {
        ++(wroteIndex_ ? heldNoticesAfterIndex_ : heldNoticesBeforeIndex_);
        return;
    }
    notifications_->post(std::string(didChangeNotification), this);
}

auto HistoryStore::beginChange(bool create) -> Result<HistoryFileSystem::Lock> {
    if (create) {
        if (auto made = fileSystem_->createDirectories(directory_); !made) return Unexpected{Error{made.error()}};
    }
    auto lock = fileSystem_->lockFolder(directory_);
    if (!lock) {
        if (!create && lock.error().code == ENOENT) return HistoryFileSystem::Lock{};
        return Unexpected{Error{lock.error()}};
    }
    takeUpIndexOnDisk();
    return std::move(lock).value();
}

void HistoryStore::takeUpIndexOnDisk() {
    const auto status = fileSystem_->status(indexPath());
    if (!status) {
        // Nothing on disk to take up: the index in memory stands and the next write restores the file.
        indexFile_.reset();
        return;
    }
    if (indexFile_ && *indexFile_ == status->identity) return;

    const auto bytes = fileSystem_->readFile(indexPath(), largestIndexBytes);
    if (!bytes) return;
    std::string why;
    const auto parsed = parseJSON(*bytes);
    std::optional<Index> decoded;
    if (parsed) {
        decoded = Index::fromJSON(*parsed, &why);
    } else {
        why = parsed.error();
    }
    if (!decoded) {
        // Another writer's file that cannot be read: keep it for inspection; the index in memory is the best
        // knowledge left and will take its place.
        const std::string aside = "index.damaged-" + std::to_string(clampedInt64(now_().unixSeconds())) + ".json";
        if (auto moved = fileSystem_->moveWithoutReplacing(indexPath(), directory_ / aside); !moved) {
            log(LogCategory::history, LogLevel::error, "could not move a damaged index aside");
        }
        log(LogCategory::history, LogLevel::error, "the index on disk is damaged (" + why + "); keeping the one in memory");
        indexFile_.reset();
        return;
    }
    // Ids handed out here stay handed out, even when the other writer never saw them.
    decoded->nextID = std::max(decoded->nextID, index_.nextID);
    index_ = std::move(*decoded);
    indexFile_ = status->identity;
}

void HistoryStore::rememberIndexFile() {
    const auto status = fileSystem_->status(indexPath());
    if (status && status->isRegularFile) {
        indexFile_ = status->identity;
    } else {
        indexFile_.reset();
    }
}

auto HistoryStore::writeIndexFile(const Index& index) -> Result<void> {
    if (auto made = fileSystem_->createDirectories(directory_); !made) return Unexpected{Error{made.error()}};
    const std::string bytes = index.indexText();
    if (auto written = fileSystem_->writeFileAtomically(indexPath(), bytes); !written) {
        return Unexpected{Error{written.error()}};
    }
    rememberIndexFile();
    wroteIndex_ = true;
    return {};
}

auto HistoryStore::writeIndex() -> Result<void> {
    auto lock = beginChange(true);
    if (!lock) return Unexpected{lock.error()};
    return writeIndexFile(index_);
}

void HistoryStore::deleteFiles(const std::vector<RemovedFile>& files) const {
    for (const RemovedFile& removed : files) {
        // An entry whose file cannot be deleted is gone from the index all the same; the file only takes space.
        if (auto deleted = fileSystem_->removeFile(directory_, removed.folder, removed.file); !deleted) {
            if (deleted.error().code != ENOENT) {
                log(LogCategory::history, LogLevel::error, "could not delete a snapshot file: " + deleted.error().underlying);
            }
        }
    }
}

const HistoryStore::SourceRecord* HistoryStore::findRecord(const HistorySource& source) const {
    const std::ptrdiff_t position = findRecord(index_, source);
    return position < 0 ? nullptr : &index_.sources[static_cast<std::size_t>(position)];
}

std::ptrdiff_t HistoryStore::findRecord(const Index& index, const HistorySource& source) {
    const auto found = std::find_if(index.sources.begin(), index.sources.end(),
                                    [&](const SourceRecord& record) { return record.source == source; });
    return found == index.sources.end() ? -1 : found - index.sources.begin();
}

}  // namespace sablemere
