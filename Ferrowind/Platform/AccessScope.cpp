/*
 * Keeps two tallies per path, one of starts and one of stops, behind a single mutex, and compares
 * them on request. Nothing is opened or closed; a start can only be refused by the hook, and then
 * leaves no trace in the tallies.
 */
#include "Ferrowind/Platform/AccessScope.hpp"

namespace ferrowind {

namespace {

std::size_t countOf(const std::map<std::string, std::size_t, std::less<>>& counts, std::string_view path) {
    const auto found = counts.find(path);
    return found == counts.end() ? 0 : found->second;
}

std::size_t total(const std::map<std::string, std::size_t, std::less<>>& counts) {
    std::size_t sum = 0;
    for (const auto& [path, count] : counts) sum += count;
    return sum;
}

}  // namespace

bool AccessScope::start(std::string_view path) {
    // Asked before the lock is taken, so the hook may itself read the counts without a deadlock.
    if (refuses && refuses(path)) return false;
    const std::lock_guard lock(mutex_);
    // The lookup takes the view as it is; a string is built only for a path not seen before.
    auto found = starts_.find(path);
    if (found == starts_.end()) found = starts_.emplace(std::string(path), 0).first;
    ++found->second;
    return true;
}

// Counts a path that was never started as well, which is how a stray stop becomes visible.
void AccessScope::stop(std::string_view path) {
    const std::lock_guard lock(mutex_);
    auto found = stops_.find(path);
    if (found == stops_.end()) found = stops_.emplace(std::string(path), 0).first;
    ++found->second;
}

std::size_t AccessScope::starts(std::string_view path) const {
    const std::lock_guard lock(mutex_);
    return countOf(starts_, path);
}

std::size_t AccessScope::stops(std::string_view path) const {
    const std::lock_guard lock(mutex_);
    return countOf(stops_, path);
}

std::size_t AccessScope::totalStarts() const {
    const std::lock_guard lock(mutex_);
    return total(starts_);
}

std::size_t AccessScope::totalStops() const {
    const std::lock_guard lock(mutex_);
    return total(stops_);
}

// Two starts and one stop give 1, a stop alone gives -1, and one of each gives 0 and is left out.
std::map<std::string, long, std::less<>> AccessScope::unbalanced() const {
    const std::lock_guard lock(mutex_);
    std::map<std::string, long, std::less<>> differences;
    for (const auto& [path, count] : starts_) differences[path] += static_cast<long>(count);
    for (const auto& [path, count] : stops_) differences[path] -= static_cast<long>(count);
    std::erase_if(differences, [](const auto& entry) { return entry.second == 0; });
    return differences;
}

AccessScope& AccessScope::shared() {
    static AccessScope scope;
    return scope;
}

}  // namespace ferrowind
