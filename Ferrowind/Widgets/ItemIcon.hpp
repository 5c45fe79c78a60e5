#pragma once
#include <string_view>

#include <QString>

#include "SablemereCore/Scan/NodeKind.hpp"

class QIcon;

namespace ferrowind {

/// The icon of an item by its kind and name: one icon per file type (MIME type), so that a table of
/// thousands of files of one type asks the type database once. Items of one type share one QIcon (the
/// same cache key). Never a null icon: without an icon theme a drawn one stands in. GUI thread only.
const QIcon& itemIcon(sablemere::NodeKind kind, std::string_view name);

/// The type the icon stands for: a MIME type name ("image/jpeg", "inode/directory").
QString itemIconType(sablemere::NodeKind kind, std::string_view name);

}  // namespace ferrowind
