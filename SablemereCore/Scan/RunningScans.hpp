#pragma once
// The scan threads alive in this process. A scan thread holds its scanner until its completion has run, so
// nothing else would wait for it; leaving the process first stops them and waits, so that no scan thread
// is still reading the process's shared tables while they are torn down.

#include <chrono>
#include <cstddef>

namespace sablemere {

class FileScanner;

class RunningScans {
public:
    /// Held by a scan thread from its start until its completion has been handed on.
    class Entry {
    public:
        explicit Entry(FileScanner& scanner);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        FileScanner* scanner_;
    };

    /// Asks every running scan to stop and returns once each thread has let go of its entry.
    static void stopAllAndWait();
    /// The same, waiting at most `bound`: a scan held in a system call that does not return (a folder on a
    /// network mount that stopped answering) cannot stop. Answers whether every scan thread let go.
    static bool stopAllAndWait(std::chrono::steady_clock::duration bound);
    static std::size_t count();
};

}  // namespace sablemere
