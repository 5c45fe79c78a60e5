#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <span>
#include <string_view>
#include <vector>

namespace sablemere {

/// True when every byte is below 0x80. Inline, since it guards the fast path of every name comparison.
inline bool isASCII(std::string_view text) {
    std::uint64_t seen = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        seen |= word;
    }
    if (i < text.size() && text.size() >= 8) {
        // The last word again, overlapping the one before: short names would otherwise go byte by byte.
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + text.size() - 8, 8);
        seen |= word;
    } else {
        for (; i < text.size(); ++i) seen |= static_cast<unsigned char>(text[i]);
    }
    return (seen & 0x8080808080808080ull) == 0;
}

/// The parts one after another with `separator` between neighbours.
std::string joined(std::span<const std::string> parts, std::string_view separator);

/// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD. Valid input comes back unchanged.
std::string decodeUTF8(std::string_view bytes);
bool isValidUTF8(std::string_view bytes);

/// Names and paths are kept as text, but a Linux name is bytes. The stored form keeps every byte: a byte
/// that is not part of a valid UTF-8 sequence becomes one code point of a reserved range of the private use
/// area (byte 0xHH becomes U+10FEHH), and so does each byte of a real name's code point of that range, so
/// that no two byte strings share a form. Valid UTF-8 without those code points is its own stored form,
/// which is why everything written before reads the same. Slashes are kept, so a path maps part by part.
constexpr char32_t firstStoredByte = 0x10FE80;
constexpr char32_t lastStoredByte = 0x10FEFF;
constexpr bool isStoredByte(char32_t codePoint) { return codePoint >= firstStoredByte && codePoint <= lastStoredByte; }
/// The stored form of bytes read from the system (a name, or a path).
std::string storedForm(std::string_view bytes);
/// The bytes a stored form stands for, for the system: each reserved code point becomes its byte.
std::string diskBytes(std::string_view stored);
/// A path as the system gave it, or as text that may already be in the stored form: valid UTF-8 is taken
/// as the stored form, anything else as bytes. For places that cannot tell which they got.
std::string storedFormOfGiven(std::string_view text);
/// A stored form as a window shows it: each kept byte written as "\xff", a backslash that would read as the
/// start of one written "\\", everything else as it is, so that names that differ only in such bytes read apart.
std::string readableName(std::string_view stored);

/// The text as one line that shows what is there: control characters (C0, DEL, C1), the line and paragraph
/// separators and the bidirectional formatting characters (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to
/// U+2069) are written as JSON writes them ("\n", "\t", "\r", "\u001b", "\u2028", "\u202e"), each byte of an
/// invalid UTF-8 sequence, and each byte a stored form keeps (see `storedForm`), as "\xff". A backslash that
/// would read as the start of an escape (here or in a shell's $'...') is written "\\"; everything else is left
/// as it is, so a name without such characters reads as itself, and given back inside $'...' the text is the
/// name's bytes. For names in text that is read line by line.
std::string singleLineText(std::string_view text);

/// The canonically composed (NFC) form. Invalid sequences are replaced by U+FFFD first.
std::string composedForm(std::string_view utf8);

/// Orders two texts by the code points of their composed forms (<0, 0, >0).
/// Allocates nothing when both are ASCII, or both valid UTF-8 of a few hundred characters.
int compareComposed(std::string_view a, std::string_view b);
bool equalComposed(std::string_view a, std::string_view b);

/// Orders two names as people sort them (<0, 0, >0): runs of digits by their value ("file9" before
/// "file10"), letter case ignored, canonically equivalent forms equal; diacritics count. Names that differ
/// only in case or in leading zeros are ordered by those, so that the order is total. Allocates nothing
/// when both are ASCII.
int compareNatural(std::string_view a, std::string_view b);

/// A key that ignores case and diacritics ("Résumé" and "resume" share it), for matching, not display.
std::string foldedForm(std::string_view utf8);
/// Whether `foldedForm(utf8)` contains `foldedNeedle`; allocates nothing for valid UTF-8 of a few hundred
/// characters.
bool foldedFormContains(std::string_view utf8, std::string_view foldedNeedle);

/// The number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view utf8);
/// The user-perceived characters of the text, each as its code points (invalid sequences become U+FFFD).
std::vector<std::u32string> graphemes(std::string_view utf8);
/// The columns a terminal gives one user-perceived character: 2 for an East Asian wide or fullwidth one, 0 for
/// combining marks on their own, 1 for the rest.
std::size_t displayWidth(std::u32string_view grapheme);
/// The first `count` user-perceived characters (invalid sequences become U+FFFD).
std::string graphemePrefix(std::string_view utf8, std::size_t count);

/// The code points of the text (invalid sequences become U+FFFD), and back.
std::u32string codePoints(std::string_view utf8);
/// Code points that are not Unicode scalar values (surrogates, beyond U+10FFFF) become U+FFFD.
std::string utf8(std::u32string_view codePoints);

}  // namespace sablemere
