/*
 * Checks how a coverage, the list of folder roots that a scan reads, is normalised, asked about
 * paths, cut down to a subpath and intersected with another. Tables of hand-picked cases pin down
 * the edges, above all the empty root, which stands for the whole tree, against an empty list,
 * which stands for nothing. Two further tests generate roots and compare the results with a plain
 * pairwise rule written here, so that an error in the production code is not simply repeated in
 * the expectation. Text is compared byte by byte throughout, with the slash as the only separator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <unordered_set>

#include "SablemereCore/Scan/ScanCoverage.hpp"

using namespace sablemere;

namespace {

using Roots = std::vector<std::string>;

// Normalises first, so cases may list roots unsorted or nested. Tests that write ScanCoverage{...}
// directly skip this step and must supply roots in the form they want tested.
ScanCoverage coverage(Roots roots) { return ScanCoverage{ScanCoverage::normalizedRoots(std::move(roots))}; }

/// A few roots of one to three components that share beginnings ("a", "a b", "a.", "ab"), so that bytes
/// below the slash come between a root and the roots inside it.
Roots generatedRoots(std::mt19937& random) {
    // Space, "-" and "." have byte values below "/", so "a b", "a-" and "a." sort after "a" but
    // before "a/b". Code that looks for a root's holder only in the entry just before it fails on
    // these names; "ab" checks that a shared beginning without a slash does not count as nesting.
    const std::vector<std::string> components{"a", "a b", "a.", "ab", "b", "a-"};
    Roots roots;
    // Zero to eleven roots, so the empty list turns up too, and with so few components duplicates
    // and nested roots are frequent.
    const int count = static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) {
        std::string root;
        const int depth = 1 + static_cast<int>(random() % 3);
        for (int d = 0; d < depth; ++d) root += (d > 0 ? "/" : "") + components[random() % components.size()];
        roots.push_back(root);
    }
    return roots;
}

/// Whether `outer` holds `inner`: the empty root holds everything, any other root itself and what lies below.
bool holds(const std::string& outer, const std::string& inner) {
    // The slash is added before comparing so that only whole components match: "a" holds "a/b" but
    // not "ab" or "a b".
    return outer.empty() || inner == outer || inner.starts_with(outer + "/");
}

}  // namespace

TEST(ScanCoverage, NormalisationDropsEmptyComponentsDuplicatesAndNestedRoots) {
    struct Case {
        Roots input;
        Roots expected;
    };
    for (const auto& [input, expected] : {
             // "a/" and "/a" each lose an empty component and become duplicates of "a", "a/c" goes
             // because "a" holds it, and the two roots left are put in byte order.
             Case{{"b", "a/c", "a", "a/", "/a"}, {"a", "b"}},
             Case{{"x", ""}, {""}},
             Case{{}, {}},
             Case{{"///"}, {""}},
             Case{{"a//b/", "a/b/c", "a-b", "a/bc"}, {"a-b", "a/b", "a/bc"}},
             Case{{"a", "a-b", "a/c"}, {"a", "a-b"}},
             Case{{"ab", "a"}, {"a", "ab"}},
             // Bytes below the slash sort between a root and the roots inside it.
             Case{{"a/b", "a b", "a", "a b/c", "a.", "a./x", "a!/y"}, {"a", "a b", "a!/y", "a."}},
             Case{{"a b/c", "a/b", "a b"}, {"a b", "a/b"}},
             Case{{"a/b/c", "a/b", "a/bc/d", "a/b c/d", "a/b"}, {"a/b", "a/b c/d", "a/bc/d"}},
             Case{{"b", "b", "a", "a", "a/"}, {"a", "b"}},
             Case{{"a", "", "a/b", ""}, {""}},
             Case{{"x/y", "x/y/z", "x", "x/y"}, {"x"}},
         }) {
        EXPECT_EQ(ScanCoverage::normalizedRoots(input), expected) << ::testing::PrintToString(input);
    }
    // The set hands its roots over distinct and in order; this entry point is given no nested or
    // untidy roots here.
    EXPECT_EQ(ScanCoverage::sortedUniqueRoots(std::set<std::string>{"b", "a"}), (Roots{"a", "b"}));
}

TEST(ScanCoverage, NormalisationKeepsTheRootsThatNoOtherRootHolds) {
    // Generated roots against the rule itself: distinct roots, each dropped when another root holds it,
    // in byte order.
    std::mt19937 random(11);
    // A fixed seed and plain remainders, rather than a library distribution, give the same 300
    // inputs on every run, so a failing input can be reproduced.
    for (int round = 0; round < 300; ++round) {
        Roots input = generatedRoots(random);
        // The generator never makes an empty root, so rounds 0, 50, 100 and so on add one. It
        // holds every other root, which leaves {""} as the expected result.
        if (round % 50 == 0) input.push_back("");
        const std::set<std::string> distinct(input.begin(), input.end());
        Roots expected;
        for (const std::string& root : distinct) {
            // A root holds itself by the rule above, so it must be left out of the comparison, or
            // every root would be dropped.
            const bool held = std::any_of(distinct.begin(), distinct.end(),
                                          [&](const std::string& other) { return other != root && holds(other, root); });
            if (!held) expected.push_back(root);
        }
        EXPECT_EQ(ScanCoverage::normalizedRoots(input), expected) << ::testing::PrintToString(input);
    }
}

TEST(ScanCoverage, RootsDifferingOnlyInNormalisationAreTwoRoots) {
    // On Linux "é" precomposed and "e" with a combining accent name two folders.
    const Roots roots = ScanCoverage::normalizedRoots({"caf\xC3\xA9", "cafe\xCC\x81", "caf\xC3\xA9/x"});
    // "e" is 0x65 and so sorts before the byte 0xC3. The third root disappears because it lies
    // inside the precomposed one.
    ASSERT_EQ(roots, (Roots{"cafe\xCC\x81", "caf\xC3\xA9"}));  // in byte order
    EXPECT_FALSE(ScanCoverage{{"caf\xC3\xA9"}}.covers("cafe\xCC\x81/x"));
    EXPECT_TRUE(ScanCoverage{{"cafe\xCC\x81"}}.covers("cafe\xCC\x81/x"));
    EXPECT_FALSE(ScanCoverage{{"cafe\xCC\x81/x"}}.reaches("caf\xC3\xA9"));
    // Only the root below the precomposed folder counts, and it loses the prefix with its slash,
    // leaving "y".
    EXPECT_EQ(ScanCoverage::adding("caf\xC3\xA9", {"cafe\xCC\x81/x", "caf\xC3\xA9/y"}), Roots{"y"});
}

// A path is covered when it is a root or lies inside one, and reached when it lies strictly above
// one. With the root "Users/x", "Users" is reached, "Users/x" itself is covered but not reached,
// and "Users/xy" is neither.
TEST(ScanCoverage, CoversAndReaches) {
    struct Case {
        Roots roots;
        const char* path;
        bool covers;
        bool reaches;
    };
    for (const auto& [roots, path, covers, reaches] : {
             Case{{"Users/x"}, "Users/x/Documents", true, false},
             Case{{"Users/x"}, "Users", false, true},
             Case{{"Users/x"}, "Users/x", true, false},
             Case{{"Users/x"}, "", false, true},
             Case{{"Users/x"}, "Users/xy", false, false},
             Case{{"ab"}, "a", false, false},
             Case{{""}, "", true, false},
             Case{{""}, "any/path", true, false},
             Case{{}, "", false, false},
             Case{{}, "a", false, false},
         }) {
        const ScanCoverage c = coverage(roots);
        EXPECT_EQ(c.covers(path), covers) << ::testing::PrintToString(roots) << " covers " << path;
        EXPECT_EQ(c.reaches(path), reaches) << ::testing::PrintToString(roots) << " reaches " << path;
    }
    // The empty root makes a coverage complete, while a coverage without roots is not: it reads
    // nothing.
    EXPECT_TRUE(coverage({""}).isComplete());
    EXPECT_TRUE(ScanCoverage::defaultCoverage().isComplete());
    EXPECT_FALSE(coverage({}).isComplete());
    EXPECT_FALSE(coverage({"a"}).isComplete());
}

TEST(ScanCoverage, AddingGivesTheReadRootsBelowAPath) {
    struct Case {
        const char* path;
        Roots roots;
        Roots expected;
    };
    // Three outcomes must stay apart: roots below the path come back relative to it, a path at or
    // inside a root gives {""} because it is read whole, and a path unrelated to the roots gives
    // an empty list.
    for (const auto& [path, roots, expected] : {
             Case{"Users", {"Users/x", "Users/y/Music", "opt"}, {"x", "y/Music"}},
             Case{"Users/x/Music", {"Users/x"}, {""}},
             Case{"Library", {"Users/x"}, {}},
             Case{"", {"b", "a"}, {"a", "b"}},
             Case{"Users", {"Usersx/a"}, {}},
         }) {
        EXPECT_EQ(ScanCoverage::adding(path, coverage(roots).roots), expected) << path;
    }
}

TEST(ScanCoverage, OverlapKeepsWhatBothRead) {
    struct Case {
        Roots a;
        Roots b;
        Roots expected;
    };
    // Where one root holds the other, the narrower one survives, whichever side it comes from. A
    // side without roots leaves nothing, even against the whole tree.
    for (const auto& [a, b, expected] : {
             Case{{""}, {"a", "b"}, {"a", "b"}},
             Case{{"a", "b"}, {""}, {"a", "b"}},
             Case{{"a"}, {"a/b", "c"}, {"a/b"}},
             Case{{"a/b", "c"}, {"a"}, {"a/b"}},
             Case{{"a"}, {"b"}, {}},
             Case{{"a"}, {"a"}, {"a"}},
             Case{{}, {""}, {}},
         }) {
        EXPECT_EQ(ScanCoverage::overlap(coverage(a), coverage(b)).roots, expected)
            << ::testing::PrintToString(a) << " and " << ::testing::PrintToString(b);
    }
}

TEST(ScanCoverage, OverlapKeepsTheRootsOfEachSideThatTheOtherHolds) {
    // Generated coverages against the rule itself, every root of one side tried with every root of the other.
    std::mt19937 random(13);
    for (int round = 0; round < 300; ++round) {
        Roots a = coverage(generatedRoots(random)).roots;
        Roots b = coverage(generatedRoots(random)).roots;
        // Whole-tree coverages are put in by hand, on one side in rounds 0, 40, 80 and on the
        // other in rounds 20, 60, 100, as the generator cannot produce them.
        if (round % 40 == 0) a = {""};
        if (round % 40 == 20) b = {""};
        Roots kept;
        for (const auto& y : b) {
            for (const auto& x : a) {
                // Equal roots satisfy both conditions; the else keeps such a root from being added
                // twice.
                if (holds(x, y)) {
                    kept.push_back(y);
                } else if (holds(y, x)) {
                    kept.push_back(x);
                }
            }
        }
        // The kept roots may be out of order and need sorting. With b = {"a", "a b"} and a = {"a
        // b/c", "a/b"}, the loops collect "a/b" before "a b/c", yet the space sorts before the
        // slash.
        EXPECT_EQ(ScanCoverage::overlap(ScanCoverage{a}, ScanCoverage{b}).roots, ScanCoverage::normalizedRoots(kept))
            << ::testing::PrintToString(a) << " and " << ::testing::PrintToString(b);
    }
}

TEST(ScanCoverage, EqualCoveragesHashAlike) {
    // The first two normalise to the same roots, "a" and "b", so the set must merge them, which
    // takes an equal hash as well as equality. The whole-tree coverage is the second member.
    const std::unordered_set<ScanCoverage> set{coverage({"b", "a"}), coverage({"a", "b/"}), coverage({""})};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_NE(coverage({"a"}), coverage({"a", "b"}));
}
