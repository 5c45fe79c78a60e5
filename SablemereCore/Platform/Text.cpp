#include "SablemereCore/Platform/Text.hpp"

#include <algorithm>
#include <array>
#include <compare>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <utf8proc.h>

namespace sablemere {
namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

struct Decoded {
    char32_t codePoint;
    std::size_t length;  // bytes consumed; at least 1
    bool valid = true;
};

// Decodes one sequence. An invalid one yields U+FFFD for its maximal well-formed prefix (at least one byte),
// so "\xE2\x82" followed by "A" gives one replacement and then "A", as Unicode recommends.
Decoded decodeOne(const unsigned char* p, std::size_t n) {
    const unsigned char lead = p[0];
    if (lead < 0x80) return {lead, 1, true};
    std::size_t needed = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return {replacementCharacter, 1, false};
    }
    std::size_t i = 1;
    for (; i <= needed; ++i) {
        if (i >= n) return {replacementCharacter, i, false};
        const unsigned char c = p[i];
        if (c < low || c > high) return {replacementCharacter, i, false};
        low = 0x80;
        high = 0xBF;
        value = (value << 6) | (c & 0x3F);
    }
    return {value, i, true};
}

void appendUTF8(std::string& out, char32_t c) {
    if (c >= 0xD800 && c <= 0xDFFF) c = replacementCharacter;
    if (c > 0x10FFFF) c = replacementCharacter;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

struct FreeDeleter {
    void operator()(utf8proc_uint8_t* p) const { std::free(p); }
};

// Runs utf8proc over text already known to be valid UTF-8.
std::string mapped(std::string_view valid, int options) {
    utf8proc_uint8_t* raw = nullptr;
    const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                                     static_cast<utf8proc_ssize_t>(valid.size()), &raw,
                                     static_cast<utf8proc_option_t>(options));
    std::unique_ptr<utf8proc_uint8_t, FreeDeleter> owned(raw);
    if (length < 0 || raw == nullptr) return std::string(valid);  // only on exhausted memory
    return std::string(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(length));
}

constexpr int composeOptions = UTF8PROC_STABLE | UTF8PROC_COMPOSE;
constexpr int foldOptions = UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD | UTF8PROC_STRIPMARK;

// Code points of a mapping done on the stack: names and other short texts are mapped without allocating.
constexpr std::size_t stackCodePoints = 512;
using CodePointBuffer = std::array<utf8proc_int32_t, stackCodePoints>;

// The code points of what `mapped` makes of `valid` with `options`, in `buffer`; -1 when they do not fit.
std::ptrdiff_t mappedInto(std::string_view valid, int options, CodePointBuffer& buffer) {
    const auto length = utf8proc_decompose(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                                           static_cast<utf8proc_ssize_t>(valid.size()), buffer.data(),
                                           static_cast<utf8proc_ssize_t>(buffer.size()),
                                           static_cast<utf8proc_option_t>(options));
    if (length < 0 || static_cast<std::size_t>(length) > buffer.size()) return -1;
    const auto normalized = utf8proc_normalize_utf32(buffer.data(), length, static_cast<utf8proc_option_t>(options));
    return normalized < 0 ? -1 : static_cast<std::ptrdiff_t>(normalized);
}

int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// The bidirectional formatting characters: marks, embeddings, overrides and isolates.
bool isBidiFormat(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

bool isValidUTF8(std::string_view bytes) {
    // Nearly every name a scan reads is ASCII: settled a word at a time, it needs no decoding.
    if (isASCII(bytes)) return true;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const Decoded d = decodeOne(p + i, n - i);
        if (!d.valid) return false;
        i += d.length;
    }
    return true;
}

namespace {

// The stored bytes' code points all begin with these three bytes, one of the last two.
bool mayHoldStoredBytes(std::string_view text) {
    for (auto at = text.find("\xF4\x8F"); at != std::string_view::npos; at = text.find("\xF4\x8F", at + 1)) {
        if (at + 3 < text.size() && (text[at + 2] == '\xBA' || text[at + 2] == '\xBB')) return true;
    }
    return false;
}

void appendStoredByte(std::string& out, unsigned char byte) { appendUTF8(out, firstStoredByte - 0x80 + byte); }

void appendByteEscape(std::string& out, unsigned char byte) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\x";
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0xF]);
}

