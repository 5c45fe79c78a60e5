/*
 * Drives the model through scans whose progress, previews and outcome the test scripts, and checks
 * what the model keeps, replaces or clears. A test sets a source, calls startScan() and takes
 * scanners.last(), the scanner made for the newest scan. A preview published there waits in the
 * scanner's progress until the run's tick() picks it up. An outcome crosses from another thread
 * and reaches the model through posted calls, so the event loop has to turn before the result can
 * be checked. The helpers of the fixture do that waiting; the tests about overtaking and closing
 * pump the events themselves.
 */
#include "Ferrowind/Model/AppModel.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Platform/AccessScope.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/Scan/ScanCoordinator.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::NodeID;
using sablemere::ScanOutcome;
using testing::AppModelTest;
using Tree = std::shared_ptr<const sablemere::ScanTree>;

// scanned
//   A 1
//     B 2
//       f 3
Tree firstPreviewTree() { return makeTree({folder(-1, "scanned"), folder(0, "A"), folder(1, "B"), file(2, "f", 10)}); }
// A later preview of the same scan: rows keep their numbers, new ones come after them.
Tree laterPreviewTree() {
    // The new file g is a child of A but stands last, as row 4. Put right after A it would move B
    // from 2 to 3, and the ids the navigator holds would name other items.
    return makeTree({folder(-1, "scanned"), folder(0, "A"), folder(1, "B"), file(2, "f", 10), file(1, "g", 5000)});
}

// Keeps its own reference to the source, so the source outlives the model's hold on it. A stop
// counted while this reference is held therefore comes from the model ending the access, not from
// the source being destroyed.
class ScanLifecycleTest : public AppModelTest {
protected:
    // Needs to run before startScan(), which does nothing without a source. A second call replaces
    // the source of the fixture as well as the model's.
    void open() {
        source = folderSource(path("scanned"), "ROOT");
        model().setSource(source);
    }
    /// Runs a first scan to a result of `tree`.
    void showResultOf(const Tree& tree) {
        // Leaves the model with a session, the state from which the next startScan() is a rescan.
        // The item count is the number of tree rows, root included: 4 for firstPreviewTree(). The
        // helper has to return void, because gtest's ASSERT macros leave it with a plain return.
        open();
        model().startScan();
        scanners.last().finish(testing::completed(tree, tree->nodeCount()));
        ASSERT_TRUE(waitForScanToEnd());
        ASSERT_NE(model().session(), nullptr);
    }
    // Ends the newest scan and returns once the model has dealt with the outcome, so callers can
    // check the model at once.
    void finishWith(ScanOutcome outcome) {
        scanners.last().finish(std::move(outcome));
        ASSERT_TRUE(waitForScanToEnd());
    }
    // A running total for the path, not a count for the current model. A test that opens the same
    // path several times has to compare two readings.
    std::size_t stops() const { return machine.accessScope->stops(path("scanned")); }

    std::shared_ptr<ScanSource> source;
};

// The failure is set first to show that the call returns before it clears anything: a start that
// gets under way would also have made a scanner.
TEST_F(ScanLifecycleTest, StartingWithoutASourceDoesNothing) {
    model().setRootFailure(RootFailure{sablemere::IssueKind::notFound, "gone", {}});
    model().startScan();
    EXPECT_EQ(model().scan(), nullptr);
    EXPECT_TRUE(model().rootFailure().has_value());
    EXPECT_EQ(scanners.count(), 0u);
}

TEST_F(ScanLifecycleTest, TheFirstPreviewResetsTheNavigatorAndLaterOnesKeepItsIds) {
    open();
    // An id left over from another tree: the first preview has rows 0 to 3, so 7 names nothing in
    // it and the navigator has to go back to the root.
    model().navigator().setCurrentRoot(NodeID{7});
    model().startScan();
    EXPECT_TRUE(scanners.last().makesPreviews());
    ScanRun& run = *model().scan();
    // Publishing just stores the preview; tick() is what hands it to the model.
    scanners.last().publishPreview(firstPreviewTree(), 3);
    run.tick();
    EXPECT_EQ(model().navigator().currentRoot(), NodeID::root);
    // B becomes the current folder and its file f the selection. Both have to survive the next
    // preview, as does the one step back to the root.
    model().navigator().open(NodeID{2});
    model().navigator().setSelection(NodeID{3});

    scanners.last().publishPreview(laterPreviewTree(), 4);
    run.tick();
    const auto tree = model().tree();
    EXPECT_EQ(model().navigator().currentRoot(), NodeID{2});
    EXPECT_EQ(tree->name(model().navigator().currentRoot()), "B") << "the same id names the same folder";
    EXPECT_EQ(model().navigator().selection(), NodeID{3});
    EXPECT_EQ(model().navigator().backStack(), std::vector<NodeID>{NodeID::root});
    EXPECT_TRUE(model().volumeCapacity() == std::nullopt) << "a folder has no volume figures";
    // No session exists yet, but the preview already has a result state. With no finish time to
    // show, it carries the start of the run as its date.
    ASSERT_TRUE(model().currentResultState().has_value());
    EXPECT_EQ(model().currentResultState()->notice, ResultState::Notice::scanning());
    EXPECT_EQ(model().currentResultState()->finishedAt, run.startedAt());
    EXPECT_EQ(model().resultDate(), run.startedAt());
}

