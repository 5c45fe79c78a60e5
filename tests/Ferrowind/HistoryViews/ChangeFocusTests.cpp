/*
 * Drives the state behind a list of changes: the place being pointed at, the selected change, and
 * what a map draws for them. Arrivals take effect at once, while departures and the deselection by
 * a second click are handed to a scheduler, which the fixture replaces with a hand-moved clock.
 * The context's callbacks read the fixture's members when called, so a test alters those members
 * between calls to change the surroundings. The last test leaves the clock aside and uses the real
 * event loop, to see what pending work does after its owner is gone.
 */
#include "Ferrowind/HistoryViews/ChangeFocus.hpp"

#include <deque>
#include <vector>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Maps/SunburstLayout.hpp"

using namespace ferrowind;
using Path = std::optional<std::string>;

namespace {

// Deferred work waits here until the test lets time pass.
struct ManualTime {
    struct Job {
        // The moment the job is due on this clock, not the delay it was asked for with.
        double at;
        std::function<void()> work;
    };
    double now = 0;
    std::deque<Job> jobs;

    // The returned function points back at this object, which must outlive whatever schedules
    // through it. A delay becomes a due moment: 0.5 asked for at 0.4 is due at 0.9.
    ChangeFocus::Scheduler scheduler() {
        return [this](double seconds, std::function<void()> work) { jobs.push_back({now + seconds, std::move(work)}); };
    }
    /// Runs what is due after `seconds`, in order; 0 is the next turn of the event loop.
    void pass(double seconds = 0) {
        now += seconds;
        std::deque<Job> pending;
        // The queue is emptied before anything runs because a job may schedule another, and
        // growing the deque while looping over it would invalidate the loop. Such a new job waits
        // for the next call, even with a delay of 0.
        pending.swap(jobs);
        for (auto& job : pending) {
            // A job due exactly now runs as well: one due at 0.5 goes when 0.4 and then 0.1 have
            // passed.
            if (job.at <= now) {
                job.work();
            } else {
                jobs.push_back(std::move(job));
            }
        }
    }
};

class ChangeFocusTest : public testing::Test {
protected:
    ChangeFocusTest() {
        focus.setScheduler(time.scheduler());
        // Records the path at each change signal, so a test can see a brief clearing that the
        // final value would hide.
        QObject::connect(&focus, &ChangeFocus::changeFocusPathChanged,
                         [this] { seen.push_back(focus.changeFocusPath()); });
    }

    // The functions capture the fixture and not its values, so a later change to a member shows at
    // the next call.
    ChangeFocus::Context context() {
        return {[this] { return uncovered; }, [this] { return showsChanges; }, [this] { return comparison; },
                [this] { return tree; }};
    }

    bool uncovered = true;
    bool showsChanges = true;
    std::shared_ptr<const sablemere::SnapshotComparison> comparison;
    std::shared_ptr<const sablemere::ScanTree> tree;
    ManualTime time;
    // Declared after the clock and the members its context reads, so these exist before it and are
    // destroyed after it.
    ChangeFocus focus{context()};
    std::vector<Path> seen;
};

}  // namespace

TEST_F(ChangeFocusTest, MovingFromRowToRowNeverClearsTheFocus) {
    focus.focusChange("/d/a", true, true);
    // The departure merely schedules a release. The arrival at "/d/b" comes before that runs, so
    // the release finds another place in focus and leaves it, and no empty value shows up in seen.
    focus.focusChange("/d/a", false, true);
    focus.focusChange("/d/b", true, true);
    time.pass();
    EXPECT_EQ(seen, (std::vector<Path>{"/d/a", "/d/b"}));

    // Leaving for empty space clears it on the next turn, not before.
    focus.focusChange("/d/b", false, true);
    EXPECT_EQ(focus.changeFocusPath(), "/d/b");
    time.pass();
    EXPECT_EQ(focus.changeFocusPath(), std::nullopt);
    // The two arrivals and this one clearing make three signals.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ChangeFocusTest, ALateDepartureFromAnotherPlaceChangesNothing) {
    focus.focusChange("/d/b", true, true);
    // This departure names a place that is not in focus, as when the events of two rows arrive in
    // the wrong order.
    focus.focusChange("/d/a", false, true);
    time.pass();
    EXPECT_EQ(focus.changeFocusPath(), "/d/b");
    // Re-entering the same place before the release runs keeps it.
    focus.focusChange("/d/b", false, true);
    focus.focusChange("/d/b", true, true);
    time.pass();
    EXPECT_EQ(focus.changeFocusPath(), "/d/b");
    // Coming back to the same place sends no second signal, and the release that was waiting has
    // not cleared it in between.
    EXPECT_EQ(seen, (std::vector<Path>{"/d/b"}));
}

TEST_F(ChangeFocusTest, ACoveredContentIgnoresTheTableButNotTheInspector) {
    uncovered = false;
    // The last argument tells the table (true) from the inspector (false). While the content is
    // covered, the first is ignored and the second still sets the focus.
    focus.focusChange("/d/a", true, true);
    EXPECT_EQ(focus.changeFocusPath(), std::nullopt);
    focus.focusChange("/d/a", true, false);
    EXPECT_EQ(focus.changeFocusPath(), "/d/a");
}

