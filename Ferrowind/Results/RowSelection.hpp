#pragma once
#include <optional>
#include <set>
#include <vector>

#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

class Navigator;

/// How the rows of the contents list stand for the navigator's selection, and how a selection the user
/// makes there is written back.
struct RowSelection {
    /// The rows to show selected: the selected items when there are two or more, else the selection when
    /// it lies directly in the current folder, else none (a deeper selection selects no row).
    static std::set<sablemere::NodeID> read(const std::set<sablemere::NodeID>& selectedItems,
                                            std::optional<sablemere::NodeID> selection,
                                            std::optional<sablemere::NodeID> parentOfSelection,
                                            sablemere::NodeID currentRoot);
    static std::set<sablemere::NodeID> read(const Navigator& navigator, const sablemere::ScanTree* tree);

    /// What a new set of rows writes: the selected items first when present, then the selection.
    struct Write {
        std::optional<std::set<sablemere::NodeID>> selectedItems;
        std::optional<sablemere::NodeID> selection;
        friend bool operator==(const Write&, const Write&) = default;
    };

    /// `chosen` in the table's order. With two or more rows the focus is a newly added row (the first in
    /// `chosen`), else the current selection when still chosen, else the first row.
    static Write write(const std::vector<sablemere::NodeID>& chosen, const std::set<sablemere::NodeID>& selectedItems,
                       std::optional<sablemere::NodeID> selection);
    static void apply(Write write, Navigator& navigator);
};

}  // namespace ferrowind
