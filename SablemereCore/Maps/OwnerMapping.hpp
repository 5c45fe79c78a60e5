#pragma once
#include <memory>
#include <vector>

#include "SablemereCore/Maps/ColorGroup.hpp"
#include "SablemereCore/Maps/OwnerIdentity.hpp"

namespace sablemere {

class BucketMap;
class ScanTree;

/// What the owner colour mode needs of the owner map of one tree.
class OwnerMapping {
public:
    virtual ~OwnerMapping() = default;

    /// The owner mode's colour groups; a group's position is its bucket in `buckets()`.
    virtual const std::vector<ColorGroup>& groups() const = 0;
    /// A dynamic-form bucket map over the tree, as wide as `groups()`.
    virtual const BucketMap& buckets() const = 0;
    /// The owners by key and name, in which the owner of a key is looked up.
    virtual const std::vector<OwnerIdentity>& owners() const = 0;
};

/// Makes the owner mapping of a tree: the owner index of the installed applications, together with the
/// layout of owned places of that tree when the caller already holds one.
class OwnerMapMaker {
public:
    virtual ~OwnerMapMaker() = default;

    virtual std::shared_ptr<const OwnerMapping> ownerMapping(const ScanTree& tree) const = 0;
};

}  // namespace sablemere
