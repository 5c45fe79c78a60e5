/*
 * Keeps the access grants of one opened source and turns its scope and coverage into answers for a
 * scan. The constructor collects the grants that are started, and stopAccessing() gives back
 * exactly those, so starts and stops stay paired; both assert the main thread. startPlaces() works
 * from the coverage and covers() from remembered access, so the two can answer differently for one
 * folder.
 */
#include "Ferrowind/Sources/ScanSource.hpp"

#include "Ferrowind/Platform/AccessScope.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/Uuid.hpp"

namespace ferrowind {

ScanSource::ScanSource(VolumeEntry disk, sablemere::ScanScope scope, sablemere::ScanCoverage coverage,
                       std::optional<std::string> rememberedVolumeUUID, std::set<std::string> rememberedRoots,
                       const std::vector<Access>& access, SourcesEnvironment environment)
    : id_(sablemere::randomUUIDString()),
      disk_(std::move(disk)),
      scope_(std::move(scope)),
      coverage_(std::move(coverage)),
      coverageLookup_(coverage_),
      rememberedVolumeUUID_(std::move(rememberedVolumeUUID)),
      rememberedRoots_(std::move(rememberedRoots)),
      environment_(std::move(environment)) {
    sablemere::assertMainThread("ScanSource::ScanSource");
    for (const Access& entry : access) {
        // An entry that is already started skips start(), since a second start would not be
        // matched by the single stop in stopAccessing().
        if (entry.isStarted || environment_.accessScope->start(entry.url.fileSystemPath())) {
            access_.push_back(entry.url);
        }
    }
    displayName_ = displayName(scope_, environment_);
}

std::vector<std::string> ScanSource::startPlaces() const {
    const std::string scanRoot = scope_.scanRoot.fileSystemPath();
    if (coverage_.isComplete()) return {scanRoot};
    std::vector<std::string> places;
    places.reserve(coverage_.roots.size());
    for (const std::string& relative : coverage_.roots) {
        // Roots are relative to the scan root, and an empty one is the scan root itself. Under "/"
        // the prefix is dropped, so "data" gives "/data" and not "//data".
        places.push_back(relative.empty() ? scanRoot : (scanRoot == "/" ? "" : scanRoot) + "/" + relative);
    }
    return places;
}

bool ScanSource::covers(std::string_view relativePath) const {
    if (rememberedVolumeUUID_) return true;
    for (const std::string& root : rememberedRoots_) {
        if (root.empty() || root == relativePath) return true;
        // The slash check keeps the match on whole folder names: the root "Music" covers
        // "Music/Live" but not "Musicals".
        if (relativePath.size() > root.size() && relativePath.starts_with(root) && relativePath[root.size()] == '/') {
            return true;
        }
    }
    return false;
}

void ScanSource::stopAccessing() {
    sablemere::assertMainThread("ScanSource::stopAccessing");
    for (const auto& url : access_) environment_.accessScope->stop(url.fileSystemPath());
    // Emptying the list is what makes a second call stop nothing.
    access_.clear();
}

std::string ScanSource::displayName(const sablemere::ScanScope& scope, const SourcesEnvironment& environment) {
    switch (scope.kind) {
        case sablemere::SourceKind::folder: return ferrowind::displayName(scope.scanRoot.fileSystemPath(), environment);
        case sablemere::SourceKind::volume: return VolumeEntry::read(scope.scanRoot, environment).name;
        case sablemere::SourceKind::macData:
            return VolumeEntry::read(sablemere::FileURL::directory("/"), environment).name;
    }
    return scope.scanRoot.lastPathComponent();
}

}  // namespace ferrowind
