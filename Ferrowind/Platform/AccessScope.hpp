#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace ferrowind {

/// Starting and stopping read access to a granted place. Linux has no sandbox to open, so both do nothing
/// but count; the counts make the rule that every start has its one stop checkable, and `refuses` lets a
/// test stand in for a system that says no.
class AccessScope {
public:
    AccessScope() = default;
    AccessScope(const AccessScope&) = delete;
    AccessScope& operator=(const AccessScope&) = delete;

    /// Starts access to the place at `path`; false (and nothing counted) when refused.
    bool start(std::string_view path);
    void stop(std::string_view path);

    /// Starts and stops counted for one path, and in all.
    std::size_t starts(std::string_view path) const;
    std::size_t stops(std::string_view path) const;
    std::size_t totalStarts() const;
    std::size_t totalStops() const;
    /// Paths started more often than stopped, with the difference (negative: stopped too often).
    std::map<std::string, long, std::less<>> unbalanced() const;

    /// For tests: answers whether a start at that path is refused.
    std::function<bool(std::string_view path)> refuses;

    /// The process's scope.
    static AccessScope& shared();

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::size_t, std::less<>> starts_;
    std::map<std::string, std::size_t, std::less<>> stops_;
};

}  // namespace ferrowind
