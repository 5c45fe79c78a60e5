#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "SablemereCore/Scan/IssueKind.hpp"
#include "SablemereCore/Scan/NodeFlags.hpp"
#include "SablemereCore/Scan/NodeID.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

/// One row of a folder's item list.
struct ChildRow {
    /// The display name of the installed application with a bundle identifier, or the identifier itself.
    using AppNames = std::function<std::string(std::string_view bundleIdentifier)>;

    sablemere::NodeID id;
    std::string name;
    sablemere::NodeKind kind = sablemere::NodeKind::file;
    /// Allocated bytes.
    std::int64_t bytes = 0;
    sablemere::NodeFlags flags;
    std::optional<sablemere::IssueKind> issue;
    /// The scan read only chosen folders of its source and one of them lies below this node.
    bool leadsToCoverage = false;
    /// For a folder named like a bundle identifier: the application's name, when it differs from the folder's.
    std::optional<std::string> appName;

    /// The row of `node`; without `appNames` no row has an application name.
    static ChildRow make(sablemere::NodeID node, const sablemere::ScanTree& tree, const AppNames& appNames = {});

    friend bool operator==(const ChildRow&, const ChildRow&) = default;
};

/// How the list is sorted: only the first comparator of a sort order counts, and of it only whether it
/// sorts by name and its direction. Any other key sorts by size.
struct ChildRowComparator {
    enum class Key { name, bytes, other };
    Key key = Key::bytes;
    bool ascending = false;

    friend bool operator==(const ChildRowComparator&, const ChildRowComparator&) = default;
};

/// Ascending name order for rows (digit runs by value, case and composition ignored); negative, 0 or positive.
int compareRowNames(std::string_view a, std::string_view b);

}  // namespace ferrowind
