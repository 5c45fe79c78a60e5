/*
 * Checks how Disks combines a fresh grant with remembered bookmarks into the access for one
 * volume: which URLs are opened, which roots are covered, and what is remembered for next time.
 * The usual path is to remember places through the stores, call access with a grant and a flag
 * that says whether to remember it, and then build a ScanSource from the result. The source holds
 * the started URLs until stopAccessing, so tests that build one stop it and compare starts with
 * stops. The second fixture repeats the questions with the sandbox turned off.
 */
#include <gtest/gtest.h>

#include "tests/Ferrowind/Sources/AccessFixture.hpp"
#include "Ferrowind/Sources/Bookmark.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {
namespace {

using sablemere::FileURL;
using sablemere::ScanCoverage;
using Access = ScanSource::Access;
using Origin = ScanSource::Origin;

class DiskAccessTest : public testing::AccessFixture {
protected:
    /// The paths of the access entries, a started one marked with "+".
    static std::vector<std::string> paths(const DiskAccess& access) {
        // The mark tells whether access had already begun when the entry was made, and so whether
        // the source has to start it.
        std::vector<std::string> list;
        for (const auto& entry : access.access) list.push_back((entry.isStarted ? "+" : "") + entry.url.path);
        return list;
    }
    void rememberVolume() { ASSERT_TRUE(disks().volumeStore().remember(url("vol"), "VOL")); }
    void rememberFolder(std::string_view relative) {
        ASSERT_TRUE(disks().folderStore().remember(url(relative), folder(relative)));
    }
    /// A path relative to "/", as the startup volume's coverage names it.
    std::string onStartup(std::string_view relative) const { return path(relative).substr(1); }
    // Builds the source from the parts of the access. It starts what is not yet started, so the
    // caller has to stop it. The scope is used unchecked, so the volume must be mounted on the
    // machine.
    std::shared_ptr<ScanSource> sourceOf(const DiskAccess& access) {
        const auto scope = sablemere::ScopeResolver::resolve(access.volume.url, machine.environment().mountLookup());
        return ScanSource::make(access.volume, *scope, access.coverage, access.rememberedVolumeUUID,
                                access.rememberedRoots, access.access, machine.environment());
    }
    bool remembered(std::string_view relative) { return disks().rememberedFolders().contains(path(relative)); }
};

// No entry and no root, although the volume itself is listed: being mounted gives no right to
// read.
TEST_F(DiskAccessTest, NothingGrantedAndNothingRememberedReadsNothing) {
    const auto access = disks().access(volume(), std::nullopt, true);
    EXPECT_TRUE(access.coverage.roots.empty());
    EXPECT_TRUE(access.access.empty());
    EXPECT_FALSE(disks().hasRememberedAccess());
}

// The volume comes first and its folders follow sorted by path, not in the order they were
// remembered. The roots stay empty because the volume's UUID already stands for everything on it.
TEST_F(DiskAccessTest, ARememberedVolumeOpensWithItsFolders) {
    rememberVolume();
    rememberFolder("vol/c");
    rememberFolder("vol/a");
    const auto access = disks().access(volume(), std::nullopt, true);
    EXPECT_EQ(access.coverage, ScanCoverage::defaultCoverage());
    EXPECT_EQ(paths(access), (std::vector<std::string>{volumePath(), path("vol/a"), path("vol/c")}));
    EXPECT_EQ(access.rememberedVolumeUUID, "VOL");
    EXPECT_TRUE(access.rememberedRoots.empty());
}

// The inner folder is remembered first, so the result cannot depend on the outer one having been
// there before it.
TEST_F(DiskAccessTest, AFolderInsideARememberedFolderIsNotOpenedAgain) {
    rememberFolder("home/ann/Documents");
    rememberFolder("home/ann");
    const auto access = disks().access(startup(), std::nullopt, true);
    EXPECT_EQ(paths(access), std::vector<std::string>{path("home/ann")});
    EXPECT_EQ(access.coverage.roots, std::vector<std::string>{onStartup("home/ann")});
    EXPECT_EQ(access.rememberedRoots, std::set<std::string>{onStartup("home/ann")});
}

TEST_F(DiskAccessTest, OnlyFoldersInsideAnOpenedOneAreLeftClosed) {
    // Names that begin alike, with bytes that sort below the slash after the common part.
    for (const char* relative : {"vol/a/x", "vol/a b/y", "vol/a", "vol/a b", "vol/a-b", "vol/a.c/d", "vol/ab"}) {
        rememberFolder(relative);
    }
    // The grant takes part too: vol/a.c covers the remembered vol/a.c/d, which is therefore not
    // opened. The grant stands first in the list, while the coverage roots are sorted together.
    const Access grant{url("vol/a.c"), false, Origin::openPanel};
    const auto access = disks().access(volume(), grant, true);
    EXPECT_EQ(paths(access),
              (std::vector<std::string>{path("vol/a.c"), path("vol/a"), path("vol/a b"), path("vol/a-b"), path("vol/ab")}));
    EXPECT_EQ(access.coverage.roots, (std::vector<std::string>{"a", "a b", "a-b", "a.c", "ab"}));
    const auto source = sourceOf(access);
    // The roots match by whole path components: "a." and "a c" begin like covered names but lie
    // outside them. The empty path is the volume's root, which no single folder covers.
    for (const auto& [relative, covered] : std::vector<std::pair<std::string, bool>>{
             {"a/x", true}, {"a b/y", true}, {"a.c/d", true}, {"a", true}, {"a.", false}, {"a c", false}, {"", false}}) {
        EXPECT_EQ(source->coverageLookup().covers(relative), covered) << relative;
    }
    source->stopAccessing();
}

// The bookmark is written for the next time, while this source reads through the grant and so
// carries no remembered UUID.
TEST_F(DiskAccessTest, AChosenVolumeIsRememberedButTheSourceRestsOnTheGrant) {
    const Access grant{url("vol"), false, Origin::openPanel};
    const auto access = disks().access(volume(), grant, true);
    EXPECT_EQ(disks().rememberedVolumeUUIDs(), std::set<std::string>{"VOL"});
    EXPECT_EQ(access.coverage, ScanCoverage::defaultCoverage());
    EXPECT_EQ(paths(access), std::vector<std::string>{volumePath()});
    EXPECT_EQ(access.rememberedVolumeUUID, std::nullopt);
    const auto source = sourceOf(access);
    // The source's own covers asks about remembered access, not about what can be read. It says no
    // even though the coverage is the whole volume.
    EXPECT_FALSE(source->covers(""));
    EXPECT_FALSE(source->covers("a/b"));
    // Forgetting goes by what the source took from bookmarks, which is nothing here, so the new
    // volume bookmark survives.
    disks().forgetAccess(*source);
    EXPECT_EQ(disks().rememberedVolumeUUIDs(), std::set<std::string>{"VOL"});
    source->stopAccessing();
}

TEST_F(DiskAccessTest, AHandedOverFolderJoinsARememberedVolume) {
    rememberVolume();
    rememberFolder("vol/a");
    // The flag passed below is false and the remembered volume already covers the folder, so it is
    // not remembered. The grant itself stays in the list with its mark, between the volume and the
    // remembered folders.
    const Access grant{url("vol/b"), true, Origin::handOver};
    const auto access = disks().access(volume(), grant, false);
    EXPECT_FALSE(remembered("vol/b"));
    EXPECT_EQ(paths(access), (std::vector<std::string>{volumePath(), "+" + path("vol/b"), path("vol/a")}));
    EXPECT_EQ(access.coverage, ScanCoverage::defaultCoverage());
}

TEST_F(DiskAccessTest, AChosenFolderOnARememberedVolumeIsRememberedAndTheVolumeReadsIt) {
    rememberVolume();
    rememberFolder("vol/a");
    const Access grant{url("vol/b"), false, Origin::openPanel};
    // With the flag true the folder is stored and then opened from its bookmark, so it appears in
    // sorted order after vol/a and not in front as a grant.
    const auto access = disks().access(volume(), grant, true);
    EXPECT_TRUE(remembered("vol/b"));
    EXPECT_EQ(paths(access), (std::vector<std::string>{volumePath(), path("vol/a"), path("vol/b")}));
    EXPECT_EQ(machine.accessScope->stops(path("vol/b")), 1u);  // opened once from its new bookmark
}

TEST_F(DiskAccessTest, AStartedGrantReplacedByTheRememberedVolumeIsStopped) {
    rememberVolume();
    // Marked as started, unlike the panel's grant in the test before. The bookmark takes its place
    // in the list, so access itself has to stop the grant, or nobody would.
    const Access grant{url("vol/b"), true, Origin::drop};
    const auto access = disks().access(volume(), grant, true);
    EXPECT_EQ(paths(access), (std::vector<std::string>{volumePath(), path("vol/b")}));
    EXPECT_EQ(machine.accessScope->stops(path("vol/b")), 2u);  // the grant, and the new bookmark's opening
}

TEST_F(DiskAccessTest, AnAgentsPathIsNeverRemembered) {
    rememberFolder("vol/a");
    // The deep folder is opened besides vol/a, but adds no root because "a" already contains it.
    const Access inside{url("vol/a/deep"), false, Origin::agent};
    auto access = disks().access(volume(), inside, false);
    EXPECT_EQ(paths(access), (std::vector<std::string>{path("vol/a/deep"), path("vol/a")}));
    EXPECT_EQ(access.coverage.roots, std::vector<std::string>{"a"});
    EXPECT_EQ(access.rememberedRoots, std::set<std::string>{"a"});

    // Nothing covers it: still nothing remembered, and so the daily snapshots will not read this disk.
    const Access elsewhere{url("vol/z"), false, Origin::agent};
    access = disks().access(volume(), elsewhere, false);
    EXPECT_EQ(access.coverage.roots, (std::vector<std::string>{"a", "z"}));
    // Even the whole volume stays unremembered: the coverage is complete for this scan, yet no
    // UUID and no further folder is stored.
    const Access whole{url("vol"), false, Origin::agent};
    access = disks().access(volume(), whole, false);
    EXPECT_EQ(access.coverage, ScanCoverage::defaultCoverage());
    EXPECT_TRUE(disks().rememberedVolumeUUIDs().empty());
    EXPECT_EQ(disks().rememberedFolders(), std::set<std::string>{path("vol/a")});
}

// The chosen folder gets its own bookmark, but the outer one covers it already. Both are opened,
// with the grant first, and the outer folder is the one root.
TEST_F(DiskAccessTest, AChosenFolderInsideARememberedFolderIsReadThroughTheOuterOne) {
    rememberFolder("home/ann");
    const Access grant{url("home/ann/Projects"), false, Origin::openPanel};
    const auto access = disks().access(startup(), grant, true);
    EXPECT_TRUE(remembered("home/ann/Projects"));
    EXPECT_EQ(paths(access), (std::vector<std::string>{path("home/ann/Projects"), path("home/ann")}));
    EXPECT_EQ(access.coverage.roots, std::vector<std::string>{onStartup("home/ann")});
}

TEST_F(DiskAccessTest, ForgettingASourceForgetsOnlyItsBookmarkedFolders) {
    rememberFolder("vol/a");
    const Access grant{url("vol/b"), true, Origin::handOver};
    const auto access = disks().access(volume(), grant, false);
    EXPECT_EQ(access.coverage.roots, (std::vector<std::string>{"a", "b"}));
    // The hand-over was remembered (nothing covered it), but this source reads it as a fresh grant.
    EXPECT_TRUE(remembered("vol/b"));
    // The source knows just "a" as a remembered root, since "b" reached it as a grant. Forgetting
    // therefore takes vol/a and leaves the bookmark of vol/b.
    const auto source = sourceOf(access);
    disks().forgetAccess(*source);
    EXPECT_EQ(disks().rememberedFolders(), std::set<std::string>{path("vol/b")});
    source->stopAccessing();
}

TEST_F(DiskAccessTest, ASourceStopsEachOfItsURLsOnce) {
    rememberFolder("vol/a");
    // What hands a folder over starts its access.
    ASSERT_TRUE(machine.accessScope->start(folder("vol/b")));
    const Access grant{url("vol/b"), true, Origin::handOver};
    const auto source = sourceOf(disks().access(volume(), grant, false));
    EXPECT_EQ(source->access().size(), 2u);
    // "a" came from a bookmark and covers what lies below it. "ab" merely shares its first letter,
    // and "b" is a fresh grant, so neither counts as remembered.
    EXPECT_TRUE(source->covers("a"));
    EXPECT_TRUE(source->covers("a/x"));
    EXPECT_FALSE(source->covers("ab"));
    EXPECT_FALSE(source->covers("b"));
    source->stopAccessing();
    // The second call must do nothing: stopping again would give each URL more stops than starts.
    source->stopAccessing();
    EXPECT_TRUE(machine.accessScope->unbalanced().empty());
    EXPECT_TRUE(source->access().empty());
}

TEST_F(DiskAccessTest, ASourceLeavesOutWhatCannotBeStarted) {
    // Refuses one path of three, to show that the source goes on with the others and does not fail
    // as a whole.
    machine.accessScope->refuses = [this](std::string_view refused) { return refused == path("vol/b"); };
    // Built without Disks so that each kind of entry is present: one to start, one that is
    // refused, and one that is already started.
    const std::vector<Access> entries{{url("vol/a"), false, Origin::bookmark},
                                      {url("vol/b"), false, Origin::bookmark},
                                      {url("vol/c"), true, Origin::drop}};
    const auto source = ScanSource::make(volume(), *sablemere::ScopeResolver::resolve(url("vol"), machine.environment().mountLookup()),
                                         ScanCoverage::defaultCoverage(), std::nullopt, std::set<std::string>{},
                                         entries, machine.environment());
    // Two are left: vol/a, which the source started, and vol/c, which it took over. vol/b is left
    // out, so it will not be stopped either.
    ASSERT_EQ(source->access().size(), 2u);
    EXPECT_EQ(source->access()[1].path, path("vol/c"));
    EXPECT_EQ(machine.accessScope->starts(path("vol/c")), 0u);  // started by whoever handed it over
    EXPECT_EQ(source->displayName(), "vol");
    source->stopAccessing();
    EXPECT_EQ(machine.accessScope->stops(path("vol/c")), 1u);
}

TEST_F(DiskAccessTest, RememberedRootsNameTheFoldersOfAVolume) {
    rememberFolder("vol/a/b");
    rememberFolder("vol/a");
    rememberFolder("vol/c");
    // The folders are given relative to the volume, and "a/b" is missing because "a" contains it.
    EXPECT_EQ(disks().rememberedRoots(volume()), (std::vector<std::string>{"a", "c"}));
    rememberVolume();
    // The volume was written through the store after Disks had already answered once, so Disks has
    // to read the store again.
    disks().reloadRemembered();
    // With the whole volume remembered there are no separate roots left to name, and every path on
    // it counts as remembered.
    EXPECT_TRUE(disks().rememberedRoots(volume()).empty());
    EXPECT_TRUE(disks().remembers("anything", volume()));
}

// Linux confines no application: every listed volume reads whole, with or without a UUID, and nothing is
// remembered, asked for or forgotten.
class UnconfinedDiskAccessTest : public DiskAccessTest {
protected:
    // The base fixture has already built its own Disks. The sandbox is turned off before the
    // second one is made from the environment, and both share the same defaults, so what one
    // writes the other could find.
    UnconfinedDiskAccessTest() {
        std::filesystem::create_directories(path("plain"));
        machine.mount(path("plain"), "ext4", 8, 33, "/dev/sdc1");
        machine.disk(8, 33, "/dev/sdc1", std::nullopt, std::nullopt, {true, true, false, {}});
        machine.sandboxed = false;
        unconfined = std::make_unique<Disks>(machine.environment(), defaults);
        unconfined->refresh();
    }
    VolumeEntry plain() { return *unconfined->volumeFor(path("plain")); }

