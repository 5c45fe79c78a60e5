/*
 * Shortens paths for reading. displayPath writes the home folder as "~", and compactPathText
 * splits that text into a name and a location, moving the split up past identifier-like folders so
 * that the name starts with something readable. The overloads without a home use homePathText.
 * Lengths count user-perceived characters, with a byte-wise shortcut for ASCII.
 */
#include "Ferrowind/Results/PathText.hpp"

#include <vector>

#include <utf8proc.h>

#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/HomeFolders.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

using sablemere::codePoints;
using sablemere::isASCII;
using sablemere::utf8;

namespace {

constexpr std::string_view ellipsis = "\u2026";
constexpr std::string_view nameSeparator = " \u203A ";

bool isHexOrDash(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

// Beyond ASCII this takes in digits of other scripts, letter-like numbers such as "Ⅷ" and others
// such as "½".
bool isNumeric(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
        return true;
    default:
        return false;
    }
}

// The user-perceived characters of a text, each as its first code point and its end in the code points.
struct Grapheme {
    char32_t first;
    std::size_t end;
};

// The break state carries over from pair to pair, as flags and joined emoji need, so the points
// must be visited in order. The first point always opens a character, which makes back() valid
// below.
std::vector<Grapheme> graphemes(const std::u32string& points) {
    std::vector<Grapheme> result;
    utf8proc_int32_t state = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0 || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(points[i - 1]),
                                                       static_cast<utf8proc_int32_t>(points[i]), &state)) {
            result.push_back({points[i], i + 1});
        } else {
            result.back().end = i + 1;
        }
    }
    return result;
}

// Ten characters stay whole; eleven become eight and an ellipsis, so a cut always shortens the
// text.
std::string cutLastComponent(std::string_view component) {
    if (isASCII(component)) {
        if (component.size() < 11) return std::string(component);
        return std::string(component.substr(0, 8)) + std::string(ellipsis);
    }
    const std::u32string points = codePoints(component);
    const auto characters = graphemes(points);
    if (characters.size() < 11) return std::string(component);
    // Cuts at the end of the eighth character, so an accent is never parted from its letter.
    return utf8(std::u32string_view(points).substr(0, characters[7].end)) + std::string(ellipsis);
}

// Empty parts are kept: "/a/b" gives "", "a", "b", and an empty text gives one empty part, so the
// result is never empty. The parts point into `text`, which must outlive them.
std::vector<std::string_view> components(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto slash = text.find('/', start);
        parts.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string_view>& parts, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += '/';
        text += parts[i];
    }
    return text;
}

}  // namespace

// Worked out once, on first use. It is made canonical because displayPath compares it byte by byte
// with a canonical path.
const std::string& homePathText() {
    static const std::string home = [] {
        const auto& url = sablemere::HomeFolders::home();
        return sablemere::ScopeResolver::canonicalPath(url.realPath().value_or(url.fileSystemPath()));
    }();
    return home;
}

std::string displayPath(std::string_view path) { return displayPath(path, homePathText()); }

// `home` must be canonical and without a trailing slash. The slash test after the prefix keeps
// "/home/anna" from being shortened for the home "/home/ann".
std::string displayPath(std::string_view path, std::string_view home) {
    const std::string canonical = sablemere::ScopeResolver::canonicalPath(sablemere::withoutTrailingSlashes(path));
    // Kept bytes of a stored form draw as empty boxes: the shown path writes them out, so twins read apart.
    if (home.empty()) return sablemere::readableName(canonical);
    if (canonical == home) return "~";
    // With "/" as home every path would otherwise become "~" followed by itself.
    if (home != "/" && canonical.size() > home.size() && canonical.starts_with(home) && canonical[home.size()] == '/') {
        return "~" + sablemere::readableName(canonical.substr(home.size()));
    }
    return sablemere::readableName(canonical);
}

CompactPath compactPathText(std::string_view path) { return compactPathText(path, homePathText()); }

CompactPath compactPathText(std::string_view path, std::string_view home) {
    const std::string display = displayPath(path, home);
    const auto parts = components(display);
    if (parts.size() == 1) return {display, ""};
    if (parts.size() == 2) return {std::string(parts[1]), parts[0].empty() ? "/" : std::string(parts[0])};

    const std::size_t last = parts.size() - 1;
    // Stays 1 when every component from index 2 on looks like an identifier; component 0 is only
    // the root's empty part, "~" or the first name.
    std::size_t anchor = 1;
    for (std::size_t i = last; i >= 2; --i) {
        if (!isIdentifierLikeComponent(parts[i])) {
            anchor = i;
            break;
        }
    }
    CompactPath result;
    if (anchor == last) {
        result.name = std::string(parts[last]);
    } else {
        // "~/Library/Caches/0123456789abcdef" has its anchor at 2 and gives the name "Caches ›
        // 01234567…" with the location "~/Library". Components between the anchor and the last one
        // appear in neither.
        result.name = std::string(parts[anchor]) + std::string(nameSeparator) + cutLastComponent(parts[last]);
    }
    result.location = joined(parts, anchor);
    // With the anchor at 1 in an absolute path, only the empty part before the first slash is
    // joined.
    if (result.location.empty()) result.location = "/";
    return result;
}

bool isIdentifierLikeComponent(std::string_view component) {
    std::size_t characters = 0;
    std::size_t numbers = 0;
    bool allHex = true;
    if (isASCII(component)) {
        characters = component.size();
        for (const char c : component) {
            if (c >= '0' && c <= '9') ++numbers;
            if (!isHexOrDash(c)) allHex = false;
        }
    } else {
        const std::u32string points = codePoints(component);
        for (const auto& character : graphemes(points)) {
            ++characters;
            if (isNumeric(character.first)) ++numbers;
        }
        // Hexadecimal digits are ASCII: a component with any other character is not all hex.
        allHex = false;
    }
    // At least half digits suffices from 12 characters on: "2024-01-15-10" has 10 in 13. Without
    // that many digits it takes 16 characters, all hexadecimal or dashes, as in
    // "deadbeef-cafe-babe".
    if (characters > 11 && characters <= 2 * numbers) return true;
    if (characters < 16) return false;
    return allHex;
}

std::string joinedPath(const std::vector<std::string>& components) {
    std::string path;
    for (const auto& component : components) {
        // Tests the text so far, not the index, so leading empty components add no slash: "" and
        // "a" give "a", where joined would give "/a".
        if (!path.empty()) path += '/';
        path += component;
    }
    return path;
}

}  // namespace ferrowind
