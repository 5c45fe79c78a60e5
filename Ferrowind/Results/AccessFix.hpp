#pragma once
#include <functional>
#include <memory>
#include <string>

#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

/// Ties a warning to the item it stands beside: the tree, the item, the home folder and what "Rescan" does
/// (every view passes the model's rescan).
struct AccessFix {
    std::shared_ptr<const sablemere::ScanTree> tree;
    sablemere::NodeID node;
    std::string home;
    std::function<void()> rescan;
};

}  // namespace ferrowind
