#pragma once
// The scan threads alive in this process. A scan thread holds its scanner until its completion has run, so
// nothing else would wait for it; leaving the process first stops them and waits, so that no scan thread
// is still reading the process's shared tables while they are torn down.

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
    static std::size_t count();
};

}  // namespace sablemere
