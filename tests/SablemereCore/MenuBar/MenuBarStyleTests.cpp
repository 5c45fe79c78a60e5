/*
 * Checks the JSON that a MenuBarStyle encodes to and what its decoder accepts. Styles are encoded,
 * compared as parsed JSON and decoded again, so the stored form and the round trip are held
 * together. The decoder ignores unknown keys but fails when a required part is absent or has the
 * wrong type, and the result then carries an error text.
 */
#include "SablemereCore/MenuBar/MenuBarStyle.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sablemere {
namespace {

TEST(MenuBarStyleTest, DefaultEncodesAsTheStoredFormAndReadsBack) {
    const MenuBarStyle style;
    // Both sides are parsed before comparing, so key order and white space in the encoded text are
    // free to differ.
    EXPECT_EQ(nlohmann::json::parse(style.encoded()), nlohmann::json::parse(R"({"disks":{"all":{}},
        "showsFreePercent":true,"showsFreeBytes":false,"showsChange":true,"layout":"mostNotable"})"));
    auto decoded = MenuBarStyle::decode(style.encoded());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, style);
}

TEST(MenuBarStyleTest, EveryCaseRoundTrips) {
    MenuBarStyle chosen;
    // The second entry contains quotation marks, so the round trip also covers escaping inside a
    // JSON string.
    chosen.disks = MenuBarStyle::Chosen{{"3F2A-UUID", "/media/ann/Stick \"1\""}};
    chosen.showsFreeBytes = true;
    chosen.showsChange = false;
    chosen.layout = MenuBarStyle::Layout::each;
    EXPECT_EQ(nlohmann::json::parse(chosen.encoded())["disks"],
              nlohmann::json::parse(R"({"chosen":{"_0":["3F2A-UUID","/media/ann/Stick \"1\""]}})"));
    MenuBarStyle physical;
    physical.disks = MenuBarStyle::Physical{};
    for (const auto& style : {chosen, physical}) {
        auto decoded = MenuBarStyle::decode(style.encoded());
        ASSERT_TRUE(decoded) << style.encoded();
        EXPECT_EQ(*decoded, style);
    }
}

TEST(MenuBarStyleTest, KeyOrderAndUnknownKeysDoNotMatter) {
    // Unknown keys sit at three depths here: "extra" at the top, "_1" beside "_0", and "other"
    // beside "chosen".
    auto decoded = MenuBarStyle::decode(
        R"({"layout":"each","extra":1,"showsChange":false,"showsFreeBytes":true,"showsFreePercent":false,
            "disks":{"chosen":{"_0":["a"],"_1":5},"other":{}}})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->layout, MenuBarStyle::Layout::each);
    EXPECT_EQ(decoded->disks, MenuBarStyle::Disks(MenuBarStyle::Chosen{{"a"}}));
    EXPECT_TRUE(decoded->showsFreeBytes);
    EXPECT_FALSE(decoded->showsFreePercent);
}

TEST(MenuBarStyleTest, AnythingButTheWholeFormFails) {
    // A fragment without braces: each case puts its own "disks" in front and closes the object, so
    // that only the disks part is wrong.
    const std::string rest = R"("showsFreePercent":true,"showsFreeBytes":false,"showsChange":true,"layout":"each")";
    const struct {
        const char* what;
        // A std::string, not a char pointer, because the binary case ends in a NUL that its
        // explicit length of 5 keeps.
        std::string data;
    } cases[] = {
        {"not JSON", "{"},
        {"not an object", "[]"},
        {"binary", std::string("\x89PNG\0", 5)},
        {"two cases", R"({"disks":{"all":{},"physical":{}},)" + rest + "}"},
        {"no case", R"({"disks":{"every":{}},)" + rest + "}"},
        {"case not an object", R"({"disks":{"all":true},)" + rest + "}"},
        {"chosen without _0", R"({"disks":{"chosen":{}},)" + rest + "}"},
        {"chosen with a number", R"({"disks":{"chosen":{"_0":["a",1]}},)" + rest + "}"},
        {"no disks", "{" + rest + "}"},
        {"other layout", R"({"disks":{"all":{}},"showsFreePercent":true,"showsFreeBytes":false,"showsChange":true,"layout":"all"})"},
        {"flag as number", R"({"disks":{"all":{}},"showsFreePercent":1,"showsFreeBytes":false,"showsChange":true,"layout":"each"})"},
        {"flag missing", R"({"disks":{"all":{}},"showsFreeBytes":false,"showsChange":true,"layout":"each"})"},
    };
    for (const auto& item : cases) {
        EXPECT_FALSE(MenuBarStyle::decode(item.data)) << item.what;
    }
    // Index 3 is the "two cases" row, so a row inserted above it shifts this index.
    auto twoCases = MenuBarStyle::decode(cases[3].data);
    ASSERT_FALSE(twoCases);
    EXPECT_EQ(twoCases.error(), "Invalid number of keys found, expected one.");
}

TEST(MenuBarStyleTest, ShowsAnythingNeedsOneFigure) {
    MenuBarStyle style;
    // Percent and change are on by default, so all three flags must be cleared first.
    style.showsFreePercent = style.showsFreeBytes = style.showsChange = false;
    EXPECT_FALSE(style.showsAnything());
    style.showsFreeBytes = true;
    EXPECT_TRUE(style.showsAnything());
}

}  // namespace
}  // namespace sablemere
