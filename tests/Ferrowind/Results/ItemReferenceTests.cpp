#include "Ferrowind/Results/ItemReference.hpp"

#include <gtest/gtest.h>

#include "Support/ItemFixtureTree.hpp"

using namespace ferrowind;
using sablemere::NodeID;
using sablemere::testing::ItemFixtureTree;

TEST(ItemReference, FindsTheItemAgainInAnotherTreeByItsPath) {
    const ItemFixtureTree first("/home/ann");
    const auto reference = ItemReference::make(first.tree, first.report);
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->path(), "/home/ann/Documents/report.txt");
    EXPECT_EQ(reference->kind(), sablemere::NodeKind::file);
    EXPECT_EQ(reference->resolve(first.tree), first.report);

    // A rebuilt tree of the same place: the same path, wherever its row is.
    const ItemFixtureTree second("/home/ann");
    EXPECT_FALSE(reference->isIn(second.tree));
    EXPECT_EQ(reference->resolve(second.tree), second.report);

    // A tree of another place, even one whose rows have the same numbers, has no such item.
    const ItemFixtureTree elsewhere("/home/bob");
    EXPECT_EQ(reference->resolve(elsewhere.tree), std::nullopt);
    EXPECT_EQ(reference->resolve(nullptr), std::nullopt);

    // Nodes outside the tree are refused when taken, never looked up.
    EXPECT_FALSE(ItemReference::make(first.tree, NodeID{first.tree->nodeCount()}));
    EXPECT_FALSE(ItemReference::make(first.tree, NodeID{-1}));
    EXPECT_FALSE(ItemReference::make(nullptr, NodeID::root));
}
