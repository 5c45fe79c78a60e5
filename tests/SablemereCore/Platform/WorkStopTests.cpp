// The steps that take seconds on millions of rows end where they are once the thread's work is told to stop, and
// run whole everywhere else.
#include "SablemereCore/Platform/WorkStop.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/SnapshotTree.hpp"
#include "SablemereCore/Maps/ContentColumns.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/WorkStopped.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {
namespace {

/// A folder of forty folders of 2,000 folders each, every one with a content rest: enough rows for a step to look
/// many times.
Snapshot manyFolders() {
    Snapshot::Fields f;
    f.rootPath = "/data";
    f.threshold = 1;
    f.coverage = ScanCoverage::whole();
    // Appends one row across the parallel columns, so a row's index is the size of f.parents
    // before the call. A parent has to be added before its children, because they name it by that
    // index.
    const auto add = [&f](std::string_view name, std::int32_t parent, std::int64_t bytes) {
        f.names.append(name);
        f.parents.push_back(parent);
        f.kinds.push_back(NodeKind::directory);
        f.flags.push_back({});
        f.allocated.push_back(bytes);
        f.lastChangeDays.push_back(kNoLocalDay);
        f.oldestItemDays.push_back(kNoLocalDay);
        // The remainder takes the sign of the dividend in C++, so the root's parent of -1 gives -1
        // first; adding 13 and reducing again turns it into 12. A parent of 1 stays 1, and the
        // index keeps within 0 to 12.
        const RestPart rest{RestMode::content, (parent % 13 + 13) % 13, bytes};
        f.restContent.append(std::span<const RestPart>(&rest, 1));
    };
    constexpr int groups = 40;
    constexpr int perGroup = 2000;
    // These two become rows 0 and 1, which is why the groups below pass 1 as their parent. Each
    // carries the sum of all leaf folders, 40 * 2000 * 1000 = 80,000,000 bytes. With the 40 groups
    // and 80,000 folders the snapshot has 80,042 rows.
    add("data", -1, std::int64_t{groups} * perGroup * 1000);
    add("all", 0, std::int64_t{groups} * perGroup * 1000);
    for (int group = 0; group < groups; ++group) {
        // Taken before the group is added, so it is the index that the group's own row is about to
        // get: 2 for g0, whose folders fill rows 3 to 2002, then 2003 for g1.
        const auto groupRow = static_cast<std::int32_t>(f.parents.size());
        add("g" + std::to_string(group), 1, perGroup * 1000);
        for (int folder = 0; folder < perGroup; ++folder) add("f" + std::to_string(folder), groupRow, 1000);
    }
    return Snapshot(std::move(f));
}

struct Step {
    const char* name;
    /// Runs the step and answers how many rows its result holds.
    std::function<std::int64_t(const Snapshot&, const ScanTree&)> run;
};

const std::vector<Step>& steps() {
    static const std::vector<Step> all{
        {"a place cut out of the snapshot",
         [](const Snapshot& s, const ScanTree&) -> std::int64_t { return s.subtree("all")->nodeCount(); }},
        {"the snapshot cut to what another scan read",
         [](const Snapshot& s, const ScanTree&) -> std::int64_t {
             return s.restricted({"all/g1", "all/g7", "all/g30/f5"}).nodeCount();
         }},
        {"the content columns of the tree",
         [](const Snapshot&, const ScanTree& t) -> std::int64_t {
             return static_cast<std::int64_t>(ContentColumns::of(t).size());
         }},
        {"the snapshot compared with another",
         [](const Snapshot& s, const ScanTree&) -> std::int64_t {
             // Built once, on the first call. Both tests first run each step with no scope on
             // their thread, so the looks made while building this are not counted; otherwise the
             // counted run would make more looks than the later ones, and a stop at the last look
             // would never be reached.
             static const Snapshot other = s.restricted({"all/g2", "all/g5"});
             return static_cast<std::int64_t>(SnapshotComparison(other, s).changes().size());
         }},
        {"a content map from the snapshot's rests",
         [](const Snapshot& s, const ScanTree& t) -> std::int64_t {
             return ContentMap(t, s.restContent(), 10'000'000).map().nodeCount();
         }},
        {"a content map from the tree alone",
         [](const Snapshot&, const ScanTree& t) -> std::int64_t { return ContentMap(t, 1).map().nodeCount(); }},
    };
    return all;
}

class WorkStopSteps : public ::testing::Test {
protected:
    // The rows are built once for the suite and handed to the tests by const reference. The tree
    // is made from the snapshot, so the snapshot comes first, and the teardown releases them in
    // reverse.
    static void SetUpTestSuite() {
        snapshot_ = new Snapshot(manyFolders());
        tree_ = new std::shared_ptr<const ScanTree>(scanTree(*snapshot_, Calendar::utc()));
    }
    static void TearDownTestSuite() {
        delete tree_;
        delete snapshot_;
    }
    static const Snapshot& snapshot() { return *snapshot_; }
    static const ScanTree& tree() { return **tree_; }

private:
    static inline Snapshot* snapshot_ = nullptr;
    static inline std::shared_ptr<const ScanTree>* tree_ = nullptr;
};

// Runs each step three ways: without a scope for the expected row count, under a scope that only
// counts the looks, and under scopes that say stop at a chosen look. The chosen looks come from
// the counting run, so a step must look equally often on every run over the same data.
TEST_F(WorkStopSteps, EachStepEndsAtTheLookThatTellsItToAndRunsWholeOtherwise) {
    for (const Step& step : steps()) {
        SCOPED_TRACE(step.name);
        const std::int64_t whole = step.run(snapshot(), tree());
        int looks = 0;
        {
            const WorkStop::Scope counting([&looks] {
                ++looks;
                return false;
            });
            EXPECT_EQ(step.run(snapshot(), tree()), whole) << "a scope that never stops changes nothing";
        }
        // This also keeps the stops below meaningful: with at least 5 looks, looks / 2 is 2 or
        // more, so no stop is placed at look 0. With exactly 5 the stops fall at 1, 2, 2 and 5.
        ASSERT_GE(looks, 5) << "the step looks as it goes, not only before or after";
        for (const int stopAt : {1, 2, looks / 2, looks}) {
            int seen = 0;
            // The answer stays true from stopAt onwards, so a step that caught the stop and
            // carried on would raise the counter past stopAt and fail the check on seen.
            const WorkStop::Scope stopping([&seen, stopAt] { return ++seen >= stopAt; });
            EXPECT_THROW(step.run(snapshot(), tree()), WorkStopped) << "told at look " << stopAt;
            EXPECT_EQ(seen, stopAt) << "no look after the one that told it";
        }
    }
}

TEST_F(WorkStopSteps, OnlyTheThreadWhoseScopeSaysSoStops) {
    for (const Step& step : steps()) {
        SCOPED_TRACE(step.name);
        const std::int64_t whole = step.run(snapshot(), tree());
        // Another thread told to stop, and an inner scope that never stops within an outer one that would.
        std::optional<bool> otherStopped;
        // The scope is opened inside the new thread because it applies to the thread that creates
        // it. Joining before otherStopped is read avoids a race, and an optional left empty would
        // fail the comparison with true just as false does.
        std::thread([&] {
            const WorkStop::Scope stopping([] { return true; });
            try {
                step.run(snapshot(), tree());
                otherStopped = false;
            } catch (const WorkStopped&) {
                otherStopped = true;
            }
        }).join();
        EXPECT_EQ(otherStopped, true);
        EXPECT_EQ(step.run(snapshot(), tree()), whole);
        const WorkStop::Scope stopping([] { return true; });
        {
            // An empty function means nothing asks this thread to stop, so the inner scope hides
            // the outer one until its block ends. The outer scope lasts to the end of the loop
            // body, which leaves the next step's first run without one.
            const WorkStop::Scope runsWhole({});
            EXPECT_EQ(step.run(snapshot(), tree()), whole);
        }
        EXPECT_THROW(step.run(snapshot(), tree()), WorkStopped) << "the outer scope holds again";
    }
}

}  // namespace
}  // namespace sablemere
