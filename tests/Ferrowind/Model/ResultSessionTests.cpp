/*
 * Exercises how the model takes in a finished result and lets go of the one before it. Small
 * hand-made trees are wrapped in result states and passed to showResult, and the tests then read
 * alerts, view state and the session back from the model. Further cases cover the sum of freed
 * bytes, the cached set of issue nodes and the task list a session keeps. Order matters where a
 * result is replaced: deferred deletions must be delivered and background work settled before
 * anything can be said about what was released.
 */
#include "Ferrowind/Model/ResultSession.hpp"

#include <optional>
#include <thread>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::NodeID;
using testing::AppModelTest;
using Kind = ResultState::ReadIssues::Kind;

// The first argument of each row is the index of its parent row, with -1 for the root, so "x" lies
// at /test/A/x and "A" is NodeID 1.
std::shared_ptr<const sablemere::ScanTree> plainTree() {
    return makeTree({folder(-1, "test"), folder(0, "A"), file(1, "x", 8000000000)});
}

// An empty count means the snapshot doesn't say how many items were unreadable, which is different
// from a known count of 0.
ResultState savedState(std::optional<std::int64_t> knownIssues) {
    ResultState state;
    state.tree = plainTree();
    state.isFromSnapshot = true;
    state.knownIssueCount = knownIssues;
    state.knownHasAllowableIssues = false;
    return state;
}

TEST_F(AppModelTest, ReadIssuesFollowWhatTheResultKnows) {
    struct Case {
        std::optional<std::int64_t> known;
        Kind kind;
        const char* title;
        const char* messageStart;
    };
    for (const auto& c : {Case{0, Kind::none, nullptr, nullptr},
                          Case{std::nullopt, Kind::unknown, "The saved scan doesn't say what couldn't be read",
                               "This result is from a saved scan, which keeps folders only. Rescan to see what "
                               "couldn't be read."},
                          Case{3, Kind::counted, "The saved scan doesn't list unreadable items",
                               "3 items couldn't be read in the scan of "},
                          Case{1, Kind::counted, "The saved scan doesn't list unreadable items",
                               "1 item couldn't be read in the scan of "}}) {
        // The trace shows -1 for the case without a known count.
        SCOPED_TRACE(c.known.value_or(-1));
        // The alert of the previous case would otherwise still be set and could satisfy the checks
        // of this one.
        model().setAlert(std::nullopt);
        ResultState state = savedState(c.known);
        state.finishedAt = model().now().addingSeconds(-3 * 86400);
        model().showResult(state, nullptr, nullptr);
        EXPECT_EQ(model().resultState()->readIssues().kind, c.kind);
        model().showReadIssues();
        EXPECT_FALSE(model().showsIssues());
        // This has to stop the test on a mismatch, because the lines below dereference the alert.
        ASSERT_EQ(model().alert().has_value(), c.title != nullptr);
        if (!c.title) continue;
        EXPECT_EQ(model().alert()->title, c.title);
        EXPECT_EQ(model().alert()->action, AppAlert::Action::rescan);
        EXPECT_TRUE(model().alert()->message.starts_with(c.messageStart)) << model().alert()->message;
        if (c.known == 3) {
            EXPECT_EQ(model().alert()->message,
                      "3 items couldn't be read in the scan of " + ageText(state.finishedAt, model().now()) +
                          ". A saved scan keeps folders only, so the items aren't listed. Rescan to list them.");
        }
        // The singular has its own wording at both ends of the message, so the ending is checked
        // as well as the start.
        if (c.known == 1) {
            EXPECT_TRUE(model().alert()->message.ends_with("so the item isn't listed. Rescan to list it."));
        }
    }
}

TEST_F(AppModelTest, InstallingAResultResetsWhatBelongedToTheOldOne) {
    ResultState first;
    first.tree = plainTree();
    model().showResult(first, nullptr, nullptr);
    // Everything set from here on differs from its empty state, so that the checks after the
    // second showResult can see a reset.
    model().setShowsChanges(true);
    model().setChangeSelection({"A"});
    model().handedOutItems["/test/A/x"] = 1;
    model().setMovedOut({{"/test/A/x", 1}});
    model().setSmallObjects(SmallObjectsGroup{});
    model().navigator().open(NodeID{1});

    // The copy shares the tree of the first result, so /test/A exists in both and the navigator
    // can find its place again.
    ResultState stopped = first;
    stopped.status = sablemere::ScanOutcome::Stopped{};
    model().showResult(stopped, nullptr, nullptr);
    EXPECT_FALSE(model().showsChanges()) << "only a completed result keeps the changes view";
    EXPECT_TRUE(model().changeSelection().empty());
    EXPECT_TRUE(model().handedOutItems.empty());
    EXPECT_TRUE(model().movedOut().empty());
    EXPECT_FALSE(model().smallObjects().has_value());
    EXPECT_EQ(model().navigator().currentRoot(), NodeID{1}) << "carried over by path";

    // The stopped result has cleared the flag, so it is set again before a result with the default
    // status replaces that one.
    model().setShowsChanges(true);
    model().showResult(first, nullptr, nullptr);
    EXPECT_TRUE(model().showsChanges());
}

