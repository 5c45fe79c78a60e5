#pragma once
#include <string>

#include "SablemereCore/Scan/IssueKind.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"

namespace ferrowind {

/// The name of an item kind: "Folder", "File", "Symbolic link"...
std::string displayName(sablemere::NodeKind kind);
/// The short name of a reason why an item was not read: "Access denied"...
std::string displayName(sablemere::IssueKind kind);
/// The sentence shown when the scanned location itself could not be read.
std::string rootMessage(sablemere::IssueKind kind);

}  // namespace ferrowind
