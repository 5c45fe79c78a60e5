#include "Ferrowind/Agent/AgentTools.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Map/HoverDetailLines.hpp"
#include "Ferrowind/Results/InaccessibleAreaText.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/Map/MapPaint.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/TreeIdentity.hpp"
#include "SablemereCore/Agent/AgentPlatformWords.hpp"
#include "SablemereCore/Maps/BucketMap.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/OwnerMapping.hpp"
#include "SablemereCore/Platform/EnglishDates.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/NumberText.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Scan/FolderSummary.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

using sablemere::AgentResult;
using sablemere::ColorMode;
using sablemere::JSONValue;
using sablemere::NodeFlags;
using sablemere::NodeID;
using sablemere::NodeKind;
using Tree = std::shared_ptr<const sablemere::ScanTree>;
using Map = std::shared_ptr<const sablemere::ColorMap>;

namespace {

constexpr std::size_t wrapWidth = 100;
constexpr std::size_t pieceWidth = 96;
constexpr std::size_t shortestPiece = 20;
/// ln 1.1: a ratio of space on disk to size at least this far from 1 either way is worth telling.
constexpr double notableRatioLog = 0.09531017980432493;

std::string_view areaName(sablemere::InaccessibleArea area) {
    static constexpr std::string_view names[] = {"desktop",      "documents", "downloads", "iCloudDrive", "cloudStorage",
                                                 "otherApps", "protectedByMacOS", "system", "noPermission"};
    return names[static_cast<std::size_t>(sablemere::rawValue(area))];
}

/// The owner of a node in the owner map, as {"name", "key"}; null without one.
JSONValue ownerValue(NodeID node, const sablemere::ColorMap* ownerMap) {
    if (ownerMap == nullptr || !ownerMap->owner()) return nullptr;
    const auto& mapping = *ownerMap->owner();
    const auto bucket = mapping.buckets().bucket(node);
    if (!bucket || *bucket < 0 || *bucket >= static_cast<std::int64_t>(mapping.owners().size())) return nullptr;
    const auto& owner = mapping.owners()[static_cast<std::size_t>(*bucket)];
    return JSONValue::fromPairs({{"name", owner.name}, {"key", owner.key}});
}

std::string percentText(double fraction) { return sablemere::fixedDecimal(fraction * 100, 1) + "%"; }

/// A stored name cut in its middle to `limit` user-perceived characters, "…" included, so that neither a
/// kept byte nor a letter and its accents are split; none when the name is not longer than `limit`.
std::optional<std::string> shortenedName(std::string_view name, std::size_t limit) {
    if (limit < 3 || sablemere::graphemeCount(name) <= limit) return std::nullopt;
    const auto characters = sablemere::graphemes(name);
    const std::size_t head = (limit - 1) * 2 / 3;
    const std::size_t tail = limit - 1 - head;
    std::string made;
    for (std::size_t i = 0; i < head; ++i) made += sablemere::utf8(characters[i]);
    made += "\u2026";
    for (std::size_t i = characters.size() - tail; i < characters.size(); ++i) made += sablemere::utf8(characters[i]);
    return made;
}

}  // namespace

AgentResult AgentTools::nothingScanned() {
    return AgentResult::failure("NOT_SCANNED", sablemere::inLinuxWords("Nothing is scanned yet. Run `open -a Ferrowind "
                                                                       "'<folder>'`, or scan a folder Ferrowind may read "
                                                                       "already."));
}

std::string_view AgentTools::agentKindName(NodeKind kind) {
    switch (kind) {
    case NodeKind::directory: return "folder";
    case NodeKind::package: return "package";
    case NodeKind::file: return "file";
    case NodeKind::symlink: return "symlink";
    case NodeKind::alias: return "alias";
    case NodeKind::mountPoint: return "volume";
    case NodeKind::other: return "other";
    }
    return "other";
}

std::string AgentTools::ratioText(double ratio) { return sablemere::fixedDecimal(ratio, 2) + "\u00d7"; }

std::string AgentTools::sizeWords(std::int64_t bytes, NodeFlags flags) {
    if (flags.contains(NodeFlags::allocatedUnknown)) return "unknown size";
    return boundedSizeText(bytes, isLowerBound(flags));
}

std::string AgentTools::boundedSizeText(std::int64_t bytes, bool lowerBound) {
    return (lowerBound ? "at least " : "") + sablemere::ByteFormat::string(bytes);
}

