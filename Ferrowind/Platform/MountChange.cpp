/*
 * Compares two mount table readings by mount point first, so that only points listed on one side
 * alone go further. A vanished point is then paired with a new one of the same file system, which
 * makes a rename. What finds no partner is reported as an unmount or a mount.
 */
#include "Ferrowind/Platform/MountChange.hpp"

#include <algorithm>

#include "SablemereCore/Platform/MountTable.hpp"

namespace ferrowind {
namespace {

bool sameFileSystem(const sablemere::MountEntry& a, const sablemere::MountEntry& b) {
    return a.deviceMajor == b.deviceMajor && a.deviceMinor == b.deviceMinor && a.root == b.root;
}

bool listsPoint(const std::vector<sablemere::MountEntry>& entries, const std::string& point) {
    return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.mountPoint == point; });
}

}  // namespace

std::vector<MountChange> MountChange::between(const std::vector<sablemere::MountEntry>& before,
                                              const std::vector<sablemere::MountEntry>& after) {
    std::vector<const sablemere::MountEntry*> gone, added;
    for (const auto& entry : before) {
        if (!listsPoint(after, entry.mountPoint)) gone.push_back(&entry);
    }
    for (const auto& entry : after) {
        if (!listsPoint(before, entry.mountPoint)) added.push_back(&entry);
    }
    std::vector<MountChange> changes;
    std::vector<MountChange> renames;
    for (const auto* old : gone) {
        // A match uses up the added entry: its slot becomes null, so no second vanished mount can
        // claim it and the last loop skips it. With /a and /b gone and only /c new, all of one
        // file system, /a turns into a rename to /c and /b into an unmount.
        const auto moved = std::find_if(added.begin(), added.end(),
                                        [&](const auto* entry) { return entry && sameFileSystem(*old, *entry); });
        if (moved != added.end()) {
            renames.push_back({Kind::renamed, (*moved)->mountPoint});
            *moved = nullptr;
        } else {
            changes.push_back({Kind::unmounted, old->mountPoint});
        }
    }
    changes.insert(changes.end(), renames.begin(), renames.end());
    for (const auto* entry : added) {
        if (entry) changes.push_back({Kind::mounted, entry->mountPoint});
    }
    return changes;
}

}  // namespace ferrowind
