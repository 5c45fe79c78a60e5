/*
 * Queues preference changes on the GUI thread and writes them in batches on a background worker,
 * one batch at a time. A change goes into `waiting_`; when nothing is in flight the whole list
 * becomes a batch, and its delivery starts the next one before the failures are reported.
 * Destruction finishes the remaining writes synchronously.
 */
#include "Ferrowind/Model/PreferenceWrites.hpp"

#include <algorithm>

#include "Ferrowind/Platform/UserDefaults.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

PreferenceWrites::PreferenceWrites(UserDefaults& preferences, Written written, QObject* parent)
    : QObject(parent), preferences_(preferences), written_(std::move(written)) {}

PreferenceWrites::~PreferenceWrites() { finishAll(); }

void PreferenceWrites::set(std::string key, nlohmann::json value) {
    sablemere::assertMainThread("PreferenceWrites::set");
    const auto same = std::find_if(waiting_.begin(), waiting_.end(), [&key](const Change& change) { return change.first == key; });
    // Only waiting changes are merged, in their old position: with a=1 in flight, setting a=2,
    // b=3, a=4 leaves a=4, b=3 for the next batch.
    if (same != waiting_.end()) {
        same->second = std::move(value);
    } else {
        waiting_.emplace_back(std::move(key), std::move(value));
    }
    if (!inFlight_) startNext();
}

void PreferenceWrites::whenWritten(std::function<void()> next) {
    sablemere::assertMainThread("PreferenceWrites::whenWritten");
    if (pending() == 0) {
        QMetaObject::invokeMethod(this, std::move(next), Qt::QueuedConnection);
        return;
    }
    whenIdle_.push_back(std::move(next));
}

void PreferenceWrites::startNext() {
    auto batch = std::make_shared<Batch>();
    batch->changes = std::exchange(waiting_, {});
    inFlight_ = batch;
    UserDefaults* preferences = &preferences_;
    work_ = BackgroundWork::run<std::vector<std::optional<std::string>>>(
        WorkPriority::userInitiated, this,
        std::function<std::vector<std::optional<std::string>>()>([preferences, batch] {
            // Set before the first write, so that `finishAll()` does not repeat a batch the worker
            // has started.
            batch->ran = true;
            std::vector<std::optional<std::string>> failures;
            failures.reserve(batch->changes.size());
            for (const auto& [key, value] : batch->changes) failures.push_back(preferences->setObject(key, value).failure);
            return failures;
        }),
        std::function<void(std::vector<std::optional<std::string>>)>(
            [this](std::vector<std::optional<std::string>> failures) { delivered(std::move(failures)); }));
}

void PreferenceWrites::delivered(std::vector<std::optional<std::string>> failures) {
    // The next write starts before the outcomes are handed on: a receiver may ask for another change.
    inFlight_ = nullptr;
    work_ = {};
    if (!waiting_.empty()) startNext();
    for (auto& failure : failures) {
        if (written_) written_(std::move(failure));
    }
    // A receiver may have called `set()` meanwhile, so idleness is tested again here; taking the
    // list out first lets a callback register another without disturbing this loop.
    if (pending() == 0) {
        for (auto& next : std::exchange(whenIdle_, {})) next();
    }
}

void PreferenceWrites::finishAll() {
    work_.waitUntilFinished();
    // In-flight changes go before the waiting ones, so the newer value of a key present in both is
    // written last.
    if (inFlight_ && !inFlight_->ran) {
        for (const auto& [key, value] : inFlight_->changes) (void)preferences_.setObject(key, value);
    }
    inFlight_ = nullptr;
    work_ = {};
    for (const auto& [key, value] : std::exchange(waiting_, {})) (void)preferences_.setObject(key, value);
}

}  // namespace ferrowind