namespace {

/// The marks around text that wrapping keeps whole. Every name goes through `nameText`, which escapes all C0
/// characters, so no name can hold them and no name can end its own mark early.
constexpr char32_t wholeBegins = U'\x0e';
constexpr char32_t wholeEnds = U'\x0f';

/// A character of a line being wrapped, the columns it takes, and whether it belongs to text kept whole.
struct WrapCharacter {
    std::u32string text;
    bool kept = false;
    std::size_t width = 1;

    bool isBlank() const { return !kept && (text == U" " || text == U"\t"); }
};

}  // namespace

std::string AgentTools::keptWhole(std::string_view text) {
    // The text comes written already (`nameText`, `placeText`): written again, each backslash of its escapes
    // would be doubled.
    std::string marked(text);
    marked.insert(marked.begin(), static_cast<char>(wholeBegins));
    marked.push_back(static_cast<char>(wholeEnds));
    return marked;
}

void AgentTools::wrapAgentLine(std::string_view line, std::vector<std::string>& pieces) {
    std::vector<WrapCharacter> characters;
    bool kept = false;
    // The marks are control characters, and a grapheme never joins one to a neighbour.
    for (std::u32string& grapheme : sablemere::graphemes(line)) {
        if (grapheme.size() == 1 && (grapheme.front() == wholeBegins || grapheme.front() == wholeEnds)) {
            kept = grapheme.front() == wholeBegins;
            continue;
        }
        const std::size_t width = sablemere::displayWidth(grapheme);
        characters.push_back(WrapCharacter{std::move(grapheme), kept, width});
    }
    // Widths and places are in columns, as a terminal shows the line: a wide character takes two, a combining
    // mark none. `column[at]` is where the character at `at` begins.
    std::vector<std::size_t> column;
    const auto measure = [&] {
        column.assign(characters.size() + 1, 0);
        for (std::size_t i = 0; i < characters.size(); ++i) column[i + 1] = column[i] + characters[i].width;
    };
    measure();
    const auto text = [&](std::size_t begin, std::size_t end) {
        std::u32string joined;
        for (std::size_t i = begin; i < end; ++i) joined += characters[i].text;
        return sablemere::utf8(joined);
    };
    // Where the piece after a cut at `at` would begin: past the answer's own blanks. A cut is only made where
    // that is the answer's own text, so the next line never begins with a name, and so never inside a name.
    const auto nextBegins = [&](std::size_t at) {
        while (at < characters.size() && characters[at].isBlank()) ++at;
        return at;
    };
    const auto canCut = [&](std::size_t at) {
        const std::size_t next = nextBegins(at);
        return next < characters.size() && !characters[next].kept;
    };
    const auto atBlank = [&](std::size_t at) { return characters[at].text == U" " && !characters[at].kept && canCut(at); };
    // Anywhere between two characters of the answer's own, for a word too long to cut at a blank.
    const auto inWord = [&](std::size_t at) { return !characters[at - 1].kept && canCut(at); };
    // The last place whose piece before it is at most `width` columns wide; later places are wider.
    const auto lastWithin = [&](std::size_t width) {
        return static_cast<std::size_t>(std::upper_bound(column.begin(), column.end(), width) - column.begin()) - 1;
    };
    const auto cut = [&]() -> std::optional<std::size_t> {
        for (std::size_t at = lastWithin(pieceWidth - 1) + 1; at-- > 0 && column[at] > shortestPiece;) {
            if (atBlank(at)) return at;
        }
        for (std::size_t at = lastWithin(pieceWidth) + 1; at-- > 0 && column[at] > shortestPiece;) {
            if (inWord(at)) return at;
        }
        // Text kept whole fills the first piece: the line runs past its width up to the first place after it.
        for (std::size_t at = lastWithin(pieceWidth - 1) + 1; at < characters.size(); ++at) {
            if (atBlank(at)) return at;
        }
        for (std::size_t at = lastWithin(pieceWidth) + 1; at < characters.size(); ++at) {
            if (inWord(at)) return at;
        }
        return std::nullopt;
    };
    while (column.back() > wrapWidth) {
        const auto at = cut();
        if (!at) break;
        std::size_t end = *at;
        while (end > 0 && characters[end - 1].isBlank()) --end;
        pieces.push_back(text(0, end));
        std::size_t last = characters.size();
        while (last > *at && characters[last - 1].isBlank()) --last;
        std::vector<WrapCharacter> rest(4, WrapCharacter{U" ", false});
        rest.insert(rest.end(), std::make_move_iterator(characters.begin() + static_cast<std::ptrdiff_t>(nextBegins(*at))),
                    std::make_move_iterator(characters.begin() + static_cast<std::ptrdiff_t>(last)));
        characters = std::move(rest);
        measure();
    }
    pieces.push_back(text(0, characters.size()));
}

