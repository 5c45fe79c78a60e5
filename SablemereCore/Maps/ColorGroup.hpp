#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "SablemereCore/Maps/ContentCategory.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Maps/OwnerIdentity.hpp"

namespace sablemere {

/// What colours a node in a colour mode: an owner, a content category, a date group, or one of the
/// fixed groups. Two owner groups are equal when their owners' keys are, whatever their names.
class ColorGroup {
public:
    enum class Kind : std::uint8_t { owner, content, date, macOS, noOwner, otherApps, hidden, visible, unknown };

    ColorGroup() = default;
    static ColorGroup owner(OwnerIdentity owner);
    static ColorGroup content(ContentCategory category);
    static ColorGroup date(DateGroup group);
    static ColorGroup macOS() { return ColorGroup(Kind::macOS); }
    static ColorGroup noOwner() { return ColorGroup(Kind::noOwner); }
    static ColorGroup otherApps() { return ColorGroup(Kind::otherApps); }
    static ColorGroup hidden() { return ColorGroup(Kind::hidden); }
    static ColorGroup visible() { return ColorGroup(Kind::visible); }
    static ColorGroup unknown() { return ColorGroup(Kind::unknown); }

    Kind kind() const { return kind_; }
    /// The owner of an owner group; null for every other group.
    const OwnerIdentity* ownerValue() const { return kind_ == Kind::owner ? &owner_ : nullptr; }
    std::optional<ContentCategory> contentCategory() const;
    std::optional<DateGroup> dateGroup() const;
    /// The owner key the group stands for: an owner group's key, "system:macos", "system:no-owner" or
    /// "system:other-apps"; none for the other groups.
    std::optional<std::string> ownerKey() const;

    friend bool operator==(const ColorGroup& a, const ColorGroup& b);

private:
    explicit ColorGroup(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::unknown;
    std::uint8_t payload_ = 0;  // the category or date group
    OwnerIdentity owner_;

    friend struct std::hash<ColorGroup>;
};

}  // namespace sablemere

template <> struct std::hash<sablemere::ColorGroup> {
    std::size_t operator()(const sablemere::ColorGroup& group) const noexcept;
};
