/*
 * Decides from the text of a folder name alone whether it looks like a dotted application
 * identifier, and which identifiers it may stand for. Both public tests cut the name at its dots
 * but treat empty pieces differently: the form test skips them, while the candidate list turns the
 * whole name down. Questions of letter, digit and case go to utf8proc, so they are not limited to
 * ASCII.
 */
#include "SablemereCore/Owners/PlaceOwnerIdentifier.hpp"

#include <utf8proc.h>

#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {
namespace {

// Alphabetic is approximated by the letter categories and letter numbers.
bool isLetter(char32_t point) {
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(point))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_NL:
        return true;
    default:
        return false;
    }
}

bool isNumber(char32_t point) {
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(point))) {
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
        return true;
    default:
        return false;
    }
}

// Takes a whole grapheme, so a letter with combining marks counts as one character. Unless a lone
// code point passes at once, no code point may change when uppercased and at least one must change
// when lowercased, which is why a digit such as 7 fails.
bool isUppercase(const std::u32string& character) {
    if (character.empty()) return false;
    if (character.size() == 1) {
        const auto point = static_cast<utf8proc_int32_t>(character[0]);
        if (utf8proc_category(point) == UTF8PROC_CATEGORY_LU || utf8proc_isupper(point)) return true;
    }
    bool lowerChanges = false;
    for (char32_t c : character) {
        const auto point = static_cast<utf8proc_int32_t>(c);
        if (utf8proc_toupper(point) != point) return false;
        if (utf8proc_tolower(point) != point) lowerChanges = true;
    }
    return lowerChanges;
}

// Keeps empty pieces: "a..b" gives "a", "" and "b", and an empty text gives one empty piece. The
// views point into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

std::string joined(const std::vector<std::string_view>& pieces, std::size_t count) {
    std::string result;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) result += '.';
        result += pieces[i];
    }
    return result;
}

// TEAMID1234 passes; 1234567890 does not, since at least one letter is needed.
bool isTeamPrefix(std::string_view piece) {
    const auto characters = graphemes(piece);
    if (characters.size() != 10) return false;
    bool hasLetter = false;
    for (const auto& character : characters) {
        if (!isUppercase(character) && !isNumber(character[0])) return false;
        if (isLetter(character[0])) hasLetter = true;
    }
    return hasLetter;
}

}  // namespace

bool PlaceOwnerIdentifier::isBundleIdentifierLike(std::string_view name) {
    if (name.find(' ') != std::string_view::npos) return false;
    std::vector<std::string_view> pieces;
    for (auto piece : split(name, '.')) {
        if (!piece.empty()) pieces.push_back(piece);
    }
    if (pieces.size() > 2) return true;
    if (pieces.size() < 2) return false;
    // front() needs a first character, which holds because empty pieces were dropped above.
    const auto first = graphemes(pieces[0]).front();
    const auto second = graphemes(pieces[1]).front();
    if (!isLetter(first[0]) || !isLetter(second[0])) return false;
    return isUppercase(first) || isUppercase(second);
}

std::vector<std::string> PlaceOwnerIdentifier::candidates(std::string_view name) {
    auto pieces = split(name, '.');
    if (!pieces.empty() && pieces.front() == "group") pieces.erase(pieces.begin());
    // Runs after the "group" step, so group.TEAMID1234.com.example loses both; a "group" behind
    // the team prefix would stay.
    if (!pieces.empty() && isTeamPrefix(pieces.front())) pieces.erase(pieces.begin());
    if (pieces.size() < 2) return {};
    for (auto piece : pieces) {
        if (piece.empty()) return {};
    }
    std::vector<std::string> result{joined(pieces, pieces.size())};
    // com.example.editor.helper gives itself, then com.example.editor; a name of two or three
    // pieces gives only itself.
    for (std::size_t count = pieces.size(); count >= 4; --count) result.push_back(joined(pieces, count - 1));
    return result;
}

}  // namespace sablemere
