/*
 * Puts together an application model that shows a given tree as a finished scan of the home
 * folder. A fake machine supplies mount and disk, while the fixtures supply clock, calendar and
 * defaults. The source is set first, then the clock and the result, and the model's background
 * work is run out before the model is handed back, ready to draw.
 */
#include "Gallery/GalleryModel.hpp"

#include <QCoreApplication>

#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "Gallery/GalleryFixtures.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind::gallery {

std::shared_ptr<ScanSource> homeFolderSource(const VolumeEntry& startupDisk, const std::string& home,
                                             const SourcesEnvironment& environment) {
    // Selected folder and scan root are the same, while the mount point is "/" because the home
    // folder lies on the startup disk.
    const auto url = sablemere::FileURL::directory(home);
    sablemere::ScanScope scope;
    scope.selectedURL = url;
    scope.scanRoot = url;
    scope.kind = sablemere::SourceKind::folder;
    scope.mount.mountPoint = "/";
    return ScanSource::make(startupDisk, scope, sablemere::ScanCoverage::whole(), std::nullopt, std::set<std::string>{},
                            std::vector<ScanSource::Access>{}, environment);
}

AppModel& modelShowing(Fixtures& fixtures, QObject* owner, std::shared_ptr<const sablemere::ScanTree> tree,
                       std::int64_t items) {
    testing::FakeMachine machine;
    machine.mount("/", "ext4", 8, 2, "/dev/sda2");
    machine.disk(8, 2, "/dev/sda2", "GALLERY-DISK");
    AppEnvironment environment;
    environment.standardDefaults = &fixtures.defaults();
    environment.homeDirectory = sablemere::FileURL::directory("/home/ann");
    environment.clock = std::make_shared<sablemere::FixedClock>(fixtures.clock().now());
    environment.calendar = fixtures.calendar();
    environment.sources = machine.environment();
    auto* model = new AppModel(fixtures.defaults(), std::move(environment), owner);
    // The home folder as the open source, so that the layouts and the toolbar are those of an open result.
    model->setSource(homeFolderSource(testing::volumeEntry("/", "Computer", true, "GALLERY-DISK"), "/home/ann",
                                      machine.environment()));
    model->setClock(fixtures.clock().now());
    ResultState state;
    state.tree = std::move(tree);
    // With the fixed clock at 10:00 UTC the scan ended at 08:00 UTC, the same in every run.
    state.finishedAt = fixtures.clock().now().addingSeconds(-2 * 3600);
    state.itemCount = items;
    model->showResult(state, nullptr, nullptr);
    settle();
    return *model;
}

void settle() {
    // A delivery may start the next stage (the owner map waits for its layout), so a few rounds.
    for (int round = 0; round < 4; ++round) {
        // The wait comes first, so that the two event calls find the finished work's results
        // posted; work those deliveries start is caught by the next round's wait.
        BackgroundWork::waitForAll();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

}  // namespace ferrowind::gallery
