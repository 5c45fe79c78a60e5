/*
 * Checks how an alert rule turns into JSON and back, what JSON is refused, and how rules and
 * conditions compare. Decoding answers with either a rule or an error made of a kind, a coding
 * path and a message, so the tests assert success before they look inside the result. Rules built
 * by hand share one fixed id, which makes whole values comparable; rules from make get an id of
 * their own, and comparing those shows that the id counts.
 */
#include "SablemereCore/History/SpaceAlert.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace sablemere {
namespace {

using Condition = SpaceAlert::Condition;
using Error = SpaceAlert::DecodingError;
using nlohmann::json;

// In upper case because decoding keeps ids that way: a decoded id can then be compared with this
// text directly.
constexpr const char* kID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// Wraps a condition in a rule whose id and path are valid, so that a failure to decode can come
// only from the condition.
json rule(json condition) { return json{{"id", kID}, {"path", "/home/ann"}, {"condition", std::move(condition)}}; }

TEST(SpaceAlert, EveryConditionRoundTripsThroughJSON) {
    // INT64_MAX would be altered by a detour through a double, which cannot hold it exactly, and
    // -3 shows that a negative share is kept as it is.
    for (const Condition& condition :
         {Condition::diskUsed(90), Condition::size(50'000'000'000), Condition::share(-3),
          Condition::growth(INT64_MAX, HistoryPeriod::dayBeforeYesterday), Condition::growth(1, HistoryPeriod::threeMonths)}) {
        for (const std::optional<std::string>& volume : {std::optional<std::string>(), std::optional<std::string>("ROOT-UUID")}) {
            const SpaceAlert alert{kID, "/home/ann/Projects", condition, volume};
            // Going through text matters: the parser picks its own number types, unsigned for 90
            // but signed for -3, and decoding has to take both.
            const auto decoded = SpaceAlert::fromJSON(json::parse(alert.json().dump()));
            ASSERT_TRUE(decoded) << alert.json().dump();
            EXPECT_EQ(*decoded, alert);
        }
    }
}

TEST(SpaceAlert, JSONFormOfEachCondition) {
    // The whole object is compared, so a rule without a volume must leave the key out; a null
    // under "volume" would fail here.
    EXPECT_EQ(SpaceAlert({kID, "/", Condition::diskUsed(90)}).json(),
              json::parse(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","path":"/","condition":{"diskUsed":{"percent":90}}})"));
    EXPECT_EQ(SpaceAlert({kID, "/", Condition::size(7)}).json()["condition"], json::parse(R"({"size":{"bytes":7}})"));
    // The disk the rule was made for, by its history key, where the rule has one.
    EXPECT_EQ(SpaceAlert({kID, "/mnt/usb", Condition::diskUsed(90), "path:/mnt/usb"}).json(),
              json::parse(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","path":"/mnt/usb",)"
                          R"("condition":{"diskUsed":{"percent":90}},"volume":"path:/mnt/usb"})"));
    EXPECT_EQ(SpaceAlert({kID, "/", Condition::share(5)}).json()["condition"], json::parse(R"({"share":{"percent":5}})"));
    EXPECT_EQ(SpaceAlert({kID, "/", Condition::growth(9, HistoryPeriod::sixMonths)}).json()["condition"],
              json::parse(R"({"growth":{"bytes":9,"period":"sixMonths"}})"));
}

TEST(SpaceAlert, AConditionNeedsExactlyOneCaseName) {
    // In turn: no name, an unknown name alone, two known names, and two known names beside an
    // unknown one. Unknown names do not count towards the one that is needed, so the second is
    // refused as having none.
    for (const char* condition : {R"({})", R"({"other": {"bytes": 1}})", R"({"size": {"bytes": 1}, "share": {"percent": 2}})",
                                  R"({"diskUsed": {"percent": 1}, "growth": {"bytes": 1, "period": "week"}, "x": 1})"}) {
        const auto decoded = SpaceAlert::fromJSON(rule(json::parse(condition)));
        ASSERT_FALSE(decoded) << condition;
        // The path ends at "condition" because no case was settled on that could be entered.
        EXPECT_EQ(decoded.error(), (Error{Error::Kind::typeMismatch, {"condition"}, "Invalid number of keys found, expected one."}))
            << condition;
    }
    // With exactly one known name, unknown keys are passed over both beside the case and inside
    // it.
    const auto extra = SpaceAlert::fromJSON(rule(json::parse(R"({"size": {"bytes": 1, "unit": "GB"}, "note": "x"})")));
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->condition, Condition::size(1));
}

TEST(SpaceAlert, BadRulesDoNotDecode) {
    struct Case {
        json value;
        Error::Kind kind;
        std::vector<std::string> path;
    };
    // A missing key is reported at the object that lacks it, a bad value at its own key: {"size":
    // {}} gives condition, size, while a "bytes" of "1" gives condition, size, bytes. A number
    // that does not fit, such as 1.5 or 9223372036854775808 (one above INT64_MAX), is corrupted
    // data, not a wrong type. The rule with id 1 and an empty condition has two faults, and the
    // error for the id is the one that comes back.
    const std::vector<Case> cases{
        {json::parse(R"({"path": "/", "condition": {"size": {"bytes": 1}}})"), Error::Kind::keyNotFound, {}},
        {json::parse(R"({"id": null, "path": "/", "condition": {"size": {"bytes": 1}}})"), Error::Kind::valueNotFound, {"id"}},
        {json::parse(R"({"id": "not a uuid", "path": "/", "condition": {"size": {"bytes": 1}}})"), Error::Kind::dataCorrupted, {"id"}},
        {rule(json::parse(R"({"size": {"bytes": "1"}})")), Error::Kind::typeMismatch, {"condition", "size", "bytes"}},
        {rule(json::parse(R"({"size": {"bytes": 1.5}})")), Error::Kind::dataCorrupted, {"condition", "size", "bytes"}},
        {rule(json::parse(R"({"size": {"bytes": 9223372036854775808}})")), Error::Kind::dataCorrupted, {"condition", "size", "bytes"}},
        {rule(json::parse(R"({"size": {}})")), Error::Kind::keyNotFound, {"condition", "size"}},
        {rule(json::parse(R"({"size": 5})")), Error::Kind::typeMismatch, {"condition", "size"}},
        {rule(json::parse(R"({"growth": {"bytes": 1, "period": "Week"}})")), Error::Kind::dataCorrupted,
         {"condition", "growth", "period"}},
        {rule(json::parse(R"({"growth": {"bytes": 1, "period": "3-months"}})")), Error::Kind::dataCorrupted,
         {"condition", "growth", "period"}},
        {rule(json::parse(R"({"growth": {"bytes": 1}})")), Error::Kind::keyNotFound, {"condition", "growth"}},
        {json::parse(R"([])"), Error::Kind::typeMismatch, {}},
        {json::parse(R"({"id": 1, "path": "/", "condition": {}})"), Error::Kind::typeMismatch, {"id"}},
        {json::parse(std::string(R"({"id": ")") + kID + R"(", "path": "/", "condition": {"size": {"bytes": 1}}, "volume": 7})"),
         Error::Kind::typeMismatch, {"volume"}},
    };
    for (const auto& [value, kind, path] : cases) {
        const auto decoded = SpaceAlert::fromJSON(value);
        ASSERT_FALSE(decoded) << value.dump();
        EXPECT_EQ(decoded.error().kind, kind) << value.dump();
        EXPECT_EQ(decoded.error().codingPath, path) << value.dump();
    }
}

TEST(SpaceAlert, IntegralNumbersWrittenWithAFractionDecode) {
    // The parser stores 90.0 as a floating-point number. It is taken because its value is whole,
    // unlike the 1.5 refused above.
    const auto decoded = SpaceAlert::fromJSON(rule(json::parse(R"({"diskUsed": {"percent": 90.0}})")));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->condition, Condition::diskUsed(90));
}

TEST(SpaceAlert, IdentifiersReadInEitherCaseAndAreKeptInUpperCase) {
    json lower = rule(json::parse(R"({"size": {"bytes": 1}})"));
    lower["id"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    const auto decoded = SpaceAlert::fromJSON(lower);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->id, kID);
    // Still 36 characters with four hyphens, so only the position of the hyphens gives it away.
    EXPECT_FALSE(SpaceAlert::standardUUID("E621E1F8C36C-495A-93FC-0C247A3E6E5F-"));
    // The layout is right, but G is not a hexadecimal digit.
    EXPECT_FALSE(SpaceAlert::standardUUID("G621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
}

TEST(SpaceAlert, SameKindIgnoresThresholdsButNotGrowthPeriods) {
    EXPECT_TRUE(Condition::size(10'000'000'000).isSameKind(Condition::size(50'000'000'000)));
    EXPECT_TRUE(Condition::growth(1, HistoryPeriod::week).isSameKind(Condition::growth(2, HistoryPeriod::week)));
    // The period is part of a growth condition's kind, the byte count is not: 1 and 2 bytes over a
    // week match, a week and a month do not.
    EXPECT_FALSE(Condition::growth(1, HistoryPeriod::week).isSameKind(Condition::growth(1, HistoryPeriod::month)));
    EXPECT_FALSE(Condition::diskUsed(5).isSameKind(Condition::share(5)));
    EXPECT_TRUE(Condition::diskUsed(5).isDiskUsed());
    EXPECT_FALSE(Condition::share(5).isDiskUsed());
    EXPECT_NE(Condition::growth(1, HistoryPeriod::week), Condition::growth(1, HistoryPeriod::month));
}

TEST(SpaceAlert, IdentityIsPartOfEquality) {
    const SpaceAlert a = SpaceAlert::make("/home/ann", Condition::size(1));
    const SpaceAlert b = SpaceAlert::make("/home/ann", Condition::size(1));
    EXPECT_NE(a, b);
    // Giving the second rule the id of the first makes them equal, so the id alone told a and b
    // apart.
    EXPECT_EQ(a, (SpaceAlert{a.id, "/home/ann", Condition::size(1)}));
    EXPECT_TRUE(SpaceAlert::standardUUID(a.id));
}

TEST(SpaceAlert, ShortIDIsEightLowerCaseHexDigits) {
    EXPECT_EQ((SpaceAlert{kID, "/", Condition::size(1)}).shortID(), "e621e1f8");
    // Each rule made has another id, and a digit left in upper case would show only in an id with
    // a letter among its first eight digits, hence several tries.
    for (int i = 0; i < 20; ++i) {
        const std::string shortID = SpaceAlert::make("/", Condition::size(1)).shortID();
        ASSERT_EQ(shortID.size(), 8u);
        EXPECT_EQ(shortID.find_first_not_of("0123456789abcdef"), std::string::npos) << shortID;
    }
}

TEST(SpaceAlert, ListsOfRules) {
    const std::vector<SpaceAlert> alerts{SpaceAlert::make("/a", Condition::share(10)),
                                         SpaceAlert::make("/b", Condition::growth(5, HistoryPeriod::all))};
    const auto decoded = SpaceAlert::listFromJSON(json::parse(SpaceAlert::json(alerts).dump()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, alerts);
    json broken = SpaceAlert::json(alerts);
    // Only the second rule is spoilt. One bad rule fails the whole list, and the good first one is
    // not returned by itself.
    broken[1]["condition"] = json::object();
    const auto failed = SpaceAlert::listFromJSON(broken);
    ASSERT_FALSE(failed);
    // The position in the list, counted from 0, comes before the path inside the rule.
    EXPECT_EQ(failed.error().codingPath, (std::vector<std::string>{"Index 1", "condition"}));
}

}  // namespace
}  // namespace sablemere
