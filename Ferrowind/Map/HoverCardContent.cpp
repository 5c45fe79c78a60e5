/*
 * Builds the texts and colours of the hover card from one Input. make first checks that there is a
 * hover and a tree that holds the root, then tests the hover target kind by kind and fills the
 * matching alternative of the variant; a target that none of the tests claims is treated as the
 * centre disc. Nodes go through nodeCard, which takes its detail line from hoverDetailLines or, in
 * content mode, from contentLine. The input is only read, so the same input gives the same card as
 * long as its callback answers alike.
 */
#include "Ferrowind/Map/HoverCardContent.hpp"

#include <vector>

#include "Ferrowind/Map/ColorTitles.hpp"
#include "Ferrowind/Map/HoverDetailLines.hpp"
#include "Ferrowind/Results/InaccessibleAreaText.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Results/PercentText.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Scan/FolderSummary.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

using sablemere::NodeFlags;
using sablemere::NodeID;
using sablemere::NodeKind;

namespace {

constexpr const char* dash = "\u2014";

// Node ids count from 0, so the node count itself is already out of range. Passing this test
// doesn't prove that an id came from this tree, only that the tree has a node with that number.
bool holds(const sablemere::ScanTree& tree, NodeID node) { return node.rawValue >= 0 && node.rawValue < tree.nodeCount(); }

// A share of 250 in 1000 bytes passes 0.25 to percentText. An empty root gives the dash, which
// also keeps the division from meeting a zero.
std::string shareText(std::int64_t bytes, std::int64_t rootBytes, bool unknown, const TextLocale& locale) {
    const std::string share =
        unknown || rootBytes < 1 ? dash : percentText(static_cast<double>(bytes) / static_cast<double>(rootBytes), 1, locale.numbers);
    return localized("%1 of this folder", {share});
}

// Expects a tree that is set and holds both the node and in.root; make checks this before it calls
// here.
HoverCardContent nodeCard(NodeID node, const HoverCardContent::Input& in) {
    const sablemere::ScanTree& tree = *in.tree;
    HoverCardContent::Node card;
    card.node = node;
    card.kind = tree.kind(node);
    card.name = sablemere::readableName(tree.name(node));
    const std::int64_t bytes = tree.allocated(node);
    const NodeFlags flags = tree.flags(node);
    card.size = sizeText(bytes, flags, card.kind, in.locale.numbers);
    // A zero that is merely the count so far says nothing about the share, so it becomes a dash. A
    // folder still being scanned with 4096 bytes found gets a percentage, while the same folder at
    // 0 bytes does not.
    const bool unknownShare = card.kind == NodeKind::mountPoint || flags.contains(NodeFlags::allocatedUnknown) ||
                              (bytes == 0 && flags.intersects(NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread |
                                                              NodeFlags::stillScanning));
    card.share = shareText(bytes, tree.allocated(in.root), unknownShare, in.locale);
    card.detail = hoverDetailLines(node, in.paint, in.now, in.locale);
    // hoverDetailLines has no line for content mode, so it is made here. In other modes a missing
    // detail stays missing, since a content line would not explain the colours on screen.
    if (!card.detail && in.paint.mode == sablemere::ColorMode::contentType) {
        card.detail = HoverCardContent::contentLine(node, in);
    }
    card.swatch = in.paint.color(node, 0);
    card.path = displayPath(tree.path(node));
    if (sablemere::isFolderLike(card.kind) && in.comparison) {
        const auto change = in.comparison->change(tree.relativePath(node));
        // A change of 0 bytes is kept if it is uncertain, because the real change may then not be
        // zero. A certain 0 is left out.
        if (!change.unknown && (change.bytes != 0 || change.isUncertain)) card.change = change;
    }
    // Plain directories are the one kind that opens; other folder-like kinds are offered for
    // selection, as files are.
    card.action = card.kind == NodeKind::directory ? localized("Click to open") : localized("Click to select");
    return {card};
}

}  // namespace

std::optional<std::string> HoverCardContent::contentLine(NodeID node, const Input& in) {
    std::vector<std::string> texts;
    if (const sablemere::ContentMap* content = in.paint.currentContent()) {
        const auto category = content->category(node);
        // A node without a single category is called mixed. If the content map is not there yet,
        // the category is left out altogether, and format and owner can still make a line.
        texts.push_back(category ? title(*category) : localized("Mixed content"));
    }
    if (const auto format = sablemere::ContentMap::formatLabel(node, *in.tree)) texts.emplace_back(*format);
    // Calling an empty std::function throws, so an unset callback is tested for and simply adds no
    // owner.
    if (in.ownerText) {
        if (auto owner = in.ownerText(node)) texts.push_back(std::move(*owner));
    }
    if (texts.empty()) return std::nullopt;
    std::string line = texts[0];
    for (std::size_t i = 1; i < texts.size(); ++i) line += " · " + texts[i];
    return line;
}

