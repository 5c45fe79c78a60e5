/*
 * Runs the model's scan over a small real directory tree and checks the result against what lstat
 * reports for the same files. The fixture's constructor builds the tree and sets it as the source,
 * so each test body begins with a source and no scan started. One test scans, walks into folders,
 * deletes the current one and scans again; the other closes the result right after starting.
 */
#include "Ferrowind/Model/AppModel.hpp"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Platform/AccessScope.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

using sablemere::NodeID;
using testing::AppModelTest;

// The whole road with the real scanner on a temporary tree: A/B/C with a file at each level.
class RealScanTest : public AppModelTest {
protected:
    RealScanTest() {
        // create_directories makes missing parents too, so the first pass also creates the scanned
        // root.
        for (const char* folder : {"A", "A/B", "A/B/C"}) std::filesystem::create_directories(scanned() + "/" + folder);
        write("A/a.txt", 3000);
        write("A/B/b.txt", 20000);
        write("A/B/C/c.txt", 5000);
        model().makeScanner = AppEnvironment::defaultScanner();
        model().setSource(folderSource(scanned()));
    }

    std::string scanned() const { return path("scanned"); }
    // An ofstream creates no folders and fails silently here, so the parent folder must already
    // exist.
    void write(const std::string& relative, std::size_t bytes) const {
        std::ofstream(scanned() + "/" + relative) << std::string(bytes, 'x');
    }
    /// Bytes on disk of the files below the root (a folder's size is what it holds), and the number of items.
    std::pair<std::int64_t, std::int64_t> onDisk() const {
        // The iterator leaves out the root itself, so the tree as built gives 6 items: three
        // folders and three files.
        std::int64_t bytes = 0, items = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(scanned())) {
            struct stat status {};
            ::lstat(entry.path().c_str(), &status);
            bytes += static_cast<std::int64_t>(status.st_blocks) * 512;  // a folder's own blocks count, as du counts them
            ++items;
        }
        return {bytes, items};
    }
    // Looks in the tree the model holds at the call, so an id has to be asked for again after a
    // rescan.
    NodeID nodeAt(const std::string& relative) const {
        const auto node = model_().tree()->node(scanned() + "/" + relative);
        EXPECT_TRUE(node.has_value()) << relative;
        return node.value_or(NodeID::root);
    }
    AppModel& model_() const { return const_cast<RealScanTest*>(this)->model(); }
};

TEST_F(RealScanTest, AScanEndsInAResultAndARescanKeepsThePlace) {
    QSignalSpy scans(&model(), &AppModel::scanChanged);
    QSignalSpy sessions(&model(), &AppModel::sessionChanged);
    model().startScan();
    ASSERT_NE(model().scan(), nullptr);
    ASSERT_TRUE(waitForScanToEnd());
    EXPECT_EQ(scans.count(), 2) << "set, then cleared";
    EXPECT_EQ(sessions.count(), 1);
    ASSERT_NE(model().session(), nullptr);
    const auto [bytes, items] = onDisk();
    EXPECT_EQ(model().resultState()->itemCount, items);
    const auto& tree = *model().resultState()->tree;
    std::int64_t childBytes = 0;
    // The root's own blocks are missing from onDisk(), hence the sum over its children; A is the
    // only one and holds everything else.
    for (NodeID child : tree.children(NodeID::root)) childBytes += tree.allocated(child);
    EXPECT_EQ(childBytes, bytes);
    EXPECT_EQ(log.linesContaining("performance: scan complete: " + std::to_string(items) + " objects in ").size(), 1u);

    // Inside A/B/C, which is then deleted; the folder history runs through it.
    model().navigator().open(nodeAt("A"));
    model().navigator().open(nodeAt("A/B/C"));
    // Going back leaves A current with A/B/C ahead; opening A/B/C again drops that forward entry
    // and leaves root and A behind.
    model().navigator().goBack();
    model().navigator().open(nodeAt("A/B/C"));
    ASSERT_EQ(model().navigator().backStack().size(), 2u);
    std::filesystem::remove_all(scanned() + "/A/B/C");

    ResultSession* before = model().session();
    model().startScan();
    EXPECT_EQ(model().resultState()->notice, ResultState::Notice::rescanning());
    // The spy needs a live run, so it is attached after startScan and before the wait, at whose
    // end the run is cleared.
    QSignalSpy previews(model().scan(), &ScanRun::previewChanged);
    ASSERT_TRUE(waitForScanToEnd());
    EXPECT_EQ(previews.count(), 0) << "a rescan over a result shows no previews";
    EXPECT_NE(model().session(), before);
    EXPECT_EQ(model().resultState()->notice, std::nullopt);
    // A/B/C is gone, so the place moves up to its nearest surviving folder, while the back stack
    // keeps root and A.
    EXPECT_EQ(model().navigator().currentRoot(), nodeAt("A/B"));
    EXPECT_EQ(model().navigator().backStack(), (std::vector<NodeID>{NodeID::root, nodeAt("A")}));
    EXPECT_EQ(model().navigator().forwardStack(), std::vector<NodeID>{});
}

TEST_F(RealScanTest, ClosingMidScanDeliversNothingAndStopsTheAccessOnce) {
    QSignalSpy sessions(&model(), &AppModel::sessionChanged);
    model().startScan();
    model().closeResult();
    // A late result gets twenty rounds of events in which to arrive before its absence is checked.
    for (int i = 0; i < 20; ++i) testing::processPendingEvents();
    EXPECT_EQ(model().session(), nullptr);
    EXPECT_EQ(sessions.count(), 1);
    EXPECT_EQ(machine.accessScope->stops(scanned()), 1u);
    EXPECT_TRUE(machine.accessScope->unbalanced().empty());
}

}  // namespace
}  // namespace ferrowind
