/*
 * Builds small scan trees in memory, with no disk access, and checks what the folder summaries,
 * the filters and the three search strategies return for them. Each test appends nodes to a
 * TreeBuilder, keeps the NodeIDs it needs, and calls finish to get the shared, read-only tree that
 * is queried. Issues and unread marks are therefore set on the builder before finish. Search tests
 * go through nextBatch, which takes a budget and reports matches, visited nodes and whether the
 * search has ended.
 */
#include "SablemereCore/Scan/FolderSummary.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "SablemereCore/Scan/TreeSearch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace sablemere;

namespace {

// Gives a folder no size of its own. The totals the tests expect come from the files beneath it,
// so "Docs" counts as 600 because of its one file.
NodeID folder(TreeBuilder& b, NodeID parent, std::string_view name, NodeKind kind = NodeKind::directory) {
    return b.append(parent, name, kind, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
}

// Passes the same number for both sizes, so an expected total does not depend on which of the two
// a query reads.
NodeID file(TreeBuilder& b, NodeID parent, std::string_view name, std::int64_t bytes,
            NodeKind kind = NodeKind::file) {
    return b.append(parent, name, kind, bytes, bytes, std::nullopt, std::nullopt, std::nullopt, false);
}

// Roots the tree at "/scan", which is why a later lookup by path starts with that prefix.
std::shared_ptr<const ScanTree> finish(TreeBuilder& b) {
    return b.finish(FileURL::directory("/scan"), ScanCoverage::defaultCoverage(), false);
}

// Keeps the order of the nodes, so comparing the result also checks sorting.
std::vector<std::string> names(const ScanTree& tree, const std::vector<NodeID>& nodes) {
    std::vector<std::string> out;
    for (NodeID n : nodes) out.emplace_back(tree.name(n));
    return out;
}

}  // namespace

TEST(FolderSummary, ListsTheLargestChildrenAndFoldsTheRest) {
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    const NodeID docs = folder(b, NodeID::root, "Docs");
    file(b, docs, "a", 600);
    file(b, NodeID::root, "big", 300);
    file(b, NodeID::root, "small", 100);
    // An unreadable folder with no size. It sorts last and makes the summary of the root
    // incomplete.
    const NodeID broken = folder(b, NodeID::root, "Broken");
    b.recordIssue(broken, IssueKind::permissionDenied, 13, "denied");
    b.markContentsUnread(broken);
    const auto tree = finish(b);

    struct Case {
        std::int64_t limit;
        std::vector<std::string> listed;
        std::int64_t otherCount, otherAllocated;
    };
    // The children are 600, 300, 100 and 0, together 1000. A limit of 2 lists the first two and
    // folds the other two into a count of 2 and a size of 100 + 0. A negative limit acts like 0,
    // and one above the child count lists everything and leaves nothing over.
    const Case cases[] = {
        {0, {}, 4, 1000},
        {-3, {}, 4, 1000},
        {2, {"Docs", "big"}, 2, 100},
        {9, {"Docs", "big", "small", "Broken"}, 0, 0},
    };
    for (const auto& c : cases) {
        const FolderSummary summary(*tree, NodeID::root, c.limit);
        std::vector<std::string> listed;
        for (const auto& e : summary.entries) listed.push_back(e.name);
        EXPECT_EQ(listed, c.listed) << c.limit;
        EXPECT_EQ(summary.otherCount, c.otherCount) << c.limit;
        EXPECT_EQ(summary.otherAllocated, c.otherAllocated) << c.limit;
        // These three describe the whole folder, so they must not change with the limit.
        EXPECT_EQ(summary.childCount, 4);
        EXPECT_EQ(summary.allocated, 1000);
        EXPECT_TRUE(summary.incomplete);
    }
    const FolderSummary all(*tree, NodeID::root, 9);
    // 600 of 1000. Index 3 below is "Broken", the smallest entry.
    EXPECT_DOUBLE_EQ(all.entries[0].share, 0.6);
    EXPECT_FALSE(all.entries[0].hasIssue);
    EXPECT_TRUE(all.entries[3].hasIssue);
    EXPECT_TRUE(all.entries[3].incomplete);
}

// Guards the division by a zero total: a share of 0/0 would be NaN, which fails a comparison with
// 0.
TEST(FolderSummary, EmptyFolderGivesZeroShares) {
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    file(b, NodeID::root, "empty", 0);
    const auto tree = finish(b);
    const FolderSummary summary(*tree, NodeID::root, 5);
    // An assertion that ends the test here, since the next line would otherwise index a missing
    // entry.
    ASSERT_EQ(summary.entries.size(), 1u);
    EXPECT_EQ(summary.entries[0].share, 0);
}

TEST(FolderSummary, MatchingFiltersBySizeKindAndPatternAndStillLooksBelow) {
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    const NodeID small = folder(b, NodeID::root, "small");
    file(b, small, "Movie.MOV", 500);
    file(b, small, ".hidden.mov", 500);
    file(b, NodeID::root, "notes.txt", 40);
    const NodeID app = folder(b, NodeID::root, "Tool.app", NodeKind::package);
    file(b, app, "inner.mov", 700);
    folder(b, NodeID::root, "mnt", NodeKind::mountPoint);
    const auto tree = finish(b);

    // The pattern ignores case, and its star also covers a leading dot. Neither the non-matching
    // folder "small" nor the package stops the descent, and results come largest first.
    const auto movies = FolderSummary::matching(NodeID::root, std::nullopt, 0, "*.mov", *tree);
    EXPECT_EQ(names(*tree, movies), (std::vector<std::string>{"inner.mov", "Movie.MOV", ".hidden.mov"}));

    // "small" qualifies through its sum, 500 + 500, though neither file reaches 600. The root is
    // larger still but is not part of its own result.
    const auto large = FolderSummary::matching(NodeID::root, std::nullopt, 600, std::nullopt, *tree);
    EXPECT_EQ(names(*tree, large), (std::vector<std::string>{"small", "Tool.app", "inner.mov"}));

    // Without a kind set, mount points are left out; they must be asked for by name. The one here
    // has no size, so a minimum of 1 drops it again.
    const auto anyKind = FolderSummary::matching(NodeID::root, std::nullopt, 0, std::nullopt, *tree);
    EXPECT_EQ(std::count_if(anyKind.begin(), anyKind.end(),
                            [&](NodeID n) { return tree->kind(n) == NodeKind::mountPoint; }),
              0);
    const auto mounts =
        FolderSummary::matching(NodeID::root, std::set<NodeKind>{NodeKind::mountPoint}, 0, std::nullopt, *tree);
    EXPECT_EQ(names(*tree, mounts), std::vector<std::string>{"mnt"});
    EXPECT_TRUE(
        FolderSummary::matching(NodeID::root, std::set<NodeKind>{NodeKind::mountPoint}, 1, std::nullopt, *tree)
            .empty());

    // Equal sizes come out by row.
    EXPECT_LT(movies[1], movies[2]);
    // The root takes the name passed in, while other nodes keep their own.
    EXPECT_EQ(FolderSummary::displayName(NodeID::root, *tree, "Macintosh"), "Macintosh");
    EXPECT_EQ(FolderSummary::displayName(app, *tree, "x"), "Tool.app");
}

namespace {

// scan
//   Projects (dir)             matches "proj"
//     Project X (dir)          nested match: never returned
//   Résumés (dir)              matches "resume"
//   Code.app (package)         name matches "code" but packages never match
//     CODE (dir)               matches "code"
//   data (dir)
//     deep (dir)
//       PROJECTION (dir)       matches "proj"
//   project.txt (file)         files never match
std::shared_ptr<const ScanTree> searchFixture() {
    // The nested calls append the inner folder first and hand its ID to file. Counting the root,
    // the tree has 14 nodes.
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    const NodeID projects = folder(b, NodeID::root, "Projects");
    file(b, folder(b, projects, "Project X"), "f", 50);
    file(b, folder(b, NodeID::root, "Résumés"), "f", 40);
    const NodeID app = folder(b, NodeID::root, "Code.app", NodeKind::package);
    file(b, folder(b, app, "CODE"), "f", 30);
    const NodeID deep = folder(b, folder(b, NodeID::root, "data"), "deep");
    file(b, folder(b, deep, "PROJECTION"), "f", 20);
    file(b, NodeID::root, "project.txt", 10);
    return finish(b);
}

// Drains a search batch by batch. The step cap turns a search that never ends into a failure
// instead of a hang. Matches are sorted because strategies may find them in different orders; the
// sort is by byte, so "PROJECTION" comes before "Projects".
std::vector<std::string> runSearch(const std::shared_ptr<const ScanTree>& tree, std::string_view query,
                                   TreeSearch::Strategy strategy, std::int64_t budget = 4096) {
    TreeSearch search(tree, query, NodeID::root, strategy);
    std::vector<NodeID> found;
    for (int steps = 0; steps < 1000; ++steps) {
        auto batch = search.nextBatch(budget);
        EXPECT_LE(static_cast<std::int64_t>(batch.matches.size()), budget);
        found.insert(found.end(), batch.matches.begin(), batch.matches.end());
        if (batch.finished) break;
    }
    EXPECT_TRUE(search.isFinished());
    std::vector<std::string> out = names(*tree, found);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(TreeSearch, EveryStrategyFindsTheSameOuterFolders) {
    const auto tree = searchFixture();
    struct Case {
        std::string_view query;
        std::vector<std::string> found;
    };
    // Queries are trimmed and compared without case or accents. "proj" omits "Project X", which
    // lies inside a match, and "project.txt" finds nothing because it names a file.
    const Case cases[] = {
        {"proj", {"PROJECTION", "Projects"}},
        {"  resume\n", {"Résumés"}},
        {"RÉSUMÉ", {"Résumés"}},
        {"code", {"CODE"}},
        {"project.txt", {}},
        {"nothing", {}},
    };
    for (auto strategy : {TreeSearch::Strategy::levels, TreeSearch::Strategy::branches, TreeSearch::Strategy::arrays}) {
        for (const auto& c : cases) {
            EXPECT_EQ(runSearch(tree, c.query, strategy), c.found) << c.query << " " << TreeSearch::rawValue(strategy);
            // A budget of 1 forces a pause after nearly every step, so lost or repeated state
            // between batches would change the result.
            EXPECT_EQ(runSearch(tree, c.query, strategy, 1), c.found) << c.query << " budget 1";
        }
    }
}

TEST(TreeSearch, EmptyFoldersMatchInEveryStrategyAndEndTheSearchOnTime) {
    // A wide level of empty folders, one of them matching, beside a folder with something inside.
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    // The temporary string lives until the call returns, so the view passed to folder stays valid
    // throughout it.
    for (int i = 0; i < 300; ++i) folder(b, NodeID::root, i == 150 ? "Wanted" : "empty " + std::to_string(i));
    file(b, folder(b, folder(b, NodeID::root, "full"), "wanted too"), "f", 5);
    const auto tree = finish(b);
    for (auto strategy : {TreeSearch::Strategy::levels, TreeSearch::Strategy::branches, TreeSearch::Strategy::arrays}) {
        SCOPED_TRACE(TreeSearch::rawValue(strategy));
        EXPECT_EQ(runSearch(tree, "wanted", strategy, 7), (std::vector<std::string>{"Wanted", "wanted too"}));
    }
    TreeSearch search(tree, "nothing", NodeID::root, TreeSearch::Strategy::levels);
    // The budget equals the number of nodes below the root, 303 here. Spending it exactly does not
    // yet report the end; the next call does.
    const auto all = search.nextBatch(tree->nodeCount() - 1);
    EXPECT_FALSE(all.finished);
    EXPECT_EQ(all.visited, tree->nodeCount() - 1);
    EXPECT_TRUE(search.nextBatch(1).finished);
}

// A query of whitespace alone is finished on construction, so the batch visits nothing despite its
// budget of 10.
TEST(TreeSearch, BlankQueryFinishesAtOnce) {
    TreeSearch search(searchFixture(), " \n\t ", NodeID::root, TreeSearch::Strategy::levels);
    EXPECT_TRUE(search.isFinished());
    const auto batch = search.nextBatch(10);
    EXPECT_TRUE(batch.finished);
    EXPECT_TRUE(batch.matches.empty());
    EXPECT_EQ(batch.visited, 0);
}

TEST(TreeSearch, LevelsReportFinishedOnlyOnTheStepAfterTheLastNode) {
    const auto tree = searchFixture();
    TreeSearch search(tree, "zzz", NodeID::root, TreeSearch::Strategy::levels);
    // Only folders that do not match are descended: every node is examined.
    const auto first = search.nextBatch(tree->nodeCount() - 1);
    EXPECT_FALSE(first.finished);
    EXPECT_EQ(first.visited, tree->nodeCount() - 1);
    const auto second = search.nextBatch(5);
    EXPECT_TRUE(second.finished);
    EXPECT_TRUE(second.matches.empty());
}

TEST(TreeSearch, ArraysFromAnInnerFolderCountRowsOutsideItAgainstTheBudget) {
    const auto tree = searchFixture();
    // Dereferenced unchecked, which relies on the fixture containing this path.
    const NodeID projects = *tree->node("/scan/Projects");
    TreeSearch search(tree, "x", projects, TreeSearch::Strategy::arrays);
    std::vector<NodeID> found;
    TreeSearch::Batch batch;
    do {
        batch = search.nextBatch(1000);
        found.insert(found.end(), batch.matches.begin(), batch.matches.end());
    } while (!batch.finished);
    EXPECT_EQ(names(*tree, found), std::vector<std::string>{"Project X"});
    // The count covers the rows after the start folder up to the end of the tree, not just the two
    // nodes inside it.
    EXPECT_EQ(batch.visited, tree->nodeCount() - projects.rawValue - 1);
}

TEST(TreeSearch, StrategiesRoundTripTheirRawValues) {
    for (auto s : {TreeSearch::Strategy::levels, TreeSearch::Strategy::branches, TreeSearch::Strategy::arrays}) {
        EXPECT_EQ(TreeSearch::strategyFromRawValue(TreeSearch::rawValue(s)), s);
    }
    // Raw values are matched with case, and an unknown one gives an empty result, not a default
    // strategy.
    EXPECT_FALSE(TreeSearch::strategyFromRawValue("Levels"));
}
