/*
 * Pins how JSON text becomes a typed value and how that value is written back. Text enters through
 * decode, nlohmann values through fromJSON and literal objects through fromPairs; accessors then
 * read the value and encodedText returns it to text. Integers and doubles stay separate kinds
 * throughout, although intValue also reads whole doubles within a bound. One test runs the same
 * numbers through HistoryJSONReader to show where the two readers agree and where their ranges
 * differ. Bad input is expected to come back as a result without a value, not as an exception.
 */
#include "SablemereCore/Agent/JSONValue.hpp"
#include "SablemereCore/History/HistoryJSONReader.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using sablemere::HistoryJSONReader;
using sablemere::JSONValue;

namespace {

JSONValue decoded(std::string_view text) {
    auto value = JSONValue::decode(text);
    // EXPECT is used because ASSERT can't be used in a function that returns a value. A failed
    // decode is reported here and the caller carries on with a default value.
    EXPECT_TRUE(value.hasValue()) << text;
    return value.hasValue() ? value.value() : JSONValue();
}

}  // namespace

TEST(JSONValue, ReadsEachKindInOrder) {
    struct Case {
        std::string_view text;
        JSONValue::Kind kind;
    };
    // The kind follows how the number is written as well as its size: "5.0" is floating although
    // it is whole, and 9223372036854775807, the largest signed 64-bit integer, is the last
    // positive one read as an integer.
    for (const auto& [text, kind] : {
             Case{"5", JSONValue::Kind::integer},
             Case{"-5", JSONValue::Kind::integer},
             Case{"5.5", JSONValue::Kind::floating},
             Case{"1e300", JSONValue::Kind::floating},
             Case{"5.0", JSONValue::Kind::floating},
             Case{"true", JSONValue::Kind::boolean},
             Case{"\"5\"", JSONValue::Kind::string},
             Case{"null", JSONValue::Kind::null},
             Case{"[1, \"a\"]", JSONValue::Kind::array},
             Case{"{\"a\": 1}", JSONValue::Kind::object},
             // Beyond a signed 64-bit integer a number reads as a double, on both sides.
             Case{"9223372036854775807", JSONValue::Kind::integer},
             Case{"9223372036854775808", JSONValue::Kind::floating},
             Case{"18446744073709551616", JSONValue::Kind::floating},
             Case{"-9223372036854775809", JSONValue::Kind::floating},
         }) {
        EXPECT_EQ(decoded(text).kind(), kind) << text;
    }
    EXPECT_EQ(decoded("5"), JSONValue(5));
    EXPECT_EQ(decoded("\"5\""), JSONValue("5"));
    // This is two to the 63rd, which a double holds exactly, so an exact comparison is sound.
    EXPECT_EQ(decoded("9223372036854775808").doubleValue(), 9223372036854775808.0);
}

TEST(JSONValue, EqualityKeepsIntegersAndDoublesApart) {
    EXPECT_NE(JSONValue(1), JSONValue(1.0));
    EXPECT_EQ(JSONValue(1.0), JSONValue(1.0));
    const JSONValue nan(std::nan(""));
    EXPECT_NE(nan, nan);
    // Arrays compare element by element, so a NaN inside makes an array unequal even to one built
    // from the same value.
    EXPECT_NE(JSONValue(JSONValue::Array{nan}), JSONValue(JSONValue::Array{nan}));
    EXPECT_NE(JSONValue(JSONValue::Array{1, 2}), JSONValue(JSONValue::Array{2, 1}));
    EXPECT_EQ(JSONValue::fromPairs({{"a", 1}, {"b", "x"}}), JSONValue::fromPairs({{"b", "x"}, {"a", 1}}));
    // A key that holds null is not the same as a missing key.
    EXPECT_NE(JSONValue::fromPairs({{"a", 1}}), JSONValue::fromPairs({{"a", 1}, {"b", nullptr}}));
    EXPECT_NE(JSONValue(), JSONValue(false));
    EXPECT_NE(JSONValue(""), JSONValue());
}

