#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string_view>
#include <string>
#include <vector>

#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanCoverageLookup.hpp"

using namespace sablemere;

namespace {

using Roots = std::vector<std::string>;

// The rules that walk every root, as they were before the lookup: its answers must equal theirs.

bool liesInside(std::string_view inner, std::string_view outer) {
    if (outer.empty()) return true;
    return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/';
}

bool walkedCovers(const Roots& roots, std::string_view path) {
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
        return path == root || liesInside(path, root);
    });
}

bool walkedReaches(const Roots& roots, std::string_view path) {
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
        return root != path && liesInside(root, path);
    });
}

/// A root equals the path or lies below it (the empty path leads to every root).
bool walkedHoldsRoot(const Roots& roots, std::string_view path) {
    if (roots.empty()) return false;
    if (path.empty() || walkedReaches(roots, path)) return true;
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) { return root == path; });
}

Roots walkedAdding(const Roots& roots, std::string_view path) {
    if (walkedCovers(roots, path)) return {std::string()};
    Roots remainders;
    for (const auto& root : roots) {
        if (path.empty()) {
            remainders.emplace_back(root);
        } else if (liesInside(root, path)) {
            remainders.emplace_back(root.substr(path.size() + 1));
        }
    }
    if (remainders.empty()) return {};
    return ScanCoverage::normalizedRoots(std::move(remainders));
}

/// Components that begin alike, with bytes below the slash after the common part ("a b", "a!", "a-", "a."),
/// one name in its composed and its decomposed form, a byte that is no UTF-8, and the empty component.
const std::vector<std::string>& components() {
    static const std::vector<std::string> all{"a",  "a b", "a.",          "ab",          "b",    "a-", "a!",
                                              "a0", "",    "caf\xC3\xA9", "cafe\xCC\x81", "a\xFF"};
    return all;
}

std::string generatedPath(std::mt19937& random, int maxDepth) {
    std::string path;
    const int depth = static_cast<int>(random() % static_cast<unsigned>(maxDepth + 1));
    for (int d = 0; d < depth; ++d) path += (d > 0 ? "/" : "") + components()[random() % components().size()];
    return path;
}

/// Roots as stored (normalised) or as anyone may hand them over: nested, repeated, out of order, with
/// empty components, a leading or trailing slash, or the empty root among them.
Roots generatedRoots(std::mt19937& random) {
    const int count = static_cast<int>(random() % (random() % 8 == 0 ? 40 : 10));
    Roots roots;
    for (int k = 0; k < count; ++k) {
        std::string root = generatedPath(random, 3);
        if (random() % 16 == 0) root = "/" + root;
        if (random() % 16 == 0) root += "/";
        roots.push_back(root);
        if (random() % 6 == 0) roots.push_back(root);
    }
    if (random() % 25 == 0) roots.push_back("");
    if (random() % 2 == 0) roots = ScanCoverage::normalizedRoots(std::move(roots));
    return roots;
}

/// Generated paths, and paths made from the roots: each root itself, a byte after it, a folder inside it,
/// a slash after it, and every beginning of it.
std::vector<std::string> questions(std::mt19937& random, const Roots& roots) {
    std::vector<std::string> paths{""};
    for (int k = 0; k < 20; ++k) paths.push_back(generatedPath(random, 4));
    for (const auto& root : roots) {
        for (const char* tail : {"", " ", "-", "/x", "/", "/a b", "//"}) paths.push_back(root + tail);
        for (std::size_t cut = 0; cut < root.size(); ++cut) paths.push_back(root.substr(0, cut));
    }
    return paths;
}

}  // namespace

