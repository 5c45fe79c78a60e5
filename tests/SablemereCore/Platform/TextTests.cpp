#include "SablemereCore/Platform/Text.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace sablemere;

namespace {
const std::string eAcute = "\xC3\xA9";            // é, composed
const std::string eWithCombining = "e\xCC\x81";   // e + COMBINING ACUTE ACCENT
const std::string replacement = "\xEF\xBF\xBD";   // U+FFFD
}  // namespace

TEST(Text, DecodingReplacesEachMaximalInvalidSubpart) {
    struct Case { std::string bytes; std::string expected; };
    for (const auto& [bytes, expected] : {
             Case{"plain", "plain"},
             Case{eAcute, eAcute},
             Case{"a\xFF" "b", "a" + replacement + "b"},
             Case{"\xE2\x82" "A", replacement + "A"},              // truncated 3-byte sequence: one replacement
             Case{"\xC0\xAF", replacement + replacement},           // overlong encodings are never valid
             Case{"\xED\xA0\x80", replacement + replacement + replacement},  // a surrogate
             Case{"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},  // beyond U+10FFFF
             Case{"end\xF0\x9F\x98", "end" + replacement},          // cut at the end of the input
             Case{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},         // a valid 4-byte sequence stays
             Case{replacement, replacement},
             Case{std::string("a\0b", 3), std::string("a\0b", 3)},
         }) {
        EXPECT_EQ(decodeUTF8(bytes), expected) << bytes;
        EXPECT_EQ(isValidUTF8(bytes), bytes == expected) << bytes;
    }
}

// The ASCII test reads words, the last one overlapping the one before: a stray byte must be seen at every
// position of every length around the word size.
TEST(Text, ANonASCIIByteIsSeenAtEveryPosition) {
    for (std::size_t length = 1; length <= 20; ++length) {
        const std::string plain(length, 'a');
        EXPECT_TRUE(isASCII(plain)) << length;
        EXPECT_TRUE(isValidUTF8(plain)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            std::string stray = plain;
            stray[at] = '\xFF';
            EXPECT_FALSE(isASCII(stray)) << length << " at " << at;
            EXPECT_FALSE(isValidUTF8(stray)) << length << " at " << at;
            const std::string accented = plain.substr(0, at) + eAcute + plain.substr(at);
            EXPECT_FALSE(isASCII(accented)) << length << " at " << at;
            EXPECT_TRUE(isValidUTF8(accented)) << length << " at " << at;
        }
    }
}

TEST(Text, ComposedFormJoinsCombiningMarks) {
    EXPECT_EQ(composedForm(eWithCombining), eAcute);
    EXPECT_EQ(composedForm("Caf" + eWithCombining), "Caf" + eAcute);
    EXPECT_EQ(composedForm("plain ascii"), "plain ascii");
    // Hangul syllables compose from their jamo.
    EXPECT_EQ(composedForm("\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"), "\xED\x95\x9C");
    // Invalid bytes are replaced before composing, never passed through.
    EXPECT_EQ(composedForm("e\xCC\x81\xFF"), eAcute + replacement);
}

TEST(Text, ComparisonUsesComposedCodePoints) {
    struct Case { std::string a; std::string b; int expected; };
    for (const auto& [a, b, expected] : {
             Case{"abc", "abc", 0},
             Case{"abc", "abd", -1},
             Case{"abd", "abc", 1},
             Case{"ab", "abc", -1},
             Case{"", "", 0},
             Case{"Z", "a", -1},  // by code point, not case-insensitively
             Case{eAcute, eWithCombining, 0},
             Case{"Caf" + eWithCombining, "Caf" + eAcute, 0},
             // Decomposed, "e" + U+0301 would sort before "f"; composed (U+00E9) it sorts after "z".
             Case{eWithCombining, "f", 1},
             Case{"z", eWithCombining, -1},
         }) {
        EXPECT_EQ(compareComposed(a, b), expected) << a << " vs " << b;
        EXPECT_EQ(compareComposed(b, a), -expected) << b << " vs " << a;
        EXPECT_EQ(equalComposed(a, b), expected == 0) << a << " vs " << b;
    }
}

// Short texts compose and fold on the stack, long ones and invalid ones through the allocating forms: both
// ways must agree with the forms themselves.
TEST(Text, ComparisonAndSearchAgreeWithTheFormsAtEveryLength) {
    const std::string hangulJamo = "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB";
    std::vector<std::string> texts = {eAcute,           eWithCombining,          "Caf" + eWithCombining,
                                      "caf" + eAcute,   "\xC3\x85ngstr\xC3\xB6m", "Stra\xC3\x9F" "e",
                                      hangulJamo,       "\xED\x95\x9C",           "a\xFF" + eAcute,
                                      "\xF0\x9F\x98\x80",  "z",                     ""};
    for (const std::size_t repeat : {std::size_t{200}, std::size_t{600}}) {
        std::string longText;
        for (std::size_t k = 0; k < repeat; ++k) longText += eWithCombining;
        texts.push_back(longText);
        texts.push_back(longText + "x");
        texts.push_back(std::string(repeat, 'e') + eAcute);
    }
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            const int byForms = composedForm(a).compare(composedForm(b));
            EXPECT_EQ(compareComposed(a, b), byForms < 0 ? -1 : (byForms > 0 ? 1 : 0)) << a << " vs " << b;
            const std::string needle = foldedForm(b);
            EXPECT_EQ(foldedFormContains(a, needle), foldedForm(a).find(needle) != std::string::npos)
                << a << " holds " << b;
        }
    }
    EXPECT_TRUE(foldedFormContains("R" + eAcute + "SUM" + eWithCombining + ".pdf", "esume"));
    EXPECT_FALSE(foldedFormContains("R" + eAcute + "sum" + eWithCombining, "resumes"));
}