std::string AgentTools::wrapAgentText(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        wrapAgentLine(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start), pieces);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::string wrapped;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) wrapped += '\n';
        wrapped += pieces[i];
    }
    return wrapped;
}

std::string AgentTools::nodePath(const sablemere::ScanTree& tree, NodeID node) {
    return sablemere::ScopeResolver::canonicalPath(tree.url(node).fileSystemPath());
}

std::pair<std::string, JSONValue::Object> AgentTools::itemFacts(NodeID node, const Tree& tree, const FactMaps& maps) const {
    std::vector<std::string> parts;
    JSONValue::Object members{
        {"owner", ownerValue(node, maps.owner.get())},
        {"hidden_from_finder", nullptr},
        {"cache_share", nullptr},
        {"hidden_share", nullptr},
        {"ratio", nullptr},
    };
    if (const auto hidden = tree->isHiddenFromFinder(node)) members["hidden_from_finder"] = *hidden;

    if (maps.owner) {
        MapPaint paint;
        paint.tree = tree;
        paint.mode = ColorMode::owner;
        paint.map = maps.owner;
        const sablemere::Calendar calendar = model_ ? model_->environment().calendar : sablemere::Calendar::utc();
        const sablemere::Date now = model_ ? model_->now() : sablemere::Date{};
        const auto line = hoverDetailLines(node, paint, now, TextLocale::enUS(calendar));
        // The owner's name comes from a desktop entry, whose Name may hold a line break once unescaped.
        if (line && !line->empty() && *line != "No owner") parts.push_back(keptWhole(nameText(*line)));
    }
    static const std::string hiddenLabel = sablemere::inLinuxWords(" hidden from Finder").substr(1);
    for (const auto& [map, key, label] : {std::tuple{maps.caches.get(), "cache_share", std::string("cache")},
                                          std::tuple{maps.hidden.get(), "hidden_share", hiddenLabel}}) {
        if (map == nullptr) continue;
        const sablemere::NodeColor color = map->color(node, *tree);
        if (color.kind() != sablemere::NodeColor::Kind::share) continue;
        const double share = *color.value();
        members[key] = share;
        if (share > 0) parts.push_back(share == 1 ? label : percentText(share) + " " + label);
    }
    if (maps.ratio) {
        const sablemere::NodeColor color = maps.ratio->color(node, *tree);
        if (color.kind() == sablemere::NodeColor::Kind::ratio) {
            const double ratio = *color.value();
            // A ratio without a finite value would turn the whole JSON answer into null.
            if (std::isfinite(ratio)) members["ratio"] = ratio;
            if (ratio == 0 || (std::isfinite(ratio) && ratio > 0 && std::abs(std::log(ratio)) >= notableRatioLog)) {
                parts.push_back("on disk/size " + ratioText(ratio));
            }
        }
    }
    std::string suffix;
    for (const auto& part : parts) suffix += " \u00b7 " + part;
    return {suffix, std::move(members)};
}

void AgentTools::addItemDates(NodeID node, const sablemere::ScanTree& tree, JSONValue::Object& object) {
    if (const auto modified = tree.modified(node)) object["last_change_inside"] = sablemere::EnglishDates::iso8601(*modified);
    if (const auto oldest = tree.oldest(node)) object["oldest_item"] = sablemere::EnglishDates::iso8601(*oldest);
}

