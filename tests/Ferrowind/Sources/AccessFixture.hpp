#pragma once
// A machine with real folders for remembered access: "/" (UUID "ROOT") and a volume mounted at <tmp>/vol
// (UUID "VOL"), the disk list over it, and the user defaults in a temporary file.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind::testing {

class AccessFixture : public ::testing::Test {
protected:
    AccessFixture() {
        machine.mount("/", "ext4", 8, 2, "/dev/sda2");
        machine.disk(8, 2, "/dev/sda2", "ROOT");
        std::filesystem::create_directories(volumePath());
        machine.mount(volumePath(), "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "VOL", std::nullopt, {true, true, false, {}});
        machine.homeFolder = path("home/ann");
        disks().refresh();
    }

    /// A path in the temporary folder (made on demand with `folder`).
    std::string path(std::string_view relative) const { return (root.path() / relative).string(); }
    std::string volumePath() const { return path("vol"); }
    std::string folder(std::string_view relative) const {
        std::filesystem::create_directories(path(relative));
        return path(relative);
    }
    sablemere::FileURL url(std::string_view relative) const { return sablemere::FileURL::directory(folder(relative)); }

    Disks& disks() {
        if (!disks_) disks_ = std::make_unique<Disks>(machine.environment(), defaults);
        return *disks_;
    }
    VolumeEntry volume() { return *disks().volumeFor(volumePath()); }
    VolumeEntry startup() { return *disks().volumeFor("/"); }

    FakeMachine machine;
    const sablemere::testing::TemporaryFolder root{"ferrowind-access"};
    UserDefaults defaults{root.path() / "config" / "defaults.json"};
    std::shared_ptr<sablemere::CapturingLogSink> log = std::make_shared<sablemere::CapturingLogSink>();
    sablemere::ScopedLogSink logScope{log};

private:
    std::unique_ptr<Disks> disks_;
};

}  // namespace ferrowind::testing
