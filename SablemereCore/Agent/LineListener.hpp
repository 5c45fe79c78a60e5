#pragma once
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <sys/types.h>

#include "SablemereCore/Platform/Expected.hpp"
#include "SablemereCore/Platform/FileDescriptor.hpp"

namespace sablemere {

class LineConnection;

/// The listening end of the agent socket: a socket file of mode 0600 that lives as long as the listener.
class LineListener {
public:
    /// Replaces a stale socket file, but fails when another process still listens on it: a second instance
    /// must never take the socket from the first.
    static Expected<std::unique_ptr<LineListener>, std::string> listen(const std::filesystem::path& path);

    class Key {
        friend class LineListener;
        explicit Key() = default;
    };
    LineListener(Key, int descriptor, FileDescriptor reserve, std::filesystem::path path, dev_t device, ino_t inode);
    ~LineListener();
    LineListener(const LineListener&) = delete;
    LineListener& operator=(const LineListener&) = delete;

    /// Blocks until a client connects; none once the listener is closed or on a lasting error (the
    /// descriptor is no listening socket any more). A shortage of descriptors or memory is waited out and
    /// logged once: while descriptors run short, a waiting client is accepted on a descriptor kept in
    /// reserve, told the turn-away line (when one is set) and hung up on at once, so that it learns of the
    /// failure instead of waiting for good.
    std::unique_ptr<LineConnection> accept();
    /// The line a client hears when descriptors run short; set before the first `accept`.
    void setTurnAwayLine(std::string line) { turnAwayLine_ = std::move(line); }

    /// Wakes a blocked `accept` and removes the socket file while it is still the one bound here. Safe to
    /// call from another thread and more than once. The descriptor itself is released at destruction, so an
    /// `accept` racing with `close` can never reach a descriptor number that was reused meanwhile.
    void close();

    const std::filesystem::path& path() const { return path_; }

private:
    /// Takes one waiting client on the reserve descriptor and hangs up on it; false when none could be taken.
    bool dropWaitingClient();
    /// Waits a little for descriptors or memory to come back, or until `close`.
    void pause();

    const int descriptor_;
    /// /dev/null held open to be given up for one accept when the process has no descriptor left.
    FileDescriptor reserve_;
    /// The errno of the shortage that is logged already, 0 when accepting works.
    int shortage_ = 0;
    std::mutex pauseLock_;
    std::condition_variable pauseEnded_;
    std::string turnAwayLine_;
    const std::filesystem::path path_;
    const dev_t device_;
    const ino_t inode_;
    std::once_flag closing_;
    std::atomic<bool> closed_{false};
};

}  // namespace sablemere
