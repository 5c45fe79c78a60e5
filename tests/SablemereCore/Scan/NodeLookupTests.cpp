/*
 * Checks how a path given as text is turned into a node of a finished scan tree. Each test appends
 * names to a TreeBuilder, parents before children, turns it into a tree with a root location, and
 * then compares lookups with the ids that append returned. Two ways in are exercised: the tree's
 * own lookup, which takes a whole path and may consult the disk for links, and the lookup by names
 * below the root. Most trees here are made up, while the two symbolic link tests build real
 * folders, because links can only be resolved on a disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "SablemereCore/Scan/NodeAtRelativePath.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace sablemere;
using sablemere::testing::TemporaryFolder;

namespace {

// The parent must be the root or an id returned by an earlier call. Every entry gets the same
// sizes, so tests using this helper must not depend on the order of siblings.
NodeID add(TreeBuilder& b, NodeID parent, std::string_view name, NodeKind kind = NodeKind::directory) {
    return b.append(parent, name, kind, 1, 1, std::nullopt, {}, {}, false);
}

}  // namespace

TEST(NodeLookup, RootFormsAndPlainPaths) {
    TreeBuilder b("Disk", NodeKind::directory, std::nullopt);
    const NodeID music = add(b, NodeID::root, "Music");
    const NodeID song = add(b, music, "song", NodeKind::file);
    const NodeID cafe = add(b, NodeID::root, "cafe\xCC\x81");
    const auto tree = b.finish(FileURL::directory("/Volumes/Disk/"), ScanCoverage::defaultCoverage(), false);

    struct Case {
        const char* path;
        std::optional<NodeID> expected;
    };
    // The root is accepted with or without its final slash, and a doubled slash counts as one. A
    // match must end at a component boundary, so "/Volumes/Disk2/x" is outside although it begins
    // with the bytes of "/Volumes/Disk". Case matters, and nothing can lie below a file.
    for (const auto& [path, expected] : {
             Case{"/Volumes/Disk", NodeID::root},
             Case{"/Volumes/Disk/", NodeID::root},
             Case{"/Volumes/Disk//Music/", music},
             Case{"/Volumes/Disk/Music/song", song},
             Case{"/Volumes/Disk/cafe\xCC\x81", cafe},
             Case{"/Volumes/Disk/caf\xC3\xA9", std::nullopt},
             Case{"/System/Volumes/Data/Volumes/Disk/Music", std::nullopt},
             Case{"/Volumes/Disk2/x", std::nullopt},
             Case{"/Volumes/Disk/Music/song/below", std::nullopt},
             Case{"/Volumes/Disk/music", std::nullopt},
             Case{"relative/Disk", std::nullopt},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(tree->node(path), expected) << path;
    }
    // By names alone, below the root, without asking the disk.
    for (const auto& [path, expected] : {
             // The empty path is the root itself. The root's own name is no part of a relative
             // path: "Disk/Music" asks for a child called "Disk", and there is none.
             Case{"", NodeID::root},
             Case{"Music//song/", song},
             Case{"cafe\xCC\x81", cafe},
             Case{"music", std::nullopt},
             Case{"Music/song/below", std::nullopt},
             Case{"Disk/Music", std::nullopt},
         }) {
        EXPECT_EQ(nodeAtRelativePath(*tree, path), expected) << path;
    }
    // Names compare by their bytes; only a typed path may find the one name that differs in normalisation.
    EXPECT_EQ(nodeAtRelativePath(*tree, "caf\xC3\xA9"), std::nullopt);
    // The tree holds "e" followed by the combining accent (CC 81), the question holds the single
    // character (C3 A9). Both spell the same text, so the typed match accepts the only candidate
    // where the default match refused it.
    EXPECT_EQ(nodeAtRelativePath(*tree, "caf\xC3\xA9", NameMatch::typed), cafe);
    EXPECT_EQ(tree->node("/Volumes/Disk/caf\xC3\xA9", NameMatch::typed), cafe);
}

TEST(NodeLookup, ATypedNameFindsItsOtherNormalisationOnlyWhenThatIsTheOnlyOne) {
    // "é" precomposed, "e" with a combining accent, and the same with the accent written twice over in
    // another order of marks ("ệ" as e + dot below + circumflex and e + circumflex + dot below).
    TreeBuilder b("Disk", NodeKind::directory, std::nullopt);
    const NodeID composed = add(b, NodeID::root, "caf\xC3\xA9");
    const NodeID decomposed = add(b, NodeID::root, "cafe\xCC\x81");
    // Dot below is CC A3 and circumflex is CC 82. Canonical ordering puts the dot first, so both
    // spellings normalise to the same character even though their bytes differ.
    const NodeID dotFirst = add(b, NodeID::root, "e\xCC\xA3\xCC\x82");
    const NodeID hatFirst = add(b, NodeID::root, "e\xCC\x82\xCC\xA3");
    // The counterpart without a rival: the only name in the tree that normalises to this text.
    const NodeID lone = add(b, NodeID::root, "na\xC3\xAFve");
    const auto tree = b.finish(FileURL::directory("/Volumes/Disk/"), ScanCoverage::defaultCoverage(), false);
    struct Case {
        const char* path;
        std::optional<NodeID> exact, typed;
    };
    for (const auto& [path, exact, typed] : {
             // A name with exactly the asked bytes wins in both modes, even when a sibling is
             // equal after normalisation. The typed rule matters only once the exact comparison
             // has found nothing.
             Case{"caf\xC3\xA9", composed, composed},
             Case{"cafe\xCC\x81", decomposed, decomposed},
             Case{"e\xCC\xA3\xCC\x82", dotFirst, dotFirst},
             Case{"e\xCC\x82\xCC\xA3", hatFirst, hatFirst},
             // "ệ" precomposed: two names differ from it only in normalisation, so it means neither.
             Case{"\xE1\xBB\x87", std::nullopt, std::nullopt},
             Case{"nai\xCC\x88ve", std::nullopt, lone},
             Case{"nai\xCC\x88ve/below", std::nullopt, std::nullopt},
         }) {
        EXPECT_EQ(nodeAtRelativePath(*tree, path), exact) << path;
        EXPECT_EQ(nodeAtRelativePath(*tree, path, NameMatch::typed), typed) << path;
    }
}

// The root lies at "/System/Volumes/Data", yet "/Users/ann/Music" must lead into it without that
// prefix. The full spelling has to keep working beside the short one.
TEST(NodeLookup, DataVolumeTreeIsFoundFromShortPaths) {
    TreeBuilder b("Data", NodeKind::directory, std::nullopt);
    const NodeID users = add(b, NodeID::root, "Users");
    const NodeID ann = add(b, users, "ann");
    const NodeID music = add(b, ann, "Music");
    const auto tree = b.finish(FileURL::directory("/System/Volumes/Data"), ScanCoverage::defaultCoverage(), false);
    EXPECT_EQ(tree->node("/Users/ann/Music"), music);
    EXPECT_EQ(tree->node("/System/Volumes/Data/Users/ann"), ann);
}

// Both links lie outside the scanned root, so comparing the text of a path with the root's path
// can't succeed and the links have to be resolved first.
TEST(NodeLookup, SymbolicLinksAreFollowedThroughRealPaths) {
    const TemporaryFolder temporary("lookup");
    const auto root = temporary.path() / "root";
    std::filesystem::create_directories(root / "real" / "sub");
    std::filesystem::create_directory_symlink(root / "real", temporary.path() / "toReal");
    std::filesystem::create_directory_symlink(root / "real" / "sub", temporary.path() / "toSub");

    TreeBuilder b("root", NodeKind::directory, std::nullopt);
    const NodeID real = add(b, NodeID::root, "real");
    const NodeID sub = add(b, real, "sub");
    // Exists in the tree but is never created on disk, like an item deleted after the scan.
    const NodeID gone = add(b, sub, "gone", NodeKind::file);
    const auto tree = b.finish(FileURL::directory(root.string()), ScanCoverage::defaultCoverage(), false);

    EXPECT_EQ(tree->node((temporary.path() / "toReal" / "sub").string()), sub);
    EXPECT_EQ(tree->node((temporary.path() / "toSub").string()), sub);
    // The full path can't be resolved, because its last component is missing on disk. The folder
    // that does exist has to be resolved, giving "real/sub", and the remaining name looked up in
    // the tree.
    EXPECT_EQ(tree->node((temporary.path() / "toReal" / "sub" / "gone").string()), gone);
    EXPECT_EQ(tree->node((root / "real" / "sub" / "gone").string()), gone);
    EXPECT_EQ(tree->node((temporary.path() / "toReal" / "nothing").string()), std::nullopt);
}

// The reverse case: here the tree's own root is spelled through a link and the question uses the
// real path. Both sides must be brought to the same real location before they can match.
TEST(NodeLookup, TreeRootedAtASymlinkIsFoundFromTheRealPath) {
    const TemporaryFolder temporary("lookup");
    const auto root = temporary.path() / "root";
    std::filesystem::create_directories(root / "inside");
    std::filesystem::create_directory_symlink(root, temporary.path() / "rootLink");

    TreeBuilder b("rootLink", NodeKind::directory, std::nullopt);
    const NodeID inside = add(b, NodeID::root, "inside");
    const auto tree = b.finish(FileURL::directory((temporary.path() / "rootLink").string()),
                               ScanCoverage::defaultCoverage(), false);
    EXPECT_EQ(tree->node(root.string()), NodeID::root);
    EXPECT_EQ(tree->node((root / "inside").string()), inside);
    EXPECT_EQ(tree->node((temporary.path() / "rootLink" / "inside").string()), inside);
}

TEST(NodeLookup, AFolderOfManyChildrenFindsTheFirstMatchInChildOrder) {
    // Two large folders read in turns, so that their children's ids interleave; each name finds its own
    // bytes, and a typed name that matches none finds the one that differs only in normalisation.
    TreeBuilder b("Disk", NodeKind::directory, std::nullopt);
    const NodeID left = add(b, NodeID::root, "left");
    const NodeID right = add(b, NodeID::root, "right");
    NodeID leftDecomposed, leftComposed, rightOnly, last;
    for (int i = 0; i < 6000; ++i) {
        const std::string name = "file " + std::to_string(i);
        // Sizes rise from 100 to 6099 with the loop. The decomposed name gets 50,000, more than
        // any sibling, and the composed one gets 10, less than any, which places them at opposite
        // ends of the child order.
        last = b.append(left, name, NodeKind::file, 100 + i, 100 + i, std::nullopt, {}, {}, false);
        if (i == 2000) leftDecomposed = b.append(left, "cafe\xCC\x81", NodeKind::file, 50'000, 1, std::nullopt, {}, {}, false);
        if (i == 4000) leftComposed = b.append(left, "caf\xC3\xA9", NodeKind::file, 10, 1, std::nullopt, {}, {}, false);
        // Appended in the same round as the left file, so neither folder's children have
        // consecutive ids.
        const NodeID other = b.append(right, name, NodeKind::file, 1, 1, std::nullopt, {}, {}, false);
        if (i == 3000) rightOnly = other;
    }
    const auto tree = b.finish(FileURL::directory("/Volumes/Disk/"), ScanCoverage::defaultCoverage(), false);
    // Stops here if the largest child isn't first, since the cases below rely on the decomposed
    // name being met before the composed one.
    ASSERT_EQ(tree->children(left)[0], leftDecomposed);

    struct Case {
        const char* path;
        std::optional<NodeID> expected;
    };
    for (const auto& [path, expected] : {
             // The composed name must be found although its decomposed twin comes first among the
             // children: a search that stopped at the first name equal after normalisation would
             // return the wrong node.
             Case{"/Volumes/Disk/left/caf\xC3\xA9", leftComposed},
             Case{"/Volumes/Disk/left/cafe\xCC\x81", leftDecomposed},
             Case{"/Volumes/Disk/left/file 5999", last},
             Case{"/Volumes/Disk/right/file 3000", rightOnly},
             Case{"/Volumes/Disk/right/caf\xC3\xA9", std::nullopt},
             Case{"/Volumes/Disk/left/file 6000", std::nullopt},
         }) {
        EXPECT_EQ(tree->node(path), expected) << path;
    }
    // Guards the cases above, which would prove nothing if both names had ended up as one node.
    EXPECT_NE(leftComposed, leftDecomposed);
    // The right folder has no form of this name, so even a typed match must not pick up the one in
    // its neighbour.
    EXPECT_EQ(tree->node("/Volumes/Disk/right/caf\xC3\xA9", NameMatch::typed), std::nullopt);
}
