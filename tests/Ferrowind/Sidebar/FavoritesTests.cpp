// The sidebar's operations on folder rows that need no favourites list: hover, the folder card, "Forget
// Access" and the candidate of "Add to Favorites".

#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Sidebar/ChangeBadgeCard.hpp"
#include "Ferrowind/HistoryViews/ChangeFocus.hpp"
#include "Ferrowind/Shell/PanelLayout.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::NodeID;
using testing::AppModelTest;

// When the pointer moves between rows, the enter of the new row may come before the leave of the
// old one. A leave therefore clears the hover only if its own path still holds it: the leave of
// "/a" keeps "/b", and the later leave of "/b" ends with no hover at all.
TEST_F(AppModelTest, ALateLeaveOfOneRowKeepsTheHoverOfAnother) {
    model().hoverFolder("/a", true);
    model().toggleFolderCard("/a", true, false);
    model().hoverFolder("/b", true);
    model().hoverFolder("/a", false);
    EXPECT_EQ(model().hoveredFolder(), "/b");
    EXPECT_FALSE(model().folderCard());  // the card of the row left goes with it
    model().hoverFolder("/b", false);
    EXPECT_FALSE(model().hoveredFolder());
}

// The second argument of toggleFolderCard shows or hides the card, the third says that the request
// comes from the detail area. With the sidebar lying over the content, a request from the detail
// area is dropped, while the same folder's request from a sidebar row goes through.
TEST_F(AppModelTest, AFolderCardFromTheDetailAreaNeedsUncoveredContent) {
    model().setSource(folderSource(machine.homeFolder));
    auto& panels = model().panels();
    // Delayed panel actions run at once here, so whatever the hover below schedules has already
    // happened when the covered state is asserted, without an event loop.
    panels.delay = [](QObject*, std::chrono::milliseconds, std::function<void()> action) { action(); };
    panels.setWindowContentWidth(900);
    panels.setHovering(PanelLayout::Side::sidebar, true);
    ASSERT_FALSE(model().isContentUncovered());
    model().toggleFolderCard("/a", true, true);
    EXPECT_FALSE(model().folderCard());
    // A badge in the content neither shows its card nor focuses the map; one in the sidebar row does both.
    const ChangeBadgeCard header{"list-header", true, true, "/home/ann/Projects"};
    header.hover(model(), true);
    EXPECT_FALSE(model().folderCard());
    EXPECT_FALSE(model().changeFocus().changeFocusPath());
    header.hover(model(), false);
    const ChangeBadgeCard row{"/a", false, false, "/a"};
    row.hover(model(), true);
    EXPECT_EQ(model().changeFocus().changeFocusPath(), "/a");
    row.hover(model(), false);
    model().toggleFolderCard("/a", true, false);
    EXPECT_EQ(model().folderCard(), "/a");
    EXPECT_FALSE(model().isFolderCardInDetail);
    // Hiding names the folder whose card should go. A request for another folder leaves the open
    // card alone, so a late hide cannot close a card that has since moved on.
    model().toggleFolderCard("/other", false, false);
    EXPECT_EQ(model().folderCard(), "/a");
    model().toggleFolderCard("/a", false, false);
    EXPECT_FALSE(model().folderCard());
}

// A result is closed only when it depends on the access being forgotten. That takes a partial scan
// whose coverage holds the folder: a folder of another disk is no part of it, and a scan of the
// whole disk does not rest on access to a single folder.
TEST_F(AppModelTest, ForgettingAccessClosesOnlyAResultReadThroughIt) {
    // Both the mount and its disk have to be in place before the refresh below, which is what
    // makes the model see them. They give the second case a path that lies on a different disk
    // from the music folder.
    machine.mount("/media/ann/stick", "vfat", 8, 17, "/dev/sdb1");
    machine.disk(8, 17, "/dev/sdb1", "STICK", std::nullopt, {true, true, false, {}});
    model().disks().refresh();
    const std::string music = path("home/ann/Music");
    std::filesystem::create_directories(music);
    const auto disk = model().disks().volumeFor(music);
    ASSERT_TRUE(disk);
    // Coverage is written in paths relative to the disk, so the absolute folder has to be
    // converted before it can stand in a ScanCoverage.
    const auto relative = Disks::relativePath(music, *disk);
    ASSERT_TRUE(relative);

    struct Case {
        const char* what;
        sablemere::ScanCoverage coverage;
        std::string forgotten;
        bool closes;
    };
    for (const auto& c : {Case{"a folder the partial scan read", sablemere::ScanCoverage{{*relative}}, music, true},
                          Case{"a folder of another disk", sablemere::ScanCoverage{{*relative}}, "/media/ann/stick/x", false},
                          Case{"while the whole disk is open", sablemere::ScanCoverage::whole(), music, false}}) {
        SCOPED_TRACE(c.what);
        // Each case opens the same disk root. Only the coverage and the forgotten path differ, so
        // the outcome depends on nothing else.
        sablemere::ScanScope scope;
        scope.selectedURL = sablemere::FileURL::directory("/");
        scope.scanRoot = scope.selectedURL;
        scope.kind = sablemere::SourceKind::volume;
        scope.mount.mountPoint = "/";
        model().setSource(ScanSource::make(*disk, scope, c.coverage, std::nullopt, std::set<std::string>{},
                                           std::vector<ScanSource::Access>{}, machine.environment()));
        // A tree of two folders is enough: the test asks only whether a session exists after the
        // access is forgotten.
        ResultState state;
        state.tree = makeTree({folder(-1, "/"), folder(0, "home")});
        model().showResult(state, nullptr, nullptr);
        model().forgetFolderAccess(c.forgotten);
        EXPECT_EQ(model().session() == nullptr, c.closes);
    }
}

