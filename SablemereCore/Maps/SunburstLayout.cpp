/*
 * Turns a folder's allocated bytes into rings of angular sectors and finds the sector at a given
 * fraction of a turn. Rings are built from the inside out: each walks the parents queued by the
 * ring before, draws their larger children, joins the small rest into one sector and queues the
 * drawn directories. Parents are queued in drawing order, which keeps every ring sorted by start,
 * and the binary search used for lookup depends on that. A volume capacity shrinks the folder's
 * share of ring 0 to make room for the volume's own sectors.
 */
#include "SablemereCore/Maps/SunburstLayout.hpp"

#include <algorithm>

#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {

namespace {

/// A folder still to be opened in the next ring.
struct Parent {
    NodeID node;
    double start = 0;
    double span = 0;
    // Stays −1 for the root alone. Its children take their index in ring 0, and deeper folders
    // pass that index on unchanged.
    std::int64_t branch = -1;
};

const SunburstSector* findSector(const std::vector<SunburstSector>& ring, double fraction) {
    // The last sector that starts at or before the fraction.
    const auto after = std::upper_bound(ring.begin(), ring.end(), fraction,
                                        [](double f, const SunburstSector& sector) { return f < sector.start; });
    if (after == ring.begin()) return nullptr;
    const SunburstSector& sector = *(after - 1);
    return fraction < sector.end ? &sector : nullptr;
}

}  // namespace

