#pragma once
#include <functional>
#include <memory>

#include <QFuture>

#include "Ferrowind/Model/Profiling.hpp"
#include "Ferrowind/Sources/OpenPanelRequest.hpp"
#include "Ferrowind/Sources/SourcesEnvironment.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"

namespace sablemere {
class FileScanner;
class OwnerIndex;
}

namespace ferrowind {

class UserDefaults;

/// What the model reads of the machine and the process, replaceable as a whole so that tests run a model
/// on temporary defaults, fixed clocks and scripted scanners.
struct AppEnvironment {
    using MakeScanner = std::function<std::shared_ptr<sablemere::FileScanner>(
        const sablemere::FileURL& root, const sablemere::ScanCoverage& coverage, bool makesPreviews)>;
    using LoadOwnerIndex = std::function<QFuture<sablemere::OwnerIndex>()>;

    /// The standard defaults, which hold what belongs to the user whatever defaults the model is given.
    UserDefaults* standardDefaults = nullptr;
    /// The current user's real home folder.
    sablemere::FileURL homeDirectory;
    std::shared_ptr<const sablemere::Clock> clock;
    sablemere::Calendar calendar = sablemere::Calendar::utc();
    Profiling::MonotonicClock monotonic;
    /// Mounts, devices, capacities and the access scope.
    SourcesEnvironment sources = SourcesEnvironment::system();
    /// A scanner for a root, its coverage and whether it publishes previews.
    MakeScanner makeScanner;
    LoadOwnerIndex loadOwnerIndex;
    /// The open panel; the application puts the real dialog here, a headless model has none.
    OpenPanelRunner runOpenPanel;
    /// Whether the system asks the user before the application reads Desktop, Documents and Downloads.
    /// Linux never does; tests turn it on to run the confirmation that such a system needs.
    bool systemAsksAboutUserFolders = false;

    /// The real machine: the standard defaults, the user database's home folder, the system clocks and
    /// calendar, adaptive user-initiated scanners and the shared owner index.
    static AppEnvironment system();
    /// The default scanner factory: adaptive workers at user-initiated priority.
    static MakeScanner defaultScanner();
};

}  // namespace ferrowind
