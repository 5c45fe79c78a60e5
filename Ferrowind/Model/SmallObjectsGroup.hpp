#pragma once
#include <cstdint>

#include <QUuid>

#include "SablemereCore/Scan/NodeID.hpp"

namespace ferrowind {

/// The small children of a folder that one click on their map sector opened as a list.
struct SmallObjectsGroup {
    /// New for every click.
    QUuid id = QUuid::createUuid();
    sablemere::NodeID parent;
    /// Positions [lowerBound, upperBound) in the parent's children order (largest first).
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;
};

}  // namespace ferrowind