// A first scan that ends without a tree leaves nothing to show. What differs by outcome is whether
// the source stays for another try, whether a failure or an alert explains the end, and whether
// the remembered access is dropped.
TEST_F(ScanLifecycleTest, EveryOutcomeWithoutAResult) {
    struct Case {
        const char* what;
        ScanOutcome outcome;
        bool sourceKept;
        std::optional<RootFailure> failure;
        bool forgets;
        const char* alertTitle;
    };
    using Status = ScanOutcome::Status;
    // Null tree, default dates and no items: the status alone tells these outcomes apart.
    const auto outcome = [](Status status) { return ScanOutcome(std::move(status), nullptr, {}, {}, 0); };
    // The source goes when it was lost or the scan was stopped, and stays when the root was
    // unreadable or the scan completed without a tree. Only the lost source raises an alert. Only
    // permissionDenied forgets the remembered access; notFound says nothing about permission, so
    // the entry stays.
    for (auto& c : {Case{"lost", outcome(ScanOutcome::SourceUnavailable{"unmounted"}), false, std::nullopt, false,
                         "“scanned” became unavailable during the scan"},
                    Case{"refused", outcome(ScanOutcome::RootUnreadable{sablemere::IssueKind::permissionDenied, "denied"}),
                         true, RootFailure{sablemere::IssueKind::permissionDenied, "denied", {}}, true, nullptr},
                    Case{"missing", outcome(ScanOutcome::RootUnreadable{sablemere::IssueKind::notFound, "missing"}),
                         true, RootFailure{sablemere::IssueKind::notFound, "missing", {}}, false, nullptr},
                    Case{"stopped", outcome(ScanOutcome::Stopped{}), false, std::nullopt, false, nullptr},
                    Case{"completed without a tree", outcome(ScanOutcome::Completed{}), true, std::nullopt, false,
                         nullptr}}) {
        SCOPED_TRACE(c.what);
        // Each case gets a new model, so that no alert, failure or source of the case before can
        // satisfy its checks.
        destroyModel();
        // Access to the whole disk is remembered, and the source rests on it.
        standard->setObject("RememberedVolumeAccess", {{"ROOT", UserDefaults::dataValue({'{', '}'})}});
        open();
        // Read after open() because the cases share one path and the total grows from case to
        // case. The difference is 1 where the model lets the source go and 0 where it keeps it.
        const auto stopsBefore = stops();
        model().startScan();
        // A preview has to be on screen before the scan ends; otherwise the checks for an empty
        // tree and empty rows would hold without any clearing.
        scanners.last().publishPreview(firstPreviewTree(), 3);
        model().scan()->tick();
        finishWith(c.outcome);
        EXPECT_EQ(model().source() != nullptr, c.sourceKept);
        EXPECT_EQ(stops() - stopsBefore, c.sourceKept ? 0u : 1u);
        EXPECT_EQ(model().rootFailure(), c.failure);
        EXPECT_EQ(!standard->dictionary("RememberedVolumeAccess")->contains("ROOT"), c.forgets);
        EXPECT_EQ(model().session(), nullptr);
        EXPECT_EQ(model().tree(), nullptr) << "the preview's traces are gone";
        EXPECT_TRUE(model().navigator().rows().empty());
        EXPECT_EQ(model().alert().has_value(), c.alertTitle != nullptr);
        // EXPECT does not end the test, so the alert is tested again before it is read: if it is
        // missing, the check above has reported that.
        if (c.alertTitle != nullptr && model().alert()) {
            EXPECT_EQ(model().alert()->title, c.alertTitle);
            EXPECT_EQ(model().alert()->message,
                      "The source became unavailable during the scan (unmounted). Connect it and scan again.");
            EXPECT_EQ(model().alert()->action, AppAlert::Action::none);
        }
        // Lost and stopped cases have already dropped their source; the others are closed here
        // before the next model is made.
        if (model().source()) model().closeResult();
    }
}