TEST_F(AppModelTest, FreedBytesCountWhatShrankOrIsGoneFromTheDisk) {
    const auto before = makeTree({folder(-1, "test"), file(0, "shrunk", 5000000000)});
    const std::map<std::string, std::int64_t> handedOut{
        {"/test/shrunk", 8000000000},                          // 8 GB then, 5 GB now
        {path("gone-for-good"), 700},                          // nowhere any more
        {machine.homeFolder, 900},                             // still there, outside the tree
    };
    // The shrunk file gives 8,000,000,000 - 5,000,000,000 = 3,000,000,000 and the missing path its
    // full 700. The home folder adds nothing: being absent from the tree doesn't count as freed
    // while the path still exists on disk.
    EXPECT_EQ(AppModel::freedBytes(handedOut, *before), 3000000000 + 700);
}

TEST_F(AppModelTest, TheHomeFolderIsNeverUnreadInAFolderScope) {
    auto columns = std::vector<Row>{folder(-1, "test")};
    // The root itself is marked unread, so the expected false has to come from the folder scope
    // and not from a fully read tree.
    columns[0].flags = sablemere::NodeFlags::contentsUnread;
    ResultState state;
    state.tree = makeTree(columns);
    const auto source = folderSource(machine.homeFolder);
    model().setSource(source);
    model().showResult(state, nullptr, nullptr);
    EXPECT_FALSE(model().homeFolderUnread());
    source->stopAccessing();
}

TEST_F(AppModelTest, AllowableIssueNodesAreWorkedOutOncePerTree) {
    auto tree = plainTree();
    const auto* first = &model().allowableIssueNodes(tree);
    // Equal addresses show that the second call returned the stored set; comparing contents would
    // also pass if it were computed again.
    EXPECT_EQ(&model().allowableIssueNodes(tree), first);
    EXPECT_TRUE(first->empty());
    EXPECT_TRUE(model().allowableIssueNodes(nullptr).empty());
}

// The session replaced is often the last holder of a large tree and snapshot, whose memory is given back on a
// worker thread: the GUI thread never lets go of them itself, and they do go, with the new result in place.
TEST_F(AppModelTest, AReplacedResultLetsGoOfItsTreeAndSnapshotOffTheGuiThread) {
    const std::thread::id gui = std::this_thread::get_id();
    // Shared with the deleter, which may run after the block below has ended. It stays empty until
    // the snapshot is destroyed.
    auto releasedOn = std::make_shared<std::optional<std::thread::id>>();
    std::weak_ptr<const sablemere::ScanTree> oldTree;
    {
        // The block ends the test's own references to the first tree and snapshot, so that the
        // last ones are not held here when the result is replaced.
        ResultState first = savedState(0);
        oldTree = first.tree;
        const std::shared_ptr<const sablemere::Snapshot> snapshot(
            new sablemere::Snapshot(), [releasedOn](const sablemere::Snapshot* held) {
                *releasedOn = std::this_thread::get_id();
                delete held;
            });
        model().showResult(std::move(first), snapshot, nullptr);
    }
    ResultState second = savedState(0);
    // Copied before the move below, since the moved-from state can't be relied on to hold its
    // tree.
    const auto newTree = second.tree;
    model().showResult(std::move(second), nullptr, nullptr);
    // The old session itself goes with the deletions the event loop defers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The deleter writes its thread id without a lock, so the id is read only after background
    // work has settled.
    testing::settleBackgroundWork();
    ASSERT_TRUE(releasedOn->has_value()) << "the old snapshot was never let go of";
    EXPECT_NE(**releasedOn, gui);
    EXPECT_TRUE(oldTree.expired());
    ASSERT_NE(model().resultState(), nullptr);
    EXPECT_EQ(model().resultState()->tree, newTree);
    EXPECT_EQ(model().session()->snapshot(), nullptr);
}

TEST(ResultSession, AddingATaskDropsTheCancelledOnes) {
    testing::application();
    ResultSession session(ResultState{}, nullptr);
    std::vector<WorkHandle> handles;
    for (int i = 0; i < 3; ++i) {
        handles.push_back(BackgroundWork::run<int>(
            WorkPriority::utility, &session, std::function<int()>([] { return 1; }), [](int) {}));
    }
    session.addTask(handles[0]);
    session.addTask(handles[1]);
    // Cancelling through the handle leaves the session's list alone; the next addTask removes the
    // entry. Two tasks minus the cancelled one plus the new one makes 2.
    handles[0].cancel();
    session.addTask(handles[2]);
    EXPECT_EQ(session.tasks().size(), 2u);
    session.cancelTasks();
    EXPECT_TRUE(session.tasks().empty());
    // The session did the cancelling, yet the test's own handle reports it, so handles to one task
    // share their state.
    EXPECT_TRUE(handles[1].isCancelled());
    // Waits for the pool's jobs before the session they were started with goes out of scope.
    BackgroundWork::pool(WorkPriority::utility).waitForDone();
}

}  // namespace
}  // namespace ferrowind
