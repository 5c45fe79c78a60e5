/*
 * Checks how a result, made of a text, an optional JSON value and an error flag, yields an error
 * code and an exit status, and how it travels as one line of JSON. Results from failure() or
 * written out by hand go through encodedLine() and decode() and must come back equal, except where
 * a number can't be written in JSON.
 */
#include "SablemereCore/Agent/AgentResult.hpp"

#include <cmath>

#include <gtest/gtest.h>

using sablemere::AgentResult;
using sablemere::JSONValue;

TEST(AgentResult, FailureCarriesCodeAndMessage) {
    const auto result = AgentResult::failure("NOT_FOUND", "No such folder: ~/x");
    EXPECT_EQ(result.text, "NOT_FOUND: No such folder: ~/x");
    EXPECT_EQ(result.structured,
              JSONValue::fromPairs({{"error", "NOT_FOUND"}, {"message", "No such folder: ~/x"}}));
    EXPECT_TRUE(result.isError);
    EXPECT_EQ(result.errorCode(), "NOT_FOUND");
    EXPECT_EQ(result.exitStatus(), 1);

    // Empty parts are kept: the separator stays in the text, and the code is an empty string, not
    // an absent one.
    const auto empty = AgentResult::failure("", "");
    EXPECT_EQ(empty.text, ": ");
    EXPECT_EQ(empty.errorCode(), "");
}

TEST(AgentResult, ErrorCodeAndExitStatus) {
    struct Case {
        AgentResult result;
        std::optional<std::string> code;
        int status;
    };
    // The flag decides first: without it there is no code and the status is 0, even if the JSON
    // has an "error" key. With it, a missing value, one that isn't an object or a code that isn't
    // a string falls back to "ERROR". APP_NOT_RUNNING alone among these rows exits with 4.
    for (const auto& [result, code, status] : {
             Case{{"done", std::nullopt, false}, std::nullopt, 0},
             Case{{"ok", JSONValue::fromPairs({{"error", "APP_NOT_RUNNING"}}), false}, std::nullopt, 0},
             Case{{"x", std::nullopt, true}, "ERROR", 1},
             Case{{"x", JSONValue("APP_NOT_RUNNING"), true}, "ERROR", 1},
             Case{{"x", JSONValue::fromPairs({{"error", 4}}), true}, "ERROR", 1},
             Case{AgentResult::failure("APP_NOT_RUNNING", "Ferrowind didn't start."), "APP_NOT_RUNNING", 4},
             Case{AgentResult::failure("INVALID_ARGUMENT", "bad"), "INVALID_ARGUMENT", 1},
         }) {
        EXPECT_EQ(result.errorCode(), code) << result.text;
        EXPECT_EQ(result.exitStatus(), status) << result.text;
    }
}

TEST(AgentResult, EqualityComparesAllThreeFields) {
    const AgentResult a{"t", JSONValue(1), false};
    EXPECT_EQ(a, (AgentResult{"t", JSONValue(1), false}));
    // The integer 1 and the floating-point 1.0 are different JSON values, so the wire form has to
    // keep them apart; the round trip below sends 2.0 for that reason.
    EXPECT_NE(a, (AgentResult{"t", JSONValue(1.0), false}));
    EXPECT_NE(a, (AgentResult{"t", std::nullopt, false}));
    EXPECT_NE(a, (AgentResult{"t", JSONValue(1), true}));
    EXPECT_EQ((AgentResult{"t", std::nullopt, true}), (AgentResult{"t", std::nullopt, true}));
}

TEST(AgentResult, WireFormRoundTrips) {
    const AgentResult plain{"3 disks", std::nullopt, false};
    EXPECT_EQ(plain.encodedLine(), R"({"isError":false,"text":"3 disks"})");
    const auto failure = AgentResult::failure("NOT_SCANNED", "Scan ~/a/b first.\nThen ask.");
    EXPECT_EQ(
        failure.encodedLine(),
        R"({"isError":true,"structured":{"error":"NOT_SCANNED","message":"Scan ~/a/b first.\nThen ask."},)"
        R"("text":"NOT_SCANNED: Scan ~/a/b first.\nThen ask."})");
    for (const auto& result : {plain, failure, AgentResult{"", JSONValue::Array{1, 2.0, "x"}, false}}) {
        const auto line = result.encodedLine();
        // A line feed inside the message is written as an escape, so a reader can take one line as
        // one result.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const auto decoded = AgentResult::decode(line);
        ASSERT_TRUE(decoded.hasValue()) << line;
        EXPECT_EQ(decoded.value(), result);
    }
}

TEST(AgentResult, ReadingFollowsTheKeyRules) {
    // A null "structured" reads as absent and an unknown key is ignored, while "text" and
    // "isError" must both be there with the right type; the number 1 doesn't pass for true.
    const auto nullStructured =
        AgentResult::decode(R"({"text":"a","isError":false,"structured":null,"extra":1})");
    ASSERT_TRUE(nullStructured.hasValue());
    EXPECT_EQ(nullStructured.value(), (AgentResult{"a", std::nullopt, false}));
    for (const char* line :
         {R"({"text":"a"})", R"({"isError":true})", R"({"text":1,"isError":true})",
          R"({"text":"a","isError":"true"})", R"({"text":"a","isError":1})", "[]", "null", "not json"}) {
        EXPECT_FALSE(AgentResult::decode(line).hasValue()) << line;
    }
}

TEST(AgentResult, NonFiniteStructuredValueTravelsAsAbsent) {
    const AgentResult result{"ratio", JSONValue::fromPairs({{"ratio", std::nan("")}}), false};
    // One NaN inside the object turns the whole structured value into null, not just its own
    // entry, and the text still arrives.
    EXPECT_EQ(result.encodedLine(), R"({"isError":false,"structured":null,"text":"ratio"})");
    EXPECT_EQ(AgentResult::decode(result.encodedLine()).value(), (AgentResult{"ratio", std::nullopt, false}));
}
