#pragma once
#include <cstdint>
#include <memory>
#include <string>

class QObject;

namespace sablemere {
class ScanTree;
}

namespace ferrowind {
class AppModel;
class ScanSource;
struct SourcesEnvironment;
struct VolumeEntry;
}

namespace ferrowind::gallery {

class Fixtures;

/// The folder `home` of the startup disk open as a folder source, read whole.
std::shared_ptr<ScanSource> homeFolderSource(const VolumeEntry& startupDisk, const std::string& home,
                                             const SourcesEnvironment& environment);

/// A model over the gallery's clock and defaults with the home folder open as the source and `tree` on
/// screen as a finished scan, owned by `owner`.
AppModel& modelShowing(Fixtures& fixtures, QObject* owner, std::shared_ptr<const sablemere::ScanTree> tree,
                       std::int64_t items = 1'234);

/// Lets the models' background work (content and colour maps) finish and hands what it made over, so that
/// a state shows its colours rather than the moment before they came.
void settle();

}  // namespace ferrowind::gallery
