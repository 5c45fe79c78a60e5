/*
 * Keeps an ordered list of folders in the user defaults, translating between the stored form and
 * canonical paths, and offers large coding agent folders once per disk. Older keys are migrated in
 * the constructor, before the list can be read through the object. Edits to the list go through
 * one function that applies them to the value found at writing time, so callers describe a change
 * instead of handing over a list read earlier. The offer to a disk is recorded separately from the
 * favourites.
 */
#include "Ferrowind/Sidebar/FolderFavorites.hpp"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {
namespace {

using sablemere::ScopeResolver;

constexpr std::string_view homeMark = "~";

// Trailing slashes go first, so "/a/b/" and "/a/b" become the same entry. Finding, removing and
// recognising the home folder are plain string comparisons that depend on this.
std::string canonical(std::string_view path) {
    return ScopeResolver::canonicalPath(sablemere::withoutTrailingSlashes(path));
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // The root "/" has nothing after its slash and is shown as the whole path.
    return last.empty() ? path : last;
}

// Empty parts are dropped, so "a//b/" gives "a" and "b". The parts are views into the path, which
// must outlive them.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

/// The stored list as canonical paths, repeats dropped; empty when it is no list of strings. None stored yet is
/// the first start's list, the home folder alone.
std::vector<std::string> storedPaths(const std::optional<nlohmann::json>& stored, const std::string& homePath) {
    std::vector<std::string> list;
    if (!stored) return {homePath};
    if (!stored->is_array()) return list;
    std::unordered_set<std::string> seen;
    for (const auto& entry : *stored) {
        // A single entry of another type empties the whole list, not just its own place.
        if (!entry.is_string()) return {};
        const auto& text = entry.get_ref<const std::string&>();
        std::string path = text == homeMark ? homePath : canonical(text);
        // The first occurrence keeps its position. The home mark is expanded before this test, so
        // "~" and the home folder's full path count as one.
        if (seen.insert(path).second) list.push_back(std::move(path));
    }
    return list;
}

// The reverse of storedPaths. Writing the mark instead of the path lets the entry follow whichever
// home folder is passed at the next read.
nlohmann::json storedForm(const std::vector<std::string>& paths, const std::string& homePath) {
    auto stored = nlohmann::json::array();
    for (const auto& path : paths) stored.push_back(path == homePath ? std::string(homeMark) : path);
    return stored;
}

}  // namespace

FolderFavorites::FolderFavorites(UserDefaults& defaults, FolderItem::UserFolders userFolders)
    : defaults_(defaults), userFolders_(std::move(userFolders)) {
    migrateLegacyKeys();
}

void FolderFavorites::migrateLegacyKeys() {
    // Only a key still there is removed: a removal takes the settings' lock, and a start must not wait for
    // another process's write over nothing.
    for (const auto key : {hiddenKey, recentKey}) {
        if (defaults_.contains(key)) defaults_.removeObject(key);
    }
    if (defaults_.stringArray(favoritesKey)) return;
    // A first start has nothing to move over: the list nobody stored yet reads as the home folder alone, and
    // writing it would wait on the lock for nothing.
    const bool pinned = defaults_.contains(pinnedKey);
    // A favourites value that is present but is no list of strings gets past this point and is
    // replaced below.
    if (!pinned && !defaults_.contains(favoritesKey)) return;
    // The home folder comes first, then the pinned folders in their old order; repeats may be
    // stored here, as reading drops them.
    std::vector<std::string> list{std::string(homeMark)};
    for (const auto& pinned : defaults_.stringArray(pinnedKey).value_or(std::vector<std::string>{})) {
        list.push_back(canonical(pinned));
    }
    // Another process may have moved them over since, and changed its list already.
    defaults_.update(favoritesKey, [list](const std::optional<nlohmann::json>& stored) {
        const bool isList = stored && stored->is_array() &&
                            std::all_of(stored->begin(), stored->end(), [](const auto& entry) { return entry.is_string(); });
        return isList ? stored : std::optional<nlohmann::json>(nlohmann::json(list));
    });
    if (pinned) defaults_.removeObject(pinnedKey);
}

