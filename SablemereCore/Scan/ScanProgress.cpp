#include "SablemereCore/Scan/ScanProgress.hpp"

#include <utility>

#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/FolderPath.hpp"
#include "SablemereCore/Scan/ScanPreview.hpp"

namespace sablemere {

ScanProgress::Snapshot ScanProgress::snapshot() const {
    std::int64_t count = 0;
    std::shared_ptr<const FolderPath> path;
    {
        std::lock_guard lock(stateMutex_);
        count = itemCount_;
        path = currentPath_;
    }
    // The text is put together outside the lock, so a poll never holds up the workers.
    return Snapshot{count, path ? storedForm(path->string()) : std::string()};
}

std::shared_ptr<const ScanPreview> ScanProgress::latestPreview() const {
    std::lock_guard lock(previewMutex_);
    return latestPreview_;
}

void ScanProgress::setItemCount(std::int64_t count) {
    std::lock_guard lock(stateMutex_);
    itemCount_ = count;
}

void ScanProgress::setCurrentPath(std::shared_ptr<const FolderPath> path) {
    std::shared_ptr<const FolderPath> previous;
    {
        std::lock_guard lock(stateMutex_);
        previous = std::exchange(currentPath_, std::move(path));
    }
    // `previous` may be the last holder of a long chain: let it go outside the lock.
}

void ScanProgress::setLatestPreview(std::shared_ptr<const ScanPreview> preview) {
    std::shared_ptr<const ScanPreview> previous;
    {
        std::lock_guard lock(previewMutex_);
        previous = std::exchange(latestPreview_, std::move(preview));
    }
}

}  // namespace sablemere
