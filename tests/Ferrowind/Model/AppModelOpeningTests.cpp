/*
 * Drives a model through the ways a folder or disk can be opened and checks what is scanned,
 * asked, remembered and given back. An opening may stop at an explanation, a panel or a privacy
 * question, which the test answers by hand, before it becomes a source with coverage roots and a
 * pending folder. Scripted scanners are counted, and the real one is switched in where a finished
 * tree is needed. Settings of the surroundings are read at the first model() call, so the derived
 * fixtures change them in their constructors. At the end every access started must have been
 * stopped.
 */
#include "Ferrowind/Model/AppModel.hpp"

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Platform/AccessScope.hpp"
#include "Ferrowind/Platform/InstanceServer.hpp"
#include "Ferrowind/Platform/LaunchOptions.hpp"
#include "Ferrowind/Sources/AccessExplanations.hpp"
#include "Ferrowind/Sources/DiskAccess.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/PrivacyPromptHistory.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/InaccessibleSummary.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

using sablemere::FileURL;
using sablemere::NodeID;

/// The open panel as the model sees it: every request kept, answered when the test says.
struct FakePanel {
    // Requests are only added, so their count is the number of panels opened in the test so far.
    // The list of waiting completions shrinks with each answer.
    std::vector<OpenPanelRequest> requests;
    std::vector<OpenPanelCompletion> waiting;

    OpenPanelRunner runner() {
        // The function keeps a pointer to this panel, so the panel must outlive the model that
        // holds it; the order of members in OpeningTest sees to that.
        return [this](const OpenPanelRequest& request, OpenPanelCompletion completion) {
            requests.push_back(request);
            waiting.push_back(std::move(completion));
        };
    }
    void answer(std::optional<FileURL> chosen) {
        ASSERT_FALSE(waiting.empty()) << "no panel is open";
        // The newest panel is answered first. Its completion is taken off the list before it runs,
        // so that a completion which opens another panel finds the list in order.
        auto completion = std::move(waiting.back());
        waiting.pop_back();
        completion(std::move(chosen));
    }
};

