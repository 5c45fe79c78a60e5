#include "Ferrowind/Platform/DetachedProcess.hpp"

#include "Ferrowind/Platform/QuitSignals.hpp"
#include "SablemereCore/Platform/FileDescriptor.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ferrowind {

namespace {

/// Started programs not seen to end yet. GUI thread.
std::size_t watched = 0;

/// Reaps one started program as soon as it ends and tells how it ended. Belongs to the application object,
/// not to whoever started the program, so that a program outliving its starter is still reaped.
class EndWatch final : public QObject {
public:
    EndWatch(pid_t child, DetachedProcess::Ended ended) : QObject(QCoreApplication::instance()), child_(child),
                                                          ended_(std::move(ended)) {
        ++watched;
        // The descriptor of the process itself turns readable when it ends; a kernel without one is asked
        // now and then instead.
        descriptor_ = sablemere::FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
        if (descriptor_.valid()) {
            auto* notifier = new QSocketNotifier(descriptor_.get(), QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, [this] { check(); });
        } else {
            auto* timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this] { check(); });
            timer->start(std::chrono::milliseconds(200));
        }
    }
    ~EndWatch() override { --watched; }

private:
    void check() {
        if (done_) return;
        int status = 0;
        pid_t reaped = 0;
        do {
            reaped = ::waitpid(child_, &status, WNOHANG);
        } while (reaped < 0 && errno == EINTR);
        if (reaped == 0) return;
        done_ = true;
        deleteLater();
        // Reaped by nobody else: an error here only means the ending is not known.
        if (reaped != child_ || !ended_) return;
        DetachedProcess::Ending ending;
        if (WIFEXITED(status)) ending.status = WEXITSTATUS(status);
        ended_(ending);
    }

    const pid_t child_;
    const DetachedProcess::Ended ended_;
    sablemere::FileDescriptor descriptor_;
    bool done_ = false;
};

/// The spawn's attributes and file actions, released however the start goes.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    bool made = false;

    SpawnSetup() {
        if (::posix_spawn_file_actions_init(&actions) != 0) return;
        if (::posix_spawnattr_init(&attributes) != 0) {
            ::posix_spawn_file_actions_destroy(&actions);
            return;
        }
        made = true;
    }
    ~SpawnSetup() {
        if (!made) return;
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    /// A new session, the signal mask Ferrowind inherited (the quit signals are blocked in every thread of
    /// ours), input from /dev/null, nothing of ours above the standard streams.
    int prepare() {
        if (!made) return ENOMEM;
        const sigset_t mask = QuitSignals::inheritedMask();
        int error = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
        if (error == 0) error = ::posix_spawnattr_setsigmask(&attributes, &mask);
        if (error == 0) error = ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (error == 0) error = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        return error;
    }
};

}  // namespace

std::optional<std::string> DetachedProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                                                  Ended ended) {
    sablemere::assertMainThread("DetachedProcess::start");
    SpawnSetup setup;
    int error = setup.prepare();
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (error == 0) error = ::posix_spawn(&child, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (error != 0) return std::system_category().message(error);
    new EndWatch(child, std::move(ended));
    return std::nullopt;
}

std::size_t DetachedProcess::running() { return watched; }

}  // namespace ferrowind
