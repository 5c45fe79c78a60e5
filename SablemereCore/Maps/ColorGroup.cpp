/*
 * Builds the tagged values that name a colour group and defines their equality and hash. The
 * factories set the kind and the one field that goes with it, the owner or the payload byte; the
 * readers check the kind first, since the byte means a category in one kind and a date group in
 * another.
 */
#include "SablemereCore/Maps/ColorGroup.hpp"

namespace sablemere {

ColorGroup ColorGroup::owner(OwnerIdentity owner) {
    ColorGroup group(Kind::owner);
    group.owner_ = std::move(owner);
    return group;
}

ColorGroup ColorGroup::content(ContentCategory category) {
    ColorGroup group(Kind::content);
    group.payload_ = rawValue(category);
    return group;
}

ColorGroup ColorGroup::date(DateGroup dateGroup) {
    ColorGroup group(Kind::date);
    group.payload_ = rawValue(dateGroup);
    return group;
}

std::optional<ContentCategory> ColorGroup::contentCategory() const {
    if (kind_ != Kind::content) return std::nullopt;
    return sablemere::contentCategory(payload_);
}

std::optional<DateGroup> ColorGroup::dateGroup() const {
    if (kind_ != Kind::date) return std::nullopt;
    return sablemere::dateGroup(payload_);
}

std::optional<std::string> ColorGroup::ownerKey() const {
    switch (kind_) {
        case Kind::owner: return owner_.key;
        case Kind::macOS: return "system:macos";
        case Kind::noOwner: return "system:no-owner";
        case Kind::otherApps: return "system:other-apps";
        default: return std::nullopt;
    }
}

// Kinds are compared first, so a content group and a date group with the same byte stay different;
// the fixed groups are equal by kind alone.
bool operator==(const ColorGroup& a, const ColorGroup& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case ColorGroup::Kind::owner: return a.owner_.key == b.owner_.key;
        case ColorGroup::Kind::content:
        case ColorGroup::Kind::date: return a.payload_ == b.payload_;
        default: return true;
    }
}

}  // namespace sablemere

// Must use only what equality compares: hashing an owner's name as well would part equal groups.
// Category 9 gives 9 * 31 + 1 = 280.
std::size_t std::hash<sablemere::ColorGroup>::operator()(const sablemere::ColorGroup& group) const noexcept {
    using Kind = sablemere::ColorGroup::Kind;
    const std::size_t kind = static_cast<std::size_t>(group.kind_);
    switch (group.kind_) {
        case Kind::owner: return std::hash<std::string>{}(group.owner_.key) * 31 + kind;
        case Kind::content:
        case Kind::date: return static_cast<std::size_t>(group.payload_) * 31 + kind;
        default: return kind;
    }
}
