#pragma once
#include <string>

namespace ferrowind {

/// The place an alert draft is about: a mounted volume's own path, or a folder.
struct AlertTarget {
    /// Canonical; for a disk the volume's path.
    std::string path;
    /// What the editor calls the place.
    std::string name;
    bool isDisk = false;

    friend bool operator==(const AlertTarget&, const AlertTarget&) = default;
};

}  // namespace ferrowind
