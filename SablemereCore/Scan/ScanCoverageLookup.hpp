#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/Scan/ScanCoverage.hpp"

namespace sablemere {

/// A coverage made ready for many questions: each is a binary search over its roots instead of a walk
/// along all of them, which a caller that asks per item (every folder of a comparison, every row of a list)
/// cannot afford when a coverage has thousands of roots. Built once per coverage, read from any thread.
///
/// The answers are those of `ScanCoverage` for the same roots, whatever they are: roots need not be
/// normalised (nested, repeated, empty components, out of order) and paths compare by their bytes.
class ScanCoverageLookup {
public:
    /// Nothing read.
    ScanCoverageLookup() = default;
    explicit ScanCoverageLookup(const ScanCoverage& coverage);

    /// Whether `relativePath` was read in full: as `ScanCoverage::covers`.
    bool covers(std::string_view relativePath) const;
    /// Whether a read root lies strictly below `relativePath`: as `ScanCoverage::reaches`.
    bool reaches(std::string_view relativePath) const;
    /// Whether a root equals `relativePath` or lies below it; the empty path holds every root.
    bool holdsRoot(std::string_view relativePath) const;
    /// The roots below `relativePath`, made relative to it: as `ScanCoverage::adding` with these roots.
    std::vector<std::string> adding(std::string_view relativePath) const;

    std::size_t memoryBytes() const;

private:
    /// The first root not before `path` in the lookup's order.
    std::size_t lowerBound(std::string_view path) const;
    /// The first root after `path` in the lookup's order.
    std::size_t upperBound(std::string_view path) const;

    /// The roots, distinct, ordered component by component (the slash below every other byte), so
    /// that the roots inside any path directly follow the path's own place.
    std::vector<std::string> ordered_;
    /// For each root, the position of the outermost root that holds it (its own when none does).
    std::vector<std::uint32_t> outermost_;
};

}  // namespace sablemere
