/*
 * Assembles the environment a model runs on against the real machine. The scanner and the owner
 * index are stored as functions, so building an environment starts neither a scan nor a load.
 */
#include "Ferrowind/Model/AppEnvironment.hpp"

#include "Ferrowind/Owners/OwnerIndexStore.hpp"
#include "Ferrowind/Platform/UserCalendar.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "SablemereCore/Scan/FileScanner.hpp"
#include "SablemereCore/Scan/HomeFolders.hpp"

namespace ferrowind {

AppEnvironment::MakeScanner AppEnvironment::defaultScanner() {
    return [](const sablemere::FileURL& root, const sablemere::ScanCoverage& coverage, bool makesPreviews) {
        return sablemere::FileScanner::make(root, coverage, sablemere::ScanWorkers::adaptive(), makesPreviews,
                                            sablemere::ScanPriority::userInitiated);
    };
}

AppEnvironment AppEnvironment::system() {
    AppEnvironment environment;
    // This is a plain pointer to the shared defaults object; the environment does not own it.
    environment.standardDefaults = &UserDefaults::standard();
    environment.homeDirectory = sablemere::HomeFolders::home();
    environment.clock = std::make_shared<sablemere::SystemClock>();
    environment.calendar = userCalendar();
    environment.monotonic = sablemere::monotonicSeconds;
    environment.makeScanner = defaultScanner();
    // The store is looked up when the function is called, not while the environment is being
    // built.
    environment.loadOwnerIndex = [] { return OwnerIndexStore::shared().index(); };
    return environment;
}

}  // namespace ferrowind
