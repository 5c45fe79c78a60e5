#pragma once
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

/// The short status word of the status column and cells ("Partly read", "Scanning…"); empty when none
/// applies. `issue` is the kind of the item's first recorded issue; `holdsCoveredRoot` tells whether a
/// root the scan was limited to lies below the item.
std::string statusShortText(sablemere::NodeFlags flags, sablemere::NodeKind kind,
                            std::optional<sablemere::IssueKind> issue, bool holdsCoveredRoot);

/// One or two sentences on the item's status, or none. `home` is the home folder's path; the node must
/// lie in the tree.
std::optional<std::string> statusExplanation(sablemere::NodeID node, const sablemere::ScanTree& tree,
                                             std::string_view home);

}  // namespace ferrowind