AgentResult AgentTools::summaryResult(std::int64_t limit, const Tree& tree, NodeID node, const std::string& path,
                                      bool partial, const FactMaps& maps, FactsCache* cache,
                                      std::size_t nameLimit) const {
    const sablemere::FolderSummary summary(*tree, node, limit);
    const auto bytes = [](std::int64_t count) { return sablemere::ByteFormat::string(count); };

    auto [folderSuffix, folderFacts] = itemFacts(node, tree, maps);
    std::vector<std::string> lines;
    lines.push_back(keptWhole(placeText(path)) + ": " + sizeWords(summary.allocated, tree->flags(node)) + " on disk, " +
                    sablemere::groupedInteger(summary.childCount) + " items inside" +
                    (partial ? "; still scanning, so sizes grow" : "") + "." + folderSuffix);

    JSONValue::Array children;
    std::int64_t number = 0;
    for (const auto& entry : summary.entries) {
        auto [suffix, facts] = [&] {
            if (!cache) return itemFacts(entry.node, tree, maps);
            auto found = cache->find(entry.node);
            if (found == cache->end()) found = cache->emplace(entry.node, itemFacts(entry.node, tree, maps)).first;
            return found->second;
        }();
        const auto shortened = nameLimit > 0 ? shortenedName(entry.name, nameLimit) : std::nullopt;
        lines.push_back(std::to_string(++number) + ". " + keptWhole(nameText(shortened.value_or(entry.name))) +
                        (sablemere::isFolderLike(entry.kind) ? "/" : "") + (shortened ? " (name shortened)" : "") +
                        " \u2014 " + sizeWords(entry.allocated, tree->flags(entry.node)) +
                        // A share of a size never measured would read as a measured one.
                        (tree->flags(entry.node).contains(NodeFlags::allocatedUnknown)
                             ? std::string()
                             : " (" + percentText(entry.share) + ")") +
                        (entry.hasIssue ? ", couldn't be read fully" : "") + suffix);
        JSONValue::Object child{
            {"name", shortened.value_or(entry.name)},
            {"kind", std::string(agentKindName(entry.kind))},
            {"allocated_bytes", entry.allocated},
            {"logical_bytes", entry.logical},
            {"share", std::round(entry.share * 1000) / 1000},
            {"incomplete", entry.incomplete},
            {"has_issue", entry.hasIssue},
        };
        // Once names are shortened to fit, no item gives its path: the folder's path and a whole name give it,
        // and a path deep in long names would leave room for no item at all.
        if (shortened) child["name_shortened"] = true;
        if (nameLimit == 0) child["path"] = nodePath(*tree, entry.node);
        for (auto& [key, value] : facts) child[key] = std::move(value);
        addItemDates(entry.node, *tree, child);
        children.emplace_back(std::move(child));
    }
    if (summary.otherCount > 0) {
        lines.push_back("+ " + sablemere::groupedInteger(summary.otherCount) + " more items \u2014 " +
                        boundedSizeText(summary.otherAllocated, summary.otherIncomplete) + " together.");
    }

    JSONValue::Object object{
        {"path", path},
        {"allocated_bytes", summary.allocated},
        {"logical_bytes", summary.logical},
        {"incomplete", summary.incomplete},
        {"partial", partial},
        {"child_count", summary.childCount},
        {"children", std::move(children)},
        {"other", JSONValue::fromPairs({{"count", summary.otherCount},
                                        {"allocated_bytes", summary.otherAllocated},
                                        {"incomplete", summary.otherIncomplete}})},
    };
    for (auto& [key, value] : folderFacts) object[key] = std::move(value);
    addItemDates(node, *tree, object);

    if (node == NodeID::root && model_) {
        const std::int64_t rootAllocated = tree->allocated(NodeID::root);
        if (const auto capacity = model_->volumeCapacity()) {
            const std::int64_t unaccounted = std::max<std::int64_t>(
                0, sablemere::saturatingSubtract(sablemere::saturatingSubtract(capacity->total, capacity->available),
                                                 rootAllocated));
            // Volumes that share one pool of space are subvolumes here, not volumes of a container.
            static const std::string unaccountedReasons = sablemere::inLinuxWords(
                " of used space isn't in the scanned items (snapshots, other volumes in the container, file system "
                "metadata, places Ferrowind couldn't read).");
            lines.push_back("Volume: " + bytes(capacity->total) + " in all, " + bytes(capacity->available) +
                            " available; " + bytes(unaccounted) + unaccountedReasons);
            object["volume"] = JSONValue::fromPairs({{"total_bytes", capacity->total},
                                                     {"available_bytes", capacity->available},
                                                     {"unaccounted_bytes", unaccounted}});
        }
        const sablemere::InaccessibleSummary inaccessible = model_->inaccessibleSummary();
        if (!inaccessible.isEmpty()) {
            // A single unreadable item is named by its path: each group is kept whole, as a name is.
            constexpr std::size_t named = 4;
            std::vector<std::string> items;
            for (std::size_t i = 0; i < inaccessible.groups.size() && i < named; ++i) {
                const auto& group = inaccessible.groups[i];
                items.push_back(keptWhole(nameText(phrase(group.area, group.count, group.examples))));
            }
            if (inaccessible.groups.size() > named) items.push_back(std::to_string(inaccessible.groups.size() - named) + " more");
            lines.push_back("Not readable: " + andListText(items, "en") + ".");
            JSONValue::Array groups;
            for (const auto& group : inaccessible.groups) {
                groups.push_back(JSONValue::fromPairs(
                    {{"area", std::string(areaName(group.area))},
                     {"count", group.count},
                     {"examples", JSONValue::Array(group.examples.begin(), group.examples.end())}}));
            }
            object["not_readable"] = std::move(groups);
        }
        if (const auto previous = model_->previousRootAllocated(); previous && !partial) {
            const std::int64_t difference = sablemere::saturatingSubtract(*previous, rootAllocated);
            lines.push_back("Before the rescan: " + bytes(*previous) + "; " +
                            (difference < 0 ? bytes(sablemere::saturatingSubtract(0, difference)) + " more now"
                                            : bytes(difference) + " less now") +
                            ".");
            object["previous_allocated_bytes"] = *previous;
        }
    }

    AgentResult result;
    result.text = wrapAgentText(sablemere::joined(lines, "\n"));
    result.structured = JSONValue(std::move(object));
    return result;
}

