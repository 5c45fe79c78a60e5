// The store copied as it stands, for the lookups and the changes that run off the thread that owns it.
#include "SablemereCore/History/HistoryStore.hpp"

namespace sablemere {

HistoryStore::HistoryStore(const HistoryStore& store, CopyTag)
    : directory_(store.directory_),
      calendar_(store.calendar_),
      sizeLimit_(store.sizeLimit_),
      // The owner's clock may be bound to its thread: the copy answers the time it was made.
      now_([made = store.now_()] { return made; }),
      fileSystem_(store.fileSystem_),
      notifications_(store.notifications_),
      index_(store.index_),
      indexFile_(store.indexFile_),
      writtenCurrents_(store.writtenCurrents_) {}

std::shared_ptr<const HistoryStore> HistoryStore::readingCopy() const {
    return std::make_shared<const HistoryStore>(*this, CopyTag{});
}

std::unique_ptr<HistoryStore> HistoryStore::changingCopy() const {
    auto copy = std::make_unique<HistoryStore>(*this, CopyTag{});
    // Observers run on this store's thread and know this store: the copy's notices travel back with it.
    copy->holdsNotices_ = true;
    return copy;
}

void HistoryStore::takeUp(const HistoryStore& copy) {
    for (int notice = 0; notice < copy.heldNoticesBeforeIndex_; ++notice) post();
    for (const auto& [folder, identity] : copy.writtenCurrents_) writtenCurrents_.insert_or_assign(folder, identity);
    const auto status = fileSystem_->status(indexPath());
    if (status && copy.indexFile_ && *copy.indexFile_ == status->identity) {
        // The index on disk is the one the copy wrote or read: its copy in memory is what the file holds.
        index_ = copy.index_;
        indexFile_ = copy.indexFile_;
    } else {
        // A change here or by another process came after the copy's, or the copy wrote no index.
        takeUpIndexOnDisk();
    }
    for (int notice = 0; notice < copy.heldNoticesAfterIndex_; ++notice) post();
}

}  // namespace sablemere