TEST(Text, FoldingIgnoresCaseAndDiacritics) {
    EXPECT_EQ(foldedForm("R" + eAcute + "sum" + eWithCombining), "resume");
    EXPECT_EQ(foldedForm("STRASSE"), foldedForm("strasse"));
    EXPECT_EQ(foldedForm("Stra\xC3\x9F" "e"), "strasse");  // ß folds to "ss"
    EXPECT_EQ(foldedForm("\xC3\x85ngstr\xC3\xB6m"), "angstrom");
    EXPECT_EQ(foldedForm("\xFF"), replacement);
}

TEST(Text, GraphemesCountWhatAReaderSees) {
    struct Case { std::string text; std::size_t count; };
    for (const auto& [text, count] : {
             Case{"", 0},
             Case{"abc", 3},
             Case{eWithCombining, 1},
             Case{"\r\n", 1},
             Case{"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},  // thumbs up with a skin tone
             Case{"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1},  // a flag: two regional indicators
             Case{"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 1},  // woman + ZWJ + laptop
             Case{"a\xFF" "b", 3},
         }) {
        EXPECT_EQ(graphemeCount(text), count) << text;
    }
}

TEST(Text, GraphemePrefixNeverSplitsACharacter) {
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    struct Case { std::string text; std::size_t count; std::string prefix; };
    for (const auto& [text, count, prefix] : {
             Case{"abc", 2, "ab"},
             Case{"abc", 5, "abc"},
             Case{"abc", 0, ""},
             Case{"", 3, ""},
             Case{"a" + eWithCombining + "b", 2, "a" + eWithCombining},
             Case{flag + flag, 1, flag},
             Case{"a\xFF" "b", 2, "a" + replacement},
         }) {
        EXPECT_EQ(graphemePrefix(text, count), prefix) << text;
    }
}

TEST(Text, CodePointsRoundTripAndRejectNonScalars) {
    const std::string text = "a" + eAcute + "\xF0\x9F\x98\x80";
    const std::u32string points = codePoints(text);
    EXPECT_EQ(points, (std::u32string{U'a', U'\u00E9', U'\U0001F600'}));
    EXPECT_EQ(utf8(points), text);
    EXPECT_EQ(utf8(std::u32string{0xD800, 0x110000, U'x'}), replacement + replacement + "x");
    EXPECT_EQ(codePoints("\xFF"), std::u32string{0xFFFD});
}

TEST(Text, NaturalOrderComparesNumbersByValueAndIgnoresCase) {
    struct Case { std::string_view a, b; int order; };
    for (const auto& [a, b, order] : {
             Case{"Archive 2", "Archive 10", -1}, Case{"Archive 10", "backup", -1}, Case{"file9", "file10", -1},
             Case{"Zeta", "alpha", 1}, Case{"img 007", "img 7b", -1}, Case{"x", "x1", -1},
             Case{"12345678901234567890", "9", 1}, Case{"v1.10", "v1.9", 1}, Case{"", "a", -1},
             // Only case or leading zeros differ: ordered by them, never equal unless the names are.
             Case{"a", "A", 1}, Case{"a1", "a01", -1}, Case{"same", "same", 0},
             // Composed and decomposed forms are one name; diacritics and other scripts still count.
             Case{"Caf\u00e9", "cafe\u0301", -1}, Case{"\u00c9t\u00e9 2", "\u00e9t\u00e9 10", -1},
             Case{"e", "\u00e9", -1}, Case{"\u00e9", "f", 1},
         }) {
        EXPECT_EQ(compareNatural(a, b), order) << a << " vs " << b;
        EXPECT_EQ(compareNatural(b, a), -order) << b << " vs " << a;
    }
}

TEST(Text, SingleLineTextEscapesWhatWouldBreakOrHideALine) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"caf" + eAcute + " \xE2\x80\x94 \\ back", "caf" + eAcute + " \xE2\x80\x94 \\ back"},
        {"new\nline", "new\\nline"},
        {"tab\there", "tab\\there"},
        {"carriage\rreturn", "carriage\\rreturn"},
        {"\x1b[31mred\x1b[0m", "\\u001b[31mred\\u001b[0m"},
        {std::string("nul\0byte", 8), "nul\\u0000byte"},
        {"del\x7f", "del\\u007f"},
        {"next\xC2\x85line", "next\\u0085line"},
        {"line\xE2\x80\xA8sep\xE2\x80\xA9par", "line\\u2028sep\\u2029par"},
        {"bad\xff", "bad\\xff"},
        {"cut\xE2\x82" "A", "cut\\xe2\\x82A"},
        {"\xC0\xAF", "\\xc0\\xaf"},
        {storedForm("x\xff\xfe"), "x\\xff\\xfe"},
        {storedForm("bad\xff") + "\xEF\xBF\xBD", "bad\\xff\xEF\xBF\xBD"},
        {storedForm("\xF4\x8F\xBA\x80"), "\\xf4\\x8f\\xba\\x80"},
    };
    for (const auto& c : cases) {
        const std::string shown = singleLineText(c.text);
        EXPECT_EQ(shown, c.shown) << c.shown;
        EXPECT_EQ(shown.find_first_of(std::string("\n\r", 2)), std::string::npos) << c.shown;
        EXPECT_TRUE(isValidUTF8(shown)) << c.shown;
    }
}