// A rescan whose root cannot be read leaves no result: the old one lists the place as it was when it could
// be read, and would pass for the rescan's. Every other outcome without a tree keeps it.
TEST_F(ScanLifecycleTest, EveryOutcomeOverAShownResult) {
    struct Case {
        const char* what;
        ScanOutcome::Status status;
        std::optional<ResultState::Notice> notice;
        std::optional<RootFailure> failure;
    };
    // A lost source keeps the old result and marks it with the reason, "unmounted". Stopping, or
    // completing without a tree, keeps it and takes the rescanning notice away. The two unreadable
    // roots carry a failure and so take the branch below that expects the result to be gone.
    for (auto& c : {Case{"lost", ScanOutcome::SourceUnavailable{"unmounted"}, ResultState::Notice::rescanFailed("unmounted"),
                         std::nullopt},
                    Case{"refused", ScanOutcome::RootUnreadable{sablemere::IssueKind::permissionDenied, "denied"},
                         std::nullopt, RootFailure{sablemere::IssueKind::permissionDenied, "denied", {}}},
                    Case{"missing", ScanOutcome::RootUnreadable{sablemere::IssueKind::notFound, "missing"}, std::nullopt,
                         RootFailure{sablemere::IssueKind::notFound, "missing", {}}},
                    Case{"stopped", ScanOutcome::Stopped{}, std::nullopt, std::nullopt},
                    Case{"completed without a tree", ScanOutcome::Completed{}, std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(c.what);
        destroyModel();
        showResultOf(firstPreviewTree());
        // Compared by address later: the same session object has to stay, not an equal one built
        // again.
        ResultSession* shown = model().session();
        model().startScan();
        EXPECT_FALSE(scanners.last().makesPreviews()) << "a rescan over a result makes no previews";
        EXPECT_EQ(model().resultState()->notice, ResultState::Notice::rescanning());
        // Both values are set away from their empty state, so that the checks after a failure see
        // them being cleared and not merely never set.
        model().setPreviousRootAllocated(7);
        model().setShowsIssues(true);
        finishWith(ScanOutcome(c.status, nullptr, {}, {}, 0));
        EXPECT_NE(model().source(), nullptr);
        EXPECT_EQ(model().rootFailure(), c.failure);
        if (c.failure) {
            EXPECT_EQ(model().session(), nullptr) << "the old result is gone";
            EXPECT_EQ(model().tree(), nullptr);
            EXPECT_TRUE(model().navigator().rows().empty());
            EXPECT_EQ(model().previousRootAllocated(), std::nullopt);
            EXPECT_FALSE(model().showsIssues());
            EXPECT_EQ(model().scan(), nullptr);
        } else {
            EXPECT_EQ(model().session(), shown) << "the old result stays";
            EXPECT_EQ(model().resultState()->notice, c.notice);
        }
        model().closeResult();
    }
}

// A scan of some folders of a disk fails as a whole only when none of them reads: the failure names them, for
// the disk itself may read well.
TEST_F(ScanLifecycleTest, AFailedScanOfSomeFoldersNamesThem) {
    // The scope covers the whole disk from "/", while the coverage below narrows the scan to two
    // folders. A failure that named the scope would blame the disk.
    sablemere::ScanScope scope;
    scope.selectedURL = sablemere::FileURL::directory("/");
    scope.scanRoot = scope.selectedURL;
    scope.kind = sablemere::SourceKind::volume;
    scope.mount.mountPoint = "/";
    // Coverage paths are relative to the scan root and have no leading slash. The failure lists
    // them as full paths: "srv" under "/" becomes "/srv".
    model().setSource(ScanSource::make(testing::volumeEntry("/", "Computer", true, "ROOT"), scope,
                                       sablemere::ScanCoverage{{"home/ann/mixed/ok", "srv"}}, std::nullopt,
                                       std::set<std::string>{}, std::vector<ScanSource::Access>{}, machine.environment()));
    model().startScan();
    finishWith(ScanOutcome(ScanOutcome::RootUnreadable{sablemere::IssueKind::permissionDenied, "denied"}, nullptr, {}, {}, 0));
    EXPECT_EQ(model().rootFailure(), (RootFailure{sablemere::IssueKind::permissionDenied, "denied",
                                                  {"/home/ann/mixed/ok", "/srv"}}));
}

TEST_F(ScanLifecycleTest, AnOverTakenOutcomeChangesNothing) {
    showResultOf(firstPreviewTree());
    ResultSession* shown = model().session();
    // A completed rescan whose history write is overtaken by another scan.
    model().startScan();
    testing::ScriptedScanner& first = scanners.last();
    // Kept to recognise the run: while the history write is pending, the model must still hold
    // this one and not have let it go.
    ScanRun* finished = model().scan();
    first.finish(testing::completed(laterPreviewTree(), 5));
    // One round of posted calls delivers the outcome to the run, the next hands it to the model, which
    // starts the history write; the write ends in a later round.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(log.linesContaining("scan complete: 5 objects").size(), 1u);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(model().scan(), finished) << "still waiting for the history";
    // Replaces the run whose history write is still under way. When that write ends, its result of
    // 5 objects belongs to a run that is no longer current, so the shown session has to stay.
    model().startScan();
    testing::processPendingEvents();
    EXPECT_EQ(model().session(), shown);
    ASSERT_NE(model().scan(), nullptr);
    // 6 items against the 5 of the overtaken scan, so the count proves which of the two results
    // was applied.
    finishWith(testing::completed(laterPreviewTree(), 6));
    EXPECT_NE(model().session(), shown);
    EXPECT_EQ(model().resultState()->itemCount, 6);
}

TEST_F(ScanLifecycleTest, ClosingMidScanDeliversNothingAndStopsTheAccessOnce) {
    open();
    model().startScan();
    // Created after the start, so it counts nothing that happened before the close.
    QSignalSpy sessions(&model(), &AppModel::sessionChanged);
    testing::ScriptedScanner& scanner = scanners.last();
    model().closeResult();
    EXPECT_EQ(model().scan(), nullptr);
    EXPECT_EQ(model().source(), nullptr);
    // The scripted cancel() just counts, so the completion is still there to be called after the
    // close, as with a scanner that ends too late to be stopped.
    scanner.finish(testing::completed(firstPreviewTree(), 3));
    for (int i = 0; i < 10; ++i) testing::processPendingEvents();
    EXPECT_EQ(model().session(), nullptr);
    // The session was null before and after, yet closing announces a change once. A second signal
    // would mean that the late outcome got through.
    EXPECT_EQ(sessions.count(), 1) << "only the close itself";
    EXPECT_EQ(stops(), 1u);
    EXPECT_TRUE(machine.accessScope->unbalanced().empty());
}

// Each panel is opened first, so a false afterwards can only come from closeResult().
TEST_F(ScanLifecycleTest, ClosingClearsEveryPanelOfTheResult) {
    showResultOf(firstPreviewTree());
    model().setShowsIssues(true);
    model().setShowsSizeHelp(true);
    model().setShowsDiscrepancyHelp(true);
    model().setShowsDiskList(true);
    model().closeResult();
    EXPECT_FALSE(model().showsIssues());
    EXPECT_FALSE(model().showsSizeHelp());
    EXPECT_FALSE(model().showsDiscrepancyHelp()) << "the next result must not open it again";
    EXPECT_FALSE(model().showsDiskList());
}

// The first rescan request finds no result, so there is no earlier size to compare with. The
// second runs over a result whose root holds one file of 10 bytes, and 10 is remembered.
TEST_F(ScanLifecycleTest, ARescanRemembersTheRootsSizeOnlyOverAResult) {
    open();
    model().runPendingScan(AppModel::PendingScan::rescan());
    EXPECT_EQ(model().previousRootAllocated(), std::nullopt);
    finishWith(testing::completed(firstPreviewTree(), 3));
    model().runPendingScan(AppModel::PendingScan::rescan());
    EXPECT_EQ(model().previousRootAllocated(), 10);
}

TEST_F(ScanLifecycleTest, AModelDestroyedWithWorkPendingAppliesNothing) {
    showResultOf(firstPreviewTree());
    model().startScan();
    scanners.last().finish(testing::completed(laterPreviewTree(), 5));
    // Adds a change of sort order to the outcome already on its way, so two kinds of work are
    // pending when the model goes.
    model().setSortOrder({{ChildRowComparator::Key::name, true}});
    // The rounds after this give late calls their chance to run. Any that still used the model
    // would reach a destroyed object, so pending work has to be tied to the model's lifetime.
    destroyModel();
    for (int i = 0; i < 10; ++i) testing::processPendingEvents();
}

}  // namespace
}  // namespace ferrowind
