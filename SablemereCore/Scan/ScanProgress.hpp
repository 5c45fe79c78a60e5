#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace sablemere {

class FolderPath;
class ScanPreview;

/// What a running scan publishes for whoever watches it (the model polls it four times a second).
/// Each half sits behind its own lock, held only for a copy.
class ScanProgress {
public:
    struct Snapshot {
        /// Listed entries added to the tree so far.
        std::int64_t itemCount = 0;
        /// The folder a worker began reading last (UTF-8, invalid sequences replaced).
        std::string currentPath;

        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    Snapshot snapshot() const;
    std::shared_ptr<const ScanPreview> latestPreview() const;

    void setItemCount(std::int64_t count);
    /// Keeps the folder's path without putting its text together; `snapshot` does that when asked.
    void setCurrentPath(std::shared_ptr<const FolderPath> path);
    void setLatestPreview(std::shared_ptr<const ScanPreview> preview);

private:
    mutable std::mutex stateMutex_;
    std::int64_t itemCount_ = 0;
    std::shared_ptr<const FolderPath> currentPath_;
    mutable std::mutex previewMutex_;
    std::shared_ptr<const ScanPreview> latestPreview_;
};

}  // namespace sablemere
