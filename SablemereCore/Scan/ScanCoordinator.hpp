#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "SablemereCore/Scan/ScanOutcome.hpp"

namespace sablemere {

class FileScanner;
struct FileURL;

/// Runs one scan at a time for the application: a new request asks the running scan to stop and waits
/// until it has really finished, and only the answer of the newest request is delivered. Confined to the
/// main thread; every callback is called there. Completions that arrive after the coordinator is gone do
/// nothing.
class ScanCoordinator {
public:
    using Deliver = std::function<void(ScanOutcome)>;

    struct Job {
        std::shared_ptr<FileScanner> scanner;
        /// The coordinator's counter when the job was submitted.
        std::int64_t generation = 0;
        Deliver deliver;
    };

    ScanCoordinator();
    ~ScanCoordinator();
    ScanCoordinator(const ScanCoordinator&) = delete;
    ScanCoordinator& operator=(const ScanCoordinator&) = delete;

    /// Starts the scanner now, or after the running scan (which is asked to stop) has finished; a job
    /// still waiting is dropped unanswered. Answers the same scanner.
    std::shared_ptr<FileScanner> submit(std::shared_ptr<FileScanner> scanner, Deliver deliver);
    /// Stops the current job: a waiting one is answered at once with a stopped outcome; a running one
    /// delivers its own outcome when it ends.
    void cancel();
    /// Forgets every job without answering any; a running scan is asked to stop.
    void cancelAll();

    /// The scanner whose outcome is still wanted, for polling its progress.
    std::shared_ptr<FileScanner> currentScanner() const;
    /// Whether a job waits for a running one to finish.
    bool hasQueuedJob() const;
    std::int64_t generation() const;

    /// Scans the whole of `url` with adaptive workers, no previews and user-initiated priority.
    std::shared_ptr<FileScanner> scan(const FileURL& url, Deliver deliver);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace sablemere