    std::unique_ptr<Disks> unconfined;
};

TEST_F(UnconfinedDiskAccessTest, EveryVolumeReadsWholeAndNothingIsRemembered) {
    // The case without a UUID is worth something only if this volume really has none.
    ASSERT_FALSE(plain().volumeUUID.has_value());
    struct Case {
        std::string name;
        VolumeEntry volume;
        std::optional<Access> grant;
        bool remembersGrant;
        std::vector<std::string> paths;
    };
    // The flag decides what becomes of a grant: when it is true, the grant is dropped because the
    // disk reads whole anyway. When it is false, the grant is kept with its started mark, so that
    // the source built from it can stop it.
    const std::vector<Case> cases = {
        {"a disk card", volume(), std::nullopt, true, {}},
        {"a disk without a UUID", plain(), std::nullopt, true, {}},
        {"the startup disk", startup(), std::nullopt, true, {}},
        {"a chosen folder", volume(), Access{url("vol/a"), false, Origin::openPanel}, true, {}},
        {"a chosen disk", plain(), Access{url("plain"), false, Origin::openPanel}, true, {}},
        {"a handed-over folder", volume(), Access{url("vol/b"), true, Origin::handOver}, false, {"+" + path("vol/b")}},
        {"an agent's folder", startup(), Access{url("home/ann"), false, Origin::agent}, false, {path("home/ann")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto access = unconfined->access(c.volume, c.grant, c.remembersGrant);
        EXPECT_EQ(access.coverage, ScanCoverage::defaultCoverage());
        EXPECT_EQ(paths(access), c.paths) << "a grant is kept only to be stopped by its holder";
        // The volume's own UUID is reported without any bookmark behind it. For the plain disk
        // that means no value, and it still reads whole.
        EXPECT_EQ(access.rememberedVolumeUUID, c.volume.volumeUUID);
        EXPECT_TRUE(access.rememberedRoots.empty());
        EXPECT_TRUE(unconfined->hasWholeDiskAccess(c.volume));
        EXPECT_TRUE(unconfined->remembers("any/folder", c.volume));
        EXPECT_TRUE(unconfined->rememberedRoots(c.volume).empty());
    }
    EXPECT_FALSE(unconfined->hasRememberedAccess());
    EXPECT_TRUE(unconfined->rememberedVolumeUUIDs().empty());
    EXPECT_TRUE(unconfined->rememberedFolders().empty());
    // Asks for the raw keys, since an empty dictionary would also mean that something had been
    // written.
    EXPECT_FALSE(defaults.object(DiskAccessStore::key).has_value());
    EXPECT_FALSE(defaults.object(FolderAccessStore::key).has_value());
    // The handed-over folder's start is its holder's to stop; nothing else was started.
    EXPECT_EQ(machine.accessScope->starts(path("vol/b")), 0u);
    EXPECT_TRUE(machine.accessScope->unbalanced().empty());
}

TEST_F(UnconfinedDiskAccessTest, AStartedGrantForAWholeDiskScanIsStoppedAndASourceForgetsNothing) {
    // Remembered before, while the sandbox was on: unconfined, it neither helps nor goes away.
    rememberFolder("vol/a");
    // Gives the dropped grant a real start, so that the stop made by access brings the count back
    // to even.
    ASSERT_TRUE(machine.accessScope->start(folder("vol/c")));
    // The flag is true, so the grant is not handed on. No source will hold it, and access has to
    // stop it before it returns.
    const auto access = unconfined->access(volume(), Access{url("vol/c"), true, Origin::drop}, true);
    EXPECT_TRUE(access.access.empty());
    EXPECT_EQ(machine.accessScope->stops(path("vol/c")), 1u);
    const auto source = sourceOf(access);
    EXPECT_TRUE(source->coverage().isComplete());
    // The source names the volume's UUID but has no bookmark to lose. vol/a must still be there
    // when the confined list reads the store again.
    unconfined->forgetAccess(*source);
    disks().reloadRemembered();
    EXPECT_TRUE(remembered("vol/a"));
    source->stopAccessing();
    EXPECT_TRUE(machine.accessScope->unbalanced().empty());
}

}  // namespace
}  // namespace ferrowind
