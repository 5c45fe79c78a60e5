/*
 * Keeps a process-wide list of the scanners whose threads are alive, guarded by one mutex. An
 * entry adds its scanner when made and erases it when destroyed, then signals that the list has
 * changed. Stopping cancels each listed scanner and sleeps until the list is empty.
 */
#include "SablemereCore/Scan/RunningScans.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "SablemereCore/Scan/FileScanner.hpp"

namespace sablemere {
namespace {

struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<FileScanner*> scanners;
};

// Never destroyed: a thread may leave its entry while the exit handlers run.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

}  // namespace

RunningScans::Entry::Entry(FileScanner& scanner) : scanner_(&scanner) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.scanners.push_back(scanner_);
}

RunningScans::Entry::~Entry() {
    auto& r = registry();
    {
        std::lock_guard lock(r.mutex);
        std::erase(r.scanners, scanner_);
    }
    r.ended.notify_all();
}

void RunningScans::stopAllAndWait() {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    // `cancel` runs with the registry locked, so it must not make or destroy an entry on this
    // thread. The wait below releases the lock, which lets scan threads leave.
    for (FileScanner* scanner : r.scanners) scanner->cancel();
    r.ended.wait(lock, [&r] { return r.scanners.empty(); });
}

bool RunningScans::stopAllAndWait(std::chrono::steady_clock::duration bound) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    for (FileScanner* scanner : r.scanners) scanner->cancel();
    return r.ended.wait_for(lock, bound, [&r] { return r.scanners.empty(); });
}

std::size_t RunningScans::count() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.scanners.size();
}

}  // namespace sablemere
