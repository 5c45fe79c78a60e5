#pragma once
#include <cstdint>
#include <optional>

#include "SablemereCore/Maps/ColorGroup.hpp"

namespace sablemere {

/// What the map paints for a node in one colour mode.
class NodeColor {
public:
    enum class Kind : std::uint8_t {
        group,    ///< the node's colour group
        share,    ///< the fraction (0 to 1) of the node's bytes that have the mode's property
        ratio,    ///< allocated bytes divided by logical bytes
        mixed,    ///< the node's bytes have no dominant group
        unknown,  ///< nothing can be said
    };

    NodeColor() = default;
    static NodeColor group(ColorGroup group) {
        NodeColor color(Kind::group);
        color.group_ = std::move(group);
        return color;
    }
    static NodeColor share(double fraction) { return NodeColor(Kind::share, fraction); }
    static NodeColor ratio(double value) { return NodeColor(Kind::ratio, value); }
    static NodeColor mixed() { return NodeColor(Kind::mixed); }
    static NodeColor unknown() { return NodeColor(Kind::unknown); }

    Kind kind() const { return kind_; }
    /// The group of a group colour; null otherwise.
    const ColorGroup* colorGroup() const { return kind_ == Kind::group ? &group_ : nullptr; }
    /// The fraction of a share or the value of a ratio; none otherwise.
    std::optional<double> value() const {
        return kind_ == Kind::share || kind_ == Kind::ratio ? std::optional<double>(value_) : std::nullopt;
    }

    friend bool operator==(const NodeColor&, const NodeColor&) = default;

private:
    explicit NodeColor(Kind kind, double value = 0) : kind_(kind), value_(value) {}

    Kind kind_ = Kind::unknown;
    double value_ = 0;
    ColorGroup group_;
};

}  // namespace sablemere