void AgentTools::summary(const Arguments& arguments, Completion completion) {
    sablemere::assertMainThread("AgentTools::summary");
    if (!model_) return completion(modelGoneAnswer());
    const Tree tree = model_->tree();
    if (!tree) return completion(nothingScanned());

    const auto pathValue = arguments.find("path");
    std::optional<std::string> path = resolvePath(pathValue == arguments.end() ? nullptr : &pathValue->second);
    // A path given that names nothing is refused: taken as none, it would answer about another folder.
    if (!path && pathValue != arguments.end()) {
        return completion(AgentResult::failure("INVALID_PATH", "Give an absolute path, or one that starts with ~/."));
    }
    if (!path) path = nodePath(*tree, model_->navigator().currentRoot());
    const auto node = tree->node(*path, treeMatch(*path));
    if (!node || tree->kind(*node) == NodeKind::mountPoint) return completion(notInScan(*path));
    if (tree->kind(*node) == NodeKind::symlink) {
        return completion(linkAnswer("summary", *path, tree->allocated(*node), tree->logical(*node)));
    }

    const std::int64_t limit = std::clamp<std::int64_t>(integerArgument(arguments, "limit").value_or(20), 1, 100);

    colorMaps({ColorMode::owner, ColorMode::caches, ColorMode::hiddenFromFinder, ColorMode::onDiskVsSize},
              [this, tree, node = *node, path = *path, limit, completion](std::vector<Map> maps) {
                  if (!model_) return completion(modelGoneAnswer());
                  if (!isSameTree(model_->tree(), tree)) {
                      return completion(AgentResult::failure(
                          "SCAN_CHANGED", "The scan changed while resolving owners; run summary again."));
                  }
                  const FactMaps facts{maps[0], maps[1], maps[2], maps[3]};
                  const bool partial = model_->scan() != nullptr;
                  std::int64_t count = std::min<std::int64_t>(tree->childCount(node), limit);
                  FactsCache cache;
                  AgentResult result = summaryResult(count, tree, node, path, partial, facts, &cache);
                  // Long names are shortened first, so that a folder deep in long names still lists what it
                  // holds; only then does the number of listed items shrink, the rest joining the "+ … more
                  // items" line. The folder's own path stays whole: it is what the answer is about.
                  std::size_t nameLimit = 0;
                  for (const std::size_t shorter : {std::size_t{64}, std::size_t{24}}) {
                      if (fits(result)) break;
                      nameLimit = shorter;
                      result = summaryResult(count, tree, node, path, partial, facts, &cache, nameLimit);
                  }
                  while (count >= 1 && !fits(result)) {
                      result = summaryResult(--count, tree, node, path, partial, facts, &cache, nameLimit);
                  }
                  if (!fits(result)) {
                      result = AgentResult::failure("OUTPUT_TOO_LARGE",
                                                    "This summary cannot fit within the 8 KB output limit.");
                  }
                  completion(std::move(result));
              });
}

void AgentTools::colorMaps(std::vector<ColorMode> modes, std::function<void(std::vector<Map>)> completion) {
    auto state = std::make_shared<CollectingMaps>(CollectingMaps{std::move(modes), {}, std::move(completion)});
    collectMaps(std::move(state));
}

// One after the other, as the window asks for them, so that a map made for one mode can serve the next.
void AgentTools::collectMaps(std::shared_ptr<CollectingMaps> state) {
    if (!model_ || state->maps.size() == state->modes.size()) {
        auto completion = std::move(state->completion);
        return completion(std::move(state->maps));
    }
    model_->colorMap(state->modes[state->maps.size()], [state, self = QPointer<AgentTools>(this)](Map map) {
        // The engine goes only when the listener closes, which lets go of the waiting request itself.
        if (!self) return;
        state->maps.push_back(std::move(map));
        self->collectMaps(state);
    });
}

}  // namespace ferrowind
