#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Ferrowind/Model/TableSort.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/Scan/IssueKind.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

/// The rows of the sheet of unreadable items: one per issue the tree records, in the tree's order, with
/// the counts line above them and the table's sort.
struct IssueRows {
    struct Row {
        /// The issue's position in the tree's list.
        std::int64_t id = 0;
        sablemere::NodeID node;
        /// The canonical path with the home folder written "~".
        std::string path;
        std::string fullPath;
        sablemere::IssueKind kind = sablemere::IssueKind::other;
        std::string message;
        /// The display name of the kind.
        std::string problem;

        friend bool operator==(const Row&, const Row&) = default;
    };

    static std::vector<Row> make(const sablemere::ScanTree& tree, std::string_view home);
    /// "Access denied: 3 · Disappeared during scan: 1", kinds in the order of their cases; empty without rows.
    static std::string countsLine(const std::vector<Row>& rows, const TextLocale& locale = TextLocale::current());
    /// Sorts by "item" (the shown path) or "problem", in natural order; another key keeps the order.
    static void sort(std::vector<Row>& rows, const TableSort& order);
};

}  // namespace ferrowind