// The stored form with each kept byte handed to `write` and everything else copied.
template <typename Write>
std::string withStoredBytes(std::string_view stored, Write write) {
    if (!mayHoldStoredBytes(stored)) return std::string(stored);
    std::string out;
    out.reserve(stored.size());
    const auto* p = reinterpret_cast<const unsigned char*>(stored.data());
    std::size_t i = 0;
    while (i < stored.size()) {
        const Decoded d = decodeOne(p + i, stored.size() - i);
        if (d.valid && isStoredByte(d.codePoint)) {
            write(out, static_cast<unsigned char>(d.codePoint - firstStoredByte + 0x80));
        } else {
            out.append(stored.substr(i, d.length));
        }
        i += d.length;
    }
    return out;
}

}  // namespace

std::string storedForm(std::string_view bytes) {
    if (isASCII(bytes) || (!mayHoldStoredBytes(bytes) && isValidUTF8(bytes))) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Decoded d = decodeOne(p + i, bytes.size() - i);
        if (d.valid && !isStoredByte(d.codePoint)) {
            out.append(bytes.substr(i, d.length));
            i += d.length;
        } else if (d.valid) {
            for (std::size_t k = 0; k < d.length; ++k) appendStoredByte(out, p[i + k]);
            i += d.length;
        } else {
            // One byte at a time: what follows the first byte of a broken sequence may begin a valid one.
            appendStoredByte(out, p[i]);
            ++i;
        }
    }
    return out;
}

std::string diskBytes(std::string_view stored) {
    return withStoredBytes(stored, [](std::string& out, unsigned char byte) { out.push_back(static_cast<char>(byte)); });
}

namespace {

// The code point at `at` is one the stored form keeps for a byte.
bool storedByteAt(std::string_view text, std::size_t at) {
    if (at >= text.size()) return false;
    const Decoded d = decodeOne(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at);
    return d.valid && isStoredByte(d.codePoint);
}

}  // namespace

std::string readableName(std::string_view stored) {
    // A backslash of the name that would begin what reads as a kept byte ("\x41" as a name, or a backslash
    // before a kept byte) is written twice, so that the name and its byte twin read apart.
    std::size_t backslash = stored.find('\\');
    if (backslash == std::string_view::npos) return withStoredBytes(stored, appendByteEscape);
    std::string out;
    out.reserve(stored.size() + 8);
    std::size_t done = 0;
    for (; backslash != std::string_view::npos; backslash = stored.find('\\', backslash + 1)) {
        out += withStoredBytes(stored.substr(done, backslash + 1 - done), appendByteEscape);
        done = backslash + 1;
        const std::size_t next = backslash + 1;
        if (next < stored.size() && (stored[next] == 'x' || stored[next] == '\\' || storedByteAt(stored, next))) {
            out.push_back('\\');
        }
    }
    out += withStoredBytes(stored.substr(done), appendByteEscape);
    return out;
}

std::string storedFormOfGiven(std::string_view text) {
    return isValidUTF8(text) ? std::string(text) : storedForm(text);
}

std::string joined(std::span<const std::string> parts, std::string_view separator) {
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result += separator;
        result += parts[i];
    }
    return result;
}

std::string decodeUTF8(std::string_view bytes) {
    if (isValidUTF8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Decoded d = decodeOne(p + i, bytes.size() - i);
        appendUTF8(out, d.codePoint);
        i += d.length;
    }
    return out;
}

namespace {

// Letters that a backslash makes an escape of in the text, or in the $'...' quoting of a shell.
constexpr std::string_view escapeLetters = "abeEfnrtvxuUc01234567'\"?\\";

}  // namespace

