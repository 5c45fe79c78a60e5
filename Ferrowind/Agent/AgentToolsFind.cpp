/*
 * Answers a search of the scanned tree with a page of matching items, as readable text and as
 * structured data that carry the same results. The arguments are checked first, then the folder is
 * looked up in the tree, its matches are gathered and optionally narrowed by age, and one page is
 * cut out by cursor and limit. The page loses items from its end until the answer fits the output
 * limit. The cursor handed out is a position in the filtered list, so the following call must
 * repeat the same filters for it to point at the right item.
 */
#include "Ferrowind/Agent/AgentTools.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "SablemereCore/Platform/EnglishDates.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/FolderSummary.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::AgentResult;
using sablemere::JSONValue;
using sablemere::NodeID;
using sablemere::NodeKind;

namespace {

constexpr std::int64_t secondsPerDay = 86400;

/// The number of items to skip: decimal text with an optional sign. Anything else, and a negative number,
/// is 0; a number beyond 64 bits is held at the largest value, which lies past any list.
std::int64_t cursorValue(const JSONValue* value) {
    const std::string* text = value ? value->stringValue() : nullptr;
    if (text == nullptr || text->empty()) return 0;
    std::string_view digits(*text);
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // A lone sign leaves no digits and counts as 0. One stray character rejects the whole text, so
    // "12a" gives 0 rather than 12.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    std::int64_t cursor = 0;
    for (const char c : digits) {
        const int digit = c - '0';
        // Tested before multiplying, since signed overflow is undefined. With 922337203685477580
        // read so far, a next digit of 7 still fits exactly, while 8 lowers the bound to
        // 922337203685477579 and the value is capped.
        if (cursor > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
            cursor = std::numeric_limits<std::int64_t>::max();
            break;
        }
        cursor = cursor * 10 + digit;
    }
    return negative ? 0 : cursor;
}

}  // namespace

