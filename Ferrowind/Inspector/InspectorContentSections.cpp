// The titled sections of the one-item inspector: content, colour mode, changes, forecast, unreadable items.
#include "Ferrowind/Map/ColorTitles.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Inspector/InspectorContent.hpp"
#include "Ferrowind/Inspector/InspectorInput.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::ColorMode;
using sablemere::NodeID;

namespace {

bool isFolderLike(const InspectorInput& input) { return sablemere::isFolderLike(input.tree->kind(input.node)); }

// Adds with saturation, so huge parts hold the sum at the largest value instead of overflowing. No
// parts give 0.
std::int64_t sumOfBytes(std::span<const PaintPart> parts) {
    std::int64_t sum = 0;
    for (const PaintPart& part : parts) sum = sablemere::saturatingAdd(sum, part.bytes);
    return sum;
}

}  // namespace

// Takes the parts in the order given and does not sort them, so the caller's order decides which
// six get rows. With eight parts the bar keeps all eight, the first six become rows, and the last
// line counts 2 more with the sum of those two. With six or fewer that line stays none.
InspectorContent::Composition InspectorContent::composition(std::string title, std::vector<PaintPart> parts,
                                                            bool mayFindFolders, const InspectorInput& input) {
    Composition made;
    made.title = std::move(title);
    // An empty list or one of only zero-byte parts gives 1, so a share worked out from the total
    // cannot divide by zero.
    made.total = std::max<std::int64_t>(1, sumOfBytes(parts));
    const std::size_t shown = std::min(parts.size(), Composition::rowLimit);
    for (std::size_t i = 0; i < shown; ++i) {
        Composition::Row row;
        row.part = parts[i];
        // The qualifier is needed because the title parameter hides the function of the same name.
        row.title = ferrowind::title(parts[i].group);
        row.size = sablemere::ByteFormat::string(parts[i].bytes, input.locale.numbers);
        row.help = localized("List the largest folders of %1", {row.title});
        row.isEnabled = mayFindFolders && input.canFindFolders;
        made.rows.push_back(std::move(row));
    }
    if (parts.size() > Composition::rowLimit) {
        const auto rest = std::span<const PaintPart>(parts).subspan(Composition::rowLimit);
        made.more = localized("%1 more · %2", {groupedNumber(static_cast<std::int64_t>(rest.size()), input.locale.numbers),
                                               sablemere::ByteFormat::string(sumOfBytes(rest), input.locale.numbers)});
    }
    // Moved only now: the rows were copied from parts, and rest is a view into it.
    made.parts = std::move(parts);
    return made;
}

std::optional<InspectorContent::Composition> InspectorContent::makeContent(const InspectorInput& input) {
    if (!isFolderLike(input)) return std::nullopt;
    // Content types whatever the map shows, so that the section tells what the folder holds in every mode.
    const MapPaint paint{input.tree, ColorMode::contentType, input.content, nullptr, input.isDark};
    auto parts = paint.parts(input.node);
    if (parts.empty()) return std::nullopt;
    return composition(localized("Content"), std::move(parts), true, input);
}

std::optional<InspectorContent::Composition> InspectorContent::makeColorMode(const InspectorInput& input) {
    if (!isFolderLike(input)) return std::nullopt;
    const ColorMode mode = input.paint.mode;
    // Only modes based on dates and the hidden-from-Finder mode add this section; in other modes
    // the map's colours get no breakdown of their own here.
    if (!sablemere::usesDates(mode) && mode != ColorMode::hiddenFromFinder) return std::nullopt;
    auto parts = input.paint.parts(input.node);
    if (parts.empty()) return std::nullopt;
    return composition(title(mode), std::move(parts), sablemere::hasBucketGroups(mode), input);
}

