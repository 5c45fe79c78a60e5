/*
 * Renders a snapshot, or the comparison of two, as tab-separated text under a header line that
 * starts with "#". Both renderers build one string from top to bottom: the header with its dates,
 * any notes that also start with "#", then the rows. A listing gathers the folder's subtree from
 * the snapshot's parent column and sorts it by size, while the changes keep the comparison's order
 * and are only filtered by path. Sizes pass through one rounding helper, so both outputs round
 * alike. Nothing is kept between calls, and the overloads without a calendar use the current one.
 */
#include "SablemereCore/History/SnapshotText.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <numeric>
#include <vector>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace sablemere::SnapshotText {

namespace {

// Zeros pad the digits up to the width and the sign is not counted in it: 7 at width 2 gives 07,
// and -5 at width 4 gives -0005.
void appendInteger(std::string& out, std::int64_t value, int width = 0) {
    char buffer[24];
    // Negating after the cast to unsigned keeps the smallest 64-bit value defined, whose magnitude
    // does not fit the signed type. That magnitude has 19 digits, so the 24-byte buffer cannot run
    // out and the error can be ignored.
    const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
    (void)error;
    const auto digits = static_cast<int>(end - buffer);
    if (value < 0) out.push_back('-');
    for (int pad = digits; pad < width; ++pad) out.push_back('0');
    out.append(buffer, end);
}

std::string dateText(Date date, const Calendar& calendar) {
    const Calendar::DateComponents c = calendar.components(date);
    std::string text;
    appendInteger(text, c.year, 4);
    text.push_back('-');
    appendInteger(text, c.month, 2);
    text.push_back('-');
    appendInteger(text, c.day, 2);
    text.push_back(' ');
    appendInteger(text, c.hour, 2);
    text.push_back(':');
    appendInteger(text, c.minute, 2);
    return text;
}

// The character after the prefix must be a slash, or "a/bc" would count as inside "a/b". An empty
// folder stands for the root and takes in every path.
bool isAtOrInside(std::string_view path, std::string_view folder) {
    if (folder.empty()) return true;
    return path.size() >= folder.size() && path.substr(0, folder.size()) == folder &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

std::string megabytes(std::int64_t bytes) {
    // Sizes are held at the largest value on overflow, so adding the half first could wrap; rounding
    // by the remainder gives the same result for every count without going past it.
    const std::int64_t size = std::max<std::int64_t>(bytes, 0);
    // For example, 1,499,999 gives 1 and 1,500,000 gives 1 + 1 = 2.
    const std::int64_t rounded = size / 1'000'000 + (size % 1'000'000 >= 500'000 ? 1 : 0);
    std::string text;
    appendInteger(text, rounded);
    return text;
}

std::string listing(const Snapshot& snapshot, std::string_view relativePath, std::string_view label,
                    const Calendar& calendar) {
    std::string text = "# Ferrowind: ";
    text.append(label);
    text.append(", scanned ");
    text.append(dateText(snapshot.date(), calendar));
    text.append("; sizes in MB (1 MB = 1,000,000 bytes); items of ");
    text.append(megabytes(snapshot.threshold()));
    text.append(" MB and more\n");

    const std::optional<std::int32_t> folder = snapshot.node(relativePath);
    // A folder the snapshot does not hold still yields the header, followed by one note in place
    // of rows.
    if (!folder) {
        text.append("# Nothing of ");
        text.append(megabytes(snapshot.threshold()));
        text.append(" MB or more in ");
        text.append(relativePath);
        text.push_back('\n');
        return text;
    }

    const auto count = static_cast<std::size_t>(snapshot.nodeCount());
    const auto top = static_cast<std::size_t>(*folder);
    std::vector<bool> inside(count, false);
    inside[top] = true;
    std::vector<std::int32_t> nodes{*folder};
    // Parents come before their children, so one forward pass settles each row from its parent's
    // mark, and rows before the folder cannot lie below it. Starting after the folder also keeps
    // the root's parent of -1 from being used as an index.
    for (std::size_t i = top + 1; i < count; ++i) {
        inside[i] = inside[static_cast<std::size_t>(snapshot.parents()[i])];
        if (inside[i]) nodes.push_back(static_cast<std::int32_t>(i));
    }
    const auto& allocated = snapshot.allocated();
    // Compares exact bytes, not the rounded figures. The stable sort leaves equal sizes in
    // snapshot order, so a folder stays ahead of an only child of the same size.
    std::stable_sort(nodes.begin(), nodes.end(), [&](std::int32_t a, std::int32_t b) {
        return allocated[static_cast<std::size_t>(a)] > allocated[static_cast<std::size_t>(b)];
    });
    for (const std::int32_t node : nodes) {
        text.append(megabytes(allocated[static_cast<std::size_t>(node)]));
        text.push_back('\t');
        text.append(ScopeResolver::canonicalPath(snapshot.path(node)));
        text.push_back('\n');
    }
    return text;
}

std::string listing(const Snapshot& snapshot, std::string_view relativePath, std::string_view label) {
    return listing(snapshot, relativePath, label, Calendar::current());
}

std::string changes(const SnapshotComparison& comparison, std::string_view relativePath, std::string_view label,
                    const Calendar& calendar) {
    std::string text = "# Ferrowind: ";
    text.append(label);
    text.append(", changes from ");
    text.append(dateText(comparison.from(), calendar));
    text.append(" to ");
    text.append(dateText(comparison.to(), calendar));
    text.append("; in MB (1 MB = 1,000,000 bytes): change, size now, path\n");

    for (const auto& place : comparison.placesReadByOneScan(relativePath)) {
        text.append("# Not compared, read in only one of the scans (");
        text.append(place.isUnreadNow ? "not the latest" : "not the earlier");
        text.append("): ");
        text.append(ScopeResolver::canonicalPath(place.path));
        text.push_back('\n');
    }
    for (const SnapshotChange& change : comparison.changes()) {
        if (!isAtOrInside(change.relativePath, relativePath)) continue;
        // A side the comparison has no size for counts as 0 here; the last column below decides
        // whether that 0 may be shown.
        const std::int64_t before = change.before.value_or(0);
        const std::int64_t after = change.after.value_or(0);
        switch (change.kind) {
            case SnapshotChange::Kind::grew:
                text.push_back('+');
                // The difference is taken in bytes and then rounded, so it can disagree with
                // rounded sizes: growth from 1,400,000 to 1,600,000 prints +0 beside a size of 2.
                text.append(megabytes(saturatingSubtract(after, before)));
                break;
            case SnapshotChange::Kind::shrank:
                text.push_back('-');
                text.append(megabytes(saturatingSubtract(before, after)));
                break;
            // As the table says them: a folder a snapshot lacks may only have crossed the size below which
            // snapshots keep no folder.
            case SnapshotChange::Kind::appeared:
                text.append(change.mayHaveCrossedThreshold ? "grew past 10 MB" : "new");
                break;
            case SnapshotChange::Kind::disappeared:
                text.append(change.mayHaveCrossedThreshold ? "under 10 MB now" : "gone");
                break;
        }
        text.push_back('\t');
        // Under the threshold its size now is not known: no figure rather than a false 0.
        if (change.after || !change.mayHaveCrossedThreshold) text.append(megabytes(after));
        // Written even when the size was left blank, so that the path stays the third field. An
        // uncertain change adds a fourth.
        text.push_back('\t');
        text.append(ScopeResolver::canonicalPath(change.path));
        if (change.isUncertain) text.append("\t(partly unreadable)");
        text.push_back('\n');
    }
    return text;
}

std::string changes(const SnapshotComparison& comparison, std::string_view relativePath, std::string_view label) {
    return changes(comparison, relativePath, label, Calendar::current());
}

}  // namespace sablemere::SnapshotText
