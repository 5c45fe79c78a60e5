#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace sablemere {

/// An owner of places on the disk: an installed application or a system owner. Two values with the same
/// key are the same owner, whatever their names; hashing uses the key alone.
struct OwnerIdentity {
    /// "app:" and an application identifier, or "system:macos", "system:no-owner", "system:other-apps", or
    /// "name:" and a folder name.
    std::string key;
    /// The name shown to the user.
    std::string name;

    friend bool operator==(const OwnerIdentity& a, const OwnerIdentity& b) { return a.key == b.key; }
};

}  // namespace sablemere

template <> struct std::hash<sablemere::OwnerIdentity> {
    std::size_t operator()(const sablemere::OwnerIdentity& owner) const noexcept {
        return std::hash<std::string>{}(owner.key);
    }
};