// "/" (UUID ROOT, everything in the temporary folder), a stick "Stick" (UUID STICK) and a disk without a
// UUID "Plain", both mounted in the temporary folder on real folders so that bookmarks can be made.
class OpeningTest : public testing::AppModelTest {
protected:
    OpeningTest() {
        // Both mount points lie below "/", so a path on the stick is also a path on the root disk
        // by its spelling. Tests that tell the two disks apart rely on this nesting.
        std::filesystem::create_directories(stickPath());
        machine.mount(stickPath(), "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "STICK", "Stick", {true, true, false, {}});
        std::filesystem::create_directories(plainPath());
        machine.mount(plainPath(), "ext4", 8, 33, "/dev/sdc1");
        machine.disk(8, 33, "/dev/sdc1", std::nullopt, "Plain", {true, true, false, {}});
    }
    ~OpeningTest() override {
        // A test may have made no model or destroyed it itself; then there is nothing to check.
        // Otherwise closing the result first ends the access of the open source, and anything
        // still unbalanced was lost on the way.
        if (model_) {
            model_->closeResult();
            EXPECT_TRUE(machine.accessScope->unbalanced().empty()) << "every access started is stopped once";
        }
    }

    // Hides the base class's model() rather than overriding it, because the panel and the system's
    // question must be set before the model is made. Base class helpers still call their own
    // model() and would quietly make a second model on the same defaults, so use only helpers
    // declared here.
    AppModel& model() {
        if (!model_) {
            auto made = environment();
            made.runOpenPanel = panel.runner();
            made.systemAsksAboutUserFolders = systemAsks;
            model_ = std::make_unique<AppModel>(*suite, std::move(made));
        }
        return *model_;
    }
    // Repeated from the base class on purpose: the inherited one would watch the base class's
    // model, which has no scan, and return at once.
    bool waitForScanToEnd() {
        return testing::processEventsUntil([this] { return model().scan() == nullptr; });
    }
    // Replaces the scripted factory on the model itself. Scans started after this read the real
    // temporary folder and are no longer seen by scanners.count().
    void useRealScanner() { model().makeScanner = AppEnvironment::defaultScanner(); }

    std::string stickPath() const { return path("media/Stick"); }
    std::string plainPath() const { return path("media/Plain"); }
    std::string folder(std::string_view relative) const {
        std::filesystem::create_directories(path(relative));
        return path(relative);
    }
    /// A path below "/" as a coverage root.
    static std::string onRoot(const std::string& path) { return path.substr(1); }
    // The result is taken without a check, so the path must be the mount point of a disk the
    // fixture has mounted.
    VolumeEntry volume(const std::string& mountPoint) { return *model().disks().volumeFor(mountPoint); }
    // The entry goes straight into the store, past the model, so the disks must reload before they
    // know of it. No explanation or panel is involved, which gives a test remembered access as its
    // starting point.
    void rememberFolder(const std::string& folder) {
        model().disks().folderStore().remember(FileURL::directory(folder), folder);
        model().disks().reloadRemembered();
    }
    void rememberVolume(const std::string& mountPoint, const std::string& uuid) {
        model().disks().volumeStore().remember(FileURL::directory(mountPoint), uuid);
        model().disks().reloadRemembered();
    }
    // Read anew from the defaults at each call, so the tests see what was really saved and not a
    // copy kept by the model.
    std::set<std::string> explained() const { return AccessExplanations(*standard).explained(); }
    std::size_t starts(const std::string& path) const { return machine.accessScope->starts(path); }
    std::size_t stops(const std::string& path) const { return machine.accessScope->stops(path); }
    /// A source that reads one folder of "/", as a folder grant makes it.
    std::shared_ptr<ScanSource> partSource(const std::string& folder) {
        // Unlike folderSource(), the scope here is the whole disk and only the coverage is narrow.
        // For /tmp/t/a the single root is "tmp/t/a", which lets a test tell from the roots which
        // of two sources is open.
        const auto url = FileURL::directory(folder);
        sablemere::ScanScope scope;
        scope.selectedURL = FileURL::directory("/");
        scope.scanRoot = scope.selectedURL;
        scope.kind = sablemere::SourceKind::volume;
        scope.mount.mountPoint = "/";
        return ScanSource::make(volume("/"), scope, sablemere::ScanCoverage{{onRoot(folder)}}, std::nullopt,
                                std::set<std::string>{}, std::vector<ScanSource::Access>{{url, false, ScanSource::Origin::openPanel}},
                                machine.environment());
    }
    // Empty both without a tree and for a path the tree doesn't hold. Check that a result is
    // present where a missing node could otherwise equal an empty value.
    std::optional<NodeID> nodeOnScreen(const std::string& path) { return model().tree() ? model().tree()->node(path) : std::nullopt; }

    static FolderItem item(std::string path, std::string name, bool isHome = false) {
        FolderItem made;
        made.path = std::move(path);
        made.name = std::move(name);
        made.isHome = isHome;
        return made;
    }

    FakePanel panel;
    // Copied into the environment when the model is made; setting it later has no effect on that
    // model.
    bool systemAsks = false;
    // Declared after the panel, so the model goes first and cannot outlive the panel its runner
    // points to.
    std::unique_ptr<AppModel> model_;
};

TEST_F(OpeningTest, ChooseFolderScansTheChosenFolderAndRemembersIt) {
    const std::string docs = folder("docs");
    model().chooseFolderToScan();
    ASSERT_EQ(panel.requests.size(), 1u);
    EXPECT_EQ(panel.requests[0], (OpenPanelRequest{std::nullopt, "Choose a folder or volume to scan.", false}));
    // No URL stands for Cancel. The counts below show that it leaves no source, no alert and no
    // scan behind.
    panel.answer(std::nullopt);
    EXPECT_EQ(model().source(), nullptr) << "Cancel changes nothing";
    EXPECT_FALSE(model().alert().has_value());
    EXPECT_EQ(scanners.count(), 0u);

    model().chooseFolderToScan();
    // The trailing slash is deliberate: the folder must be remembered and covered under its path
    // without it.
    panel.answer(FileURL::directory(docs + "/"));
    ASSERT_NE(model().source(), nullptr);
    EXPECT_EQ(model().source()->disk().url.fileSystemPath(), "/");
    // A chosen folder doesn't become a scan root of its own. The disk stays the root and the
    // folder is its only coverage, written without the leading slash.
    EXPECT_EQ(model().source()->coverage().roots, std::vector<std::string>{onRoot(docs)});
    EXPECT_EQ(model().source()->scope().scanRoot.fileSystemPath(), "/");
    EXPECT_TRUE(model().disks().rememberedFolders().contains(docs));
    ASSERT_EQ(scanners.count(), 1u);
    EXPECT_EQ(model().pendingFolder(), docs) << "shown once the scan has placed it";
    EXPECT_EQ(starts(docs), 1u);
}

TEST_F(OpeningTest, AChosenPlaceTheResolverRefusesRaisesItsAlert) {
    machine.mount(path("proc"), "proc", 0, 21, "proc");
    folder("proc");
    model().openChosenURL(FileURL::directory(path("proc")));
    ASSERT_TRUE(model().alert().has_value());
    EXPECT_EQ(model().alert()->title, "This file system isn't supported");
    EXPECT_EQ(model().source(), nullptr);
    // Mounted after the model was already used, so the refusal depends on the machine as it is
    // now. The first alert is still up at this point; the new title shows that it was replaced.
    machine.mount(path("nas"), "nfs4", 0, 52, "server:/export");
    folder("nas");
    model().openChosenURL(FileURL::directory(path("nas")));
    EXPECT_EQ(model().alert()->title, "Network volumes aren't supported");
    EXPECT_EQ(model().source(), nullptr);
}

// Follows one disk through the full sequence: explanation, "Continue", confirming panel, scan, and
// then a second opening that skips all of them because the disk is remembered. The panel list is
// checked to be empty before "Continue", so the explanation has to come first.
TEST_F(OpeningTest, AVolumeIsExplainedOnceThenConfirmedInThePanel) {
    const VolumeEntry stick = volume(stickPath());
    model().openVolume(stick);
    ASSERT_TRUE(model().pendingConfirmation().has_value());
    ASSERT_NE(model().pendingConfirmation()->volumeEntry(), nullptr);
    EXPECT_EQ(model().pendingConfirmation()->volumeEntry()->name, "Stick");
    ASSERT_TRUE(model().accessRequest().has_value());
    EXPECT_EQ(model().accessRequest()->title, "Allow Ferrowind to read “Stick”");
    EXPECT_EQ(model().accessRequest()->place, "“Stick”");
    EXPECT_FALSE(model().accessRequest()->mayAskAboutProtectedData) << "Linux asks nothing, and no home here";
    EXPECT_TRUE(model().accessRequest()->isRemembered);
    EXPECT_TRUE(panel.requests.empty());

    // The sheet's "Continue": the scene clears the request, then resolves.
    model().setAccessRequest(std::nullopt);
    model().resolvePendingConfirmation();
    EXPECT_FALSE(model().pendingConfirmation().has_value());
    // The key of an explained disk is "volume:" followed by its UUID. That is why a stick mounted
    // elsewhere later would still count as explained.
    EXPECT_TRUE(explained().contains("volume:STICK"));
    ASSERT_EQ(panel.requests.size(), 1u);
    EXPECT_EQ(panel.requests[0],
              (OpenPanelRequest{stick.url, "Click Scan to let Ferrowind read “Stick”.", true}));
    panel.answer(FileURL::directory(stickPath()));
    ASSERT_NE(model().source(), nullptr);
    EXPECT_TRUE(model().source()->coverage().isComplete());
    EXPECT_TRUE(model().disks().rememberedVolumeUUIDs().contains("STICK"));
    EXPECT_EQ(scanners.count(), 1u);

    // Remembered now: the next opening scans at once, asking nothing.
    model().closeResult();
    model().openVolume(stick);
    EXPECT_FALSE(model().accessRequest().has_value());
    // Still the one request from the first opening, while the scanner count has risen to two.
    EXPECT_EQ(panel.requests.size(), 1u);
    EXPECT_EQ(scanners.count(), 2u);
    EXPECT_EQ(model().source()->rememberedVolumeUUID(), "STICK");
}

TEST_F(OpeningTest, AnExplainedVolumeGoesStraightToThePanelAndOneWithoutUUIDIsNotRemembered) {
    const VolumeEntry plain = volume(plainPath());
    model().openVolume(plain);
    ASSERT_TRUE(model().accessRequest().has_value());
    EXPECT_FALSE(model().accessRequest()->isRemembered);
    model().resolvePendingConfirmation();
    // Without a UUID the mount point takes its place in the key, so the explanation is tied to
    // where the disk is mounted.
    EXPECT_TRUE(explained().contains("volume:" + plainPath()));

    // "Allow Whole Disk…" for the explained disk, and a cancelled panel.
    model().setAccessRequest(std::nullopt);
    // Explained already, so this goes directly to a panel. The one opened by
    // resolvePendingConfirmation() is still unanswered, which makes two requests.
    model().explainAccess(plain);
    EXPECT_FALSE(model().accessRequest().has_value());
    ASSERT_EQ(panel.requests.size(), 2u);
    EXPECT_TRUE(panel.requests[1].confirmsDirectory);
    panel.answer(std::nullopt);
    // Answers go to the newest panel first: the Cancel above ended the one from explainAccess(),
    // and this folder goes to the older one. A cancelled panel must not spoil the other.
    panel.answer(FileURL::directory(plainPath()));
    ASSERT_NE(model().source(), nullptr);
    EXPECT_TRUE(model().source()->coverage().isComplete());
    EXPECT_TRUE(model().disks().rememberedVolumeUUIDs().empty()) << "no UUID, nothing to remember it by";
}

TEST_F(OpeningTest, ForgettingEverythingExplainsEveryDiskAgainButNotTheHomeFolder) {
    std::filesystem::create_directories(machine.homeFolder);
    // Three keys are saved and only "home" may survive. The home folder isn't a disk, so
    // forgetting the disks leaves its explanation as read.
    AccessExplanations(*standard).save({"home", "volume:STICK", "volume:" + plainPath()});
    rememberVolume(stickPath(), "STICK");
    model().openVolume(volume(stickPath()));
    ASSERT_NE(model().source(), nullptr);
    // Opening may itself have started and stopped the access, so only the growth from here on is
    // compared, not the total.
    const auto stopsBefore = stops(stickPath());

    model().forgetAllAccess();
    EXPECT_EQ(model().source(), nullptr) << "the result is closed";
    EXPECT_EQ(stops(stickPath()), stopsBefore + 1);
    EXPECT_EQ(explained(), std::set<std::string>{"home"});
    EXPECT_TRUE(model().disks().rememberedVolumeUUIDs().empty());

    model().openVolume(volume(stickPath()));
    EXPECT_TRUE(model().accessRequest().has_value()) << "explained again";
    // Cleared by hand because nobody answers the sheet in this test. Left in place, the disk's
    // request would make the check on the home folder below fail.
    model().setAccessRequest(std::nullopt);
    model().setPendingConfirmation(std::nullopt);
    model().requestHomeFolderAccess();
    EXPECT_FALSE(model().accessRequest().has_value());
    ASSERT_EQ(panel.requests.size(), 1u);
    EXPECT_EQ(panel.requests[0],
              (OpenPanelRequest{model().homeDirectory(), "Click Scan to let Ferrowind read your home folder.", true}));
}

TEST_F(OpeningTest, TheHomeFolderIsExplainedWithItsOwnWords) {
    std::filesystem::create_directories(machine.homeFolder);
    model().requestHomeFolderAccess();
    ASSERT_TRUE(model().accessRequest().has_value());
    EXPECT_EQ(model().accessRequest()->title, "Allow Ferrowind to read your home folder");
    EXPECT_EQ(model().accessRequest()->place, "your home folder");
    EXPECT_FALSE(model().accessRequest()->mayAskAboutProtectedData);
    EXPECT_FALSE(model().accessRequest()->isRemembered);
    EXPECT_TRUE(model().pendingConfirmation().has_value());
    // A confirmation without a volume entry is the one for the home folder, and that is how the
    // two kinds are told apart.
    EXPECT_EQ(model().pendingConfirmation()->volumeEntry(), nullptr);
    model().resolvePendingConfirmation();
    EXPECT_TRUE(explained().contains("home"));
    ASSERT_EQ(panel.requests.size(), 1u);
    panel.answer(model().homeDirectory());
    ASSERT_NE(model().source(), nullptr);
    // Only the home folder is covered, although it lies on the root disk: granting it says nothing
    // about the rest of "/".
    EXPECT_EQ(model().source()->coverage().roots, std::vector<std::string>{onRoot(machine.homeFolder)});
}

// Forgetting acts on the open result only when it belongs to the same disk. The disk without a
// UUID is forgotten first to show that the stick's result stays, then the stick itself, which
// loses its result, its explanation and its remembered UUID together.
TEST_F(OpeningTest, ForgettingOneVolumeClosesItsWholeDiskResult) {
    AccessExplanations(*standard).save({"volume:STICK"});
    rememberVolume(stickPath(), "STICK");
    model().openVolume(volume(stickPath()));
    ASSERT_NE(model().source(), nullptr);
    model().forgetVolumeAccess(volume(plainPath()));
    EXPECT_NE(model().source(), nullptr) << "another disk";
    model().forgetVolumeAccess(volume(stickPath()));
    EXPECT_EQ(model().source(), nullptr);
    EXPECT_TRUE(explained().empty());
    EXPECT_TRUE(model().disks().rememberedVolumeUUIDs().empty());
}

// The confirmation that a system asking about user folders needs, with the switch on.
class PrivacyTest : public OpeningTest {
protected:
    // Runs before the test body and so before the first model() call, which copies the flag.
    PrivacyTest() { systemAsks = true; }
};

TEST_F(PrivacyTest, ARescanThroughRememberedAccessAsksUntilTheAnswersAreKnown) {
    // The UUID marks the source as opened through remembered access. In that case no panel has
    // just been confirmed, so the model holds the rescan back and asks first.
    model().setSource(folderSource(path("scanned"), "ROOT"));
    model().rescan();
    ASSERT_TRUE(model().alert().has_value());
    EXPECT_EQ(model().alert()->action, AppAlert::Action::continueScan);
    ASSERT_TRUE(model().pendingScan().has_value());
    EXPECT_TRUE(model().pendingScan()->isRescan());
    EXPECT_EQ(scanners.count(), 0u);

    // "Cancel" of a rescan leaves the open source alone.
    model().cancelPendingScan();
    EXPECT_FALSE(model().pendingScan().has_value());
    // The waiting rescan uses the access of the source that is still open. Stopping it on Cancel
    // would cut off the result on screen.
    EXPECT_EQ(stops(path("scanned")), 0u);

    // A scan that read the home folder records the three answers; then nothing is asked.
    model().privacyPrompts().record(sablemere::InaccessibleSummary{});
    model().rescan();
    EXPECT_FALSE(model().pendingScan().has_value());
    EXPECT_EQ(scanners.count(), 1u);
}

TEST_F(PrivacyTest, AFolderOutsideTheHomeFolderOrWithoutRememberedAccessIsNeverAsked) {
    // Differs from the test above in the missing UUID alone, and that is enough for the rescan to
    // start at once.
    model().setSource(folderSource(path("scanned")));
    model().rescan();
    EXPECT_FALSE(model().alert().has_value()) << "a fresh grant, no remembered access";
    EXPECT_EQ(scanners.count(), 1u);
}

// A waiting opening owns the access its source started, so each way it can end has to stop it
// once: a later opening taking its place, or Cancel. No source is set until the question is
// answered.
TEST_F(PrivacyTest, CancelAndASupersedingOpeningGiveTheWaitingAccessUp) {
    const std::string first = folder("first"), second = folder("second");
    model().openSource(folderSource(first, "ROOT"), std::nullopt, false);
    ASSERT_TRUE(model().pendingScan().has_value());
    EXPECT_FALSE(model().pendingScan()->isRescan());
    EXPECT_EQ(starts(first), 1u);
    model().openSource(folderSource(second, "ROOT"), std::nullopt, false);
    EXPECT_EQ(stops(first), 1u) << "superseded";
    model().cancelPendingScan();
    EXPECT_EQ(stops(second), 1u);
    EXPECT_EQ(model().source(), nullptr);

    // "Continue" runs the opening.
    model().openSource(folderSource(first, "ROOT"), first + "/x", true);
    // Copied out before the pending scan is cleared, since clearing destroys the original. Running
    // it from the copy mirrors "Continue", where the question is gone before the scan starts.
    auto pending = *model().pendingScan();
    model().setPendingScan(std::nullopt);
    model().runPendingScan(std::move(pending));
    ASSERT_NE(model().source(), nullptr);
    // The compact layout asked for at the opening was carried through the wait and applied with
    // the scan.
    EXPECT_TRUE(model().prefersCompactLayout());
    EXPECT_EQ(scanners.count(), 1u);
}

TEST_F(PrivacyTest, TheStartupDiskMayAskAboutProtectedData) {
    model().openVolume(volume("/"));
    ASSERT_TRUE(model().accessRequest().has_value());
    // The home folder lies below "/" in this setup and not on the stick, so with the system's
    // question switched on only the root disk can lead to protected folders.
    EXPECT_TRUE(model().accessRequest()->mayAskAboutProtectedData);
    model().setAccessRequest(std::nullopt);
    model().openVolume(volume(stickPath()));
    EXPECT_FALSE(model().accessRequest()->mayAskAboutProtectedData);
}

TEST_F(OpeningTest, AnotherLocationIsRefusedWhileAScanRuns) {
    const std::string a = folder("a"), b = folder("b");
    // The scripted scan doesn't end by itself here, so both openings below meet a running one.
    // They use the same disk but other folders, which is what makes them another location.
    model().begin(partSource(a), std::nullopt, false);
    ASSERT_NE(model().scan(), nullptr);
    EXPECT_EQ(model().stopScanTitle("b"), "Stop the scan of “Computer” to open “b”.");

    model().openSource(partSource(b), std::nullopt, false);
    ASSERT_TRUE(model().alert().has_value());
    EXPECT_EQ(model().alert()->title, "Can't open “Computer” while “Computer” is scanning")
        << "a volume's source is named by its volume";
    EXPECT_EQ(model().alert()->action, AppAlert::Action::none);
    // The refused source came with its access started, and the model has to stop it although it
    // was never shown.
    EXPECT_EQ(stops(b), 1u);
    EXPECT_EQ(scanners.count(), 1u) << "the running scan goes on";
    EXPECT_EQ(model().source()->coverage().roots, std::vector<std::string>{onRoot(a)});

    // A folder given names the alert.
    model().openSource(partSource(b), b + "/deep", false);
    // Only the last part of the path is named: "/…/b/deep" gives "deep". Without a folder the
    // alert above had nothing better than the disk's name.
    EXPECT_EQ(model().alert()->title, "Can't open “deep” while “Computer” is scanning");
    EXPECT_EQ(model().alert()->message, "Ferrowind scans one location at a time. Stop that scan to open “deep”.");

    model().closeResult();
    // The title exists only while a scan runs, and closing the result ends the scan.
    EXPECT_EQ(model().stopScanTitle("b"), std::nullopt);
}

// A second opening of the place being scanned must not start over. The folder is kept as pending,
// the layout changes at once, and the map moves when the finished tree can say which node the
// folder is.
TEST_F(OpeningTest, TheSameLocationWaitsForTheFolderInsteadOfScanningAgain) {
    useRealScanner();
    const std::string a = folder("a");
    folder("a/sub/deeper");
    std::ofstream(a + "/sub/file.txt") << "x";
    model().begin(folderSource(a), std::nullopt, false);
    ASSERT_NE(model().scan(), nullptr);
    // No events are processed between here and the comparison, so the scan can't have ended in
    // between and the same pointer means the same run.
    ScanRun* running = model().scan();
    model().openSource(folderSource(a), a + "/sub", true);
    EXPECT_FALSE(model().alert().has_value());
    EXPECT_EQ(model().scan(), running);
    EXPECT_TRUE(model().prefersCompactLayout()) << "applied at once";
    ASSERT_TRUE(waitForScanToEnd());
    ASSERT_NE(model().session(), nullptr);
    EXPECT_EQ(model().navigator().currentRoot(), nodeOnScreen(a + "/sub"));
    // Once used, the pending folder is cleared; otherwise it would move the map again after a
    // later scan.
    EXPECT_FALSE(model().pendingFolder().has_value());
}

TEST_F(OpeningTest, OpeningDuringAScanIsAllowedInsideItsCoverage) {
    const std::string a = folder("a");
    volume(stickPath());  // listed, as the disk list lists it
    model().begin(folderSource(a), std::nullopt, false);  // the whole of "/" is covered
    struct Case {
        std::string path;
        bool allowed;
    };
    // The folder "later" was never created, so the answer rests on the path and not on the disk's
    // contents. The stick's path also starts below "/", yet it belongs to another disk that this
    // scan doesn't enter.
    for (const auto& c : {Case{a + "/later", true}, Case{stickPath() + "/x", false}}) {
        EXPECT_EQ(model().canOpenDuringScan(c.path), c.allowed) << c.path;
    }
    model().closeResult();
    EXPECT_TRUE(model().canOpenDuringScan(stickPath())) << "no scan runs";
}

// Three folders are handed over at once and one scan can run, so the first wins. The other two
// must have their accesses stopped, must not be remembered, and are reported in a single alert
// that names the folder that did open.
TEST_F(OpeningTest, OnlyTheFirstOfSeveralHandedOverFoldersOpens) {
    const std::string a = folder("a"), b = folder("b"), c = folder("c");
    model().open({FileURL::directory(a), FileURL::directory(b), FileURL::directory(c)}, false);
    ASSERT_TRUE(model().alert().has_value());
    EXPECT_EQ(model().alert()->title, "Only “a” opened");
    EXPECT_EQ(model().alert()->message,
              "Ferrowind scans one location at a time; the other locations you handed over weren't opened.");
    EXPECT_EQ(stops(b), 1u);
    EXPECT_EQ(stops(c), 1u);
    ASSERT_NE(model().source(), nullptr);
    EXPECT_EQ(model().source()->coverage().roots, std::vector<std::string>{onRoot(a)});
    EXPECT_EQ(scanners.count(), 1u);
    EXPECT_EQ(model().disks().rememberedFolders(), std::set<std::string>{a}) << "not covered yet, so remembered";

    // Asks for the compact layout with nothing to open. The layout comes with an opening, so it
    // must stay as it was.
    model().open({}, true);
    EXPECT_FALSE(model().prefersCompactLayout()) << "an empty list changes nothing";
}

TEST_F(OpeningTest, AHandedOverFolderOfTheShownResultOnlyMovesTheMap) {
    useRealScanner();
    const std::string a = folder("a");
    folder("a/sub");
    model().begin(folderSource(a), std::nullopt, false);
    ASSERT_TRUE(waitForScanToEnd());
    // The address of the open source is kept to show that the same object is still in use after
    // the hand-over, not an equal new one.
    const auto* source = model().source().get();
    model().open({FileURL::directory(a + "/sub")}, true);
    EXPECT_EQ(model().source().get(), source);
    EXPECT_EQ(model().scan(), nullptr);
    EXPECT_EQ(model().navigator().currentRoot(), nodeOnScreen(a + "/sub"));
    EXPECT_TRUE(model().prefersCompactLayout());
    // The open result covers the folder already, so the access that came with the hand-over is of
    // no use and is stopped.
    EXPECT_EQ(stops(a + "/sub"), 1u);
}

// `ferrowind --open` of a folder, at a fresh start or handed to the running application, opens the folder of
// the bytes given and never a twin whose name differs only in them: a name that is not UTF-8 beside its spelling
// with U+FFFD, "é" decomposed beside "é" precomposed and the other way round, a byte beside the backslash
// escape that prints like it, and a real code point of the stored form's range beside the byte it stands for.
TEST_F(OpeningTest, AHandedOverFolderOpensItselfNeverATwinThatDiffersInItsBytes) {
    useRealScanner();
    const struct {
        std::string name;
        std::string twin;
    } pairs[] = {
        {"root\xff", "root\xef\xbf\xbd"},
        {"cafe\u0301", "caf\u00e9"},
        {"caf\u00e9", "cafe\u0301"},
        {"z\xff", "z\\xff"},
        {"y\xf4\x8f\xbb\xbf", "y\xff"},
    };
    // Each pair gets a parent folder of its own, names0, names1 and so on. The second and third
    // pairs are the same two names swapped, so in a shared parent creating them again would fail.
    for (std::size_t k = 0; k < std::size(pairs); ++k) {
        const std::string parent = folder("names" + std::to_string(k));
        const std::string raw = parent + "/" + pairs[k].name;
        const std::string twin = parent + "/" + pairs[k].twin;
        // The two folders hold files of different size, 3 << 16 = 196608 bytes in the wanted one
        // and 9 << 16 = 589824 in the twin. The size in the tree therefore shows which was read,
        // even if the names looked alike.
        for (const auto& [path, bytes] : {std::pair{raw, 3 << 16}, std::pair{twin, 9 << 16}}) {
            ASSERT_TRUE(std::filesystem::create_directory(path));
            std::ofstream(path + "/data") << std::string(static_cast<std::size_t>(bytes), 'x');
        }
        // Paths inside the model are in the stored form, so every comparison below uses it; the
        // raw bytes are what the file system and the command line get.
        const std::string stored = sablemere::storedForm(raw);
        // The same folder is opened twice: once with the items as parsed, and once after they went
        // through the encoding and decoding between two instances. Both ways must end with
        // identical paths.
        for (const bool running : {false, true}) {
            SCOPED_TRACE(sablemere::singleLineText(stored) + (running ? ", handed to the running application" : ", a fresh start"));
            const std::vector<std::string_view> arguments{"--open", raw};
            const auto options = parseLaunchOptions(arguments, "/");
            ASSERT_TRUE(std::holds_alternative<LaunchOptions>(options));
            std::vector<std::string> items = std::get<LaunchOptions>(options).items;
            if (running) {
                const auto handed = InstanceRequest::decoded(InstanceRequest{LaunchOptions::Request::open, items}.encoded());
                ASSERT_TRUE(handed);
                items = handed->paths;
            }
            ASSERT_EQ(items, std::vector<std::string>{stored});
            model().open({FileURL::directory(items.front())}, false);
            ASSERT_NE(model().source(), nullptr);
            // The disk keeps the folders opened before it as roots too; the twin is never one of them.
            const auto& roots = model().source()->coverage().roots;
            // Looked up rather than compared as a whole list, because the roots grow with each
            // round.
            EXPECT_NE(std::find(roots.begin(), roots.end(), onRoot(stored)), roots.end());
            EXPECT_EQ(std::find(roots.begin(), roots.end(), onRoot(sablemere::storedForm(twin))), roots.end());
            ASSERT_TRUE(waitForScanToEnd());
            const auto tree = model().tree();
            ASSERT_TRUE(tree);
            const auto node = tree->node(stored);
            ASSERT_TRUE(node);
            // The folder's logical size is exactly that of its one file, 196608 bytes.
            EXPECT_EQ(tree->logical(*node), 3 << 16);
            EXPECT_EQ(tree->name(*node), sablemere::storedForm(pairs[k].name));
            EXPECT_FALSE(tree->node(sablemere::storedForm(twin))) << "the twin was never read";
            EXPECT_EQ(model().navigator().currentRoot(), *node);
            // Closed so that the next round scans again instead of finding its folder in the
            // result already on screen.
            model().closeResult();
        }
    }
}

// Access is remembered for the real places only, not for the home folder that holds the links. The
// openings can succeed only if a link is followed before access is looked up, and the disk is then
// that of the target.
TEST_F(OpeningTest, AFolderReachedThroughALinkIsScannedAtItsRealPlace) {
    const std::string photos = folder("data/photos");
    rememberFolder(path("data"));
    std::filesystem::create_directories(machine.homeFolder);
    std::filesystem::create_directory_symlink(photos, machine.homeFolder + "/same-volume");
    const std::string onStick = folder("media/Stick/pictures");
    rememberVolume(stickPath(), "STICK");
    std::filesystem::create_directory_symlink(onStick, machine.homeFolder + "/other-volume");

    ASSERT_TRUE(model().openFolderIfReadable(machine.homeFolder + "/same-volume", true));
    EXPECT_EQ(model().source()->disk().url.fileSystemPath(), "/");
    EXPECT_EQ(model().source()->coverage().roots, std::vector<std::string>{onRoot(photos)});
    EXPECT_EQ(model().pendingFolder(), photos);

    model().closeResult();
    ASSERT_TRUE(model().openFolderIfReadable(machine.homeFolder + "/other-volume", true));
    EXPECT_EQ(model().source()->disk().url.fileSystemPath(), stickPath());
    // Roots are relative to the disk's own mount point, so the stick's folder is just "pictures",
    // with nothing of the path that leads to the stick.
    EXPECT_EQ(model().source()->coverage().roots, std::vector<std::string>{"pictures"});

    model().closeResult();
    // The last argument decides how much is read: with true the folder alone, with false
    // everything the remembered access allows.
    ASSERT_TRUE(model().openFolderIfReadable(onStick, false));
    EXPECT_TRUE(model().source()->coverage().isComplete()) << "without only-this-folder, the whole remembered disk";
}

TEST_F(OpeningTest, AFolderThatCannotBeReadOpensNothing) {
    std::ofstream(path("file.txt")) << "x";
    // Three different reasons to fail: nothing there, a file instead of a folder, and a real
    // folder for which no access is remembered. The last one must not open a panel or raise a
    // question from here.
    for (const std::string& p : {path("missing"), path("file.txt"), folder("elsewhere")}) {
        EXPECT_FALSE(model().openFolderIfReadable(p, false)) << p;
    }
    EXPECT_EQ(model().source(), nullptr);
    EXPECT_EQ(scanners.count(), 0u);
}

TEST_F(OpeningTest, AFavouriteWithoutAccessIsAskedForInThePanel) {
    const std::string docs = folder("docs");
    model().openFolderItem(item(docs, "docs"));
    ASSERT_EQ(panel.requests.size(), 1u);
    // A favourite is confirmed in a panel that starts at the folder itself, unlike the free choice
    // of chooseFolderToScan(), which starts nowhere in particular and doesn't confirm.
    EXPECT_EQ(panel.requests[0], (OpenPanelRequest{FileURL::directory(docs), "Click Scan to let Ferrowind read “docs”.", true}));
    std::filesystem::create_directories(machine.homeFolder);
    model().openFolderItem(item(machine.homeFolder, "Home", true));
    EXPECT_TRUE(model().accessRequest().has_value()) << "the home folder is explained instead";
    // Still the one request of the first favourite: the home folder stops at its explanation
    // before a panel can open.
    EXPECT_EQ(panel.requests.size(), 1u);
}

TEST_F(OpeningTest, AFavouriteTheRunningScanCoversOnlyWaits) {
    const std::string a = folder("a");
    model().begin(folderSource(a), std::nullopt, false);
    // The folder need not exist yet. The running scan covers its path, so it is only noted as
    // pending, without a panel although no access to it is remembered.
    model().openFolderItem(item(a + "/later", "later"));
    EXPECT_EQ(model().pendingFolder(), a + "/later");
    EXPECT_FALSE(model().alert().has_value());
    EXPECT_EQ(scanners.count(), 1u);
}

TEST_F(OpeningTest, AnUnsupportedVolumeExplainsWhyAndAsksNothing) {
    // A copy of a disk that would open normally, changed in name and reason alone. The reason by
    // itself must be enough to stop the opening before any explanation.
    VolumeEntry nas = volume(stickPath());
    nas.name = "NAS";
    nas.unsupportedReason = std::string(VolumeEntry::networkVolumeReason);
    model().openVolume(nas);
    ASSERT_TRUE(model().alert().has_value());
    EXPECT_EQ(model().alert()->title, "“NAS” can't be scanned");
    EXPECT_EQ(model().alert()->message, VolumeEntry::networkVolumeReason);
    EXPECT_FALSE(model().accessRequest().has_value());
}

TEST_F(OpeningTest, ShowingTheOpenVolumeScansNothing) {
    useRealScanner();
    AccessExplanations(*standard).save({"volume:STICK"});
    rememberVolume(stickPath(), "STICK");
    folder("media/Stick/sub");
    model().openVolume(volume(stickPath()));
    ASSERT_TRUE(waitForScanToEnd());
    EXPECT_TRUE(model().isSourceVolume(volume(stickPath())));
    // Moves the map away from the root first, so that the check for the root further down proves
    // that showVolume() moved it back.
    model().navigator().open(*nodeOnScreen(stickPath() + "/sub"));
    model().showDiskList();
    EXPECT_TRUE(model().showsDiskList());
    // The session's address is kept: the same one afterwards, with no scan running, means the
    // result was only brought back into view.
    const auto* session = model().session();
    model().showVolume(volume(stickPath()));
    EXPECT_FALSE(model().showsDiskList());
    EXPECT_EQ(model().navigator().currentRoot(), NodeID::root);
    EXPECT_EQ(model().session(), session);
    EXPECT_EQ(model().scan(), nullptr);
}

// A root is normally named by its last part, so "opt/tools" gives "tools". The home folder is
// "Home" only on the disk that holds it; the same text as a root of the stick is another folder
// and keeps its plain name, "ann".
TEST_F(OpeningTest, CoverageNamesCallTheHomeFolderHomeOnlyOnItsVolume) {
    const std::string home = onRoot(machine.homeFolder);
    EXPECT_EQ(model().coverageNames({home, "opt/tools", "top"}, volume("/")),
              (std::vector<std::string>{"Home", "tools", "top"}));
    EXPECT_EQ(model().coverageNames({home}, volume(stickPath())), (std::vector<std::string>{"ann"}));
    // No source is open in this test, so there is no partial coverage to name.
    EXPECT_TRUE(model().partialCoverageNames().empty());
}

}  // namespace
}  // namespace ferrowind