TEST(JSONValue, IntegerFieldsReadNumbersAsTheHistoryFilesDo) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> integer;
        /// Where the agent's bound of 9e18 stops short of the history's 64-bit one.
        std::optional<std::int64_t> agentInteger;
    };
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
    // Whole doubles count as integers, so "5e0" gives 5 and "5.5" gives none. 9.2e18 lies between
    // the agent's 9e18 and the 64-bit limit of about 9.223e18, so just the history reader takes
    // it. The two extreme integers pass in both, because the 9e18 bound applies to doubles and not
    // to numbers already held as integers.
    for (const Case& c : {Case{"5", 5, 5}, Case{"5.0", 5, 5}, Case{"5e0", 5, 5}, Case{"-3.0", -3, -3},
                          Case{"-0.0", 0, 0}, Case{"5.5", {}, {}}, Case{"1e-9", {}, {}}, Case{"-2.5e-3", {}, {}},
                          Case{"8.99e18", 8'990'000'000'000'000'000, 8'990'000'000'000'000'000},
                          Case{"9.2e18", 9'200'000'000'000'000'000, {}},
                          Case{"9223372036854775807", largest, largest}, Case{"-9223372036854775808", smallest, smallest},
                          Case{"9223372036854775808", {}, {}}, Case{"9.3e18", {}, {}}, Case{"-9.3e18", {}, {}},
                          Case{"\"5\"", {}, {}}, Case{"true", {}, {}}, Case{"null", {}, {}}}) {
        const auto agent = JSONValue::decode(c.text);
        ASSERT_TRUE(agent.hasValue()) << c.text;
        EXPECT_EQ(agent.value().intValue(), c.agentInteger) << c.text;
        EXPECT_EQ(HistoryJSONReader::integer(nlohmann::json::parse(c.text)), c.integer) << c.text;
    }
    // Read as an integer where the field is one, "5.0" is still kept as the number it was written as.
    EXPECT_EQ(JSONValue::decode("5.0").value().kind(), JSONValue::Kind::floating);
}

TEST(JSONValue, LaterPairReplacesEarlier) {
    const auto value = JSONValue::fromPairs({{"a", 1}, {"b", 2}, {"a", 3}});
    ASSERT_NE(value.member("a"), nullptr);
    EXPECT_EQ(*value.member("a"), JSONValue(3));
    EXPECT_EQ(value.objectValue()->size(), 2u);
}

TEST(JSONValue, AccessorsGiveNoneForOtherKinds) {
    EXPECT_EQ(JSONValue(3.0).intValue(), 3);
    EXPECT_EQ(JSONValue(-3.0).intValue(), -3);
    EXPECT_EQ(JSONValue(std::int64_t{7}).intValue(), 7);
    // 9e18 itself is refused, so the bound is exclusive. Strings and booleans are not converted
    // either, not even "3".
    for (const auto& value :
         {JSONValue(3.5), JSONValue(9.5e18), JSONValue(-9.5e18), JSONValue(9e18), JSONValue(std::nan("")),
          JSONValue(std::numeric_limits<double>::infinity()), JSONValue("3"), JSONValue(true), JSONValue()}) {
        EXPECT_EQ(value.intValue(), std::nullopt) << value.encodedText(false);
    }
    // 8.99e18 is a multiple of the spacing between doubles of that size, so the conversion gives
    // exactly this integer.
    EXPECT_EQ(JSONValue(8.99e18).intValue(), std::int64_t{8990000000000000000});
    EXPECT_EQ(JSONValue(4).doubleValue(), 4.0);
    EXPECT_EQ(JSONValue("4").doubleValue(), std::nullopt);
    EXPECT_EQ(JSONValue(1).boolValue(), std::nullopt);
    EXPECT_EQ(JSONValue(false).boolValue(), false);
    EXPECT_EQ(JSONValue(1).stringValue(), nullptr);
    EXPECT_EQ(JSONValue("a").arrayValue(), nullptr);
    EXPECT_EQ(JSONValue("a").member("a"), nullptr);
    EXPECT_EQ(JSONValue::fromPairs({{"a", 1}}).member("b"), nullptr);
}