std::vector<std::string> FolderFavorites::paths(std::string_view home) const {
    return storedPaths(defaults_.object(favoritesKey), canonical(home));
}

UserDefaults::Written FolderFavorites::insert(std::string_view path, std::optional<std::int64_t> index, std::string_view home) {
    sablemere::assertMainThread("FolderFavorites::insert");
    const std::string folder = canonical(path);
    return change(home, [index, folder](std::vector<std::string>& list) {
        auto target = index.value_or(static_cast<std::int64_t>(list.size()));
        if (const auto found = std::find(list.begin(), list.end(), folder); found != list.end()) {
            // Taking the folder out shifts everything behind it forward by one. Moving a to index
            // 2 in [a, b, c] gives target 1 and the list [b, a, c]; without the step back it would
            // land behind c.
            if (found - list.begin() < target) --target;
            list.erase(found);
        }
        // Clamped after the removal, against the shortened list; a negative index means the front.
        target = std::clamp<std::int64_t>(target, 0, static_cast<std::int64_t>(list.size()));
        list.insert(list.begin() + target, folder);
    });
}

UserDefaults::Written FolderFavorites::remove(std::string_view path, std::string_view home) {
    sablemere::assertMainThread("FolderFavorites::remove");
    const std::string folder = canonical(path);
    // A folder that is not listed changes nothing. Removing the last one stores an empty list,
    // which stays empty on reading, unlike a list never stored.
    return change(home, [folder](std::vector<std::string>& list) { std::erase(list, folder); });
}

UserDefaults::Written FolderFavorites::change(std::string_view home, const std::function<void(std::vector<std::string>&)>& edit) {
    const std::string homePath = canonical(home);
    // Made to the list as stored at the time of the write, which another process may have changed since it was
    // read here. The sidebar would otherwise show a list that is gone at the next start.
    return defaults_.changeOrPutBack(favoritesKey, [&] {
        return defaults_.update(favoritesKey, [edit, homePath](const std::optional<nlohmann::json>& stored) {
            // The edit sees canonical paths with the home folder spelled out. With nothing stored
            // it starts from the home folder alone, so a first insert of /a at the end stores
            // ["~", "/a"].
            auto list = storedPaths(stored, homePath);
            edit(list);
            return std::optional<nlohmann::json>(storedForm(list, homePath));
        });
    });
}

std::vector<FolderItem> FolderFavorites::items(std::string_view home) const {
    const std::string homePath = canonical(home);
    std::vector<FolderItem> made;
    for (auto& path : paths(home)) {
        FolderItem item;
        item.isHome = path == homePath;
        item.name = item.isHome ? localized("Home") : lastComponent(path);
        // The symbol has to be found before the path is moved into the item, which leaves the
        // local string unusable.
        item.symbol = FolderItem::symbolFor(path, homePath, userFolders_);
        item.path = std::move(path);
        made.push_back(std::move(item));
    }
    return made;
}

UserDefaults::Written FolderFavorites::write(const std::vector<std::string>& paths, std::string_view home) {
    // The paths are taken as given. The home folder must be in its canonical form here to be
    // stored as the mark.
    return change(home, [paths](std::vector<std::string>& list) { list = paths; });
}

std::optional<sablemere::NodeID> FolderFavorites::agentFolder(const sablemere::AgentPlaces::Place& place,
                                                              sablemere::NodeID home, const sablemere::ScanTree& tree) {
    // Goes down one level per path component, matching names exactly, and gives up at the first
    // one missing from the scan.
    sablemere::NodeID node = home;
    for (const auto component : components(place.path)) {
        std::optional<sablemere::NodeID> found;
        for (const auto child : tree.children(node)) {
            if (tree.name(child) == component) {
                found = child;
                break;
            }
        }
        if (!found) return std::nullopt;
        node = *found;
    }
    // The limit itself is large enough: a folder of exactly 100,000,000 allocated bytes qualifies.
    if (!sablemere::isFolderLike(tree.kind(node)) || tree.allocated(node) < agentFolderLimit) return std::nullopt;
    return node;
}

