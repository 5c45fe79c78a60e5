#pragma once
#include <string>

#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

/// The result window's title and the status line under it.
struct ResultTitles {
    /// The source's name at the root, else the name of the folder on screen.
    static std::string title(const sablemere::ScanTree* tree, sablemere::NodeID currentRoot, const std::string& rootName);
    /// "Scanned just now · 1 object", "From the scan 3 hours ago · too little changed to rescan",
    /// "Scanning · 1,234 objects so far"; shorter in the compact layout, and after the source's name below the root.
    static std::string statusLine(const ResultState& result, sablemere::Date clock, bool compact, bool atRoot,
                                  const std::string& rootName, const TextLocale& locale = TextLocale::current());
};

}  // namespace ferrowind