TEST(ScanCoverageLookup, AnswersAsTheWalkOfEveryRoot) {
    std::mt19937 random(17);
    int asked = 0;
    for (int round = 0; round < 400; ++round) {
        const Roots roots = generatedRoots(random);
        const ScanCoverage coverage{roots};
        const ScanCoverageLookup lookup(coverage);
        for (const std::string& path : questions(random, roots)) {
            const auto where = [&] { return ::testing::PrintToString(roots) + " asked about \"" + path + "\""; };
            ASSERT_EQ(lookup.covers(path), walkedCovers(roots, path)) << "covers: " << where();
            ASSERT_EQ(lookup.reaches(path), walkedReaches(roots, path)) << "reaches: " << where();
            ASSERT_EQ(lookup.holdsRoot(path), walkedHoldsRoot(roots, path)) << "holdsRoot: " << where();
            ASSERT_EQ(lookup.adding(path), walkedAdding(roots, path)) << "adding: " << where();
            // The coverage's own one-off answers still walk the roots and must stay the same too.
            ASSERT_EQ(coverage.covers(path), walkedCovers(roots, path)) << where();
            ASSERT_EQ(coverage.reaches(path), walkedReaches(roots, path)) << where();
            ASSERT_EQ(ScanCoverage::adding(path, roots), walkedAdding(roots, path)) << where();
            ++asked;
        }
    }
    EXPECT_GT(asked, 10'000);
}

TEST(ScanCoverageLookup, NamesThatBeginAlikeNestedRootsAndTheEdges) {
    struct Case {
        Roots roots;
        const char* path;
        bool covers;
        bool reaches;
        bool holdsRoot;
    };
    const Roots alike{"a", "a b/c", "a-b", "a/b", "a.b/c/d"};
    for (const auto& [roots, path, covers, reaches, holdsRoot] : {
             // A root inside another still leads there from the outer root's own path.
             Case{alike, "a", true, true, true},
             Case{alike, "a/b", true, false, true},
             Case{alike, "a/b/c", true, false, false},
             Case{alike, "a/c", true, false, false},
             Case{alike, "a b", false, true, true},
             Case{alike, "a b/c", true, false, true},
             Case{alike, "a b/c/d", true, false, false},
             Case{alike, "a b/cd", false, false, false},
             Case{alike, "a-b", true, false, true},
             Case{alike, "a-", false, false, false},
             Case{alike, "a.b", false, true, true},
             Case{alike, "a.b/c", false, true, true},
             Case{alike, "a.b/c/d/e", true, false, false},
             Case{alike, "", false, true, true},
             Case{alike, "b", false, false, false},
             Case{{"b", "b", "a", "a"}, "a", true, false, true},
             Case{{"a//b"}, "a//b/c", true, false, false},
             Case{{"a//b"}, "a/b", false, false, false},
             Case{{""}, "", true, false, true},
             Case{{""}, "any/path", true, false, false},
             Case{{"", "a"}, "", true, true, true},
             Case{{}, "", false, false, false},
             Case{{}, "a", false, false, false},
             // Names compare by their bytes: the composed and decomposed forms of a name are two names.
             Case{{"cafe\xCC\x81/x"}, "caf\xC3\xA9", false, false, false},
             Case{{"cafe\xCC\x81/x"}, "cafe\xCC\x81", false, true, true},
             Case{{"caf\xC3\xA9"}, "cafe\xCC\x81/x", false, false, false},
             Case{{"caf\xC3\xA9"}, "caf\xC3\xA9/x", true, false, false},
             Case{{"caf\xC3\xA9"}, "cafe\xCC\x81", false, false, false},
         }) {
        const ScanCoverageLookup lookup{ScanCoverage{roots}};
        const std::string where = ::testing::PrintToString(roots) + " asked about \"" + path + "\"";
        EXPECT_EQ(lookup.covers(path), covers) << "covers: " << where;
        EXPECT_EQ(lookup.reaches(path), reaches) << "reaches: " << where;
        EXPECT_EQ(lookup.holdsRoot(path), holdsRoot) << "holdsRoot: " << where;
    }
    const ScanCoverageLookup nothing;
    EXPECT_FALSE(nothing.covers("") || nothing.reaches("") || nothing.holdsRoot(""));
    EXPECT_TRUE(nothing.adding("a").empty());
}

TEST(ScanCoverageLookup, AddingGivesTheRootsBelowAPath) {
    struct Case {
        Roots roots;
        const char* path;
        Roots expected;
    };
    for (const auto& [roots, path, expected] : {
             Case{{"a/x", "a/y/z", "a b/q", "a-b", "a/x/deep", "a.c"}, "a", {"x", "y/z"}},
             Case{{"a/x", "a b/q"}, "a b", {"q"}},
             Case{{"a/x"}, "a/x/deep", {""}},
             Case{{"a/x"}, "b", {}},
             Case{{"b", "a"}, "", {"a", "b"}},
             // Names that differ only in normalisation are two folders.
             Case{{"cafe\xCC\x81/x"}, "caf\xC3\xA9", {}},
             Case{{"caf\xC3\xA9/x", "cafe\xCC\x81/y"}, "cafe\xCC\x81", {"y"}},
         }) {
        EXPECT_EQ(ScanCoverageLookup(ScanCoverage{roots}).adding(path), expected)
            << ::testing::PrintToString(roots) << " below \"" << path << "\"";
    }
}

TEST(ScanCoverageLookup, ManySiblingRootsAreFoundAmongOneAnother) {
    // Sibling roots whose names are each other's beginnings ("u1", "u1 ", "u1-x", "u10"), each with a
    // folder inside, so that every search lands among near neighbours.
    Roots roots;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "u" + std::to_string(i);
        roots.push_back(name);
        roots.push_back(name + " /in");
        roots.push_back(name + "-x/in");
    }
    const ScanCoverage coverage{ScanCoverage::normalizedRoots(roots)};
    const ScanCoverageLookup lookup(coverage);
    for (int i = 0; i < 210; ++i) {
        const std::string name = "u" + std::to_string(i);
        for (const std::string& path : {name, name + "/deep", name + " ", name + " /in", name + "-x", name + "-x/in/a",
                                        name + "-", name + "!"}) {
            ASSERT_EQ(lookup.covers(path), walkedCovers(coverage.roots, path)) << path;
            ASSERT_EQ(lookup.reaches(path), walkedReaches(coverage.roots, path)) << path;
            ASSERT_EQ(lookup.holdsRoot(path), walkedHoldsRoot(coverage.roots, path)) << path;
        }
    }
}
