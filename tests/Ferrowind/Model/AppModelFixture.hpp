/*
 * Gives model tests a lazily made AppModel and the surroundings it runs in. The constructor
 * describes the disk and a real home folder, environment() gathers clocks, sources and scanners,
 * and the first model() call builds the model from them. Settings that environment() copies, such
 * as the home directory, must therefore be changed before that call.
 */
#pragma once
// A model on temporary defaults, fixed clocks and a described machine ("/" only), with scripted
// scanners unless a test asks for the real one, and sources made by hand for folders of the disk.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "tests/Ferrowind/Model/ModelTestSupport.hpp"
#include "tests/Ferrowind/Model/ScriptedScanner.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind::testing {

class AppModelTest : public ModelTest {
protected:
    AppModelTest() {
        machine.mount("/", "ext4", 8, 2, "/dev/sda2");
        machine.disk(8, 2, "/dev/sda2", "ROOT");
        machine.homeFolder = path("home/ann");
        std::filesystem::create_directories(machine.homeFolder);
    }

    std::string path(std::string_view relative) const { return (root.path() / relative).string(); }

    AppEnvironment environment() const {
        AppEnvironment made;
        made.standardDefaults = standard.get();
        made.homeDirectory = sablemere::FileURL::directory(machine.homeFolder);
        made.clock = clock;
        made.calendar = sablemere::Calendar::utc();
        made.monotonic = monotonic.function();
        made.sources = machine.environment();
        made.makeScanner = scanners.factory();
        return made;
    }

    AppModel& model() {
        // One model serves the whole test. After destroyModel() the next call makes a fresh one on
        // the same defaults files, as a restart would.
        if (!model_) model_ = std::make_unique<AppModel>(*suite, environment());
        return *model_;
    }
    void destroyModel() { model_.reset(); }

    /// A source for a folder of the startup disk, its access started once.
    std::shared_ptr<ScanSource> folderSource(const std::string& folder,
                                             std::optional<std::string> rememberedVolumeUUID = std::nullopt) {
        // The scope is rooted at the folder, yet the coverage is whole. Passing a volume UUID
        // makes the source count as opened through remembered access; without one it is a fresh
        // grant.
        const auto url = sablemere::FileURL::directory(folder);
        sablemere::ScanScope scope;
        scope.selectedURL = url;
        scope.scanRoot = url;
        scope.kind = sablemere::SourceKind::folder;
        scope.mount.mountPoint = "/";
        return ScanSource::make(volumeEntry("/", "Computer", true, "ROOT"), scope, sablemere::ScanCoverage::whole(),
                                std::move(rememberedVolumeUUID), std::set<std::string>{},
                                std::vector<ScanSource::Access>{ScanSource::Access{url, false, ScanSource::Origin::openPanel}},
                                machine.environment());
    }

    /// Runs queued calls until the model has no scan (or the limit is reached).
    bool waitForScanToEnd() {
        return processEventsUntil([this] { return model().scan() == nullptr; });
    }

    FakeMachine machine;
    // Declared before the two defaults, whose files lie inside it, so the folder outlives them.
    const sablemere::testing::TemporaryFolder root{"ferrowind-model"};
    std::unique_ptr<UserDefaults> standard = std::make_unique<UserDefaults>(root.path() / "standard" / "defaults.json");
    std::unique_ptr<UserDefaults> suite = std::make_unique<UserDefaults>(root.path() / "suite" / "defaults.json");
    std::shared_ptr<sablemere::FixedClock> clock =
        std::make_shared<sablemere::FixedClock>(sablemere::Date{800000000});
    FakeMonotonicClock monotonic;
    ScriptedScanners scanners;
    CapturedLog log;

private:
    // The last member is destroyed first, while the defaults the model holds by plain pointer, the
    // clock and the scanners still exist.
    std::unique_ptr<AppModel> model_;
};

}  // namespace ferrowind::testing