TEST_F(ChangeFocusTest, ASecondSingleClickDeselectsAfterTheInterval) {
    focus.setChangeSelection({"a"});
    // The row is already selected, so a single press asks for deselection once the double-click
    // interval of 0.5 is over. At 0.4 the selection still stands; the further 0.1 reaches the
    // limit and clears it.
    focus.changeRowPressed("a", 1, 0.5);
    time.pass(0.4);
    EXPECT_EQ(focus.changeSelection(), std::set<std::string>{"a"});
    time.pass(0.1);
    EXPECT_TRUE(focus.changeSelection().empty());

    // A double click's second press (count 2) cancels the pending deselection.
    focus.setChangeSelection({"a"});
    focus.changeRowPressed("a", 1, 0.5);
    focus.changeRowPressed("a", 2, 0.5);
    time.pass(1);
    EXPECT_EQ(focus.changeSelection(), std::set<std::string>{"a"});

    // Another selection by the time the interval is over is kept.
    focus.changeRowPressed("a", 1, 0.5);
    // The waiting deselection was meant for "a". It must look at the selection again when it runs,
    // or it would throw away "b".
    focus.setChangeSelection({"b"});
    time.pass(1);
    EXPECT_EQ(focus.changeSelection(), std::set<std::string>{"b"});
}

TEST_F(ChangeFocusTest, TheSelectedChangeIsFocusedWhileChangesAreShown) {
    using sablemere::analysisfixture::snapshot;
    // Both snapshots describe the folder "/data", so the relative path "a" becomes "/data/a" when
    // it is used as the focus.
    comparison = std::make_shared<const sablemere::SnapshotComparison>(snapshot({{"", 100}, {"a", 100}}),
                                                                        snapshot({{"", 300}, {"a", 300}}));
    focus.setChangeSelection({"a"});
    ASSERT_TRUE(focus.selectedChange());
    EXPECT_EQ(focus.selectedChange()->relativePath, "a");
    EXPECT_EQ(focus.effectiveChangeFocusPath(), "/data/a");
    showsChanges = false;
    EXPECT_EQ(focus.effectiveChangeFocusPath(), std::nullopt);
    showsChanges = true;
    // The place pointed at comes before the selection: "/data" is returned although "a" is still
    // selected.
    focus.focusChange("/data", true, true);
    EXPECT_EQ(focus.effectiveChangeFocusPath(), "/data");
    // Two selected rows give no single selected change. Once the pointer has left as well, nothing
    // is left to focus on.
    focus.setChangeSelection({"a", ""});
    focus.focusChange("/data", false, true);
    time.pass();
    EXPECT_EQ(focus.selectedChange(), std::nullopt);
    EXPECT_EQ(focus.effectiveChangeFocusPath(), std::nullopt);
}

TEST_F(ChangeFocusTest, MapChangesFollowTheFocusedPlace) {
    using namespace sablemere::handmade;
    using sablemere::analysisfixture::snapshot;
    // The first argument is the index of the parent, -1 for the root, so "A" is node 1, the node
    // the sector below refers to.
    tree = makeTree({folder(-1, "test"), folder(0, "A", 100)});
    comparison = std::make_shared<const sablemere::SnapshotComparison>(snapshot({{"", 50}, {"A", 50}}),
                                                                        snapshot({{"", 100}, {"A", 100}}));
    sablemere::SunburstLayout layout;
    sablemere::SunburstSector a;
    a.content = sablemere::NodeID{1};
    a.end = 1;
    a.bytes = 100;
    layout.rings = {{a}};
    // A layout and a comparison are not enough without a focused place; further down, a focused
    // place is not enough without a layout.
    EXPECT_EQ(focus.mapChanges(&layout), std::nullopt);
    focus.focusChange("/test", true, true);
    EXPECT_EQ(focus.mapChanges(nullptr), std::nullopt);
    const auto changes = focus.mapChanges(&layout);
    ASSERT_TRUE(changes);
    ASSERT_EQ(changes->projection.pieces.size(), 1u);
    // "A" grew from 50 to 100 bytes, so half of its sector is new. The piece covers the last half
    // of a sector ending at 1 and starts at 1 - 50/100 = 0.5.
    EXPECT_DOUBLE_EQ(changes->projection.pieces[0].start, 0.5);
    EXPECT_EQ(changes->labels.at(sablemere::NodeID{1}).bytes, 50);
}

TEST(ChangeFocus, DeferredWorkDoesNothingOnceTheFocusIsGone) {
    // One application for the whole run, never destroyed: other tests of this program expect that.
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps references to argc and argv for its whole life, so they are
        // static and not locals of this test.
        static int argc = 1;
        static char name[] = "tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    // The context is empty and no scheduler is set, so the calls below must cope with absent
    // callbacks and their work goes to the Qt event loop.
    auto focus = std::make_unique<ChangeFocus>(ChangeFocus::Context{});
    focus->focusChange("/d/a", true, true);
    focus->focusChange("/d/a", false, true);
    focus->setChangeSelection({"a"});
    focus->changeRowPressed("a", 1, 0);
    // A release and a deselection with an interval of 0 are still waiting when the object goes.
    // The events processed next would run them, and reaching the end without a crash is the
    // result.
    focus.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    SUCCEED();
}