// A name may hold a backslash: where it would read as the start of an escape, it is written as one, so that
// "z\xff" (four characters) and "z" with byte 0xff read apart, and a shell's $'...' gives the bytes back.
TEST(Text, ABackslashThatWouldReadAsAnEscapeIsWrittenAsOne) {
    const struct {
        std::string stored;
        std::string line;      // singleLineText
        std::string readable;  // readableName
    } cases[] = {
        {"z\\xff", "z\\\\xff", "z\\\\xff"},
        {storedForm("z\xff"), "z\\xff", "z\\xff"},
        {"z\\" + storedForm("\xff"), "z\\\\\\xff", "z\\\\\\xff"},
        {"two\\\\x", "two\\\\\\\\x", "two\\\\\\\\x"},
        {"new\\nline", "new\\\\nline", "new\\nline"},
        {"a \\ b", "a \\ b", "a \\ b"},
        {"end\\", "end\\", "end\\"},
        {"C:\\Program", "C:\\Program", "C:\\Program"},
        {"C:\\Users", "C:\\\\Users", "C:\\Users"},
    };
    std::set<std::string> lines, readables;
    for (const auto& c : cases) {
        EXPECT_EQ(singleLineText(c.stored), c.line) << c.line;
        EXPECT_EQ(readableName(c.stored), c.readable) << c.readable;
        lines.insert(singleLineText(c.stored));
        readables.insert(readableName(c.stored));
    }
    EXPECT_EQ(lines.size(), std::size(cases));
    EXPECT_EQ(readables.size(), std::size(cases));
}

// A bidirectional formatting character reorders what a terminal shows after it: each is written as its code,
// and the characters around it stay as they are.
TEST(Text, SingleLineTextEscapesEveryBidirectionalFormattingCharacter) {
    const std::u32string escaped = U"\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069";
    for (const char32_t c : escaped) {
        static constexpr char digits[] = "0123456789abcdef";
        std::string code = "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) code.push_back(digits[(c >> shift) & 0xF]);
        const std::string text = "r\u00e9sum\u00e9" + utf8(std::u32string(1, c)) + "fdp.exe";
        EXPECT_EQ(singleLineText(text), "r\u00e9sum\u00e9" + code + "fdp.exe") << code;
    }
    // Their neighbours, which reorder nothing, stay: the zero-width joiners, the Arabic and Hebrew letters.
    for (const char* kept : {"\u200B", "\u200C", "\u200D", "\u2060", "\u0627", "\u05D0", "\u2065", "\u202F"}) {
        EXPECT_EQ(singleLineText(std::string("a") + kept + "b"), std::string("a") + kept + "b") << kept;
    }
}