SunburstLayout SunburstLayout::make(const ScanTree& tree, NodeID root, std::int64_t ringCount,
                                    std::int64_t sectorBudget, std::optional<VolumeCapacity> capacity,
                                    const std::function<double(std::int64_t)>& minimumSpan) {
    SunburstLayout layout;
    layout.root = root;
    layout.rootBytes = tree.allocated(root);
    const std::int64_t rootBytes = layout.rootBytes;
    const bool rootHasChildren = tree.childCount(root) > 0;
    if (ringCount < 1) return layout;
    // With a capacity, even an empty folder goes on, because the volume sectors can fill ring 0
    // alone.
    if (!capacity && (rootBytes < 1 || !rootHasChildren)) return layout;

    // Every drawn sector spans at least this, so a layout never holds more than the budget, however
    // large the folder.
    const double base = static_cast<double>(ringCount) / static_cast<double>(std::max(ringCount, sectorBudget));

    double rootSpan = 1;
    std::vector<SunburstSector> volumeSectors;
    if (capacity) {
        // The upper bound keeps the root's bytes plus the free bytes within 64 bits; the inner max
        // stops it from falling below the lower bound, which std::clamp does not allow.
        const std::int64_t available =
            std::clamp<std::int64_t>(capacity->available, 0, std::max<std::int64_t>(saturatingSubtract(INT64_MAX, rootBytes), 0));
        // Raising the total to at least root plus available keeps the unaccounted part from going
        // negative. A total of 1000 with 600 scanned and 300 free leaves 100 unaccounted: the
        // folder ends at 0.6, unaccounted at 0.7 and available at 1. A total of 800 becomes 900
        // and leaves 0.
        const std::int64_t total = std::max(saturatingAdd(rootBytes, available), capacity->total);
        if (total < 1) return layout;
        const std::int64_t unaccounted = saturatingSubtract(saturatingSubtract(total, rootBytes), available);
        const double wholeTurn = static_cast<double>(total);
        rootSpan = static_cast<double>(rootBytes) / wholeTurn;
        const double unaccountedEnd = std::min(rootSpan + static_cast<double>(unaccounted) / wholeTurn, 1.0);
        volumeSectors.push_back(SunburstSector{.content = SunburstSector::Unaccounted{}, .ring = 0, .start = rootSpan,
                                               .end = unaccountedEnd, .bytes = unaccounted, .branch = -1});
        volumeSectors.push_back(SunburstSector{.content = SunburstSector::Available{}, .ring = 0,
                                               .start = unaccountedEnd, .end = 1, .bytes = available, .branch = -1});
    }

    std::vector<Parent> parents;
    if (rootBytes >= 1 && rootHasChildren) parents.push_back(Parent{root, 0, rootSpan, -1});
    std::vector<Parent> nextParents;

    const std::vector<std::int64_t>& allocated = tree.allocated();
    const std::vector<NodeKind>& kinds = tree.kinds();
    for (std::int64_t r = 0; r < ringCount; ++r) {
        // The callback can only raise the threshold, so the budget holds whatever it returns. With
        // 6 rings and a budget of 600, `base` is 0.01, which allows about 100 sectors per ring.
        const double threshold = std::max(base, minimumSpan(r));
        const bool opensNextRing = r + 1 < ringCount;
        std::vector<SunburstSector> ring;
        nextParents.clear();

        for (const Parent& parent : parents) {
            const std::int64_t parentBytes = tree.allocated(parent.node);
            const std::span<const std::int32_t> children = tree.childSlice(parent.node);
            if (parentBytes < 1 || children.empty()) continue;
            // Turn per byte: a parent spanning 0.5 with 200 bytes gives 0.0025, so a child of 80
            // bytes spans 0.2.
            const double scale = parent.span / static_cast<double>(parentBytes);
            const double limit = parent.start + parent.span;
            double position = parent.start;

            std::size_t index = 0;
            for (; index < children.size(); ++index) {
                const auto child = static_cast<std::size_t>(children[index]);
                const double span = scale * static_cast<double>(allocated[child]);
                // Children come largest first, so the first one too small ends the walk.
                if (span < threshold) break;
                // Clipping at the parent's end keeps rounding, or children that add up to more
                // than their parent, from running into the next parent's sectors.
                const double end = std::min(limit, position + span);
                const std::int64_t branch = r == 0 ? static_cast<std::int64_t>(index) : parent.branch;
                ring.push_back(SunburstSector{.content = NodeID{children[index]}, .ring = r, .start = position,
                                              .end = end, .bytes = allocated[child], .branch = branch});
                // Only drawn directories are queued, so a folder in the small rest is never opened
                // and the work stays bound to the sectors drawn.
                if (opensNextRing && kinds[child] == NodeKind::directory) {
                    nextParents.push_back(Parent{NodeID{children[index]}, position, end - position, branch});
                }
                position = end;
            }

            // A single small child is left as a gap: a sector of its own would name it.
            if (children.size() - index >= 2) {
                std::int64_t sum = 0;
                for (std::size_t rest = index; rest < children.size(); ++rest) {
                    sum = saturatingAdd(sum, allocated[static_cast<std::size_t>(children[rest])]);
                }
                // The rest must pass the same threshold as a whole. At 0.01, three children of
                // 0.004 each are too small alone but are drawn together at 0.012.
                if (sum >= 1 && scale * static_cast<double>(sum) >= threshold) {
                    ring.push_back(SunburstSector{
                        .content = SunburstSector::SmallObjects{parent.node,
                                                                {static_cast<std::int64_t>(index),
                                                                 static_cast<std::int64_t>(children.size())}},
                        .ring = r,
                        .start = position,
                        .end = std::min(limit, position + scale * static_cast<double>(sum)),
                        .bytes = sum,
                        .branch = -1});
                }
            }
        }

        // Appended after the children, which end at `rootSpan` at the latest, so the ring stays
        // sorted.
        if (r == 0) {
            for (const SunburstSector& sector : volumeSectors) {
                if (sector.span() >= threshold) ring.push_back(sector);
            }
        }
        // A parent is queued only along with a sector, so an empty ring means that nothing lies
        // further out.
        if (ring.empty()) break;
        layout.rings.push_back(std::move(ring));
        std::swap(parents, nextParents);
    }
    return layout;
}

std::int64_t SunburstLayout::sectorCount() const {
    std::int64_t count = 0;
    for (const auto& ring : rings) count += static_cast<std::int64_t>(ring.size());
    return count;
}

std::optional<SunburstSector> SunburstLayout::sector(std::int64_t ring, double fraction) const {
    if (ring >= 0 && ring < static_cast<std::int64_t>(rings.size())) {
        if (const SunburstSector* found = findSector(rings[static_cast<std::size_t>(ring)], fraction)) return *found;
    }
    // The volume sectors are drawn from ring 0 out to the edge.
    if (ring >= 1 && !rings.empty()) {
        // Also reached from a gap in an existing outer ring. The volume check keeps a child in
        // ring 0 from answering for a ring it is not drawn in.
        if (const SunburstSector* found = findSector(rings.front(), fraction); found && found->isVolumeSector()) {
            return *found;
        }
    }
    return std::nullopt;
}

}  // namespace sablemere
