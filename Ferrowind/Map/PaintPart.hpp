#pragma once
#include <cstdint>

#include "Ferrowind/Map/HSBColor.hpp"
#include "SablemereCore/Maps/ColorGroup.hpp"

namespace ferrowind {

/// One coloured share of a node's allocated bytes; identified by its group where parts are listed.
struct PaintPart {
    sablemere::ColorGroup group;
    /// At least 1.
    std::int64_t bytes = 0;
    /// The flat colour (depth 0).
    HSBColor color;

    friend bool operator==(const PaintPart&, const PaintPart&) = default;
};

}  // namespace ferrowind
