// Quitting ends within its bound whatever it waits for: a scan whose worker a system call holds for good,
// a GUI thread that never gets back to its events. Each case runs in a child process, which must end by the
// deadline with its message and status.

#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Ferrowind/Model/ModelTestSupport.hpp"
#include "Ferrowind/Platform/QuitDeadline.hpp"
#include "Ferrowind/Platform/QuitSignals.hpp"
#include "SablemereCore/Platform/DirectoryLister.hpp"
#include "SablemereCore/Scan/FileScanner.hpp"
#include "SablemereCore/Scan/RunningScans.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind {
namespace {

constexpr char overdueMessage[] = "quitting did not finish in time";

/// The real lister, except that opening a folder named "stuck" never returns: a folder on a network mount
/// that stopped answering.
class StuckLister final : public sablemere::DirectoryLister {
public:
    explicit StuckLister(std::promise<void>& opened) : opened_(opened) {}

    int openDirectory(int parent, const char* name) const override {
        const std::string_view text(name);
        if (text == "stuck" || text.ends_with("/stuck")) {
            opened_.set_value();
            for (;;) ::pause();
        }
        return real_->openDirectory(parent, name);
    }
    void closeDirectory(int descriptor) const override { real_->closeDirectory(descriptor); }
    long readEntries(int descriptor, char* buffer, std::size_t size) const override {
        return real_->readEntries(descriptor, buffer, size);
    }
    int statEntry(int directory, const char* name, sablemere::EntryStatus& status) const override {
        return real_->statEntry(directory, name, status);
    }
    int statDescriptor(int descriptor, sablemere::EntryStatus& status) const override {
        return real_->statDescriptor(descriptor, status);
    }
    int readSmallFile(int directory, const char* name, std::size_t limit, std::string& contents) const override {
        return real_->readSmallFile(directory, name, limit, contents);
    }

private:
    std::promise<void>& opened_;
    std::shared_ptr<const sablemere::DirectoryLister> real_ = sablemere::systemDirectoryLister();
};

// Should the deadline not end the child, this does, later and with another status: the test then fails
// instead of waiting for good.
void backstop() {
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::_Exit(99);
    }).detach();
}

// As leaving the application does: stop the scans and wait for them, here without a bound, so that only the
// deadline can end the process.
[[noreturn]] void quitWhileAScanCannotStop() {
    backstop();
    QuitDeadline::install(std::chrono::seconds(1));
    sablemere::testing::TemporaryFolder root("ferrowind-quit");
    ::mkdir((root.path() / "stuck").c_str(), 0755);
    std::promise<void> opened;
    sablemere::FileScanner::Services services;
    services.lister = std::make_shared<StuckLister>(opened);
    auto scanner = sablemere::FileScanner::make(sablemere::FileURL::directory(root.path().string()),
                                                sablemere::ScanCoverage::defaultCoverage(),
                                                sablemere::ScanWorkers::fixed(1), false,
                                                sablemere::ScanPriority::userInitiated, std::move(services));
    scanner->start([](sablemere::ScanOutcome) {});
    scanner.reset();
    opened.get_future().wait();
    QuitDeadline::arm();
    sablemere::RunningScans::stopAllAndWait();
    std::_Exit(0);
}

// A termination signal while the GUI thread is busy for good: it never reads the signal's pipe.
[[noreturn]] void terminateWhileTheEventLoopNeverRuns() {
    backstop();
    testing::application();
    QuitDeadline::install(std::chrono::seconds(1));
    QuitSignals quitSignals;
    ::raise(SIGTERM);
    for (;;) ::pause();
}

TEST(QuitDeadline, EndsTheProcessWhenQuittingWaitsForGood) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWhileAScanCannotStop(), ::testing::ExitedWithCode(QuitDeadline::overdueStatus), overdueMessage);
    EXPECT_EXIT(terminateWhileTheEventLoopNeverRuns(), ::testing::ExitedWithCode(QuitDeadline::overdueStatus),
                overdueMessage);
}

}  // namespace
}  // namespace ferrowind
