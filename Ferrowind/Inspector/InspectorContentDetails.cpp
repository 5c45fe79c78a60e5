// The folder chain, the details grid and the actions of the one-item inspector.
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Inspector/InspectorContent.hpp"
#include "Ferrowind/Inspector/InspectorInput.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/Results/StatusText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Scan/FolderRanking.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

using sablemere::NodeFlags;
using sablemere::NodeID;
using sablemere::NodeKind;

std::optional<InspectorContent::Chain> InspectorContent::makeChain(const InspectorInput& input) {
    const sablemere::ScanTree& tree = *input.tree;
    const std::vector<NodeID> steps = sablemere::FolderRanking::dominantPath(input.node, tree);
    // One step down is what the list already shows first; the row earns its place only over several levels.
    if (steps.size() < 2) return std::nullopt;
    Chain made;
    made.target = steps.back();
    made.title = localized("Most of it: %1, %2",
                           {sablemere::readableName(tree.name(made.target)),
                            lowerBoundSizeText(tree.allocated(made.target), tree.flags(made.target), input.locale.numbers)});
    std::vector<std::string> names;
    for (const NodeID step : steps) names.emplace_back(tree.name(step));
    made.names = sablemere::readableName(sablemere::joined(names, " \u203A "));
    made.help = localized("Open %1: the folders on the way hold nearly all of their space in one folder",
                          {displayPath(tree.path(made.target))});
    return made;
}

InspectorContent::Details InspectorContent::makeDetails(const InspectorInput& input) {
    const sablemere::ScanTree& tree = *input.tree;
    const NodeID node = input.node;
    const NodeKind kind = tree.kind(node);
    const NodeFlags flags = tree.flags(node);
    Details made;
    made.path = sablemere::ScopeResolver::canonicalPath(tree.path(node));
    if (!input.isFromSnapshot) {
        const std::int64_t logical = tree.logical(node);
        Details::Logical row{shareSizeText(logical, flags, kind, input.locale.numbers), logical};
        // No count of bytes under "Not read": 0 would read as measured.
        const bool unread = logical == 0 && flags.contains(NodeFlags::contentsUnread);
        if (kind == NodeKind::mountPoint || flags.contains(NodeFlags::logicalUnknown) || unread) row.bytes.reset();
        made.logical = std::move(row);
    }
    const auto addDate = [&](std::optional<sablemere::Date> date, std::string label) {
        // A date at the epoch is a file system's placeholder: its row is left out as a missing date's is.
        if (date && !isUnknownDate(*date)) {
            made.dates.push_back(Details::Row{std::move(label), dateTimeText(*date, input.locale)});
        }
    };
    if (sablemere::isFolderLike(kind)) {
        addDate(tree.modified(node), localized("Last change inside"));
        addDate(tree.oldest(node), localized("Oldest item"));
        addDate(tree.created(node), localized("Folder created"));
    } else {
        addDate(tree.modified(node), localized("Modified"));
        addDate(tree.created(node), localized("Created"));
    }
    // Items a permission would open are explained in the unreadable-items section instead.
    if (!input.isAllowable(node)) made.note = statusExplanation(node, tree, input.homePath);
    return made;
}

InspectorContent::Actions InspectorContent::makeActions(const InspectorInput& input) {
    Actions made;
    if (input.node == input.currentRoot) return made;
    switch (input.tree->kind(input.node)) {
    case NodeKind::directory: made.open = Actions::Open::folder; break;
    case NodeKind::package: made.open = Actions::Open::packageContents; break;
    default: break;
    }
    return made;
}

}  // namespace ferrowind
