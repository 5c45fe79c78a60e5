/*
 * Checks two string functions: one judges whether a name looks like a bundle identifier, the other
 * turns a name into the identifiers to look up, longest first. Both tests walk a table and print
 * the failing name, so a new rule needs only a new row.
 */
#include <gtest/gtest.h>

#include "SablemereCore/Owners/PlaceOwnerIdentifier.hpp"

using namespace sablemere;

TEST(PlaceOwnerIdentifier, BundleIdentifierLikeNames) {
    struct Case {
        std::string name;
        bool like;
    };
    // With a single dot some part must start with a capital, also a non-ASCII one: "foo.Bar"
    // passes, "foo.bar" fails. With two dots lower case is enough, as in "a.b.c".
    for (const auto& [name, like] : {
             Case{"com.example.app", true}, Case{"a.b.c", true}, Case{"a..b.c", true},
             Case{"Foo.Bar", true}, Case{"foo.Bar", true}, Case{"Foo.bar", true},
             Case{"foo.bar", false}, Case{"node.js", false},
             Case{"1Archive.Data", false}, Case{"Data.1Archive", false},
             Case{"com.example.My App", false}, Case{"Foo.Bar ", false},
             Case{"Foo\t.Bar", true},  // only the space character disqualifies
             Case{"readme", false}, Case{".config", false}, Case{"a.", false}, Case{"", false},
             Case{"Über.daten", true}, Case{"über.daten", false}, Case{"É.x", true},
         }) {
        EXPECT_EQ(PlaceOwnerIdentifier::isBundleIdentifierLike(name), like) << name;
    }
}

TEST(PlaceOwnerIdentifier, CandidatesDropGroupAndTeamPrefixes) {
    using List = std::vector<std::string>;
    struct Case {
        std::string name;
        List candidates;
    };
    // A leading "group" goes first, then a team prefix, then trailing parts down to three:
    // "group.com.example.app.widget" gives "com.example.app.widget", then "com.example.app". In
    // the reverse order "group" stays, and ten digits without a letter are no team prefix.
    for (const auto& [name, candidates] : {
             Case{"com.example.app", {"com.example.app"}},
             Case{"com.example", {"com.example"}},
             Case{"group.com.example.app.widget", {"com.example.app.widget", "com.example.app"}},
             Case{"ABCDE12345.com.example.shared", {"com.example.shared"}},
             Case{"group.ABCDE12345.com.x.y", {"com.x.y"}},
             Case{"ABCDE12345.group.com.x", {"group.com.x"}},
             Case{"1234567890.com.x.y", {"1234567890.com.x.y", "1234567890.com.x"}},
             Case{"abcde12345.com.x", {"abcde12345.com.x"}},
             Case{"ABCDEFGHIJ.com.x", {"com.x"}},
             Case{"ABCDE1234.com.x", {"ABCDE1234.com.x"}},  // nine characters: no prefix
             Case{"ÄBCDE12345.com.x", {"com.x"}},          // a composed capital counts as one character
             Case{"a.b.c.d.e", {"a.b.c.d.e", "a.b.c.d", "a.b.c"}},
             Case{"com..x", {}}, Case{"single", {}}, Case{"group", {}}, Case{"", {}},
             Case{"group.com", {}}, Case{"ABCDE12345.com", {}}, Case{"com.x.", {}},
         }) {
        EXPECT_EQ(PlaceOwnerIdentifier::candidates(name), candidates) << name;
    }
}

// The escape ends after four hex digits, so "BCDE12345" is plain text after the ring.
TEST(PlaceOwnerIdentifier, TeamPrefixCountsCharactersNotBytesOrCodePoints) {
    // "A" followed by a combining ring is one character: ten characters in eleven code points.
    EXPECT_EQ(PlaceOwnerIdentifier::candidates("A\u030ABCDE12345.com.x"), (std::vector<std::string>{"com.x"}));
}
