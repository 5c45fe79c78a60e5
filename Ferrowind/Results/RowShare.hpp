#pragma once
#include <cstdint>
#include <string>

#include "Ferrowind/Model/ChildRow.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"

namespace ferrowind {

/// A row's share of its folder's size as the contents list shows it: "12.5%", or "—" where the share
/// would mislead (no folder total, another volume, an unknown size, or nothing counted of an unread item).
struct RowShare {
    std::string text;
    bool isMeasured = false;

    static RowShare make(const ChildRow& row, std::int64_t folderTotal, const sablemere::NumberLocale& locale);

    friend bool operator==(const RowShare&, const RowShare&) = default;
};

}  // namespace ferrowind
