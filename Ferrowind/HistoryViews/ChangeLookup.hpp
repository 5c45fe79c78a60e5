#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Ferrowind/HistoryViews/MapChanges.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class ScanTree;
class SnapshotComparison;
struct SnapshotChange;
struct SunburstLayout;
}  // namespace sablemere

namespace ferrowind {

/// The changes of one comparison looked up by the nodes of one tree on screen. The map asks on every
/// redraw, so the path index is made once and each node's answer is kept; make a new one when the
/// comparison or the tree changes.
class ChangeLookup {
public:
    ChangeLookup(std::shared_ptr<const sablemere::SnapshotComparison> comparison,
                 std::shared_ptr<const sablemere::ScanTree> tree);

    bool isFor(const std::shared_ptr<const sablemere::SnapshotComparison>& comparison,
               const std::shared_ptr<const sablemere::ScanTree>& tree) const {
        return comparison == comparison_ && tree == tree_;
    }

    const std::shared_ptr<const sablemere::SnapshotComparison>& comparison() const { return comparison_; }

    /// The first change of the comparison at the relative path.
    const sablemere::SnapshotChange* change(std::string_view relativePath) const;
    /// The label of a folder-like node: for the root the compared place's own change when it is known and
    /// not 0, for any other node its listed change.
    std::optional<MapChanges::Label> label(sablemere::NodeID node);
    /// The bands and labels of the place at `focusPath`; none when it is not a folder of the tree or the
    /// layout neither starts at it nor shows it.
    std::optional<MapChanges> mapChanges(const sablemere::SunburstLayout& layout, const std::string& focusPath);

private:
    std::shared_ptr<const sablemere::SnapshotComparison> comparison_;
    std::shared_ptr<const sablemere::ScanTree> tree_;
    // (hash of a relative path, position in the changes), sorted: one allocation however many changes.
    std::vector<std::pair<std::size_t, std::uint32_t>> byPath_;
    std::unordered_map<sablemere::NodeID, std::optional<MapChanges::Label>> labels_;
    std::string focusPath_;
    std::optional<sablemere::NodeID> focusNode_;
    bool hasFocus_ = false;
};

}  // namespace ferrowind
