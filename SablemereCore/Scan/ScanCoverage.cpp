#include "SablemereCore/Scan/ScanCoverage.hpp"

#include <algorithm>
#include <iterator>

namespace sablemere {

namespace {

// Sorting through a lambda rather than a function pointer lets the comparison be inlined into the sort.
constexpr auto byComponents = [](std::string_view a, std::string_view b) { return ScanCoverage::inComponentOrder(a, b); };

/// Whether `inner` lies inside `outer`: `outer` is empty, or `inner` begins with `outer` and a slash.
bool liesInside(std::string_view inner, std::string_view outer) {
    if (outer.empty()) return true;
    return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/';
}

bool equalOrInside(std::string_view path, std::string_view root) {
    return path == root || liesInside(path, root);
}

std::string withoutEmptyComponents(std::string_view path) {
    std::string result;
    result.reserve(path.size());
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) {
            if (!result.empty()) result.push_back('/');
            result.append(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return result;
}

}  // namespace

std::vector<std::string> ScanCoverage::normalizedRoots(std::vector<std::string> paths) {
    for (auto& path : paths) path = withoutEmptyComponents(path);
    if (paths.empty()) return paths;
    // Ordered component by component (the slash below every other byte), a root is followed directly by
    // the roots inside it: whatever sorts between "a" and "a/x" begins with "a" and then the lowest byte.
    // So one pass that keeps each root not inside the last one kept drops every nested root.
    std::sort(paths.begin(), paths.end(), byComponents);
    if (paths.front().empty()) return {std::string()};
    std::size_t kept = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (kept > 0 && (paths[i] == paths[kept - 1] || liesInside(paths[i], paths[kept - 1]))) continue;
        if (i != kept) paths[kept] = std::move(paths[i]);
        ++kept;
    }
    paths.resize(kept);
    // Paths are compared as the disk compares names, by their bytes.
    std::sort(paths.begin(), paths.end());
    return paths;
}

const ScanCoverage& ScanCoverage::defaultCoverage() {
    // Never destroyed: background work may still read it while the exit handlers run.
    static const ScanCoverage* const whole = new ScanCoverage{normalizedRoots({std::string()})};
    return *whole;
}

bool ScanCoverage::isComplete() const { return roots.size() == 1 && roots.front().empty(); }

bool ScanCoverage::covers(std::string_view relativePath) const {
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
        return equalOrInside(relativePath, root);
    });
}

bool ScanCoverage::reaches(std::string_view relativePath) const {
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
        return root != relativePath && liesInside(root, relativePath);
    });
}

std::vector<std::string> ScanCoverage::adding(std::string_view relativePath, const std::vector<std::string>& roots) {
    if (ScanCoverage{roots}.covers(relativePath)) return defaultCoverage().roots;
    std::vector<std::string> remainders;
    for (const auto& root : roots) {
        if (relativePath.empty()) {
            remainders.emplace_back(root);
        } else if (liesInside(root, relativePath)) {
            remainders.emplace_back(std::string_view(root).substr(relativePath.size() + 1));
        }
    }
    if (remainders.empty()) return {};
    return normalizedRoots(std::move(remainders));
}

ScanCoverage ScanCoverage::overlap(const ScanCoverage& a, const ScanCoverage& b) {
    if (a.roots.empty() || b.roots.empty()) return {};
    // A root of one side is kept when a root of the other holds it (or equals it). Normalised and ordered
    // component by component, the only root of a side that can hold a path is the last one not after it:
    // whatever lies between a root and a path inside it is inside the root too, and roots do not nest.
    std::vector<std::string> x = normalizedRoots(a.roots);
    std::vector<std::string> y = normalizedRoots(b.roots);
    std::sort(x.begin(), x.end(), byComponents);
    std::sort(y.begin(), y.end(), byComponents);
    const auto heldBy = [](const std::vector<std::string>& roots, const std::string& path) {
        const auto after = std::upper_bound(roots.begin(), roots.end(), path, byComponents);
        return after != roots.begin() && equalOrInside(path, *std::prev(after));
    };
    std::vector<std::string> kept;
    for (const auto& root : y) {
        if (heldBy(x, root)) kept.push_back(root);
    }
    for (const auto& root : x) {
        if (heldBy(y, root)) kept.push_back(root);
    }
    return ScanCoverage{normalizedRoots(std::move(kept))};
}

}  // namespace sablemere

std::size_t std::hash<sablemere::ScanCoverage>::operator()(const sablemere::ScanCoverage& coverage) const noexcept {
    std::size_t seed = std::hash<std::size_t>{}(coverage.roots.size());
    for (const auto& root : coverage.roots) {
        seed ^= std::hash<std::string>{}(root) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}
