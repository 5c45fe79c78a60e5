/*
 * Builds, summarizes and sorts the table of scan issues. `make` copies what the table shows out of
 * the tree into rows, and the other two functions work on those rows alone, without the tree.
 * Sorting rearranges the caller's vector in place, and each row keeps the `id` it got from the
 * tree's order.
 */
#include "Ferrowind/Results/IssueRows.hpp"

#include <algorithm>
#include <array>

#include "Ferrowind/Model/ChildRow.hpp"
#include "Ferrowind/Results/KindText.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

using sablemere::IssueKind;

std::vector<IssueRows::Row> IssueRows::make(const sablemere::ScanTree& tree, std::string_view home) {
    std::vector<Row> rows;
    rows.reserve(tree.issues().size());
    std::int64_t id = 0;
    for (const auto& issue : tree.issues()) {
        Row row;
        row.id = id++;
        row.node = issue.node;
        // The tree is asked for a location only if the node lies within its range. An issue with
        // any other node still gets its row, with both paths empty, so the number of rows matches
        // the number of issues.
        if (issue.node.rawValue >= 0 && issue.node.rawValue < tree.nodeCount()) {
            row.fullPath = sablemere::ScopeResolver::canonicalPath(tree.url(issue.node).fileSystemPath());
            row.path = displayPath(row.fullPath, home);
        }
        row.kind = issue.kind;
        row.message = issue.message;
        row.problem = displayName(issue.kind);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string IssueRows::countsLine(const std::vector<Row>& rows, const TextLocale& locale) {
    // Sets both the order of the line and the kinds it can show: a kind missing here would be left
    // out of the counts without notice. `counts` uses the same indexes.
    constexpr std::array order{IssueKind::permissionDenied,  IssueKind::notFound,            IssueKind::volumeUnavailable,
                               IssueKind::cloudPlaceholder, IssueKind::metadataUnavailable, IssueKind::other};
    std::array<std::int64_t, order.size()> counts{};
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (order[i] == row.kind) ++counts[i];
        }
    }
    std::string line;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (counts[i] == 0) continue;
        // The separator goes in only once something precedes it, so skipped kinds leave no stray
        // dots.
        if (!line.empty()) line += " \u00b7 ";
        line += displayName(order[i]) + ": " + groupedNumber(counts[i], locale.numbers);
    }
    return line;
}

void IssueRows::sort(std::vector<Row>& rows, const TableSort& order) {
    const auto by = [&](auto field) {
        // A stable sort keeps rows with equal text in their previous order, in either direction.
        // Descending order tests `c > 0` instead of negating the ascending test, because equal
        // rows must compare false both ways for the sort to be valid.
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            const int c = compareRowNames(a.*field, b.*field);
            return order.ascending ? c < 0 : c > 0;
        });
    };
    if (order.column == "item") {
        by(&Row::path);
    } else if (order.column == "problem") {
        by(&Row::problem);
    }
}

}  // namespace ferrowind