namespace ferrowind {
namespace {

TEST_F(OpeningTest, AnAccessThatCannotBeOpenedGivesBackWhatWasStarted) {
    machine.mount(path("proc"), "proc", 0, 21, "proc");
    const std::string handed = folder("proc/x");
    // Starts the access by hand, as a hand-over would have done before the model gets it. From
    // then on the model is responsible for stopping it, also when it opens nothing.
    const auto started = [&](const std::string& path) {
        machine.accessScope->start(path);
        return std::vector<ScanSource::Access>{{FileURL::directory(path), true, ScanSource::Origin::handOver}};
    };
    // The coverage is whole, so reading would be permitted; it is the file system that is refused.
    // The early way out through the alert must stop the access as well.
    model().openDisk(DiskAccess{testing::volumeEntry(path("proc"), "proc"), sablemere::ScanCoverage::whole(), started(handed),
                                std::nullopt, {}},
                     std::nullopt, false);
    ASSERT_TRUE(model().alert().has_value());
    EXPECT_EQ(model().alert()->title, "This file system isn't supported");
    EXPECT_EQ(stops(handed), 1u);

    // Nothing of the disk may be read: its access is explained, and the grant that came with it ends.
    const std::string elsewhere = folder("elsewhere");
    model().openDisk(DiskAccess{volume(stickPath()), sablemere::ScanCoverage{}, started(elsewhere), std::nullopt, {}},
                     elsewhere, true);
    EXPECT_TRUE(model().accessRequest().has_value());
    EXPECT_EQ(stops(elsewhere), 1u);
    EXPECT_EQ(model().source(), nullptr);
}

}  // namespace
}  // namespace ferrowind

