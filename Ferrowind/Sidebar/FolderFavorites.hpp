#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sidebar/FolderItem.hpp"
#include "SablemereCore/Maps/AgentPlaces.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

struct VolumeEntry;

/// The user's favourite folders, in sidebar order, as stored in the user defaults: every operation reads
/// the stored list afresh and every change is made to the list as stored at the time of the write, so that
/// the changes of other processes stay. The home folder is stored as "~". GUI thread.
class FolderFavorites {
public:
    static constexpr std::string_view favoritesKey = "FavoriteFolders";
    static constexpr std::string_view pinnedKey = "PinnedFolders";
    static constexpr std::string_view hiddenKey = "HiddenFolders";
    static constexpr std::string_view recentKey = "RecentFolders";
    static constexpr std::string_view offeredDisksKey = "AgentFolderOfferDisks";
    /// The smallest agent folder worth offering, in allocated bytes.
    static constexpr std::int64_t agentFolderLimit = 100'000'000;
    static constexpr std::size_t agentFoldersOffered = 5;

    /// Migrates the older keys of `defaults` first.
    explicit FolderFavorites(UserDefaults& defaults, FolderItem::UserFolders userFolders = FolderItem::UserFolders::standard());

    void migrateLegacyKeys();
    /// Canonical paths in display order, repeats dropped.
    std::vector<std::string> paths(std::string_view home) const;
    /// Puts the folder at `index` (counted in the list before the move; clamped), or at the end, moving it
    /// when it is listed already.
    UserDefaults::Written insert(std::string_view path, std::optional<std::int64_t> index, std::string_view home);
    UserDefaults::Written remove(std::string_view path, std::string_view home);
    /// One bare item per favourite: name and symbol, nothing measured.
    std::vector<FolderItem> items(std::string_view home) const;
    /// Stores the list; when it cannot be written, the list stays as it was and the answer says why.
    UserDefaults::Written write(const std::vector<std::string>& paths, std::string_view home);

    /// Once per disk whose scan holds the home folder, appends the largest data folders of up to five
    /// coding agents not listed yet. True when folders were added.
    bool offerAgentFolders(const sablemere::ScanTree& tree, const VolumeEntry& volume, std::string_view home);
    /// The folder of one agent row below the home folder's node, when it is large enough.
    static std::optional<sablemere::NodeID> agentFolder(const sablemere::AgentPlaces::Place& place,
                                                        sablemere::NodeID home, const sablemere::ScanTree& tree);

    UserDefaults& defaults() const { return defaults_; }

private:
    /// Makes `edit` to the list of canonical paths as stored when it is written.
    UserDefaults::Written change(std::string_view home, const std::function<void(std::vector<std::string>&)>& edit);

    UserDefaults& defaults_;
    FolderItem::UserFolders userFolders_;
};

}  // namespace ferrowind