std::string singleLineText(std::string_view text) {
    const auto plain = [](unsigned char c) { return c >= 0x20 && c < 0x7F; };
    if (std::all_of(text.begin(), text.end(), [&](char c) { return plain(static_cast<unsigned char>(c)) && c != '\\'; })) {
        return std::string(text);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 16);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        if (p[i] == '\\' && i + 1 < text.size()) {
            // A backslash that would read as the start of an escape is written as one: "\\xff" is the name
            // of four characters, "\xff" the name with byte 0xff. Any other reads as itself.
            const unsigned char next = p[i + 1];
            if (!plain(next) || escapeLetters.find(static_cast<char>(next)) != std::string_view::npos) out.push_back('\\');
        }
        if (plain(p[i])) {
            out.push_back(static_cast<char>(p[i++]));
            continue;
        }
        const Decoded d = decodeOne(p + i, text.size() - i);
        if (!d.valid || isStoredByte(d.codePoint)) {
            // A byte kept by the stored form is written as the byte it stands for.
            const bool stored = d.valid;
            for (std::size_t k = 0; k < (stored ? 1 : d.length); ++k) {
                appendByteEscape(out, stored ? static_cast<unsigned char>(d.codePoint - firstStoredByte + 0x80) : p[i + k]);
            }
        } else if (d.codePoint == '\n') {
            out += "\\n";
        } else if (d.codePoint == '\t') {
            out += "\\t";
        } else if (d.codePoint == '\r') {
            out += "\\r";
        } else if (d.codePoint < 0xA0 || d.codePoint == 0x2028 || d.codePoint == 0x2029 || isBidiFormat(d.codePoint)) {
            // The rest of C0, DEL and C1 (U+0085 ends a line for some readers), the two separators, and the
            // characters that reorder what follows them on a terminal that honours them.
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(d.codePoint >> shift) & 0xF]);
        } else {
            out.append(text.substr(i, d.length));
        }
        i += d.length;
    }
    return out;
}

std::string composedForm(std::string_view utf8Text) {
    if (isASCII(utf8Text)) return std::string(utf8Text);  // ASCII is its own composed form
    const std::string valid = decodeUTF8(utf8Text);
    return mapped(valid, composeOptions);
}

