#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

/// The names of the applications that own folders, for rows, the inspector, the map and the agent.
/// Names come from the installed applications' desktop entries (the owner index); any thread.
struct OwnerNames {
    OwnerNames() = delete;

    /// Asks the shared owner-index store for its index in the background; its answers feed the names.
    static void startLoading();

    /// The display name of the application the identifier stands for, or the identifier itself.
    static std::string name(std::string_view bundleID);

    /// The owners along the item's folder chain, outermost first, joined with " › "; none without owners.
    static std::optional<std::string> chainText(sablemere::NodeID node, const sablemere::ScanTree& tree);

    /// "belongs to Maps" for a folder named after an application, else "part of A › B", else none.
    static std::optional<std::string> ownerText(sablemere::NodeID node, const sablemere::ScanTree& tree);
};

}  // namespace ferrowind
