/*
 * Builds an OwnerIndex from hand-written application records and checks the way from a record to
 * an owner. The first tests read the tables the constructor fills, the JSON tests write and decode
 * them, and the OwnerMatching tests send place candidates through match() and its single steps. A
 * lookup leads from a text to a set of identifiers and from there to an owner; if several owners
 * remain, the place's own name becomes the owner and the identifiers are listed as ambiguous. The
 * expected source names the step that decided, so a changed order of steps can show even where the
 * owner stays the same.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "SablemereCore/Owners/OwnerIndex.hpp"

using namespace sablemere;
using App = OwnerIndex::App;
using Owner = OwnerIndex::Owner;
using Match = OwnerIndex::Match;
using Kind = PlaceOwner::Candidate::Kind;
using Set = std::set<std::string>;

namespace {

// An application without an ownerID stands for itself, so the tables lead to its own id; with one,
// they lead to that owner instead.
App app(std::string id, std::string name, std::string path, std::vector<std::string> aliases = {},
        std::vector<std::string> executables = {}, std::vector<std::string> groups = {}, bool isApple = false,
        std::optional<std::string> ownerID = std::nullopt) {
    return App{std::move(id), std::move(name), std::move(path), std::move(aliases), std::move(executables),
               std::move(groups), isApple, std::move(ownerID)};
}

PlaceOwner::Candidate place(std::string name, Kind kind = Kind::collection) {
    return PlaceOwner::Candidate{std::move(name), kind, "Caches", false};
}

// The Match compares owners by key; the tests also look at the name shown.
void expectMatch(const Match& match, const std::string& key, const std::string& name, const std::string& source,
                 const std::vector<std::string>& ambiguous = {}) {
    // A failed ASSERT leaves only this helper, which is enough to keep the lines below from
    // reading an empty optional; the calling test goes on.
    ASSERT_TRUE(match.owner.has_value());
    EXPECT_EQ(match.owner->key, key);
    EXPECT_EQ(match.owner->name, name);
    EXPECT_EQ(match.source, source);
    EXPECT_EQ(match.ambiguousIDs, ambiguous);
}

}  // namespace

TEST(OwnerIndex, EmptyIndexHasSixEmptyMaps) {
    const OwnerIndex index(std::vector<App>{});
    EXPECT_TRUE(index.apps().empty());
    EXPECT_TRUE(index.identifiers().empty());
    EXPECT_TRUE(index.names().empty());
    EXPECT_TRUE(index.executables().empty());
    EXPECT_TRUE(index.groups().empty());
    EXPECT_TRUE(index.paths().empty());
}

// The second record with the same identifier doesn't replace the first, yet its path, executable
// and name are still indexed. So /opt/B leads to org.x.App, whose stored path is /opt/A.
TEST(OwnerIndex, FirstApplicationWithAnIdentifierStaysAndBothFeedTheTables) {
    const OwnerIndex index({app("org.x.App", "A", "/opt/A", {}, {"a"}), app("org.x.App", "B", "/opt/B", {}, {"b"})});
    ASSERT_EQ(index.apps().size(), 1u);
    EXPECT_EQ(index.apps().at("org.x.App").path, "/opt/A");
    EXPECT_EQ(index.identifiers().at("org.x.App"), Set{"org.x.App"});
    EXPECT_EQ(index.paths().at("/opt/B"), Set{"org.x.App"});
    EXPECT_EQ(index.executables().at("b"), Set{"org.x.App"});
    EXPECT_EQ(index.names().at("B"), Set{"org.x.App"});
}

TEST(OwnerIndex, NestedApplicationLeadsToItsOwner) {
    const OwnerIndex index({app("org.editor", "Editor", "/opt/editor"),
                            app("org.editor.helper", "Helper", "/opt/editor/helper", {"Help"}, {"helperd"}, {"grp"},
                                false, "org.editor")});
    EXPECT_EQ(index.identifiers().at("org.editor.helper"), Set{"org.editor"});
    EXPECT_EQ(index.paths().at("/opt/editor/helper"), Set{"org.editor"});
    EXPECT_EQ(index.names().at("Helper"), Set{"org.editor"});
    EXPECT_EQ(index.names().at("Help"), Set{"org.editor"});
    EXPECT_EQ(index.executables().at("helperd"), Set{"org.editor"});
    EXPECT_EQ(index.groups().at("grp"), Set{"org.editor"});
}

TEST(OwnerIndex, NamesSkipEmptyTextsAndCollectEveryTarget) {
    // Application a has an empty name, alias and executable, and none may become a key, or
    // unrelated applications would meet under it. Shared is an alias of a and both name and alias
    // of b, and the set holds each identifier once: {a, b}.
    const OwnerIndex index({app("a", "", "/a", {"", "Shared"}, {""}), app("b", "Shared", "/b", {"Shared"}),
                            app("c", "Solo", "/c", {"Solo"})});
    EXPECT_FALSE(index.names().contains(""));
    EXPECT_FALSE(index.executables().contains(""));
    EXPECT_EQ(index.names().at("Shared"), (Set{"a", "b"}));
    EXPECT_EQ(index.names().at("Solo"), Set{"c"});
}

TEST(OwnerIndex, CanonicallyEqualKeysMeet) {
    // "Café" composed and decomposed.
    const OwnerIndex index({app("org.cafe", "Caf\u00e9", "/c"), app("org.other", "Cafe\u0301", "/o")});
    // A single key for the two spellings shows that the table treats canonically equal texts as
    // the same, so both identifiers are collected under it.
    EXPECT_EQ(index.names().size(), 1u);
    const Match match = index.matchAppName("Cafe\u0301", false);
    EXPECT_EQ(match.ambiguousIDs, (std::vector<std::string>{"org.cafe", "org.other"}));
}

TEST(OwnerIndexOwner, EqualAndHashedByKeyAlone) {
    const Owner a{"app:x", "Foo"};
    const Owner b{"app:x", "foo"};
    // Equality leaves the name out, so the hash must too: equal owners with different hashes would
    // break unordered containers.
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Owner>{}(a), std::hash<Owner>{}(b));
    EXPECT_NE(a, (Owner{"app:y", "Foo"}));
    EXPECT_EQ(OwnerIndex::macOS.key, "system:macos");
    EXPECT_EQ(OwnerIndex::macOS.name, "System");
    EXPECT_EQ(OwnerIndex::noOwner.key, "system:no-owner");
    EXPECT_EQ(OwnerIndex::otherApps.name, "Other apps");
}

TEST(OwnerIndexJSON, RoundTripsTheIndex) {
    const OwnerIndex index({app("org.a", "A", "/a", {"Alias"}, {"a"}, {"g1"}, false),
                            app("org.b", "B", "/a/b", {}, {}, {}, true, "org.a")});
    const nlohmann::json json = index.json();
    for (const char* key : {"apps", "identifiers", "names", "executables", "groups", "paths"}) EXPECT_TRUE(json.contains(key)) << key;
    EXPECT_FALSE(json["apps"]["org.a"].contains("ownerID"));
    EXPECT_EQ(json["apps"]["org.b"]["ownerID"], "org.a");
    EXPECT_EQ(json["apps"]["org.b"]["isApple"], true);
    const auto decoded = OwnerIndex::fromJSON(nlohmann::json::parse(json.dump()));
    ASSERT_TRUE(decoded.hasValue()) << decoded.error();
    EXPECT_EQ(decoded.value(), index);
}

TEST(OwnerIndexJSON, RequiredKeysAndTypes) {
    // Each rejected case below changes one thing in a copy of this valid document, so the failure
    // can only come from that change.
    const nlohmann::json good = OwnerIndex({app("org.a", "A", "/a")}).json();
    EXPECT_TRUE(OwnerIndex::fromJSON(good).hasValue());

    auto noOwner = good;
    noOwner["apps"]["org.a"].erase("ownerID");
    EXPECT_TRUE(OwnerIndex::fromJSON(noOwner).hasValue());
    auto extra = good;
    extra["later"] = 1;
    extra["apps"]["org.a"]["later"] = "x";
    EXPECT_TRUE(OwnerIndex::fromJSON(extra).hasValue());

    const auto fails = [](nlohmann::json json) { return !OwnerIndex::fromJSON(json).hasValue(); };
    auto noApple = good;
    noApple["apps"]["org.a"].erase("isApple");
    EXPECT_TRUE(fails(noApple));
    auto appleText = good;
    appleText["apps"]["org.a"]["isApple"] = "false";
    EXPECT_TRUE(fails(appleText));
    for (const char* key : {"apps", "identifiers", "names", "executables", "groups", "paths"}) {
        auto missing = good;
        missing.erase(key);
        EXPECT_TRUE(fails(missing)) << key;
    }
    // Type checks reach into the inner arrays: the target list is an array as required, but holds
    // a number where an identifier text belongs.
    auto badTarget = good;
    badTarget["names"]["A"] = nlohmann::json::array({1});
    EXPECT_TRUE(fails(badTarget));
    auto badAlias = good;
    badAlias["apps"]["org.a"]["aliases"] = "A";
    EXPECT_TRUE(fails(badAlias));

    const auto owner = OwnerIndex::ownerFromJSON(nlohmann::json{{"key", "app:x"}, {"name", "X"}});
    ASSERT_TRUE(owner.hasValue());
    EXPECT_EQ(owner.value().name, "X");
    EXPECT_FALSE(OwnerIndex::ownerFromJSON(nlohmann::json{{"key", "app:x"}}).hasValue());
}

// MARK: Matching

class OwnerMatching : public ::testing::Test {
protected:
    // Several records exist for a single case: the two Twin entries share a name to force
    // ambiguity, the helper carries an ownerID, and com.apple.fake has the system namespace
    // without the isApple flag. A new record that reuses a name, executable or path can change
    // tests that don't mention it.
    const OwnerIndex index{{
        app("com.apple.dt.Xcode", "Xcode", "/Applications/Xcode.app", {}, {}, {}, true),
        app("com.apple.Safari", "Safari", "/Applications/Safari.app", {}, {}, {}, true),
        app("org.mozilla.firefox", "Firefox", "/var/lib/flatpak/app/org.mozilla.firefox", {"firefox"}, {"firefox"}),
        app("com.example.editor", "Editor", "/opt/editor", {"Editor"}, {"editord"}, {"ABCDE12345.com.example.shared"}),
        app("com.example.editor.helper", "Editor Helper", "/opt/editor/helper", {}, {"helperd"}, {}, false,
            "com.example.editor"),
        app("org.one.Twin", "Twin", "/opt/one"),
        app("org.two.Twin", "Twin", "/opt/two"),
        app("org.gnome.Nautilus", "Files", "/usr/share/applications/org.gnome.Nautilus.desktop", {"Nautilus"},
            {"nautilus"}),
        app("com.apple.fake", "Fake", "/opt/fake"),
    }};
};

TEST_F(OwnerMatching, SystemPlacesAreTheSystemEvenWithAnEmptyIndex) {
    const PlaceOwner::Candidate system{"System", Kind::system, "/System", false};
    expectMatch(OwnerIndex().match(system, "/usr"), "system:macos", "System", "macos");
    expectMatch(index.match(system, std::nullopt), "system:macos", "System", "macos");
}

// With Xcode in the index the place resolves to that application. With an empty index the place's
// own name takes over: lowercased it gives the key name:xcode, while Xcode stays the name shown.
TEST_F(OwnerMatching, DeveloperPlaceFollowsXcode) {
    const PlaceOwner::Candidate developer{"Xcode", Kind::developer, "~/Library/Developer", false};
    expectMatch(index.match(developer, "/home/ann/Library/Developer"), "app:com.apple.dt.Xcode", "Xcode", "bundle_id");
    expectMatch(OwnerIndex().match(developer, std::nullopt), "name:xcode", "Xcode", "place_name");
}

TEST_F(OwnerMatching, AppleNamespaceIsTheSystemExceptXcode) {
    expectMatch(index.match(place("com.apple.Safari"), std::nullopt), "system:macos", "System", "macos");
    expectMatch(index.match(place("com.apple.notInstalled"), std::nullopt), "system:macos", "System", "macos");
    // Xcode is the exception to the namespace rule, so its identifier must still lead to the
    // application.
    expectMatch(index.match(place("com.apple.dt.Xcode"), std::nullopt), "app:com.apple.dt.Xcode", "Xcode", "bundle_id");
    // An application outside the system but in the namespace still resolves to the system.
    expectMatch(index.resolve({"com.apple.fake"}, "bundle_id"), "system:macos", "System", "bundle_id");
}

TEST_F(OwnerMatching, IdentifierAndPathFindTheApplication) {
    expectMatch(index.match(place("org.mozilla.firefox"), "/home/ann/.var/app/org.mozilla.firefox"),
                "app:org.mozilla.firefox", "Firefox", "bundle_id");
    // Matched by its install folder even though the name matches nothing.
    expectMatch(index.match(PlaceOwner::Candidate{"editor", Kind::collection, "opt", false}, "/opt/editor"),
                "app:com.example.editor", "Editor", "bundle_id");
    // A nested application leads to its owner.
    expectMatch(index.match(place("com.example.editor.helper"), std::nullopt), "app:com.example.editor", "Editor", "bundle_id");
    // The longest identifier candidate of a prefixed folder name.
    expectMatch(index.match(place("group.com.example.editor.cache"), std::nullopt), "app:com.example.editor", "Editor",
                "bundle_id");
}

// Application names come before executables, and the place's own name comes last. Nautilus is an
// alias and stops at app_name; nautilus equals no name in exact case and goes on to
// executable_name; files matches neither and ends as place_name. As a homeDot place, files does
// find Files, because case is ignored there.
TEST_F(OwnerMatching, StepsInOrder) {
    struct Case {
        std::string name;
        Kind kind;
        std::string key, ownerName, source;
        std::vector<std::string> ambiguous;
    };
    // The last rows show how the fallback owner is formed. One leading dot is dropped, so ..x
    // becomes .x; outer spaces leave the key but stay in the shown name; ß is kept, since lowering
    // doesn't turn it into ss. Twin also ends in a name: key, but keeps app_name as its source.
    for (const auto& c : {
             Case{"Nautilus", Kind::collection, "app:org.gnome.Nautilus", "Files", "app_name", {}},
             Case{"Files", Kind::collection, "app:org.gnome.Nautilus", "Files", "app_name", {}},
             Case{"nautilus", Kind::collection, "app:org.gnome.Nautilus", "Files", "executable_name", {}},
             Case{"helperd", Kind::collection, "app:com.example.editor", "Editor", "executable_name", {}},
             Case{"Twin", Kind::collection, "name:twin", "Twin", "app_name", {"org.one.Twin", "org.two.Twin"}},
             Case{"files", Kind::collection, "name:files", "files", "place_name", {}},
             Case{"files", Kind::homeDot, "app:org.gnome.Nautilus", "Files", "app_name", {}},
             Case{".Hidden", Kind::collection, "name:hidden", "Hidden", "place_name", {}},
             Case{"..x", Kind::collection, "name:.x", ".x", "place_name", {}},
             Case{" Spaced Name ", Kind::collection, "name:spaced name", " Spaced Name ", "place_name", {}},
             Case{"Straße", Kind::collection, "name:straße", "Straße", "place_name", {}},
         }) {
        expectMatch(index.match(PlaceOwner::Candidate{c.name, c.kind, "x", false}, std::nullopt), c.key, c.ownerName,
                    c.source, c.ambiguous);
    }
}

TEST_F(OwnerMatching, GroupStepLooksUpTheFullName) {
    // Its identifier candidate com.example.shared names no application; the group does.
    expectMatch(index.match(place("ABCDE12345.com.example.shared"), std::nullopt), "app:com.example.editor", "Editor",
                "app_group");
}

TEST_F(OwnerMatching, TargetOutsideTheApplicationsIsReportedAsAmbiguous) {
    // The identifier org.inner leads to org.gone, which has no record and so no name to show. The
    // owner falls back to the place name, and org.gone is listed as ambiguous although it is the
    // only target.
    const OwnerIndex dangling({app("org.inner", "Inner", "/opt/inner", {}, {}, {}, false, "org.gone")});
    expectMatch(dangling.match(place("org.inner"), std::nullopt), "name:org.inner", "org.inner", "bundle_id", {"org.gone"});
}

TEST_F(OwnerMatching, SingleSteps) {
    // With no targets the source is none, whatever was passed in. With a target that has no
    // record, the next check gets back both the passed source and the identifier, still without an
    // owner.
    EXPECT_EQ(index.resolve({}, "app_name"), (Match{std::nullopt, {}, "none"}));
    EXPECT_EQ(OwnerIndex().resolve({"a"}, "app_name"), (Match{std::nullopt, {"a"}, "app_name"}));
    EXPECT_EQ(index.matchBundleID("nothing.here.at.all", true), (Match{std::nullopt, {}, "none"}));
    EXPECT_EQ(index.matchGroup("nothing").source, "none");
    // The flag decides whether shortened candidates are tried. With false only the full text is
    // looked up, which misses; with true the part after the group. prefix is tried as well and
    // finds the editor.
    EXPECT_EQ(index.matchBundleID("group.com.example.editor", false).source, "none");
    EXPECT_EQ(index.matchBundleID("group.com.example.editor", true).owner->key, "app:com.example.editor");
    // Several system applications are one owner.
    const Match system = index.resolve({"com.apple.Safari", "com.apple.fake"}, "bundle_id");
    EXPECT_EQ(system.owner, OwnerIndex::macOS);
    // The missing owner is filled in from the place name without its dot, and the source stays
    // app_name, the step that found the ambiguity.
    const Match completed = OwnerIndex::completed(Match{std::nullopt, {"a", "b"}, "app_name"}, ".cache");
    EXPECT_EQ(completed.owner->key, "name:cache");
    EXPECT_EQ(completed.source, "app_name");
}

TEST(OwnerIndexNormalizedName, TrimsComposesAndLowers) {
    // Trimming takes the line break too and leaves the inner space alone; further down the
    // ideographic space U+3000 is trimmed as well.
    EXPECT_EQ(OwnerIndex::normalizedName("  Foo Bar\n"), "foo bar");
    EXPECT_EQ(OwnerIndex::normalizedName("Cafe\u0301"), "caf\u00e9");
    EXPECT_EQ(OwnerIndex::normalizedName("\u00c9COLE"), "\u00e9cole");
    EXPECT_EQ(OwnerIndex::normalizedName("\u3000x\u3000"), "x");
    EXPECT_EQ(OwnerIndex::normalizedName(""), "");
}