int compareComposed(std::string_view a, std::string_view b) {
    if (isASCII(a) && isASCII(b)) {
        const int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Sorting names meets non-ASCII ones by the thousand: they are composed on the stack when they fit.
    if (isValidUTF8(a) && isValidUTF8(b)) {
        CodePointBuffer pointsA;
        CodePointBuffer pointsB;
        const std::ptrdiff_t lengthA = mappedInto(a, composeOptions, pointsA);
        const std::ptrdiff_t lengthB = lengthA < 0 ? -1 : mappedInto(b, composeOptions, pointsB);
        if (lengthB >= 0) {
            const auto order = std::lexicographical_compare_three_way(pointsA.begin(), pointsA.begin() + lengthA,
                                                                      pointsB.begin(), pointsB.begin() + lengthB);
            return order < 0 ? -1 : (order > 0 ? 1 : 0);
        }
    }
    // Byte order of UTF-8 is code point order, so the composed bytes compare like their code points.
    const std::string ca = composedForm(a);
    const std::string cb = composedForm(b);
    return sign(std::string_view(ca).compare(cb));
}

bool equalComposed(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isASCII(a) && isASCII(b)) return false;
    return composedForm(a) == composedForm(b);
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Walks both texts, bytes compared after `fold`, digit runs compared by value. Byte order of UTF-8 is
// code point order, so this also serves for folded UTF-8. `tie` receives the first difference that the
// walk ignored (leading zeros), to be used when nothing else differs.
template <class Fold> int compareRuns(std::string_view a, std::string_view b, Fold fold, int& tie) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t zerosA = 0;
            std::size_t zerosB = 0;
            while (i < a.size() && a[i] == '0') ++i, ++zerosA;
            while (j < b.size() && b[j] == '0') ++j, ++zerosB;
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            // A longer run of significant digits is the larger number.
            if (endA - i != endB - j) return endA - i < endB - j ? -1 : 1;
            if (const int c = a.substr(i, endA - i).compare(b.substr(j, endB - j)); c != 0) return sign(c);
            if (tie == 0 && zerosA != zerosB) tie = zerosA < zerosB ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        const auto ca = static_cast<unsigned char>(fold(a[i]));
        const auto cb = static_cast<unsigned char>(fold(b[j]));
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace

int compareNatural(std::string_view a, std::string_view b) {
    int tie = 0;
    if (isASCII(a) && isASCII(b)) {
        if (const int c = compareRuns(a, b, lowerASCII, tie); c != 0) return c;
        if (tie != 0) return tie;
        return sign(a.compare(b));
    }
    const std::string valid[2] = {decodeUTF8(a), decodeUTF8(b)};
    const std::string folded[2] = {mapped(valid[0], UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD),
                                   mapped(valid[1], UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD)};
    if (const int c = compareRuns(folded[0], folded[1], [](char c) { return c; }, tie); c != 0) return c;
    if (tie != 0) return tie;
    return compareComposed(a, b);
}

std::string foldedForm(std::string_view utf8Text) {
    const std::string valid = decodeUTF8(utf8Text);
    return mapped(valid, foldOptions);
}

bool foldedFormContains(std::string_view utf8Text, std::string_view foldedNeedle) {
    if (isValidUTF8(utf8Text)) {
        CodePointBuffer points;
        const std::ptrdiff_t length = mappedInto(utf8Text, foldOptions, points);
        if (length >= 0) {
            std::array<char, 4 * stackCodePoints> bytes;
            std::size_t size = 0;
            for (std::ptrdiff_t k = 0; k < length; ++k) {
                size += static_cast<std::size_t>(utf8proc_encode_char(
                    points[static_cast<std::size_t>(k)], reinterpret_cast<utf8proc_uint8_t*>(bytes.data() + size)));
            }
            return std::string_view(bytes.data(), size).find(foldedNeedle) != std::string_view::npos;
        }
    }
    return foldedForm(utf8Text).find(foldedNeedle) != std::string::npos;
}

std::size_t graphemeCount(std::string_view utf8Text) {
    const std::u32string points = codePoints(utf8Text);
    if (points.empty()) return 0;
    std::size_t count = 1;
    utf8proc_int32_t state = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(points[i - 1]),
                                             static_cast<utf8proc_int32_t>(points[i]), &state)) {
            ++count;
        }
    }
    return count;
}

std::vector<std::u32string> graphemes(std::string_view utf8Text) {
    const std::u32string points = codePoints(utf8Text);
    std::vector<std::u32string> clusters;
    utf8proc_int32_t state = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0 || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(points[i - 1]),
                                                       static_cast<utf8proc_int32_t>(points[i]), &state)) {
            clusters.emplace_back();
        }
        clusters.back().push_back(points[i]);
    }
    return clusters;
}

std::string graphemePrefix(std::string_view utf8Text, std::size_t count) {
    std::u32string prefix;
    const auto clusters = graphemes(utf8Text);
    for (std::size_t i = 0; i < clusters.size() && i < count; ++i) prefix += clusters[i];
    return utf8(prefix);
}

std::u32string codePoints(std::string_view utf8Text) {
    std::u32string out;
    out.reserve(utf8Text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8Text.data());
    std::size_t i = 0;
    while (i < utf8Text.size()) {
        const Decoded d = decodeOne(p + i, utf8Text.size() - i);
        out.push_back(d.codePoint);
        i += d.length;
    }
    return out;
}

std::string utf8(std::u32string_view points) {
    std::string out;
    out.reserve(points.size());
    for (const char32_t c : points) appendUTF8(out, c);
    return out;
}

std::size_t displayWidth(std::u32string_view grapheme) {
    // A cluster takes the cell of its widest character: a base with its combining marks is one cell, a wide
    // base two, and the joined pictographs of an emoji sequence are drawn as one.
    int width = 0;
    for (const char32_t c : grapheme) {
        if (c > 0x10FFFF) continue;
        width = std::max(width, utf8proc_charwidth(static_cast<utf8proc_int32_t>(c)));
    }
    return static_cast<std::size_t>(width);
}

}  // namespace sablemere