bool FolderFavorites::offerAgentFolders(const sablemere::ScanTree& tree, const VolumeEntry& volume,
                                        std::string_view home) {
    sablemere::assertMainThread("FolderFavorites::offerAgentFolders");
    // The volume's identifier is preferred; a disk without one is remembered by its path.
    const std::string key = volume.volumeUUID.value_or(volume.url.fileSystemPath());
    const auto stored = defaults_.stringArray(offeredDisksKey).value_or(std::vector<std::string>{});
    if (std::find(stored.begin(), stored.end(), key) != stored.end()) return false;

    const std::string homePath = canonical(home);
    const auto homeNode = tree.node(homePath);
    // A later scan of this disk that holds the home folder makes the offer.
    if (!homeNode || !sablemere::isFolderLike(tree.kind(*homeNode))) return false;
    // The disk is recorded before the candidates are looked at, so one with nothing worth offering
    // is not examined again. The key is merged into the value found at writing time, which keeps
    // disks added by another process.
    defaults_.update(offeredDisksKey, [key](const std::optional<nlohmann::json>& value) {
        std::set<std::string> offered;
        if (value && value->is_array()) {
            for (const auto& entry : *value) {
                if (entry.is_string()) offered.insert(entry.get<std::string>());
            }
        }
        offered.insert(key);
        return std::optional<nlohmann::json>(nlohmann::json(std::vector<std::string>(offered.begin(), offered.end())));
    });

    auto favorites = paths(homePath);
    const std::set<std::string> listed(favorites.begin(), favorites.end());
    struct Candidate {
        std::string_view agent;
        std::string_view path;
        sablemere::NodeID node;
    };
    std::vector<Candidate> candidates;
    std::set<std::string_view> listedAgents;
    for (const auto& place : sablemere::AgentPlaces::all()) {
        // One favourite among an agent's folders is enough to leave out all its others, even when
        // that favourite is too small to be a candidate or absent from the scan.
        if (listed.contains(homePath + "/" + std::string(place.path))) listedAgents.insert(place.agent);
        if (const auto node = agentFolder(place, *homeNode, tree)) candidates.push_back({place.agent, place.path, *node});
    }
    std::vector<Candidate> kept;
    for (const auto& candidate : candidates) {
        // A candidate inside another is dropped, since the outer folder already contains it. The
        // outer one counts here even if its own agent is listed and it will not be offered.
        const bool inside = std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& other) {
            return other.node != candidate.node && tree.isAncestor(other.node, candidate.node);
        });
        if (!inside && !listedAgents.contains(candidate.agent)) kept.push_back(candidate);
    }
    // Largest first; equal sizes are ordered by path, which makes the choice repeatable.
    std::stable_sort(kept.begin(), kept.end(), [&](const Candidate& a, const Candidate& b) {
        const auto sa = tree.allocated(a.node), sb = tree.allocated(b.node);
        if (sa != sb) return sa > sb;
        return a.path < b.path;
    });
    std::set<std::string_view> agents;
    std::vector<std::string> added;
    for (const auto& candidate : kept) {
        if (added.size() == agentFoldersOffered) break;
        // Because of the sorting, the first folder met for an agent is its largest remaining one,
        // and later ones are skipped without using up a place.
        if (!agents.insert(candidate.agent).second) continue;
        added.push_back(homePath + "/" + std::string(candidate.path));
    }
    if (added.empty()) return false;
    change(homePath, [&added](std::vector<std::string>& list) {
        for (const auto& folder : added) {
            // Checked again on the list being written, as another process may have added the
            // folder since the favourites were read above.
            if (std::find(list.begin(), list.end(), folder) == list.end()) list.push_back(folder);
        }
    });
    return true;
}

}  // namespace ferrowind
