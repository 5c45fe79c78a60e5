#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Ferrowind/Map/MapPaint.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/History/SpaceForecast.hpp"
#include "SablemereCore/Maps/VolumeCapacity.hpp"
#include "SablemereCore/Scan/InaccessibleSummary.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class ContentMap;
class ScanTree;
class SnapshotComparison;
}  // namespace sablemere

namespace ferrowind {

class AppModel;

/// Everything the inspector reads of the model for one update, taken at once so that the node always
/// belongs to the tree it is read in. Made by `from` for the window; tests fill it by hand.
struct InspectorInput {
    std::shared_ptr<const sablemere::ScanTree> tree;
    /// The inspected node: the command selection, else the folder on screen; always a node of `tree`.
    sablemere::NodeID node = sablemere::NodeID::root;
    /// False when the inspector shows the folder on screen.
    bool hasCommandSelection = false;
    /// The items of a selection of two or more, all of `tree`; empty otherwise.
    std::vector<sablemere::NodeID> items;
    sablemere::NodeID currentRoot = sablemere::NodeID::root;

    /// The open source's name, which stands for the root.
    std::string sourceName;
    /// Whether the whole disk was read: a volume scope of complete coverage.
    bool readsWholeDisk = false;
    bool hasSource = false;
    bool scanRuns = false;

    std::optional<sablemere::VolumeCapacity> volumeCapacity;
    bool isFromSnapshot = false;
    ResultState::ReadIssues readIssues;
    sablemere::InaccessibleSummary inaccessible;
    /// The unreadable nodes a permission would open, with their ancestors; borrowed from the model for
    /// the update, none counting as empty.
    const std::unordered_set<sablemere::NodeID>* allowable = nullptr;
    std::string homePath;

    std::shared_ptr<const sablemere::ContentMap> content;
    /// The paint of the map in the mode in force.
    MapPaint paint;
    bool isDark = false;
    bool canFindFolders = false;

    std::shared_ptr<const sablemere::SnapshotComparison> comparison;
    std::optional<sablemere::SpaceForecast> forecast;
    bool showsChanges = false;
    bool isFolderSearchOpen = false;
    bool isCompactLayout = false;
    std::optional<std::string> hoveredGrowthPlace;

    TextLocale locale = TextLocale::current();
    /// "belongs to <app>" or "part of <a › b>"; the owner names by default.
    std::function<std::optional<std::string>(sablemere::NodeID, const sablemere::ScanTree&)> ownerText;

    /// Reads the model: the tree on screen (else `result`'s), and the node checked against it, falling back
    /// to the folder on screen and then to the root when an id does not lie in that tree.
    static InspectorInput from(AppModel& model, const ResultState* result, bool isDark);
    /// The same for the result on screen: the shown one, else the one a running scan's preview makes.
    static InspectorInput from(AppModel& model, bool isDark);

    bool isAllowable(sablemere::NodeID node) const { return allowable && allowable->contains(node); }
};

}  // namespace ferrowind