TEST(Text, DisplayWidthCountsColumns) {
    struct Case {
        std::u32string grapheme;
        std::size_t width;
    };
    for (const Case& c : {Case{U"a", 1}, Case{U"\u00e9", 1}, Case{U"e\u0301", 1}, Case{U"\u0301", 0},
                          Case{U"\u6f22", 2}, Case{U"\uff21", 2}, Case{U"\uac00", 2}, Case{U"\u1100\u1161", 2},
                          Case{U"\u3042\u3099", 2}, Case{U" ", 1}}) {
        EXPECT_EQ(displayWidth(c.grapheme), c.width) << utf8(c.grapheme);
    }
}

// Names on disk are bytes: the stored form must tell every two of them apart, give the bytes back, and
// leave every name that is valid UTF-8 outside the reserved range as it was written before.
TEST(Text, StoredFormKeepsEveryByteAndLeavesValidNamesAlone) {
    const std::string reservedCharacter = "\xF4\x8F\xBA\x80";  // U+10FE80, a code point the form reserves
    const struct {
        std::string bytes;
        std::string stored;  // empty: the bytes themselves
    } cases[] = {
        {"plain", ""},
        {"caf" + eAcute, ""},
        {eWithCombining, ""},
        {replacement, ""},
        {"\xF4\x8F\xBF\xBD", ""},  // U+10FFFD, beside the range
        {"x\xff\xfe", "x\xF4\x8F\xBB\xBF\xF4\x8F\xBB\xBE"},
        {"x\xfe\xff", "x\xF4\x8F\xBB\xBE\xF4\x8F\xBB\xBF"},
        {"bad\xff", "bad\xF4\x8F\xBB\xBF"},
        {"cut\xE2\x82" "A", "cut\xF4\x8F\xBB\xA2\xF4\x8F\xBA\x82" "A"},
        {"\xC3", "\xF4\x8F\xBB\x83"},
        {reservedCharacter, "\xF4\x8F\xBB\xB4\xF4\x8F\xBA\x8F\xF4\x8F\xBA\xBA\xF4\x8F\xBA\x80"},
        {"/home/u/root\xff/x", "/home/u/root\xF4\x8F\xBB\xBF/x"},
    };
    std::vector<std::string> forms;
    for (const auto& c : cases) {
        const std::string stored = storedForm(c.bytes);
        EXPECT_EQ(stored, c.stored.empty() ? c.bytes : c.stored) << singleLineText(c.bytes);
        EXPECT_TRUE(isValidUTF8(stored)) << singleLineText(c.bytes);
        EXPECT_EQ(diskBytes(stored), c.bytes) << singleLineText(c.bytes);
        // Comparison and matching see the form as it is: normalising, folding or re-decoding it changes
        // nothing that could make two forms one.
        EXPECT_EQ(decodeUTF8(stored), stored);
        EXPECT_EQ(storedFormOfGiven(stored), stored);
        if (stored != c.bytes) {
            EXPECT_EQ(composedForm(stored), stored);
            EXPECT_NE(foldedForm(stored).find("\xF4\x8F"), std::string::npos);
            EXPECT_EQ(storedFormOfGiven(c.bytes), isValidUTF8(c.bytes) ? c.bytes : stored);
        }
        forms.push_back(stored);
    }
    std::sort(forms.begin(), forms.end());
    EXPECT_EQ(std::adjacent_find(forms.begin(), forms.end()), forms.end());
    EXPECT_FALSE(equalComposed(storedForm("x\xff\xfe"), storedForm("x\xfe\xff")));
    EXPECT_FALSE(equalComposed(storedForm("bad\xff"), "bad" + replacement));
    EXPECT_NE(compareNatural(storedForm("bad\xff"), "bad" + replacement), 0);
    EXPECT_NE(foldedForm(storedForm("bad\xff")), foldedForm("bad" + replacement));
    EXPECT_EQ(readableName(storedForm("x\xff\xfe")), "x\\xff\\xfe");
    EXPECT_EQ(readableName(storedForm("bad\xff") + "\n" + replacement), "bad\\xff\n" + replacement);
    EXPECT_EQ(readableName(storedForm(std::string("\xF4\x8F\xBA\x80"))), "\\xf4\\x8f\\xba\\x80");
    // A mark after an escaped byte stays after it; the name's valid parts compose as before.
    EXPECT_EQ(composedForm(storedForm("e\xCC\x81\xff")), eAcute + storedForm("\xff"));
}