// Forgetting has to be saved before anything else changes. If the settings cannot be written, the
// remembered folder and the result read through it both stay, and the alert gives the reason;
// otherwise the window and the stored settings would disagree.
TEST_F(AppModelTest, AccessTheSettingsFileCannotForgetStaysAndTheWindowSaysWhy) {
    model().disks().refresh();
    const std::string music = path("home/ann/Music");
    std::filesystem::create_directories(music);
    const auto disk = model().disks().volumeFor(music);
    ASSERT_TRUE(disk);
    const auto relative = Disks::relativePath(music, *disk);
    ASSERT_TRUE(relative);
    ASSERT_TRUE(model().disks().folderStore().remember(sablemere::FileURL::directory(music), music));
    // The access was written through the store directly, so the disks have to reload their list
    // before rememberedFolders contains it.
    model().disks().reloadRemembered();
    sablemere::ScanScope scope;
    scope.selectedURL = sablemere::FileURL::directory("/");
    scope.scanRoot = scope.selectedURL;
    scope.kind = sablemere::SourceKind::volume;
    scope.mount.mountPoint = "/";
    model().setSource(ScanSource::make(*disk, scope, sablemere::ScanCoverage{{*relative}}, std::nullopt,
                                       std::set<std::string>{}, std::vector<ScanSource::Access>{},
                                       machine.environment()));
    ResultState state;
    state.tree = makeTree({folder(-1, "/"), folder(0, "home")});
    model().showResult(state, nullptr, nullptr);
    // A folder where the lock file belongs stops every writer, root included.
    const std::filesystem::path lock = standard->file().string() + ".lock";
    // A plain file left at this path would make create_directories fail, so it goes first.
    // Removing a path that does not exist is no error.
    std::filesystem::remove(lock);
    std::filesystem::create_directories(lock / "inside");

    for (const auto& [what, forget] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"the folder", [&] { model().forgetFolderAccess(music); }},
             {"everything", [&] { model().forgetAllAccess(); }}}) {
        SCOPED_TRACE(what);
        forget();
        ASSERT_TRUE(model().alert());
        EXPECT_EQ(model().alert()->title, "The remembered access couldn't be saved");
        EXPECT_TRUE(model().disks().rememberedFolders().contains(music));
        EXPECT_NE(model().session(), nullptr) << "the result read through the access stays";
        // Each alert is dismissed, so that the next pass has to raise its own and the check after
        // the loop can expect none.
        model().dismissAlert(model().alert()->id);
    }
    // With the path free again the same call succeeds. The folder is dropped and the result
    // closes, because its partial coverage was that folder.
    std::filesystem::remove_all(lock);
    model().forgetFolderAccess(music);
    EXPECT_FALSE(model().alert());
    EXPECT_FALSE(model().disks().rememberedFolders().contains(music));
    EXPECT_EQ(model().session(), nullptr);
}

// Without a result there is no candidate, and without a selection it is the root on screen. A
// selected folder is its own candidate; a selected package gives the folder that holds it, here
// the root again.
TEST_F(AppModelTest, TheFavoriteCandidateIsADirectoryOnScreen) {
    EXPECT_FALSE(model().favoriteCandidatePath());
    ResultState state;
    // The root row has parent -1 and its name gives the path "/test". The rows are then addressed
    // by position: NodeID 1 is the folder "A", NodeID 2 the package "p".
    state.tree = makeTree({folder(-1, "test"), folder(0, "A"),
                           Row{.parent = 0, .kind = sablemere::NodeKind::package, .bytes = 5, .name = "p"}});
    model().showResult(state, nullptr, nullptr);
    EXPECT_EQ(model().favoriteCandidatePath(), "/test");
    model().navigator().setSelection(NodeID{1});
    EXPECT_EQ(model().favoriteCandidatePath(), "/test/A");
    model().navigator().setSelection(NodeID{2});
    EXPECT_EQ(model().favoriteCandidatePath(), "/test");
}

}  // namespace
}  // namespace ferrowind
