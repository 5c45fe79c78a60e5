#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <nlohmann/json.hpp>

#include "Ferrowind/Model/BackgroundWork.hpp"

namespace ferrowind {

class UserDefaults;

/// View preferences on their way into the preferences file, off the GUI thread: a write re-reads the file
/// under its lock, replaces it and syncs it to the disk, which a busy disk can take a tenth of a second for.
/// Writes run one after the other in the order asked for; of the changes of one key still waiting, the last
/// alone is written. The outcome of each write is handed to `written` on the GUI thread, in order.
///
/// GUI thread only. Going away, it writes what still waits on the calling thread, so that no change asked
/// for is lost at quit.
class PreferenceWrites final : public QObject {
public:
    /// Why a write did not reach the file; none when it did.
    using Written = std::function<void(std::optional<std::string> failure)>;

    PreferenceWrites(UserDefaults& preferences, Written written, QObject* parent = nullptr);
    ~PreferenceWrites() override;
    PreferenceWrites(const PreferenceWrites&) = delete;
    PreferenceWrites& operator=(const PreferenceWrites&) = delete;

    void set(std::string key, nlohmann::json value);
    /// Runs `next` on the GUI thread once no change waits and the outcome of every write has been handed on
    /// (queued, also when none waits).
    void whenWritten(std::function<void()> next);
    /// Changes asked for whose outcome has not been handed on yet.
    std::size_t pending() const { return waiting_.size() + (inFlight_ ? inFlight_->changes.size() : 0); }
    /// Waits for the write under way and writes what still waits, here; their outcomes are not handed on.
    void finishAll();

private:
    using Change = std::pair<std::string, nlohmann::json>;
    /// The changes one write takes; `ran` tells `finishAll()` whether the pool got to them (it refuses work
    /// once the process closes it).
    struct Batch {
        std::vector<Change> changes;
        std::atomic<bool> ran{false};
    };
    void startNext();
    void delivered(std::vector<std::optional<std::string>> failures);

    UserDefaults& preferences_;
    Written written_;
    std::vector<Change> waiting_;
    std::shared_ptr<Batch> inFlight_;
    WorkHandle work_;
    std::vector<std::function<void()>> whenIdle_;
};

}  // namespace ferrowind
