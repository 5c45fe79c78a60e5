#pragma once
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"

namespace sablemere {

/// The decodes of stored files under way in the process, so that a file asked for again while it is being
/// decoded (the same file read for two answers at once, by different rounds of questions) is decoded once
/// and its snapshot shared. Nothing is kept once a decode ends: a later ask decodes afresh, and what was
/// decoded lives only as long as its askers hold it.
///
/// Thread-safe.
class DecodesInFlight {
public:
    using Result = HistoryStore::Result<std::shared_ptr<Snapshot>>;

    static DecodesInFlight& process();

    /// What `decode` gives, run here unless a run for the same key is under way, whose result is then
    /// waited for and shared. The key names one version of one file and what is read of it.
    Result run(const std::string& key, const std::function<Result()>& decode);

    /// How many asks were served by a decode another one ran.
    std::size_t joined() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_future<Result>> running_;
    std::size_t joined_ = 0;
};

}  // namespace sablemere