namespace ferrowind {
namespace {

// The completion outlives the model inside the fake panel. When it finally runs it must notice
// that the model is gone, start no access and save no explanation. The fixture's destructor has no
// model left to close here.
TEST_F(OpeningTest, APanelAnsweredAfterTheModelIsGoneOpensNothing) {
    const std::string docs = folder("docs");
    model().chooseFolderToScan();
    model_.reset();
    panel.answer(FileURL::directory(docs));
    EXPECT_EQ(starts(docs), 0u);
    EXPECT_TRUE(AccessExplanations(*standard).explained().empty());
}

// Linux confines no application: every way into a disk scans at once, nothing is explained, confirmed in
// a panel or remembered, and a disk without a UUID is no different.
class UnconfinedOpeningTest : public OpeningTest {
protected:
    // Set before the first model() call, when the machine's environment is taken over.
    UnconfinedOpeningTest() { machine.sandboxed = false; }
};

TEST_F(UnconfinedOpeningTest, EveryWayIntoADiskScansAtOnceWithoutAskingOrRemembering) {
    const std::string docs = folder("docs");
    struct Case {
        std::string name;
        std::function<void()> open;
        std::string disk;
        std::optional<std::string> folder;
    };
    // Each case names the disk that must be opened and the folder the map should go to, which is
    // empty when a whole disk was asked for. The lambdas run later, in the loop, so no opening
    // happens while the list is built.
    const std::vector<Case> cases = {
        {"a disk card", [&] { model().openVolume(volume(stickPath())); }, stickPath(), std::nullopt},
        {"a disk without a UUID", [&] { model().openVolume(volume(plainPath())); }, plainPath(), std::nullopt},
        {"Allow Whole Disk…", [&] { model().explainAccess(volume(plainPath())); }, plainPath(), std::nullopt},
        {"Scan Home Folder…", [&] { model().requestHomeFolderAccess(); }, "/", machine.homeFolder},
        {"a chosen folder", [&] { model().openChosenURL(FileURL::directory(docs)); }, "/", docs},
        {"a handed-over folder", [&] { model().open({FileURL::directory(docs)}, false); }, "/", docs},
        {"a favourite", [&] { model().openFolderItem(item(docs, "docs")); }, "/", docs},
    };
    std::size_t scans = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        EXPECT_FALSE(model().accessRequest().has_value());
        EXPECT_FALSE(model().pendingConfirmation().has_value());
        EXPECT_FALSE(model().alert().has_value());
        EXPECT_TRUE(panel.requests.empty()) << "no confirming dialog";
        ASSERT_NE(model().source(), nullptr);
        EXPECT_EQ(model().source()->disk().url.fileSystemPath(), c.disk);
        EXPECT_TRUE(model().source()->coverage().isComplete()) << "the rest of the disk is read too";
        EXPECT_EQ(model().pendingFolder(), c.folder);
        // Exactly one more scan for each case: none that only asks, and none that scans twice.
        EXPECT_EQ(scanners.count(), ++scans);
        // The scripted scan would still be running, and the next case would be refused as another
        // location or merely wait for its folder.
        model().closeResult();
    }
    // Checked after all the cases, so a single one that saved something would show here.
    EXPECT_TRUE(explained().empty());
    EXPECT_FALSE(model().disks().hasRememberedAccess());
}

// Without confinement the default is to read the whole disk, but the explicit wish for one folder
// still narrows the coverage to it. A missing folder is refused here too, since free access
// doesn't make it readable.
TEST_F(UnconfinedOpeningTest, OnlyThisFolderStillReadsOneFolder) {
    const std::string docs = folder("docs");
    ASSERT_TRUE(model().openFolderIfReadable(docs, true));
    EXPECT_EQ(model().source()->coverage().roots, std::vector<std::string>{onRoot(docs)});
    EXPECT_FALSE(model().openFolderIfReadable(path("missing"), false));
}

}  // namespace
}  // namespace ferrowind
