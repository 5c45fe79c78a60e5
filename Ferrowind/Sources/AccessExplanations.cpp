/*
 * Keeps a set of strings as one array under a single defaults key; save replaces it whole, so
 * adding an entry means reading the set, inserting and saving again.
 */
#include "Ferrowind/Sources/AccessExplanations.hpp"

#include <vector>

#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"

namespace ferrowind {

void AccessExplanations::save(const std::set<std::string>& explained) const {
    // A set iterates in ascending byte order, which is the stored order.
    defaults_->set(key, std::vector<std::string>(explained.begin(), explained.end()));
}

std::set<std::string> AccessExplanations::explained() const {
    const auto stored = defaults_->stringArray(key);
    if (!stored) return {};
    return {stored->begin(), stored->end()};
}

std::string AccessExplanations::entry(const VolumeEntry& volume) {
    // The prefix keeps a volume's entry from equalling the plain "home" entry.
    return "volume:" + (volume.volumeUUID ? *volume.volumeUUID : volume.url.fileSystemPath());
}

}  // namespace ferrowind
