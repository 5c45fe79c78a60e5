#pragma once
// Another process holding an exclusive lock on a file, stopped while it holds it (as by Ctrl-Z) until it is
// ended, which kills it and so frees the lock.
// Free of GoogleTest: the caller checks `stopped`.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace sablemere::testing {

class StoppedLockHolder {
public:
    explicit StoppedLockHolder(const std::filesystem::path& lockFile) {
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls that are safe after a fork in a process with threads.
            const int descriptor = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (descriptor < 0 || ::flock(descriptor, LOCK_EX) != 0) ::_exit(1);
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        int status = 0;
        stopped_ = pid_ > 0 && ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    }
    ~StoppedLockHolder() { end(); }
    /// Kills it, which frees the lock: a test that finds a wait without end lets it end so.
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    StoppedLockHolder(const StoppedLockHolder&) = delete;
    StoppedLockHolder& operator=(const StoppedLockHolder&) = delete;

    /// Whether it holds the lock, stopped.
    bool stopped() const { return stopped_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool stopped_ = false;
};

}  // namespace sablemere::testing
