#pragma once
#include <cstdint>
#include <memory>

class QObject;

namespace sablemere {
class ScanTree;
}

namespace ferrowind {
class AppModel;
}

namespace ferrowind::gallery {

class Fixtures;

/// A model over the gallery's clock and defaults with the home folder open as the source and `tree` on
/// screen as a finished scan, owned by `owner`.
AppModel& modelShowing(Fixtures& fixtures, QObject* owner, std::shared_ptr<const sablemere::ScanTree> tree,
                       std::int64_t items = 1'234);

}  // namespace ferrowind::gallery
