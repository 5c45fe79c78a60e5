/*
 * Holds the JSON helpers to their edge cases: dumping turns what JSON cannot express into valid
 * text, and parsing hands bad text back as an error with a message rather than an exception.
 */
#include "SablemereCore/Platform/Json.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using namespace sablemere;

TEST(Json, DumpingReplacesInvalidUTF8InsteadOfThrowing) {
    const nlohmann::json value = {{"name", std::string("bad\xFFname")}, {"path", "/a/b"}};
    // The lone 0xFF is not UTF-8 and comes out as EF BF BD, the encoding of U+FFFD, so one byte
    // grows to three.
    EXPECT_EQ(dumpJSON(value), "{\"name\":\"bad\xEF\xBF\xBDname\",\"path\":\"/a/b\"}");
    EXPECT_EQ(dumpJSON(nlohmann::json(std::nan(""))), "null");
}

TEST(Json, PrettyFormSortsKeysAndIndents) {
    nlohmann::json value;
    value["zeta"] = 1;
    value["alpha"] = {{"b", true}, {"a", nullptr}};
    EXPECT_EQ(dumpPrettySortedJSON(value),
              "{\n  \"alpha\": {\n    \"a\": null,\n    \"b\": true\n  },\n  \"zeta\": 1\n}");
}

TEST(Json, ParsingNeverThrows) {
    EXPECT_EQ(parseJSON("{\"a\": [1, 2.5, \"x\"]}").value()["a"][1], 2.5);
    for (const std::string& bad : std::vector<std::string>{"", "{", "[1,]", "{\"a\" 1}", "1e999", "\"\xFF\"", "nul",
                                  std::string(100000, '['), "[" + std::string(600, '{')}) {
        const auto parsed = parseJSON(bad);
        EXPECT_FALSE(parsed.hasValue()) << bad.substr(0, 20);
        if (!parsed.hasValue()) {
            EXPECT_FALSE(parsed.error().empty());
        }
    }
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(parseJSON("[\"" + std::string(1000, '[') + "\"]").hasValue());
    // Five hundred closed levels must parse, so a bound on nesting depth may not sit below 500.
    EXPECT_TRUE(parseJSON(std::string(500, '[') + std::string(500, ']')).hasValue());
}
