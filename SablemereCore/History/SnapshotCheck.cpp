#include "SablemereCore/History/SnapshotCheck.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "SablemereCore/History/FolderListing.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {
namespace {

SnapshotCheck::CannotCheck::Reason reasonOf(int errorNumber) {
    using Reason = SnapshotCheck::CannotCheck::Reason;
    switch (errorNumber) {
    case ENOENT: return Reason::missing;
    // The folder is opened without following a final symbolic link, which then fails with ELOOP.
    case ENOTDIR:
    case ELOOP: return Reason::notAFolder;
    default: return Reason::unreadable;
    }
}

}  // namespace

std::optional<SnapshotCheck::Difference> SnapshotCheck::differences(std::span<const LiveEntry> listing,
                                                                    const std::unordered_set<std::string>& known,
                                                                    std::int64_t threshold) {
    std::unordered_set<std::string> composedKnown;
    composedKnown.reserve(known.size());
    for (const std::string& name : known) composedKnown.insert(composedForm(name));

    // The listed folders' composed names, kept with their entries for the second look.
    std::vector<std::pair<const LiveEntry*, std::string>> folders;
    std::unordered_set<std::string> listed;
    for (const LiveEntry& entry : listing) {
        if (!isFolderLike(entry.kind)) continue;
        std::string composed = composedForm(entry.name);
        listed.insert(composed);
        folders.emplace_back(&entry, std::move(composed));
    }

    // Composed forms are UTF-8, whose byte order is the code-point order.
    const std::string* firstMissing = nullptr;
    for (const std::string& name : composedKnown) {
        if (listed.contains(name)) continue;
        if (!firstMissing || name < *firstMissing) firstMissing = &name;
    }
    if (firstMissing) return Difference::disappeared(*firstMissing);

    for (const auto& [entry, composed] : folders) {
        if (!composedKnown.contains(composed) && entry->allocated >= threshold) return Difference::appeared(entry->name);
    }
    return std::nullopt;
}

Expected<std::optional<SnapshotCheck::Difference>, SnapshotCheck::CannotCheck>
SnapshotCheck::check(const FileURL& folder, const std::unordered_set<std::string>& known, std::int64_t threshold,
                     const FolderListing& lister) {
    auto listing = lister.entries(folder, known);
    if (!listing) return Unexpected{CannotCheck{reasonOf(listing.error().code), listing.error()}};
    return differences(*listing, known, threshold);
}

Expected<std::optional<SnapshotCheck::Difference>, SnapshotCheck::CannotCheck>
SnapshotCheck::check(const FileURL& folder, const std::unordered_set<std::string>& known, std::int64_t threshold) {
    return check(folder, known, threshold, FolderListing());
}

}  // namespace sablemere
