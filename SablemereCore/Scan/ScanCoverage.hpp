#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sablemere {

/// The parts of a source that one scan read, as paths relative to the scan root ("a/b", no leading slash).
/// A single empty path means the whole source; no roots at all means nothing was read.
///
/// Coverages built by the operations below are normalised: roots without empty components, distinct,
/// none inside another, in ascending byte order. Roots keep the bytes of the names they stand for: two
/// names that differ only in Unicode normalisation are two folders on Linux, and two roots.
struct ScanCoverage {
    std::vector<std::string> roots;

    /// The normalised roots of any sequence of paths.
    template <class Paths> static std::vector<std::string> sortedUniqueRoots(const Paths& paths) {
        std::vector<std::string> list;
        for (const auto& path : paths) list.emplace_back(path);
        return normalizedRoots(std::move(list));
    }
    static std::vector<std::string> normalizedRoots(std::vector<std::string> paths);
    /// Byte order with the slash below every other byte: paths compared component by component, so that
    /// whatever lies inside a path follows it directly ("a", "a/b", "a b", not "a", "a b", "a/b").
    static bool inComponentOrder(std::string_view a, std::string_view b) {
        const std::size_t common = a.size() < b.size() ? a.size() : b.size();
        for (std::size_t i = 0; i < common; ++i) {
            if (a[i] == b[i]) continue;
            const auto rank = [](char c) { return c == '/' ? -1 : static_cast<int>(static_cast<unsigned char>(c)); };
            return rank(a[i]) < rank(b[i]);
        }
        return a.size() < b.size();
    }

    /// The whole source: the single empty root.
    static const ScanCoverage& defaultCoverage();
    static const ScanCoverage& whole() { return defaultCoverage(); }

    bool isComplete() const;
    /// Whether `relativePath` was read in full.
    bool covers(std::string_view relativePath) const;
    /// Whether a read root lies strictly below `relativePath` (a root equal to it does not count).
    bool reaches(std::string_view relativePath) const;
    // Both walk every root: whoever asks about many paths asks a `ScanCoverageLookup` made once instead.

    /// The roots below `relativePath`, made relative to it: the read sub-folders of a partly read folder.
    /// The single empty root when the path was read in full; no roots when nothing below it was.
    static std::vector<std::string> adding(std::string_view relativePath, const std::vector<std::string>& roots);

    /// What both coverages read.
    static ScanCoverage overlap(const ScanCoverage& a, const ScanCoverage& b);

    friend bool operator==(const ScanCoverage&, const ScanCoverage&) = default;
};

}  // namespace sablemere

template <> struct std::hash<sablemere::ScanCoverage> {
    std::size_t operator()(const sablemere::ScanCoverage& coverage) const noexcept;
};
