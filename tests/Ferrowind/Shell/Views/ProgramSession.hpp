#pragma once
// The real executable, run by the tests in folders of its own: what it does as a later start, at a signal,
// and under a display that never answers.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTimer>
#include <QElapsedTimer>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Support/TemporaryFolder.hpp"

namespace ferrowind::shelltest {

/// A private set of folders for one run of the application.
class ProgramSession {
public:
    /// How the program is started.
    struct Launch {
        /// QT_QPA_PLATFORM=offscreen; without it the program finds no display at all (no DISPLAY,
        /// WAYLAND_DISPLAY or QT_QPA_PLATFORM) unless `environment` names one.
        bool display = true;
        /// More variables.
        std::vector<std::string> environment;
        /// Signals it starts with ignored, as `nohup` starts a program with SIGHUP.
        std::vector<int> ignoredSignals;
        /// Where its standard output goes; the test's own when empty.
        std::filesystem::path output;
        /// Where its standard error goes; the test's own when empty.
        std::filesystem::path errors;
    };

    ProgramSession() {
        for (const char* name : {"home", "config", "data", "cache", "runtime", "work/sub"}) {
            std::filesystem::create_directories(folder_.path() / name);
        }
        std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    }
    std::filesystem::path runtime() const { return folder_.path() / "runtime"; }
    std::filesystem::path instanceFolder() const { return runtime() / "Ferrowind"; }
    std::filesystem::path work() const { return folder_.path() / "work"; }

    pid_t spawn(const std::vector<std::string>& arguments, bool display = true) const {
        return spawn(arguments, Launch{display, {}, {}, {}, {}});
    }

    pid_t spawn(const std::vector<std::string>& arguments, const Launch& launch) const {
        std::vector<std::string> environment{
            "HOME=" + (folder_.path() / "home").string(), "XDG_CONFIG_HOME=" + (folder_.path() / "config").string(),
            "XDG_DATA_HOME=" + (folder_.path() / "data").string(),
            "XDG_CACHE_HOME=" + (folder_.path() / "cache").string(), "XDG_RUNTIME_DIR=" + runtime().string(),
            // Fontconfig's caches live until exit; the leak check would turn a clean quit into a failure.
            "ASAN_OPTIONS=detect_leaks=0", "PATH=/usr/bin:/bin"};
        if (launch.display) environment.push_back("QT_QPA_PLATFORM=offscreen");
        environment.insert(environment.end(), launch.environment.begin(), launch.environment.end());
        std::vector<std::string> argv{FERROWIND_EXECUTABLE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // Made before the fork: the child of a process with threads calls nothing that allocates.
        std::vector<char*> args, env;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& e : environment) env.push_back(e.data());
        env.push_back(nullptr);
        const std::string folder = work().string();
        const std::string output = launch.output.string();
        const std::string errors = launch.errors.string();
        const pid_t child = ::fork();
        if (child == 0) {
            for (const int number : launch.ignoredSignals) ::signal(number, SIG_IGN);
            if (!output.empty()) {
                const int descriptor = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (descriptor < 0 || ::dup2(descriptor, STDOUT_FILENO) < 0) ::_exit(126);
            }
            if (!errors.empty()) {
                const int descriptor = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (descriptor < 0 || ::dup2(descriptor, STDERR_FILENO) < 0) ::_exit(126);
            }
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            ::execve(args[0], args.data(), env.data());
            ::_exit(127);
        }
        return child;
    }

private:
    const sablemere::testing::TemporaryFolder folder_{"fw-second"};
};

/// The exit status, or none when the process is still running after `timeout` (it is then killed).
inline std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds timeout, bool pumpEvents = false) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick;  // wakes the sleeping wait for the next look at the child
    if (pumpEvents) tick.start(20);
    while (clock.elapsed() < timeout.count()) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (pumpEvents) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::nullopt;
}

inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout.count()) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

}  // namespace ferrowind::shelltest
