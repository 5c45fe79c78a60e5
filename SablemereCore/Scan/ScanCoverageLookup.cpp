#include "SablemereCore/Scan/ScanCoverageLookup.hpp"

#include <algorithm>

namespace sablemere {

namespace {

/// Whether `inner` lies inside `outer`: `outer` is empty, or `inner` begins with `outer` and a slash.
bool liesInside(std::string_view inner, std::string_view outer) {
    if (outer.empty()) return true;
    return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/';
}

bool equalOrInside(std::string_view path, std::string_view root) { return path == root || liesInside(path, root); }

constexpr auto byComponents = [](std::string_view a, std::string_view b) { return ScanCoverage::inComponentOrder(a, b); };

}  // namespace

// In component order, whatever sorts between a path and a path inside it lies inside the first too (it
// begins with the first and then the lowest byte, the slash). So the roots inside a path directly follow
// the path's place, and a root holding a path is, or holds, the last root not after the path. Without
// giving up any root (a root inside another still counts for `reaches`), each root notes the outermost
// one that holds it: the roots inside that one follow it without a gap, so one pass finds it for all.
ScanCoverageLookup::ScanCoverageLookup(const ScanCoverage& coverage) {
    ordered_.reserve(coverage.roots.size());
    for (const std::string& root : coverage.roots) ordered_.push_back(root);
    // Stored roots are in byte order, which is already this order unless a name holds a byte below the slash.
    if (!std::is_sorted(ordered_.begin(), ordered_.end(), byComponents)) {
        std::sort(ordered_.begin(), ordered_.end(), byComponents);
    }
    ordered_.erase(std::unique(ordered_.begin(), ordered_.end()), ordered_.end());
    ordered_.shrink_to_fit();
    outermost_.resize(ordered_.size());
    for (std::size_t i = 0; i < ordered_.size(); ++i) {
        const bool held = i > 0 && liesInside(ordered_[i], ordered_[outermost_[i - 1]]);
        outermost_[i] = held ? outermost_[i - 1] : static_cast<std::uint32_t>(i);
    }
}

std::size_t ScanCoverageLookup::lowerBound(std::string_view path) const {
    const auto at = std::lower_bound(ordered_.begin(), ordered_.end(), path, byComponents);
    return static_cast<std::size_t>(at - ordered_.begin());
}

std::size_t ScanCoverageLookup::upperBound(std::string_view path) const {
    const auto at = std::upper_bound(ordered_.begin(), ordered_.end(), path, byComponents);
    return static_cast<std::size_t>(at - ordered_.begin());
}

bool ScanCoverageLookup::covers(std::string_view relativePath) const {
    const std::size_t after = upperBound(relativePath);
    return after > 0 && equalOrInside(relativePath, ordered_[outermost_[after - 1]]);
}

bool ScanCoverageLookup::reaches(std::string_view relativePath) const {
    const std::size_t after = upperBound(relativePath);
    return after < ordered_.size() && liesInside(ordered_[after], relativePath);
}

bool ScanCoverageLookup::holdsRoot(std::string_view relativePath) const {
    const std::size_t first = lowerBound(relativePath);
    return first < ordered_.size() && equalOrInside(ordered_[first], relativePath);
}

std::vector<std::string> ScanCoverageLookup::adding(std::string_view relativePath) const {
    if (covers(relativePath)) return ScanCoverage::defaultCoverage().roots;
    std::vector<std::string> remainders;
    const std::size_t skipped = relativePath.empty() ? 0 : relativePath.size() + 1;
    for (std::size_t i = upperBound(relativePath); i < ordered_.size() && liesInside(ordered_[i], relativePath); ++i) {
        remainders.push_back(ordered_[i].substr(skipped));
    }
    if (remainders.empty()) return {};
    return ScanCoverage::normalizedRoots(std::move(remainders));
}

std::size_t ScanCoverageLookup::memoryBytes() const {
    std::size_t bytes = ordered_.capacity() * sizeof(std::string) + outermost_.capacity() * sizeof(std::uint32_t);
    for (const std::string& root : ordered_) {
        if (root.capacity() > std::string().capacity()) bytes += root.capacity() + 1;
    }
    return bytes;
}

}  // namespace sablemere
