#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "SablemereCore/Platform/Saturating.hpp"

namespace sablemere {

/// One item that changed between two snapshots of a place; items are the same when their relative
/// paths are, so a renamed folder disappears under its old name and appears under its new one.
struct SnapshotChange {
    enum class Kind : std::uint8_t { grew = 0, shrank = 1, appeared = 2, disappeared = 3 };

    Kind kind = Kind::grew;
    /// Below the compared root; "" for the root itself.
    std::string relativePath;
    std::string path;
    /// Anything but a directory or a package.
    bool isFile = false;
    /// Absent for `appeared`.
    std::optional<std::int64_t> before;
    /// Absent for `disappeared`.
    std::optional<std::int64_t> after;
    /// The change may partly come from what a scan failed to read.
    bool isUncertain = false;
    /// For `appeared` and `disappeared`: the other snapshot keeps only folders above a threshold, so the place
    /// may have been there, under it, rather than come or gone; false once it is known to have come or gone.
    bool mayHaveCrossedThreshold = false;

    /// `after` minus `before`, a missing size counting as 0.
    std::int64_t difference() const;
    /// `relativePath` before its last "/"; "" when it has none.
    std::string_view parentRelativePath() const;

    friend bool operator==(const SnapshotChange&, const SnapshotChange&) = default;
};

inline std::int64_t SnapshotChange::difference() const {
    return saturatingSubtract(after.value_or(0), before.value_or(0));
}

inline std::string_view SnapshotChange::parentRelativePath() const {
    const std::size_t slash = relativePath.rfind('/');
    return slash == std::string::npos ? std::string_view() : std::string_view(relativePath).substr(0, slash);
}

}  // namespace sablemere
