#pragma once
#include <string>

#include "Ferrowind/Results/ItemProblem.hpp"
#include "SablemereCore/Platform/Expected.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class DirectoryLister;
class ScanTree;
}  // namespace sablemere

namespace ferrowind {

/// Whether the scanned item `node` is still what its path holds: same file identifier (when both sides
/// have one) and a kind that fits the recorded one, looked at with one status call that follows no final
/// link. Answers the path to act on, as raw bytes: a name that was not UTF-8 is found again in its folder
/// by its shown name and file identifier, since the tree keeps only its decoded form. The lister is the
/// system's unless a test injects failures.
sablemere::Expected<std::string, ItemProblem> checkItem(const sablemere::ScanTree& tree, sablemere::NodeID node);
sablemere::Expected<std::string, ItemProblem> checkItem(const sablemere::ScanTree& tree, sablemere::NodeID node,
                                                        const sablemere::DirectoryLister& lister);

}  // namespace ferrowind