TEST(JSONValue, EncodedTextIsPinned) {
    const auto value = JSONValue::fromPairs({
        {"zeta", JSONValue::Array{1, 2.5, "a/b", nullptr, true}},
        {"alpha", JSONValue::fromPairs({{"y", 1}, {"x", JSONValue::Array{}}})},
        {"Émile", "ünïcode"},
        {"empty", JSONValue::Object{}},
    });
    // Object keys come out in byte order whatever order they were given in, while arrays keep
    // theirs. "Émile" follows "zeta" because its first UTF-8 byte, 0xC3, is greater than that of
    // "z", 0x7A.
    EXPECT_EQ(value.encodedText(false),
              R"({"alpha":{"x":[],"y":1},"empty":{},"zeta":[1,2.5,"a/b",null,true],"Émile":"ünïcode"})");
    EXPECT_EQ(value.encodedText(true), R"({
  "alpha": {
    "x": [],
    "y": 1
  },
  "empty": {},
  "zeta": [
    1,
    2.5,
    "a/b",
    null,
    true
  ],
  "Émile": "ünïcode"
})");
    // The ".0" has to be written, or the text would read back as an integer and no longer equal
    // the value.
    EXPECT_EQ(JSONValue(1.0).encodedText(true), "1.0");
    EXPECT_EQ(JSONValue("line\nbreak \"quoted\"").encodedText(false), R"("line\nbreak \"quoted\"")");
}

TEST(JSONValue, NonFiniteNumberAnywhereMakesTheWholeTextNull) {
    const double infinity = std::numeric_limits<double>::infinity();
    // The infinity in the last value sits inside an object, an array and another object, yet the
    // outermost text becomes null, not just that member.
    for (const auto& value :
         {JSONValue(std::nan("")), JSONValue(-infinity),
          JSONValue::fromPairs({{"a", JSONValue::Array{1, JSONValue::fromPairs({{"b", infinity}})}}})}) {
        EXPECT_EQ(value.encodedText(true), "null");
        EXPECT_EQ(value.encodedText(false), "null");
    }
}

TEST(JSONValue, InvalidUTF8IsReplacedNotThrown) {
    // The byte 0xFF never occurs in UTF-8, and 0xC3 opens a two-byte character that is cut off
    // here. Each becomes U+FFFD, the bytes EF BF BD, in keys as well as in strings.
    const JSONValue value = JSONValue::fromPairs({{"name\xff", "caf\xc3"}});
    EXPECT_EQ(value.encodedText(false), "{\"name\xef\xbf\xbd\":\"caf\xef\xbf\xbd\"}");
}

TEST(JSONValue, CharactersThatEndALineForSomeReadersAreEscaped) {
    // The literal is split after \x7f because a hex escape takes in all following hex digits, so
    // the "b" would become part of it. U+00A0 and U+2027 sit right beside escaped characters and
    // must stay as they are.
    const std::string name = "a\x7f" "b\u0085c\u009f" "d\u2028e\u2029f\u00a0g\u2027";
    const JSONValue value = JSONValue::fromPairs({{name, name}});
    const std::string shown = "a\\u007fb\\u0085c\\u009fd\\u2028e\\u2029f\u00a0g\u2027";
    EXPECT_EQ(value.encodedText(false), "{\"" + shown + "\":\"" + shown + "\"}");
    EXPECT_EQ(decoded(value.encodedText(true)), value);
}

TEST(JSONValue, RoundTripsThroughText) {
    const auto value = JSONValue::fromPairs({
        {"int", std::int64_t{-9223372036854775807 - 1}},
        {"double", 0.1},
        {"whole double", 2.0},
        {"big", 1e300},
        {"list", JSONValue::Array{JSONValue::Array{}, JSONValue::Object{}, nullptr, false}},
        {"text", "a/b \u2019 \"q\""},
    });
    for (const bool pretty : {false, true}) {
        EXPECT_EQ(decoded(value.encodedText(pretty)), value) << pretty;
    }
}

TEST(JSONValue, RefusesBadInputWithoutThrowing) {
    for (const std::string& text : {std::string("{"), std::string("nul"), std::string("[1,]"),
                                    std::string(""), std::string("\"\xff\""), std::string(100000, '[')}) {
        EXPECT_FALSE(JSONValue::decode(text).hasValue()) << text.substr(0, 10);
    }
    // Nesting that the text reader accepts but is beyond what a value may hold.
    nlohmann::json deep = 1;
    // The loop runs once more than maximumDepth, so the 1 ends up inside maximumDepth + 1 arrays;
    // a limit of 3 would give 4.
    for (int level = 0; level <= JSONValue::maximumDepth; ++level) deep = nlohmann::json::array({deep});
    EXPECT_FALSE(JSONValue::fromJSON(deep).hasValue());
}
