#include "SablemereCore/Maps/ColorGroup.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentCategory.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Scan/FolderRanking.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

#include <gtest/gtest.h>

using namespace sablemere;

namespace {

struct Fixture {
    TreeBuilder builder{"scan", NodeKind::directory, std::nullopt};

    NodeID folder(NodeID parent, std::string_view name, NodeKind kind = NodeKind::directory) {
        return builder.append(parent, name, kind, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, false);
    }
    NodeID file(NodeID parent, std::string_view name, std::int64_t bytes) {
        return builder.append(parent, name, NodeKind::file, bytes, bytes, std::nullopt, std::nullopt, std::nullopt,
                              false);
    }
    std::shared_ptr<const ScanTree> finish() {
        return builder.finish(FileURL::directory("/scan"), ScanCoverage::defaultCoverage(), true);
    }
};

std::vector<std::string> names(const ScanTree& tree, const std::vector<NodeID>& nodes) {
    std::vector<std::string> out;
    for (NodeID n : nodes) out.emplace_back(tree.name(n));
    return out;
}

std::vector<std::string> names(const ScanTree& tree, const std::vector<std::pair<NodeID, std::int64_t>>& nodes) {
    std::vector<std::string> out;
    for (const auto& [n, bytes] : nodes) out.push_back(std::string(tree.name(n)) + "=" + std::to_string(bytes));
    return out;
}

}  // namespace

TEST(FolderRanking, MinimumSizeMeetsAtOneHundredGigabytes) {
    struct Case {
        std::int64_t allocated, minimum;
    };
    for (const auto& c : {Case{0, 50'000'000}, Case{99'999'999'999, 50'000'000}, Case{100'000'000'000, 50'000'000},
                          Case{1'000'000'000'000, 500'000'000}}) {
        Fixture f;
        f.file(NodeID::root, "f", c.allocated);
        const auto tree = f.finish();
        EXPECT_EQ(FolderRanking::minimumSize(NodeID::root, *tree), c.minimum) << c.allocated;
    }
}

TEST(FolderRanking, LargeFoldersStopWhereNoSubfolderHoldsHalf) {
    Fixture f;
    // Half-held: the walk goes below "Half" and selects its two children.
    const NodeID half = f.folder(NodeID::root, "Half");
    f.file(f.folder(half, "HalfA"), "x", 500);
    f.file(f.folder(half, "HalfB"), "x", 300);
    f.file(half, "loose", 200);
    // Spread: no subfolder holds half, so it stands for itself.
    const NodeID spread = f.folder(NodeID::root, "Spread");
    f.file(f.folder(spread, "S1"), "x", 300);
    f.file(f.folder(spread, "S2"), "x", 300);
    f.file(spread, "loose", 300);
    // A package is selected whatever it holds; so is a folder of files only.
    const NodeID app = f.folder(NodeID::root, "Big.app", NodeKind::package);
    f.file(f.folder(app, "Contents"), "x", 700);
    f.file(f.folder(NodeID::root, "Files"), "x", 400);
    // Its half-holder is below the minimum: nothing for this branch.
    const NodeID thin = f.folder(NodeID::root, "Thin");
    f.file(f.folder(thin, "Tiny"), "x", 180);
    f.file(thin, "a", 90);
    f.file(thin, "b", 90);
    const auto tree = f.finish();

    EXPECT_EQ(names(*tree, FolderRanking::largeFolders(*tree, NodeID::root, 200, 100)),
              (std::vector<std::string>{"Spread", "Big.app", "HalfA", "Files", "HalfB"}));
    EXPECT_EQ(names(*tree, FolderRanking::largeFolders(*tree, NodeID::root, 200, 2)),
              (std::vector<std::string>{"Spread", "Big.app"}));
}

TEST(FolderRanking, DominantPathFollowsNinetyPercent) {
    for (const auto& [inner, expected] : {std::pair{899, 0u}, std::pair{900, 2u}}) {
        Fixture f;
        const NodeID top = f.folder(NodeID::root, "top");
        const NodeID sub = f.folder(top, "sub");
        f.file(f.folder(sub, "leaf"), "x", inner);
        f.file(top, "rest", 1000 - inner);
        const auto tree = f.finish();
        // "sub" holds all of itself in "leaf", so a chain that reaches "sub" also takes "leaf".
        EXPECT_EQ(FolderRanking::dominantPath(top, *tree).size(), expected) << inner;
    }
}

TEST(FolderRanking, GroupFoldersReturnWhereTheGroupDominates) {
    Fixture f;
    const NodeID media = f.folder(NodeID::root, "Media");  // mostly photos, but holds a video folder
    f.file(media, "a.jpg", 700);
    f.file(media, "b.jpg", 700);
    const NodeID clips = f.folder(media, "Clips");
    f.file(clips, "c.mp4", 600);
    const NodeID movies = f.folder(NodeID::root, "Movies");
    f.file(movies, "d.mp4", 900);
    f.file(f.folder(NodeID::root, "Small"), "e.mp4", 50);
    const auto tree = f.finish();

    auto content = std::make_shared<const ContentMap>(*tree, 1);
    const ColorMap colors(*tree, ColorMode::contentType, content, nullptr, Date{0}, Calendar::utc(), nullptr);
    const auto video = FolderRanking::groupFolders(ColorGroup::content(ContentCategory::video), *tree, colors,
                                                   NodeID::root, 100, 100);
    EXPECT_EQ(names(*tree, video), (std::vector<std::string>{"Movies=900", "Clips=600"}));
    EXPECT_EQ(names(*tree, FolderRanking::categoryFolders(ContentCategory::video, *tree, *content, NodeID::root,
                                                           100, 1)),
              std::vector<std::string>{"Movies=900"});
    const ColorMap hidden(*tree, ColorMode::hiddenFromFinder, content, nullptr, Date{0}, Calendar::utc(), nullptr);
    EXPECT_TRUE(FolderRanking::groupFolders(ColorGroup::content(ContentCategory::video), *tree, hidden,
                                            NodeID::root, 100, 100)
                    .empty());
}

TEST(FolderRanking, CachesModeUnknownGroupCountsBytesOutsideCaches) {
    Fixture f;
    const NodeID sixty = f.folder(NodeID::root, "Sixty");  // 60 % caches: looked into
    f.file(f.folder(sixty, "Caches"), "blob", 600);
    f.file(f.folder(sixty, "Work"), "doc.txt", 400);
    const NodeID half = f.folder(NodeID::root, "Half");  // exactly half caches: selected
    f.file(f.folder(half, "Caches"), "blob", 500);
    f.file(half, "doc.txt", 500);
    const auto tree = f.finish();

    auto content = std::make_shared<const ContentMap>(*tree, 1);
    const ColorMap colors(*tree, ColorMode::caches, content, nullptr, Date{0}, Calendar::utc(), nullptr);
    EXPECT_EQ(names(*tree, FolderRanking::groupFolders(ColorGroup::unknown(), *tree, colors, NodeID::root, 100, 100)),
              (std::vector<std::string>{"Half=500", "Work=400"}));
}