AgentResult AgentTools::find(const Arguments& arguments) const {
    sablemere::assertMainThread("AgentTools::find");
    if (!model_) return modelGoneAnswer();
    const auto tree = model_->tree();
    if (!tree) return nothingScanned();

    const auto pathValue = arguments.find("path");
    // No path here can mean a missing argument or an unusable one. The refusal has to come before
    // the fallback to the navigator's current root, or the two cases could no longer be told
    // apart.
    std::optional<std::string> path = resolvePath(pathValue == arguments.end() ? nullptr : &pathValue->second);
    // A path given that names nothing is refused: taken as none, it would answer about another folder.
    if (!path && pathValue != arguments.end()) {
        return AgentResult::failure("INVALID_PATH", "Give an absolute path, or one that starts with ~/.");
    }
    if (!path) path = nodePath(*tree, model_->navigator().currentRoot());
    const auto folder = tree->node(*path, treeMatch(*path));
    if (!folder || tree->kind(*folder) == NodeKind::mountPoint) return notInScan(*path);
    // A link gets an answer of its own, with the link's own sizes, instead of a list of matches.
    if (tree->kind(*folder) == NodeKind::symlink) {
        return linkAnswer("find", *path, tree->allocated(*folder), tree->logical(*folder));
    }

    // The default, which also serves "file": aliases and symlinks count as files. An empty
    // optional, set by "any", means no filter on kind.
    std::optional<std::set<NodeKind>> kinds = std::set{NodeKind::file, NodeKind::alias, NodeKind::symlink};
    const auto kindValue = arguments.find("kind");
    if (const std::string* kind = kindValue == arguments.end() ? nullptr : kindValue->second.stringValue()) {
        if (*kind == "folder") {
            kinds = std::set{NodeKind::directory};
        } else if (*kind == "package") {
            kinds = std::set{NodeKind::package};
        } else if (*kind == "any") {
            kinds.reset();
        } else if (*kind != "file") {
            return AgentResult::failure("INVALID_ARGUMENT", "kind must be file, folder, package or any, not " + nameText(*kind) + ".");
        }
    }
    // At least 1, because a page of no items would hand out the cursor it was given and paging
    // would never advance. 0 becomes 1, and 500 becomes 100.
    const std::int64_t limit = std::clamp<std::int64_t>(integerArgument(arguments, "limit").value_or(20), 1, 100);
    const auto cursorArgument = arguments.find("cursor");
    const std::int64_t cursor = cursorValue(cursorArgument == arguments.end() ? nullptr : &cursorArgument->second);
    const std::int64_t minimum = std::max<std::int64_t>(0, integerArgument(arguments, "min_size").value_or(0));
    std::optional<std::string> pattern;
    if (const auto nameValue = arguments.find("name"); nameValue != arguments.end() && nameValue->second.stringValue()) {
        pattern = *nameValue->second.stringValue();
    }

    std::vector<NodeID> matches = sablemere::FolderSummary::matching(*folder, kinds, minimum, pattern, *tree);
    std::vector<sablemere::Date> dates;
    const auto olderThan = integerArgument(arguments, "older_than_days");
    if (olderThan) {
        // In seconds as a double: any number of days gives a cutoff, before or after every date, never an overflow.
        const double cutoff =
            model_->now().secondsSinceReferenceDate - static_cast<double>(*olderThan) * static_cast<double>(secondsPerDay);
        // Items without a modification date are dropped. Each kept node and its date are pushed
        // together, so both lists share one index, which the page loop relies on.
        std::vector<NodeID> kept;
        for (const NodeID node : matches) {
            if (const auto modified = tree->modified(node); modified && modified->secondsSinceReferenceDate < cutoff) {
                kept.push_back(node);
                dates.push_back(*modified);
            }
        }
        matches = std::move(kept);
    }

    // Counted after the age filter, so cursors refer to the narrowed list.
    const auto total = static_cast<std::int64_t>(matches.size());
    // The cursor may be as large as 64 bits hold: it is compared with the count before anything is added.
    const std::int64_t first = std::min(cursor, total);
    // With 45 matches and a limit of 20, cursor 40 gives 5 items; cursor 60 is held at 45 and
    // gives an empty page.
    const std::int64_t pageSize = std::min(limit, total - first);

    // Each line and object of the page once: shortening the page only leaves the last ones out.
    std::vector<std::string> lines;
    JSONValue::Array objects;
    for (std::int64_t i = 0; i < pageSize; ++i) {
        const auto index = static_cast<std::size_t>(first + i);
        const NodeID node = matches[index];
        const std::string itemPath = nodePath(*tree, node);
        const sablemere::NodeFlags flags = tree->flags(node);
        std::string line = sizeWords(tree->allocated(node), flags) + "  " + placeText(itemPath);
        JSONValue::Object item{
            {"path", itemPath},
            {"kind", std::string(agentKindName(tree->kind(node)))},
            {"allocated_bytes", tree->allocated(node)},
            {"incomplete", isLowerBound(flags)},
        };
        // The dates are filled only when an age was asked for, so they must not be indexed
        // otherwise.
        if (olderThan) {
            const std::string modified = sablemere::EnglishDates::iso8601(dates[index]);
            line += "  (modified " + modified.substr(0, 10) + ")";
            item.emplace("modified", modified);
        }
        lines.push_back(std::move(line));
        objects.emplace_back(std::move(item));
    }
    // Copies from the prepared lines and objects rather than moving them, as it may run again for
    // a shorter page.
    const auto build = [&](std::int64_t shown) {
        std::string text = (shown == 0 ? std::string("No") : std::to_string(shown)) + " matching items under " +
                           placeText(*path) + ", largest first";
        // Positions are shown from 1, so cursor 40 reads "from #41". The addition is unsigned
        // because a cursor capped at the largest signed value would overflow.
        if (cursor >= 1) text += ", from #" + std::to_string(static_cast<std::uint64_t>(cursor) + 1);
        text += ":";
        for (std::int64_t i = 0; i < shown; ++i) text += "\n" + lines[static_cast<std::size_t>(i)];
        JSONValue::Object object{{"path", *path},
                                 {"items", JSONValue::Array(objects.begin(), objects.begin() + static_cast<std::ptrdiff_t>(shown))}};
        // Starting at 20 with 18 items shown of 45, the next cursor is 38. It is given as text,
        // the form cursorValue reads.
        if (first + shown < total) {
            const std::string next = std::to_string(first + shown);
            text += "\nMore: run find again with --cursor " + next + ".";
            object.emplace("next_cursor", next);
        }
        AgentResult result;
        result.text = std::move(text);
        result.structured = JSONValue(std::move(object));
        return result;
    };

    std::int64_t shown = pageSize;
    AgentResult result = build(shown);
    // Items cut from the page are not lost: the next cursor counts only the items shown.
    while (shown >= 2 && !fits(result)) result = build(--shown);
    // Shortening stops at one item. If that still does not fit, the call fails, since an empty
    // page would point back to the same item.
    if (!fits(result)) {
        return AgentResult::failure("OUTPUT_TOO_LARGE", "One matching path is too long to return within the 8 KB output limit.");
    }
    return result;
}

}  // namespace ferrowind
