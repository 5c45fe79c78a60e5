/*
 * Turns one InspectorInput into the value that the one-item inspector draws. make runs the
 * builders on the same input; they are static and take nothing from each other, so a piece can be
 * rebuilt alone and the order of the calls does not matter. The tree pointer is dereferenced
 * without a test, so the input must hold a tree. The header and size texts are built here, and
 * sections reads which optional pieces are filled to decide what stands in the inspector.
 */
#include "Ferrowind/Inspector/InspectorContent.hpp"

#include <algorithm>

#include "Ferrowind/Inspector/InspectorInput.hpp"
#include "Ferrowind/Results/KindText.hpp"
#include "Ferrowind/Results/PercentText.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/Results/StatusText.hpp"
#include "Ferrowind/Owners/OwnerNames.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::NodeFlags;
using sablemere::NodeID;
using sablemere::NodeKind;

namespace {

constexpr std::string_view joiner = " \u00B7 ";
/// A root larger than the used space by less than this is within what rounding and metadata explain.
constexpr std::int64_t notableExtra = 100'000'000;

}  // namespace

InspectorContent InspectorContent::make(const InspectorInput& input) {
    InspectorContent made;
    made.node = input.node;
    made.isRoot = input.node == NodeID::root;
    made.isCurrentRoot = input.node == input.currentRoot;
    made.header = makeHeader(input);
    made.sizes = makeSizes(input);
    made.chain = makeChain(input);
    made.details = makeDetails(input);
    made.actions = makeActions(input);
    made.content = makeContent(input);
    made.colorMode = makeColorMode(input);
    made.changes = makeChanges(input);
    made.forecast = makeForecast(input);
    made.unreadable = makeUnreadable(input);
    return made;
}

// Header, sizes, details and actions are plain values and stand in each result; the rest follow
// their optionals. The pushes must keep the order of the Section enum, because nothing sorts the
// list afterwards.
std::vector<InspectorContent::Section> InspectorContent::sections() const {
    std::vector<Section> present{Section::header, Section::sizes};
    if (chain) present.push_back(Section::chain);
    present.push_back(Section::details);
    present.push_back(Section::actions);
    if (content) present.push_back(Section::content);
    if (colorMode) present.push_back(Section::colorMode);
    if (changes) present.push_back(Section::changes);
    if (forecast) present.push_back(Section::forecast);
    if (unreadable) present.push_back(Section::unreadable);
    return present;
}

InspectorContent::Header InspectorContent::makeHeader(const InspectorInput& input) {
    const sablemere::ScanTree& tree = *input.tree;
    Header made;
    made.kind = tree.kind(input.node);
    made.name = std::string(tree.name(input.node));
    made.title = input.node == NodeID::root ? input.sourceName : made.name;
    std::vector<std::string> pieces;
    if (!input.hasCommandSelection) pieces.push_back(localized("Current folder"));
    pieces.push_back(displayName(made.kind));
    if (const auto format = sablemere::ContentMap::formatLabel(input.node, tree)) pieces.emplace_back(*format);
    // A supplied ownerText replaces the built-in lookup completely: when it returns none, the
    // facts name no owner and OwnerNames is not tried.
    const auto owner = input.ownerText ? input.ownerText(input.node, tree) : OwnerNames::ownerText(input.node, tree);
    if (owner) pieces.push_back(*owner);
    made.facts = sablemere::joined(pieces, joiner);
    return made;
}

InspectorContent::Sizes InspectorContent::makeSizes(const InspectorInput& input) {
    const sablemere::ScanTree& tree = *input.tree;
    const NodeID node = input.node;
    const NodeKind kind = tree.kind(node);
    const NodeFlags flags = tree.flags(node);
    const std::int64_t bytes = tree.allocated(node);
    const auto& numbers = input.locale.numbers;

    Sizes made;
    made.size = sizeText(bytes, flags, kind, numbers);
    // The exact figure says no more than the size beside it: none for what was not read, a lower bound for
    // what was read in part.
    if (input.isFromSnapshot) {
        made.sizeHelp = localized("From the saved scan. Rescan for exact sizes.");
    } else if (bytes == 0 && flags.contains(sablemere::NodeFlags::contentsUnread)) {
        made.sizeHelp = localized("Its contents couldn't be read, so its size isn't known.");
    } else if (kind != NodeKind::mountPoint && isLowerBound(flags)) {
        // A mount point skips this branch and gets the plain byte count even when its flags mark a
        // lower bound.
        made.sizeHelp = localized("At least %1 bytes", {groupedNumber(bytes, numbers)});
    } else {
        made.sizeHelp = localized("%1 bytes", {groupedNumber(bytes, numbers)});
    }
    // makeDetails puts the same explanation in its note when isAllowable is false, so a node shows
    // it in one of the two places and not in both.
    if (input.isAllowable(node)) made.warning = statusExplanation(node, tree, input.homePath);

    const std::int64_t rootBytes = tree.allocated(NodeID::root);
    if (node == NodeID::root) {
        if (!input.volumeCapacity) {
            made.caption = localized("scanned");
            return made;
        }
        const auto [total, available] = *input.volumeCapacity;
        // Should the volume report more available than total, say 520 of 500, the difference of
        // -20 is held at 0 instead of showing negative use.
        const std::int64_t used = std::max<std::int64_t>(0, sablemere::saturatingSubtract(total, available));
        made.caption = localized("scanned · %1 of %2 used on the volume",
                                 {sablemere::ByteFormat::string(used, numbers), sablemere::ByteFormat::string(total, numbers)});
        const std::int64_t extra = sablemere::saturatingSubtract(rootBytes, used);
        // With 400,000,000,000 bytes used, a root of 400,050,000,000 is 50,000,000 over and gets
        // no note; one of 400,200,000,000 is 200,000,000 over and does. A root smaller than the
        // used space gives a negative extra and also stays without one.
        if (extra >= notableExtra) {
            made.caption += joiner;
            made.caption += localized("%1 more than used: clones and hard links count in each place",
                                      {sablemere::ByteFormat::string(extra, numbers)});
        }
        return made;
    }
    // The test on rootBytes keeps the division below from dividing by zero. A node of 0 bytes that
    // is unread, partly read or still being scanned would otherwise claim a share of nothing; with
    // bytes above 0 those three flags still allow a share.
    const bool unknown = rootBytes < 1 || kind == NodeKind::mountPoint || flags.contains(NodeFlags::allocatedUnknown) ||
                         (bytes == 0 && flags.intersects(NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread |
                                                         NodeFlags::stillScanning));
    if (unknown) {
        made.caption = localized("Share unknown");
        return made;
    }
    const std::string share = percentText(static_cast<double>(bytes) / static_cast<double>(rootBytes), 1, numbers);
    // When the root itself is a lower bound, the divisor covers only what was measured, so the
    // wording says that instead of naming the whole source.
    made.caption = isLowerBound(tree.flags(NodeID::root))
                       ? localized("%1 of measured sizes in “%2”", {share, sablemere::readableName(input.sourceName)})
                       : localized("%1 of “%2”", {share, sablemere::readableName(input.sourceName)});
    return made;
}

}  // namespace ferrowind
