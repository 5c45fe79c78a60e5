/*
 * Checks how a scanned tree of files and folders turns into a category for each node and byte
 * totals for each folder. A FixtureTree takes rows one by one, finish() makes the ScanTree, and a
 * ContentMap is built from it; rules flow down from folders to files, and bytes are summed back
 * up. HomeTree is the common fixture, while tests with special needs build smaller or larger
 * trees. The later tests reach the same map by other routes, such as several threads or columns
 * prepared while the tree grows, and compare it with one built the plain way.
 */
#include "SablemereCore/Maps/ContentMap.hpp"

#include <gtest/gtest.h>

#include <map>

#include "tests/SablemereCore/Maps/FixtureTree.hpp"
#include "SablemereCore/Maps/RestBuckets.hpp"
#include "SablemereCore/Scan/ParallelPass.hpp"

namespace sablemere {
namespace {

using C = ContentCategory;
using fixture::FixtureTree;
using std::nullopt;

// Categories not listed stay at zero. Entries are assigned, not added, so a category listed twice
// would keep its last value.
ContentTotals totalsOf(std::initializer_list<std::pair<C, std::int64_t>> entries) {
    ContentTotals totals;
    for (const auto& [category, bytes] : entries)
        totals.bytes[rawValue(category)] = bytes;
    return totals;
}

/// A scan of a home-like folder that exercises every way a folder rule reaches a file.
struct HomeTree {
    // Members are initialized in the order they are declared, and each initializer appends a row
    // to this builder. It therefore has to come first, and a folder has to be declared before its
    // children.
    FixtureTree m;
    NodeID documents = m.folder(NodeID::root, "Documents"); // weak documents
    NodeID docPhoto = m.file(documents, "photo.jpg", 100);
    // A name without an extension has no file category, so the folder around it decides. The same
    // name directly under the root, looseNotes below, has no such folder and ends up as other.
    NodeID docNotes = m.file(documents, "notes", 50);
    NodeID docReport = m.file(documents, "report.pdf", 30);
    NodeID web = m.folder(NodeID::root, "web");
    NodeID nodeModules = m.folder(web, "node_modules"); // strong developer
    NodeID logo = m.file(nodeModules, "logo.psd", 40);
    NodeID modulePhoto = m.file(nodeModules, "photo.jpg", 10);
    NodeID moduleCaches = m.folder(nodeModules, "Caches"); // strong caches take over from developer
    NodeID blob = m.file(moduleCaches, "blob.bin", 25);
    NodeID looseNotes = m.file(NodeID::root, "notes", 7);
    NodeID rotatedLog = m.file(NodeID::root, "system.log.0", 3);
    NodeID cursor = m.folder(NodeID::root, ".cursor"); // an AI tool's folder
    NodeID cursorModules = m.folder(cursor, "node_modules");
    NodeID script = m.file(cursorModules, "index.js", 11);
    NodeID cursorMovies = m.folder(cursor, "Movies");
    NodeID clip = m.file(cursorMovies, "clip.mp4", 13);
    // This folder's own rule is strong, unlike that of Movies, yet it too must give way to the AI
    // folder around it.
    NodeID recordings = m.folder(cursor, "Screen Recordings");
    NodeID recording = m.file(recordings, "rec.mov", 17);
    NodeID cursorLogs = m.folder(cursor, "logs");
    NodeID cursorLog = m.file(cursorLogs, "x.txt", 3);
    NodeID cursorCaches = m.folder(cursor, "Caches");
    NodeID cursorCache = m.file(cursorCaches, "c", 2);
    NodeID var = m.folder(NodeID::root, "var");
    NodeID varLog = m.folder(var, "log");
    NodeID varLogFile = m.file(varLog, "random.bin", 9);
    NodeID library = m.folder(NodeID::root, "Library"); // weak system, top level only
    NodeID libraryCaches = m.folder(library, "Caches");
    NodeID libraryCache = m.file(libraryCaches, "c.dat", 5);
    NodeID prefs = m.file(library, "prefs.plist", 2);
    NodeID song = m.file(library, "song.mp3", 4);
    NodeID app = m.package(NodeID::root, "Foo.app");
    NodeID contents = m.folder(app, "Contents");
    NodeID binary = m.file(contents, "binary", 100);
    NodeID sub = m.folder(NodeID::root, "sub");
    NodeID deepLibrary = m.folder(sub, "Library"); // not top level: no rule
    NodeID deepPlist = m.file(deepLibrary, "x.plist", 1);
    // The third argument gives the folder 20 bytes that belong to no listed child. They need a
    // category too, or the totals would not add up to the folder's size.
    NodeID mystery = m.folder(NodeID::root, "mystery", 20); // own bytes, no rule
    NodeID mysteryText = m.file(mystery, "a.txt", 6);
    NodeID movies = m.folder(NodeID::root, "Movies", 8); // own bytes, weak video
    NodeID gif = m.file(movies, "cat.gif", 2);
    // Must stay the last member: finish() turns the rows appended so far into the tree, and a
    // member added below it would not be in there.
    std::shared_ptr<const ScanTree> tree = m.finish();
};

TEST(ContentMap, EveryNodeOfTheFixtureGetsItsCategory) {
    const HomeTree t;
    const ContentMap content(*t.tree);
    // "prefs.plist" and "x.plist" show the top-level condition at work. Neither has a category by
    // its extension, so the first takes the weak system rule of the top-level Library, while the
    // second lies in a Library one level deeper, finds no rule and becomes other. The root has no
    // answer because its largest share, photos with 102 of 468 bytes, is below half.
    const std::vector<std::pair<NodeID, std::optional<C>>> expected{
        {t.docPhoto, C::photos},    // weak folder rule: the file rule wins
        {t.docNotes, C::documents}, // weak folder rule fills in
        {t.docReport, C::documents},
        {t.logo, C::developer}, // strong folder rule decides
        {t.modulePhoto, C::developer},
        {t.blob, C::caches}, // a deeper strong rule takes over
        {t.looseNotes, C::other},
        {t.rotatedLog, C::logs},
        {t.script, C::developer}, // developer folders take over inside an AI folder
        {t.clip, C::ai},          // a weak rule does not
        {t.recording, C::ai},     // nor a strong video rule
        {t.cursorLog, C::logs},
        {t.cursorCache, C::caches},
        {t.varLogFile, C::logs},
        {t.libraryCache, C::caches},
        {t.prefs, C::system},
        {t.song, C::music},
        {t.binary, C::apps}, // a package's rule reaches through plain folders inside
        {t.deepPlist, C::other},
        {t.mysteryText, C::documents},
        {t.gif, C::photos},
        // Folders answer their dominant category.
        {t.documents, C::photos},      // 100 of 180
        {t.nodeModules, C::developer}, // 50 of 75
        {t.web, C::developer},
        {t.cursor, C::ai}, // 30 of 46
        {t.var, C::logs},
        {t.library, nullopt}, // 5 of 11 is less than half
        {t.app, C::apps},
        {t.sub, C::other},
        {t.mystery, C::other}, // its own 20 bytes against 6
        {t.movies, C::video},  // its own 8 bytes take its weak rule's category
        {NodeID::root, nullopt},
    };
    for (const auto& [node, category] : expected) {
        EXPECT_EQ(content.category(node), category) << t.tree->relativePath(node);
    }
}

TEST(ContentMap, FolderTotalsOfTheFixture) {
    const HomeTree t;
    const ContentMap content(*t.tree);
    // The numbers can be traced by hand. The 80 document bytes of Documents are "notes" with 50,
    // filled in by the weak rule, and "report.pdf" with 30. The 30 AI bytes of ".cursor" are the
    // clip with 13 and the recording with 17. Own bytes count as well: Movies has 8 for video
    // beside the 2 of its GIF. A file answers with its size under its single category.
    const std::vector<std::pair<NodeID, ContentTotals>> expected{
        {t.documents, totalsOf({{C::photos, 100}, {C::documents, 80}})},
        {t.web, totalsOf({{C::developer, 50}, {C::caches, 25}})},
        {t.cursor, totalsOf({{C::developer, 11}, {C::ai, 30}, {C::logs, 3}, {C::caches, 2}})},
        {t.library, totalsOf({{C::caches, 5}, {C::system, 2}, {C::music, 4}})},
        {t.mystery, totalsOf({{C::other, 20}, {C::documents, 6}})},
        {t.movies, totalsOf({{C::video, 8}, {C::photos, 2}})},
        {t.logo, totalsOf({{C::developer, 40}})},
        {NodeID::root, totalsOf({{C::photos, 102},
                                 {C::documents, 86},
                                 {C::developer, 61},
                                 {C::caches, 32},
                                 {C::other, 28},
                                 {C::logs, 15},
                                 {C::ai, 30},
                                 {C::system, 2},
                                 {C::music, 4},
                                 {C::apps, 100},
                                 {C::video, 8}})},
    };
    for (const auto& [node, totals] : expected) {
        EXPECT_EQ(content.totals(node, *t.tree), totals) << t.tree->relativePath(node);
    }
}

// Keeping totals for each folder costs memory, so a map may keep few and work out the rest by
// walking the subtree on request. Both ways must give the same numbers.
TEST(ContentMap, StoredAndWalkedTotalsAgree) {
    const HomeTree t;
    const ContentMap walked(*t.tree);
    const ContentMap stored(*t.tree, 0); // every folder keeps its totals
    // Proves that the first map really walks: it has stored totals for one folder, so the
    // comparison below is not between two sets of stored values.
    EXPECT_EQ(walked.map().storedTotalsCount(), 1u);
    for (std::int32_t row = 0; row < t.tree->nodeCount(); ++row) {
        const NodeID node{row};
        EXPECT_EQ(walked.totals(node, *t.tree), stored.totals(node, *t.tree)) << t.tree->relativePath(node);
        EXPECT_EQ(walked.category(node), stored.category(node));
        // The categories of a node must add up to its allocated size, so no byte is lost or
        // counted twice on the way up.
        std::int64_t sum = 0;
        for (const auto bytes : walked.totals(node, *t.tree).bytes)
            sum += bytes;
        EXPECT_EQ(sum, t.tree->allocated(node)) << t.tree->relativePath(node);
    }
}

// By their extensions the two files would be music and video. The strong rule of the root decides
// for both, so all 4 + 6 bytes are caches.
TEST(ContentMap, ARootWithAStrongRuleDecidesEverything) {
    // A weak rule below the root, here the top-level "Library", does not override it.
    FixtureTree m("Caches");
    const NodeID library = m.folder(NodeID::root, "Library");
    const NodeID song = m.file(library, "a.mp3", 4);
    const NodeID movie = m.file(NodeID::root, "b.mov", 6);
    const auto tree = m.finish();
    const ContentMap content(*tree);
    EXPECT_EQ(content.category(song), C::caches);
    EXPECT_EQ(content.category(movie), C::caches);
    EXPECT_EQ(content.category(library), C::caches);
    EXPECT_EQ(content.totals(NodeID::root, *tree), totalsOf({{C::caches, 10}}));
}

// The shares are weights, not byte counts. The 100 own bytes are split 3 to 1, which gives 75 for
// photos and 25 for music. The listed file keeps its own category and is not part of the split.
// Photos then lead with 75 of 110 bytes, more than half.
TEST(ContentMap, ContentRestsSplitAFoldersOwnBytes) {
    FixtureTree m;
    const NodeID kept = m.folder(NodeID::root, "kept", 100);
    m.file(kept, "a.mp4", 10);
    const auto tree = m.finish();
    BucketMap::RestShares rests;
    // The shares are attached to the folder through its row number.
    rests.append(kept.rawValue, std::vector<BucketShare>{{rawValue(C::photos), 3}, {rawValue(C::music), 1}});
    const ContentMap content(*tree, rests);
    EXPECT_EQ(content.totals(kept, *tree), totalsOf({{C::video, 10}, {C::photos, 75}, {C::music, 25}}));
    EXPECT_EQ(content.category(kept), C::photos);
}

// A tree can bring along a record of what its folders' own bytes consist of. The map uses that by
// default, and a record passed to the constructor replaces it entirely and is not merged with it.
TEST(ContentMap, UsesTheTreesOwnContentRestsUnlessOthersAreGiven) {
    FixtureTree m;
    const NodeID kept = m.folder(NodeID::root, "kept", 4'000'000);
    m.file(kept, "a.mp4", 10);
    // One entry per row: the root, "kept" and its file.
    auto carried = std::make_shared<RestBuckets>();
    // Entries are matched to rows by position, so rows without parts still need an empty entry.
    // Without the one for the root, the parts of "kept" would land on the wrong row.
    carried->append({});
    // The parts cover the same 4,000,000 bytes under two modes. The content parts count for this
    // map and the modified part must be passed over, otherwise the own bytes would be spread over
    // too large a sum.
    const std::array keptParts{RestPart{RestMode::content, rawValue(C::photos), 3'000'000},
                               RestPart{RestMode::content, rawValue(C::music), 1'000'000},
                               RestPart{RestMode::modified, 0, 4'000'000}};
    carried->append(keptParts);
    carried->append({});
    const auto tree = m.finish(carried);

    const ContentMap own(*tree);
    EXPECT_EQ(own.totals(kept, *tree),
              totalsOf({{C::video, 10}, {C::photos, 3'000'000}, {C::music, 1'000'000}}));

    RestBuckets given;
    given.append({});
    // A single part of 1 byte takes the whole 4,000,000 own bytes, because the size of a part
    // matters only in relation to the others.
    const std::array givenParts{RestPart{RestMode::content, rawValue(C::ai), 1}};
    given.append(givenParts);
    given.append({});
    const ContentMap replaced(*tree, given);
    EXPECT_EQ(replaced.totals(kept, *tree), totalsOf({{C::video, 10}, {C::ai, 4'000'000}}));
    EXPECT_EQ(replaced.category(kept), C::ai);
}

// Row numbers below zero or past the end must give an empty answer and not read outside the
// columns. The first invalid row is nodeCount() itself.
TEST(ContentMap, NodesOutsideTheMapHaveNoCategory) {
    const HomeTree t;
    const ContentMap content(*t.tree);
    EXPECT_EQ(content.category(NodeID{-1}), nullopt);
    EXPECT_EQ(content.category(NodeID{t.tree->nodeCount()}), nullopt);
    EXPECT_EQ(content.totals(NodeID{t.tree->nodeCount() + 5}, *t.tree), ContentTotals{});

    // A tree of just the root holds no bytes, so there is no largest category to name.
    FixtureTree rootOnly;
    const auto single = rootOnly.finish();
    const ContentMap lone(*single);
    EXPECT_EQ(lone.category(NodeID::root), nullopt);
    EXPECT_EQ(lone.totals(NodeID::root, *single), ContentTotals{});
}

// The label is taken from the tree by a static function, without a ContentMap. The PSD inside
// node_modules is therefore still a Photoshop document although its category is developer. A rule
// without a label, as for the top-level Library, gives none, the same as no rule.
TEST(ContentMap, FormatLabels) {
    const HomeTree t;
    struct Case {
        NodeID node;
        std::optional<std::string_view> label;
    };
    for (const auto& [node, label] : {
             Case{t.logo, "Photoshop document"}, // its category plays no part
             Case{t.nodeModules, "JavaScript packages"},
             Case{t.cursor, "Cursor data"},
             Case{t.app, "Application"},
             Case{t.contents, nullopt},
             Case{t.library, nullopt},
             Case{t.deepLibrary, nullopt},
             Case{t.clip, nullopt},
             Case{NodeID::root, nullopt},
         }) {
        EXPECT_EQ(ContentMap::formatLabel(node, *t.tree), label) << t.tree->relativePath(node);
    }
}

// Shares are sorted by size, and equal sizes fall back to the raw order of the categories, so
// video comes before documents at 5 bytes each. Without that second key the order of equal shares
// could change between runs. Zero and negative amounts are left out.
TEST(ContentMap, SharesLargestFirstInRawOrder) {
    const auto totals = totalsOf({{C::video, 5}, {C::photos, 0}, {C::documents, 5}, {C::other, 9}});
    EXPECT_EQ(ContentMap::shares(totals),
              (std::vector<ContentShare>{{C::other, 9}, {C::video, 5}, {C::documents, 5}}));
    EXPECT_TRUE(ContentMap::shares(ContentTotals{}).empty());
    EXPECT_TRUE(ContentMap::shares(totalsOf({{C::ai, -3}})).empty());
    EXPECT_EQ(ContentMap::totals(C::documents, totals), 5);
    EXPECT_EQ(ContentMap::totals(C::photos, totals), 0);
}

/// Home-like folders, added straight under the root as often as asked: each copy holds the same rows in
/// the same order, so row r of the first copy is row r + k × (rows per copy) of copy k.
std::shared_ptr<const ScanTree> repeatedHomes(std::int32_t copies, std::int32_t& rowsPerCopy) {
    FixtureTree m;
    for (std::int32_t copy = 0; copy < copies; ++copy) {
        const NodeID documents = m.folder(NodeID::root, "Documents");
        m.file(documents, "photo.jpg", 100);
        m.file(documents, "notes", 50);
        // The inner call runs first, so "web" gets its row before "node_modules". The nested calls
        // below keep parents ahead of their children in the same way.
        const NodeID nodeModules = m.folder(m.folder(NodeID::root, "web"), "node_modules");
        m.file(nodeModules, "logo.psd", 40);
        m.file(m.folder(nodeModules, "Caches"), "blob.bin", 25);
        m.file(NodeID::root, "system.log.0", 3);
        const NodeID cursor = m.folder(NodeID::root, ".cursor");
        m.file(m.folder(cursor, "node_modules"), "index.js", 11);
        m.file(m.folder(cursor, "Movies"), "clip.mp4", 13);
        const NodeID library = m.folder(NodeID::root, "Library");
        m.file(m.folder(library, "Caches"), "c.dat", 5);
        m.file(library, "prefs.plist", 2);
        m.file(m.folder(m.package(NodeID::root, "Foo.app"), "Contents"), "binary", 100);
        m.file(m.folder(m.folder(NodeID::root, "sub"), "Library"), "x.plist", 1);
        m.file(m.folder(NodeID::root, "mystery", 20), "a.txt", 6);
        m.file(m.folder(NodeID::root, "Movies", 8), "cat.gif", 2);
    }
    auto tree = m.finish();
    // The root is shared by the copies, so it is taken off before dividing. One copy has 28 rows,
    // and a tree with a single copy has 29.
    rowsPerCopy = (tree->nodeCount() - 1) / copies;
    return tree;
}

TEST(ContentMap, ALargeTreeMapsEveryPartAsASmallOneDoes) {
    // A large tree is classified and summed in slices on several threads; a small one on one thread.
    std::int32_t rowsPerCopy = 0;
    // This call also fills in rowsPerCopy, which the next line divides by, so it has to run first.
    const auto small = repeatedHomes(1, rowsPerCopy);
    // The division rounds down, and the three extra copies lift the tree safely over the limit.
    // With a limit of 100 rows, 100 / 28 gives 3, so 6 copies with 169 rows would be built.
    const auto copies = static_cast<std::int32_t>(ParallelPass::smallestParallelRows) / rowsPerCopy + 3;
    const auto large = repeatedHomes(copies, rowsPerCopy);
    // Below the limit the large tree would take the single-thread path too, and the comparison
    // would prove nothing about the slices, so the test stops here.
    ASSERT_GE(static_cast<std::size_t>(large->nodeCount()), ParallelPass::smallestParallelRows);
    // Every folder keeps its totals, so that all of them come from the build.
    const ContentMap one(*small, 0);
    const ContentMap many(*large, 0);
    // Stops after the first copy with a failure, since a fault in the slices would otherwise print
    // a message for thousands of rows.
    for (std::int32_t copy = 0; copy < copies && !HasFailure(); ++copy) {
        // Starts at row 1 because the root belongs to no copy and its totals differ between the
        // two trees. Row 5 in copy 2 is compared as row 5 + 2 × 28 = 61.
        for (std::int32_t row = 1; row < small->nodeCount(); ++row) {
            const NodeID alone{row};
            const NodeID inCopy{row + copy * rowsPerCopy};
            EXPECT_EQ(many.category(inCopy), one.category(alone))
                << "copy " << copy << ", " << small->relativePath(alone);
            EXPECT_EQ(many.totals(inCopy, *large), one.totals(alone, *small))
                << "copy " << copy << ", " << small->relativePath(alone);
        }
    }
}

// Classifying in pieces must not depend on where the pieces end. A step of 1 pauses after each
// row, so a folder and its first child fall into different calls, and the child's result has to
// build on what was kept from the earlier one.
TEST(ContentMap, ColumnsMadeWhileTheTreeGrowsGiveTheMapOfTheFinishedTree) {
    // The rows of the home fixture are classified a few at a time while they are appended, as a scan
    // does between its rounds; the pause points are taken every `step` rows (0: once, at the end).
    for (const std::size_t step : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{17}}) {
        SCOPED_TRACE(step);
        HomeTree reference;
        FixtureTree m;
        ContentColumns columns;
        const auto maybeExtend = [&] {
            // The builder's whole columns are passed each time, not just the new rows, so extend()
            // has to go on from the rows it already holds.
            const auto& b = m.builder();
            if (step != 0 && b.parents.size() % step == 0)
                columns.extend(b.names, b.parents, b.kinds);
        };
        // The same rows as the home fixture, appended in its order.
        const auto& tree = *reference.tree;
        // Maps a row of the reference tree to its node in the new one. The lookup of a parent
        // works because parents stand before their children in the tree, so the entry exists by
        // then.
        std::vector<NodeID> rows{NodeID::root};
        for (std::int32_t row = 1; row < tree.nodeCount(); ++row) {
            const NodeID node{row};
            const NodeID parent = rows[static_cast<std::size_t>(tree.parent(node)->rawValue)];
            if (isFolderLike(tree.kind(node))) {
                // Own bytes are passed as 0, so "mystery" and "Movies" lose the bytes they have in
                // the fixture. This does no harm because the totals compared below both come from
                // the new tree. The kind is carried over so that a package stays a package.
                rows.push_back(m.folder(parent, tree.name(node), 0, tree.kind(node)));
            } else {
                rows.push_back(m.file(parent, tree.name(node), tree.allocated(node)));
            }
            maybeExtend();
        }
        // Picks up the rows since the last pause, and with step 0 it classifies them all. It has
        // to run before finish() takes the builder's rows.
        columns.extend(m.builder().names, m.builder().parents, m.builder().kinds);
        const auto grown = m.finish();
        // The checks below use the same row numbers in both trees, so the test cannot go on if the
        // counts differ.
        ASSERT_EQ(grown->nodeCount(), tree.nodeCount());

        const ContentMap made(*grown, std::move(columns));
        const ContentMap afterwards(*grown);
        for (std::int32_t row = 0; row < grown->nodeCount(); ++row) {
            const NodeID node{row};
            EXPECT_EQ(made.category(node), afterwards.category(node)) << grown->relativePath(node);
            EXPECT_EQ(made.totals(node, *grown), afterwards.totals(node, *grown))
                << grown->relativePath(node);
        }
        // And the fixture's expectations hold for the columns made on the way.
        EXPECT_EQ(made.category(NodeID{reference.logo.rawValue}), C::developer);
        // The node numbers of the fixture are valid here because the rows were appended in the
        // same order.
        EXPECT_EQ(made.category(NodeID{reference.clip.rawValue}), C::ai);
    }
}

// Prepared columns may be empty or may belong to a shorter tree. The map must then classify the
// rows itself: in the other tree row 1 is a movie, while in the fixture it is the Documents
// folder, so taking those columns over would give wrong answers.
TEST(ContentMap, ColumnsThatDoNotCoverTheTreeAreMadeAgain) {
    const HomeTree t;
    const ContentMap reference(*t.tree);
    ContentColumns part;
    FixtureTree other;
    other.file(NodeID::root, "movie.mp4", 5);
    part.extend(other.builder().names, other.builder().parents, other.builder().kinds);
    // Taken by value because the elements of an initializer list are const and the body moves from
    // its copy.
    for (ContentColumns columns : {ContentColumns(), part}) {
        const ContentMap content(*t.tree, std::move(columns));
        for (std::int32_t row = 0; row < t.tree->nodeCount(); ++row) {
            EXPECT_EQ(content.category(NodeID{row}), reference.category(NodeID{row}));
            EXPECT_EQ(content.totals(NodeID{row}, *t.tree), reference.totals(NodeID{row}, *t.tree));
        }
    }
}

// The dominant category needs at least half of the bytes. Exactly half is enough, and in a tie of
// 50 to 50 the category that comes first in raw order wins, here video. With 40 of 100 the largest
// share is too small, so there is no answer, and the same goes for empty totals.
TEST(ContentTotals, DominantCategory) {
    EXPECT_EQ(totalsOf({{C::music, 60}, {C::video, 40}}).dominantCategory(), C::music);
    EXPECT_EQ(totalsOf({{C::music, 50}, {C::video, 50}}).dominantCategory(), C::video);
    EXPECT_EQ(totalsOf({{C::apps, 40}, {C::ai, 30}, {C::logs, 30}}).dominantCategory(), nullopt);
    EXPECT_EQ(ContentTotals{}.dominantCategory(), nullopt);
}

} // namespace
} // namespace sablemere
