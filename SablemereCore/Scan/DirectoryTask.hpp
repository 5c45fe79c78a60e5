#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "SablemereCore/Scan/DirectoryHandle.hpp"
#include "SablemereCore/Scan/FolderPath.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {

/// One folder for a worker to read.
struct DirectoryTask {
    /// The folder's row in the tree being built.
    NodeID node;
    /// The open parent folder; absent for the folders a scan starts from.
    std::shared_ptr<const DirectoryHandle> parent;
    /// The folder's raw name within its parent; for a start folder, its full path.
    std::string name;
    /// The folder's full path.
    std::shared_ptr<const FolderPath> path;
    /// The mount the folder lies on, from its parent's listing; 0 when not known yet.
    std::uint64_t mountID = 0;
};

}  // namespace sablemere
