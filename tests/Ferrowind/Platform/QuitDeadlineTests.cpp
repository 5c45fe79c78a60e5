// Quitting ends within its bound whatever it waits for: a scan whose worker a system call holds for good,
// a GUI thread that never gets back to its events, one asleep in a system call that the quit signal cannot
// interrupt, one blocked on the settings lock or on a standard error nobody reads. Each case runs in a child
// process, which must end by the deadline with its status (and its message, where standard error is read).

#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Ferrowind/Model/ModelTestSupport.hpp"
#include "Ferrowind/Platform/QuitDeadline.hpp"
#include "Ferrowind/Platform/QuitSignals.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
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

// As the program's start does, before the child makes any thread of its own.
void startQuitting() {
    QuitSignals::blockInThisThread();
    QuitDeadline::install(std::chrono::seconds(1));
    backstop();
}

// A quit signal as the desktop or `kill` sends it: to the process, not to one of its threads.
void terminateSoon() {
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(::getpid(), SIGTERM);
    }).detach();
}

// Standard error a pipe that nobody reads, already full: every further blocking write there waits for good.
void fillStandardError() {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK) != 0) std::_Exit(98);
    const std::string block(4096, 'x');
    while (::write(ends[1], block.data(), block.size()) > 0) {
    }
    // The read end stays open (and unread), so writes wait rather than fail.
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) & ~O_NONBLOCK);
    ::dup2(ends[1], STDERR_FILENO);
}

// A termination signal while the GUI thread is busy for good: it never gets back to its event loop.
[[noreturn]] void terminateWhileTheEventLoopNeverRuns() {
    startQuitting();
    testing::application();
    QuitSignals quitSignals;
    ::kill(::getpid(), SIGTERM);
    for (;;) ::pause();
}

// The GUI thread asleep in a call that no signal interrupts, as in a dead network mount: the signal is blocked
// for it, and only the signal thread can take it.
[[noreturn]] void terminateWhileTheGuiThreadSleepsInTheKernel() {
    startQuitting();
    testing::application();
    QuitSignals quitSignals;
    int ends[2];
    if (::pipe(ends) != 0) std::_Exit(98);
    terminateSoon();
    char byte = 0;
    for (;;) [[maybe_unused]] const auto got = ::read(ends[0], &byte, 1);
}

// Quitting saves the window's frame into the settings while another process holds their lock, and standard
// error is full: the deadline's line is dropped rather than waited for.
[[noreturn]] void terminateWhileTheSettingsLockIsHeldAndStandardErrorIsFull() {
    startQuitting();
    testing::application();
    QuitSignals quitSignals;
    sablemere::testing::TemporaryFolder folder("ferrowind-quit-settings");
    UserDefaults settings(folder.path() / "defaults.json");
    // A description of its own, as another process has: the settings' own lock waits for it.
    const int held = ::open((folder.path() / "defaults.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (held < 0 || ::flock(held, LOCK_EX) != 0) std::_Exit(98);
    fillStandardError();
    terminateSoon();
    settings.set("WindowFrame", std::string("0 0 800 600"));
    std::_Exit(97);
}

// A quit the user asks for (the menu's Quit, the tray's, the last window's, the session's all ask the
// application to quit) while another process holds the settings' lock, which quitting needs to save the
// window's frame: the bound holds as it does for a signal.
[[noreturn]] void quitFromTheMenuWhileTheSettingsLockIsHeld(bool withAStatus) {
    startQuitting();
    auto& application = testing::application();
    QuitSignals quitSignals;
    quitSignals.watch(application);
    sablemere::testing::TemporaryFolder folder("ferrowind-quit-menu");
    UserDefaults settings(folder.path() / "defaults.json");
    const int held = ::open((folder.path() / "defaults.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (held < 0 || ::flock(held, LOCK_EX) != 0) std::_Exit(98);
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [&settings] { settings.set("WindowFrame", std::string("0 0 800 600")); });
    QTimer::singleShot(0, [withAStatus] {
        if (withAStatus) QCoreApplication::exit(0);
        else QCoreApplication::quit();
    });
    QCoreApplication::exec();
    std::_Exit(97);
}

/// An application with a window that will not close: it refuses every quit.
class RefusingApplication final : public QCoreApplication {
public:
    RefusingApplication(int& argc, char** argv) : QCoreApplication(argc, argv) {}

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::Quit) return QCoreApplication::event(event);
        event->ignore();
        return true;
    }
};

// A quit that is refused leaves the application running, beyond the bound: only a quit that goes on is bounded.
[[noreturn]] void refuseAQuitAndRunOn() {
    startQuitting();
    static int argc = 1;
    static char name[] = "tests_App";
    static char* argv[] = {name, nullptr};
    RefusingApplication application(argc, argv);
    QuitSignals quitSignals;
    quitSignals.watch(application);
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QTimer::singleShot(std::chrono::seconds(3), [] { std::_Exit(0); });
    QCoreApplication::exec();
    std::_Exit(97);
}

// A quit signal that comes while start-up waits for something that never answers (a display connection)
// ends the process within the bound, although no event loop runs yet to quit.
[[noreturn]] void terminateWhileStartUpWaits() {
    startQuitting();
    QuitSignals quitSignals;
    terminateSoon();
    int ends[2];
    if (::pipe(ends) != 0) std::_Exit(98);
    char byte = 0;
    for (;;) [[maybe_unused]] const auto got = ::read(ends[0], &byte, 1);
}

// A quit signal taken while start-up went on, before the application existed, quits the application through
// its event loop as soon as that runs (here within a bound it has no need of), although start-up dispatched
// events before.
[[noreturn]] void terminateBeforeTheApplicationExists() {
    QuitSignals::blockInThisThread();
    QuitDeadline::install(std::chrono::seconds(20));
    backstop();
    QuitSignals quitSignals;
    ::kill(::getpid(), SIGTERM);
    while (!quitSignals.signalTaken()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto& application = testing::application();
    quitSignals.watch(application);
    QCoreApplication::processEvents();
    QCoreApplication::exec();
    std::_Exit(0);
}

// A quit signal the process was started with ignored, as `nohup` starts it with SIGHUP, is never held for
// the signal thread (a held signal is queued even while ignored) and never quits; the others still do.
[[noreturn]] void sendAQuitSignalIgnoredAtStart(int ignored) {
    ::signal(ignored, SIG_IGN);
    startQuitting();
    // Sent before any thread could take it: held, it would wait here.
    ::kill(::getpid(), ignored);
    sigset_t pending;
    ::sigpending(&pending);
    if (::sigismember(&pending, ignored)) std::_Exit(2);
    auto& application = testing::application();
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, [ignored](int number) {
        std::_Exit(number == ignored ? 3 : 0);
    });
    quitSignals.watch(application);
    ::kill(::getpid(), ignored);
    ::kill(::getpid(), ignored == SIGTERM ? SIGINT : SIGTERM);
    QCoreApplication::exec();
    std::_Exit(97);
}

// The toolkit's own messages going to a standard error that is full.
[[noreturn]] void terminateWhileTheToolkitWritesToAFullStandardError() {
    startQuitting();
    qputenv("QT_FORCE_STDERR_LOGGING", "1");
    qInstallMessageHandler(nullptr);
    testing::application();
    QuitSignals quitSignals;
    fillStandardError();
    terminateSoon();
    for (;;) qWarning("a line that standard error has no room for");
}

TEST(QuitDeadline, EndsTheProcessWhenQuittingWaitsForGood) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWhileAScanCannotStop(), ::testing::ExitedWithCode(QuitDeadline::overdueStatus), overdueMessage);
    EXPECT_EXIT(terminateWhileTheEventLoopNeverRuns(), ::testing::ExitedWithCode(QuitDeadline::overdueStatus),
                overdueMessage);
    EXPECT_EXIT(terminateWhileTheGuiThreadSleepsInTheKernel(), ::testing::ExitedWithCode(QuitDeadline::overdueStatus),
                overdueMessage);
}

