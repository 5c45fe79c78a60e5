#include "Ferrowind/Owners/OwnerNames.hpp"

#include <gtest/gtest.h>

#include "Ferrowind/Results/PathText.hpp"
#include "SablemereCore/Owners/OwnerIndex.hpp"
#include "SablemereCore/Owners/OwnerNameCache.hpp"
#include "Support/ItemFixtureTree.hpp"

using namespace ferrowind;
using sablemere::testing::ItemFixtureTree;

TEST(OwnerNames, OwnerTextsOfFoldersNamedAfterApplications) {
    // The shared cache keeps names for the whole process, so this fixture uses identifiers of its own.
    sablemere::OwnerIndex::App maps;
    maps.id = "org.example.Maps";
    maps.name = "Maps";
    sablemere::OwnerNameCache::shared().setIndex(
        std::make_shared<const sablemere::OwnerIndex>(std::vector<sablemere::OwnerIndex::App>{maps}));

    // Rooted at the real home folder, which the owner rules recognise.
    const ItemFixtureTree f(homePathText());
    const auto& tree = *f.tree;
    EXPECT_EQ(OwnerNames::name("org.example.Maps"), "Maps");
    EXPECT_EQ(OwnerNames::ownerText(f.app, tree), "belongs to Maps");
    EXPECT_EQ(OwnerNames::chainText(f.appCache, tree), "Maps");
    EXPECT_EQ(OwnerNames::ownerText(f.appCache, tree), "part of Maps");
    EXPECT_EQ(OwnerNames::ownerText(f.report, tree), std::nullopt);
    EXPECT_EQ(OwnerNames::chainText(f.report, tree), std::nullopt);
}