// Picks one of four texts, by whether any place was inaccessible and whether the scan still runs.
// The wording during a scan presents the figure as one that shrinks; the wording afterwards has to
// explain what remains.
std::string HoverCardContent::unaccountedExplanation(const sablemere::InaccessibleSummary& summary, bool isScanning) {
    if (summary.isEmpty()) {
        return isScanning ? localized("Used space of the volume that the scan hasn't reached yet. It shrinks as files are "
                                      "found.")
                          : localized("The volume reports more used space than the scanned items add up to: snapshots, "
                                      "other volumes in the same container, file system metadata and items that couldn't "
                                      "be read take space too.");
    }
    const std::string list = listText(summary.groups, 4);
    return isScanning ? localized("Not accessible so far: %1. The rest shrinks as files are found.", {list})
                      : localized("Includes places Ferrowind wasn't allowed to read: %1. Snapshots, other volumes in the "
                                  "same container and file system metadata take space too.",
                                  {list});
}

HoverCardContent HoverCardContent::make(const Input& in) {
    const auto hint = [] { return HoverCardContent{Hint{localized("Hover over a segment to see its size and path.")}}; };
    // The code below dereferences the tree and reads the root's size and parent without further
    // tests, so this check has to stay first.
    if (!in.hover || !in.tree || !holds(*in.tree, in.root)) return hint();
    const sablemere::ScanTree& tree = *in.tree;
    const auto& numbers = in.locale.numbers;

    if (const auto* node = in.hover->as<HoverTarget::Node>()) {
        // An id of a tree no longer on screen is no hover.
        if (!holds(tree, node->id)) return hint();
        return nodeCard(node->id, in);
    }
    if (const auto* small = in.hover->as<HoverTarget::SmallObjects>()) {
        // The upper bound is exclusive: a range from 10 to 14 counts 4 items.
        const std::int64_t count = small->range.upperBound - small->range.lowerBound;
        return {Labelled{Symbol::squareGrid, localized("Small objects"), false,
                         localized("%1 items, %2 in total. Click to list them.",
                                   {sablemere::ByteFormat::grouped(count, numbers),
                                    sablemere::ByteFormat::string(small->bytes, numbers)})}};
    }
    if (const auto* unaccounted = in.hover->as<HoverTarget::Unaccounted>()) {
        // Incomplete coverage matters only once the scan has ended; until then the space may just
        // not have been reached.
        const bool outside = !in.isScanning && !tree.coverage().isComplete();
        const std::string size = sablemere::ByteFormat::string(unaccounted->bytes, numbers);
        Labelled card;
        // The question mark is for space with no known cause. A lock appears if part of the disk
        // is outside the coverage or if any place was inaccessible, even while the scan is
        // running.
        card.symbol = !outside && in.inaccessible.isEmpty() ? Symbol::questionCircle : Symbol::lockCircle;
        card.title = in.isScanning ? localized("Not scanned yet: %1", {size})
                     : outside     ? localized("No access: %1", {size})
                                   : localized("Not accounted for by the scan: %1", {size});
        card.explanation = outside ? localized("Used space of this disk outside the folders Ferrowind may read. Allow "
                                               "access to the whole disk to see what it is.")
                                   : unaccountedExplanation(in.inaccessible, in.isScanning);
        return {card};
    }
    if (const auto* available = in.hover->as<HoverTarget::Available>()) {
        return {Labelled{Symbol::circleDashed,
                         localized("Available: %1", {sablemere::ByteFormat::string(available->bytes, numbers)}), false,
                         localized("Space the volume reports as available, purgeable space included. Volumes in one APFS "
                                   "container share it.")}};
    }
    if (const auto* category = in.hover->as<HoverTarget::Category>()) {
        // Stays 0 if the group has no part under the root, so the card then reports zero bytes
        // instead of giving way to the hint.
        std::int64_t bytes = 0;
        for (const PaintPart& part : in.paint.parts(in.root)) {
            if (part.group == category->group) {
                bytes = part.bytes;
                break;
            }
        }
        Category card;
        card.swatch = MapPaint::groupColor(category->group, 0, in.isDark);
        card.title = title(category->group);
        card.size = sablemere::ByteFormat::string(bytes, numbers);
        card.share = shareText(bytes, tree.allocated(in.root), false, in.locale);
        card.explanation = in.paint.mode == sablemere::ColorMode::contentType
                               ? localized("The map shows where it is. The category is guessed from names, so a file "
                                           "without a telling name counts as Other.")
                               : localized("The map shows where it is. A folder takes the group of at least half of its "
                                           "bytes.");
        return {card};
    }
    // The centre disc.
    if (const auto parent = tree.parent(in.root)) {
        // The root on screen has a parent, so the disc leads up to it. At the top of the tree
        // there is none, and the title below is marked as secondary.
        return {Labelled{Symbol::arrowUpCircle,
                         localized("Go up to \u201c%1\u201d", {sablemere::readableName(sablemere::FolderSummary::displayName(*parent, tree, in.rootName))}),
                         false, std::nullopt}};
    }
    return {Labelled{Symbol::arrowUpCircle, localized("This is the top of the scan"), true, std::nullopt}};
}

}  // namespace ferrowind