// Needs a folder and a comparison. The folder's path relative to the root is the key for the
// comparison's queries, while the sizes and node ids come from the tree.
std::optional<InspectorContent::Changes> InspectorContent::makeChanges(const InspectorInput& input) {
    if (!isFolderLike(input) || !input.comparison) return std::nullopt;
    const sablemere::ScanTree& tree = *input.tree;
    const sablemere::SnapshotComparison& comparison = *input.comparison;
    const std::string relative = tree.relativePath(input.node);

    Changes made;
    made.title = localized("Since %1", {comparisonStartText(comparison.from(), comparison.to(), input.locale)});
    made.change = comparison.change(relative);
    // Inside a folder that appeared, the comparison knows the place is new but not its size; the tree does.
    if (made.change.kind == sablemere::PlaceChange::Kind::appeared && made.change.bytes == 0) {
        // Has to happen before the label is made, since the label is built from this change. A
        // folder that appeared with 0 bytes in the comparison and 5,000 allocated in the tree is
        // labelled with 5,000.
        made.change.bytes = tree.allocated(input.node);
    }
    made.label = ChangeLabel(made.change, ChangeLabel::Style::worded);
    made.focusPath = tree.path(input.node);
    if (made.change.isUncertain) made.labelHelp = partialReadExplanation(comparison, relative, false);
    const bool readByOne = made.change.unknown == sablemere::PlaceChange::Unknown::readByOneScan;
    // The warning is limited to allowable nodes. If a change is both uncertain and read by one
    // scan only, the explanation of the partial read wins over the summary line.
    if ((made.change.isUncertain || readByOne) && input.isAllowable(input.node)) {
        made.warning = made.change.isUncertain ? partialReadExplanation(comparison, relative, true)
                                               : changeSummaryLine(comparison, relative, input.locale);
    }
    // Unlike the warning, this note does not depend on isAllowable, so an uncertain folder can
    // carry it alone.
    if (made.change.isUncertain && !comparison.placesReadByOneScan(relative).empty()) {
        made.partialNote = partialReadExplanation(comparison, relative, false);
    }
    for (sablemere::SnapshotChange& change : comparison.grewMost(relative, 3)) {
        Changes::Growth row;
        row.node = tree.node(change.path);
        row.help = displayPath(change.path);
        row.isRevealed = input.hoveredGrowthPlace == change.path;
        // Moved last, because the node lookup, the help and the hover test above still read
        // change.path.
        row.change = std::move(change);
        made.grewMost.push_back(std::move(row));
    }
    // The largest change is a fallback, looked up only when the list of growth is empty.
    if (made.grewMost.empty()) {
        if (const auto largest = comparison.largestChange(relative)) {
            std::string text = growthFocusText(*largest, input.locale);
            // Raises only an ASCII letter: 'g' is 103, and 103 - 97 + 65 = 71 is 'G'. Any other
            // first byte, such as the start of a multi-byte UTF-8 character, is left alone so that
            // the text is not broken.
            if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
            made.largest = text + ".";
        }
    }
    if (input.node == NodeID::root) made.outside = outsideScannedText(comparison, "", input.readsWholeDisk, input.locale);
    // As under the changes table: part of the change may be the space folders themselves take.
    if (comparison.countsFolderBlocksInOneOnly()) {
        made.folderBlocks = localized("One of the snapshots left out the space that folders themselves take.");
    }
    // Off in the compact layout, and off while the changes already show. An open folder search
    // turns it back on in the second case, but not in the first.
    made.showChangesEnabled = !((input.showsChanges && !input.isFolderSearchOpen) || input.isCompactLayout);
    return made;
}

// The forecast concerns the volume as a whole, so a folder below the root gets none.
std::optional<InspectorContent::Forecast> InspectorContent::makeForecast(const InspectorInput& input) {
    if (input.node != NodeID::root || !input.forecast) return std::nullopt;
    return Forecast{forecastSentence(*input.forecast, input.locale),
                    localized("The pace of the volume's available space over its recent days, one-off jumps left out, "
                              "as on the start screen. Available space counts purgeable space, so the estimate moves "
                              "when macOS clears caches.")};
}

// What the tree itself knows comes first: listed issues or inaccessible places give the full form.
// Only without both does the saved summary in readIssues give the short form, and if that is empty
// too there is no section.
std::optional<InspectorContent::Unreadable> InspectorContent::makeUnreadable(const InspectorInput& input) {
    if (input.node != NodeID::root) return std::nullopt;
    const auto issues = static_cast<std::int64_t>(input.tree->issues().size());
    Unreadable made;
    if (issues > 0 || !input.inaccessible.isEmpty()) {
        made.isFull = true;
        // With no issues but some inaccessible places, text stays none and the section shows its
        // help without the issues button.
        if (issues == 1) {
            made.text = localized("1 item couldn't be read, so the sizes of the folders above it are lower bounds.");
        } else if (issues > 1) {
            made.text = localized("%1 items couldn't be read, so the sizes of the folders above them are lower bounds.",
                                  {groupedNumber(issues, input.locale.numbers)});
        }
        made.showsHelp = !input.inaccessible.isEmpty();
        made.showsIssuesButton = issues > 0;
        return made;
    }
    if (input.readIssues.kind == ResultState::ReadIssues::Kind::none) return std::nullopt;
    made.isFull = false;
    made.readIssues = input.readIssues;
    made.rescanEnabled = input.hasSource && !input.scanRuns;
    return made;
}

}  // namespace ferrowind