// Standard error is the full pipe here, not the one the test reads: only the status tells.
TEST(QuitDeadline, EndsTheProcessWhenTheGuiThreadWaitsOnALockOrAFullStandardError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(terminateWhileTheSettingsLockIsHeldAndStandardErrorIsFull(),
                ::testing::ExitedWithCode(QuitDeadline::overdueStatus), "");
    EXPECT_EXIT(terminateWhileTheToolkitWritesToAFullStandardError(),
                ::testing::ExitedWithCode(QuitDeadline::overdueStatus), "");
}

TEST(QuitDeadline, EveryQuitIsBoundedFromTheFirstInstant) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitFromTheMenuWhileTheSettingsLockIsHeld(false), ::testing::ExitedWithCode(QuitDeadline::overdueStatus),
                overdueMessage);
    EXPECT_EXIT(quitFromTheMenuWhileTheSettingsLockIsHeld(true), ::testing::ExitedWithCode(QuitDeadline::overdueStatus),
                overdueMessage);
    EXPECT_EXIT(terminateWhileStartUpWaits(), ::testing::ExitedWithCode(QuitDeadline::overdueStatus), overdueMessage);
    EXPECT_EXIT(terminateBeforeTheApplicationExists(), ::testing::ExitedWithCode(0), "");
}

TEST(QuitDeadline, ARefusedQuitIsNotBounded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(refuseAQuitAndRunOn(), ::testing::ExitedWithCode(0), "");
}

TEST(QuitDeadline, ASignalIgnoredAtStartStaysIgnored) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int ignored : {SIGHUP, SIGINT, SIGTERM}) {
        EXPECT_EXIT(sendAQuitSignalIgnoredAtStart(ignored), ::testing::ExitedWithCode(0), "") << strsignal(ignored);
    }
}

// The deadline's line never waits: into a full pipe it is dropped at once, into a pipe with room it is
// written whole.
TEST(QuitDeadline, ItsLineIsWrittenWithoutEverWaiting) {
    const int saved = ::dup(STDERR_FILENO);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::dup2(ends[1], STDERR_FILENO);
    const std::string line = "a line\n";
    const bool roomy = QuitDeadline::writeWithoutBlocking(line.data(), line.size());
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(ends[1], block.data(), block.size()) > 0) {
    }
    ::fcntl(ends[1], F_SETFL, 0);
    const bool full = QuitDeadline::writeWithoutBlocking(line.data(), line.size());
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    char first[7] = {};
    EXPECT_EQ(::read(ends[0], first, 6), 6);
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_TRUE(roomy);
    EXPECT_STREQ(first, "a line");
    EXPECT_FALSE(full);
}

}  // namespace
}  // namespace ferrowind
