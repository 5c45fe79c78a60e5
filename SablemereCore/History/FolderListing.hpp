#pragma once
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "SablemereCore/History/LiveEntry.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Expected.hpp"
#include "SablemereCore/Platform/PlatformError.hpp"
#include "SablemereCore/Scan/FileScanner.hpp"
#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {

class ScanTree;

/// Lists one folder from the disk now, one level deep, for a folder of a saved scan: its files as they
/// are, the subfolders the caller already holds without sizes, and every other subfolder measured with a
/// full scan of its own. Stateless apart from the services it was made with.
///
/// Each measuring scan runs on the calling thread and waits for its workers, so a listing can take long
/// and must not run on the main thread (the scanner refuses it there, and the subfolder is left out).
class FolderListing {
public:
    /// Empty services take the real ones (the system lister, the mount table, the user database); the
    /// calendar, the current one, dates the rests of measured subfolders.
    explicit FolderListing(FileScanner::Services services = {}, std::optional<Calendar> calendar = std::nullopt);

    /// The folder's items in the order the file system lists them. `known` holds the names of the
    /// subfolders the caller already holds (compared in composed form); `tree` and `node`, when both are
    /// given, are the same folder in a tree on screen, whose children lend their modification dates.
    /// Fails with the system's error when the folder itself cannot be opened or read; an item whose
    /// attributes cannot be read, or a subfolder whose scan gives no tree, is left out.
    Expected<std::vector<LiveEntry>, PlatformError> entries(const FileURL& folder,
                                                            const std::unordered_set<std::string>& known,
                                                            const ScanTree* tree = nullptr,
                                                            std::optional<NodeID> node = std::nullopt) const;

private:
    FileScanner::Services services_;
    Calendar calendar_;
};

}  // namespace sablemere
