#pragma once

#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/MountInfo.hpp"

namespace sablemere {

/// What a chosen place is: an ordinary folder, the root of a mounted volume, or the data volume of a
/// startup disk scanned as the whole computer (which Linux never has; kept for the shared logic).
enum class SourceKind { folder, volume, macData };

/// A place to scan, as `ScopeResolver::resolve` made it from the user's choice.
struct ScanScope {
    FileURL selectedURL;
    /// What the scan reads: the chosen URL, or the data volume's mount point for `macData`.
    FileURL scanRoot;
    SourceKind kind = SourceKind::folder;
    MountInfo mount;

    friend bool operator==(const ScanScope&, const ScanScope&) = default;
};

}  // namespace sablemere
