#include "Ferrowind/Results/PathText.hpp"

#include <gtest/gtest.h>

using namespace ferrowind;

TEST(PathText, DisplayPathWritesTheHomeFolderAsTilde) {
    const std::string home = "/home/ann";
    struct Case {
        std::string path;
        std::string text;
    };
    const Case cases[] = {
        {"/home/ann", "~"},
        {"/home/ann/", "~"},
        {"/home/ann/Documents/a.txt", "~/Documents/a.txt"},
        // A sibling whose name extends the home folder's is not shortened.
        {"/home/anna/x", "/home/anna/x"},
        {"/home", "/home"},
        {"/", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(displayPath(c.path, home), c.text) << c.path;
    // A root home folder is not a prefix of everything.
    EXPECT_EQ(displayPath("/", "/"), "~");
    EXPECT_EQ(displayPath("/etc", "/"), "/etc");
}

TEST(PathText, HomeIsTheRealPathOfTheHomeFolder) {
    EXPECT_EQ(displayPath(homePathText()), "~");
    EXPECT_EQ(displayPath(homePathText() + "/Music"), "~/Music");
}

TEST(PathText, CompactPathKeepsANameAndItsLocation) {
    const std::string home = "/home/ann";
    struct Case {
        std::string path;
        std::string name;
        std::string location;
    };
    const Case cases[] = {
        {"/", "", "/"},
        {"/home/ann", "~", ""},
        {"/home/ann/notes.txt", "notes.txt", "~"},
        {"/etc", "etc", "/"},
        {"/home/ann/Library/Caches/Product/1A2B3C4D-0000-4000-8000-123456789ABC", "Product \u203A 1A2B3C4D\u2026",
         "~/Library/Caches"},
        // An ordinary last name wins even when generated names stand higher up.
        {"/home/ann/.cache/0123456789abcdef0123/logs", "logs", "~/.cache/0123456789abcdef0123"},
        // Generated names all the way down to the third component: the second is the anchor.
        {"/var/4f3c2a1b0d9e8f7a/ab12cd34ef56", "var \u203A ab12cd34\u2026", "/"},
        // A short generated last name is not cut.
        {"/srv/data/123456789012", "data \u203A 12345678\u2026", "/srv"},
        // Characters, not bytes: eleven accented letters with a combining mark each.
        {"/srv/cache/" + std::string("0123456789") + "/e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                                                    "e\u0301e\u0301e\u0301",
         "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", "/srv/cache/0123456789"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compactPathText(c.path, home), (CompactPath{c.name, c.location})) << c.path;
    }
}

TEST(PathText, CompactPathCutsLongGeneratedNamesByCharacters) {
    // Twelve characters, six of them digits, each letter written with a combining accent: the cut keeps
    // eight whole characters and never splits a letter from its accent.
    const std::string e = "e\u0301";
    const std::string generated = e + "\u0661" + e + "\u0662" + e + "\u0663" + e + "\u0664" + e + "\u0665" + e + "\u0666";
    ASSERT_TRUE(isIdentifierLikeComponent(generated));
    const auto compact = compactPathText("/srv/Product/" + generated, "/home/ann");
    EXPECT_EQ(compact.location, "/srv");
    EXPECT_EQ(compact.name, "Product \u203A " + e + "\u0661" + e + "\u0662" + e + "\u0663" + e + "\u0664\u2026");
}

TEST(PathText, IdentifierLikeComponents) {
    struct Case {
        std::string component;
        bool identifierLike;
    };
    const Case cases[] = {
        {"abcdef123456", true},                  // 12 characters, 6 digits
        {"abcdefg123456", false},                // 13 characters, 6 digits, not hex
        {"12345678901", false},                  // 11 digits: too short for either rule
        {"abcdefabcdefabcd", true},              // 16 hex letters
        {"abcdefabcdefabcg", false},             // one letter that is not hex
        {"1A2B3C4D-0000-4000-8000-123456789ABC", true},
        {"Documents", false},
        {"", false},
        // Arabic-Indic digits are numbers too: 12 characters, 6 of them digits.
        {"abcdef\u0661\u0662\u0663\u0664\u0665\u0666", true},
        // Non-ASCII letters are never hexadecimal.
        {"\u00e9bcdefabcdefabcd", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isIdentifierLikeComponent(c.component), c.identifierLike) << c.component;
}
