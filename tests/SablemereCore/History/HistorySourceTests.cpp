/*
 * Checks how a scan's scope becomes the key of its history, a volume and a path relative to its
 * mount point, and when two keys are equal.
 */
#include "SablemereCore/History/HistorySource.hpp"

#include <unordered_set>

#include <gtest/gtest.h>

#include "SablemereCore/Scan/ScanScope.hpp"

namespace sablemere {
namespace {

ScanScope scope(std::string root, std::string mountPoint) {
    ScanScope s;
    s.selectedURL = FileURL::directory(root);
    // The root is moved from here, so the copy for selectedURL has to be made first.
    s.scanRoot = FileURL::directory(std::move(root));
    s.mount.mountPoint = std::move(mountPoint);
    return s;
}

TEST(HistorySource, PathIsRelativeToTheVolumesMountPoint) {
    struct Case {
        std::string root;
        std::string mountPoint;
        std::string path;
    };
    for (const Case& c : {Case{"/Volumes/Data/Projects", "/Volumes/Data", "Projects"},
                          Case{"/Volumes/Data", "/Volumes/Data", ""},
                          Case{"/Volumes/Data/", "/Volumes/Data", ""},
                          Case{"/Users/ann/Music", "/", "Users/ann/Music"},
                          Case{"/", "/", ""},
                          // A root outside its mount (a scope made by hand) loses only its leading slashes.
                          Case{"/Volumes/DataX/a", "/Volumes/Data", "Volumes/DataX/a"}}) {
        // The mount point is removed only at a folder boundary: "/Volumes/DataX/a" begins with
        // "/Volumes/Data" as text but keeps its whole path.
        const HistorySource source = HistorySource::of(scope(c.root, c.mountPoint), "KEY");
        EXPECT_EQ(source.path, c.path) << c.root;
        EXPECT_EQ(source.volume, "KEY");
    }
}

TEST(HistorySource, PathsCompareByTheirBytes) {
    // Two folders on Linux, each with its own history.
    const HistorySource composed{"V", "Caf\xC3\xA9"};
    // Looks the same as the name above but spells the accent as a separate mark, so no
    // normalization may merge them.
    const HistorySource decomposed{"V", "Cafe\xCC\x81"};
    EXPECT_NE(composed, decomposed);
    EXPECT_EQ(composed, (HistorySource{"V", "Caf\xC3\xA9"}));
    EXPECT_NE(composed, (HistorySource{"W", "Caf\xC3\xA9"}));
    const std::unordered_set<HistorySource> set{composed, decomposed, {"V", "Caf\xC3\xA9"}, {"V", ""}};
    // Four entries with one repeated: hashing has to agree with equality for the copy to be
    // dropped.
    EXPECT_EQ(set.size(), 3u);
}

}  // namespace
}  // namespace sablemere
