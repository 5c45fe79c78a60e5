#pragma once
#include <string>
#include <string_view>

#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

/// What the contents list shows in place of rows when the current folder has none: a title with a symbol
/// and a sentence under it, decided by why the folder is empty.
struct ChildrenEmptyState {
    std::string title;
    /// A symbol name of `SymbolIcons`.
    std::string symbol;
    std::string description;

    /// `isUnlisted`: a running scan has not placed this folder's items yet.
    static ChildrenEmptyState make(const sablemere::ScanTree& tree, sablemere::NodeID folder, bool isUnlisted,
                                   std::string_view home);

    friend bool operator==(const ChildrenEmptyState&, const ChildrenEmptyState&) = default;
};

}  // namespace ferrowind
