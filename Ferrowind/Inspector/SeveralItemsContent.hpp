#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/Scan/NodeID.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

/// What the inspector shows for a selection of two or more items: how many, where, how much together and
/// the first few of them. Nested selections are counted as they are, not corrected.
struct SeveralItemsContent {
    static constexpr std::size_t rowLimit = 8;

    struct Row {
        sablemere::NodeID node;
        sablemere::NodeKind kind = sablemere::NodeKind::file;
        std::string name;
        std::string size;
        friend bool operator==(const Row&, const Row&) = default;
    };

    /// "2 Items".
    std::string title;
    /// "in “Music”" or "in 3 folders".
    std::string place;
    /// The allocated sizes added up, held at the largest value.
    std::int64_t totalBytes = 0;
    std::string total;
    /// "Show 2 Items in …".
    std::string revealTitle;
    std::vector<Row> rows;
    /// "and 1 more" after eight rows.
    std::optional<std::string> more;

    /// The nodes must lie in the tree, in the selection's order.
    static SeveralItemsContent make(const sablemere::ScanTree& tree, const std::vector<sablemere::NodeID>& nodes,
                                    const TextLocale& locale = TextLocale::current());

    friend bool operator==(const SeveralItemsContent&, const SeveralItemsContent&) = default;
};

}  // namespace ferrowind
