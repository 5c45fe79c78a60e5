#pragma once
// The owner identification stood in for by owners given row by row, for the map tests and the palette tests.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "SablemereCore/Maps/BucketMap.hpp"
#include "SablemereCore/Maps/ColorGroup.hpp"
#include "SablemereCore/Maps/OwnerMapping.hpp"

namespace sablemere::handmade {

/// A stand-in for the owner identification: the owners of a tree are given row by row.
class FakeOwnerMap final : public OwnerMapping {
public:
    FakeOwnerMap(const ScanTree& tree, std::vector<OwnerIdentity> owners, std::vector<std::int32_t> buckets)
        : owners_(std::move(owners)),
          map_(tree, static_cast<std::int64_t>(owners_.size()), 0, std::move(buckets)) {
        for (const OwnerIdentity& owner : owners_) {
            if (owner.key == "system:macos") {
                groups_.push_back(ColorGroup::macOS());
            } else if (owner.key == "system:no-owner") {
                groups_.push_back(ColorGroup::noOwner());
            } else {
                groups_.push_back(ColorGroup::owner(owner));
            }
        }
    }
    const std::vector<ColorGroup>& groups() const override { return groups_; }
    const BucketMap& buckets() const override { return map_; }
    const std::vector<OwnerIdentity>& owners() const override { return owners_; }

private:
    std::vector<OwnerIdentity> owners_;
    std::vector<ColorGroup> groups_;
    BucketMap map_;
};

class FakeOwnerIndex final : public OwnerMapMaker {
public:
    FakeOwnerIndex(std::vector<OwnerIdentity> owners, std::vector<std::int32_t> buckets)
        : owners_(std::move(owners)), buckets_(std::move(buckets)) {}
    std::shared_ptr<const OwnerMapping> ownerMapping(const ScanTree& tree) const override {
        return std::make_shared<FakeOwnerMap>(tree, owners_, buckets_);
    }

private:
    std::vector<OwnerIdentity> owners_;
    std::vector<std::int32_t> buckets_;
};

}  // namespace sablemere::handmade
