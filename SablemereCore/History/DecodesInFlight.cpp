#include "SablemereCore/History/DecodesInFlight.hpp"

namespace sablemere {

DecodesInFlight& DecodesInFlight::process() {
    // Never destroyed: a decode on a pool thread may still be under way while the exit handlers run.
    static DecodesInFlight* const decodes = new DecodesInFlight;
    return *decodes;
}

auto DecodesInFlight::run(const std::string& key, const std::function<Result()>& decode) -> Result {
    std::promise<Result> promise;
    {
        std::unique_lock lock(mutex_);
        const auto found = running_.find(key);
        if (found != running_.end()) {
            const std::shared_future<Result> pending = found->second;
            ++joined_;
            lock.unlock();
            return pending.get();
        }
        running_.emplace(key, promise.get_future().share());
    }
    // Taken out of the map before it is given, and if the decode throws: an ask from now on decodes afresh
    // rather than being handed a result that may no longer be the file's.
    struct Leave {
        DecodesInFlight& decodes;
        const std::string& key;
        ~Leave() {
            const std::lock_guard lock(decodes.mutex_);
            decodes.running_.erase(key);
        }
    };
    // A decode that throws hands its error to every ask that joined it, as it reaches this one.
    try {
        Result result = [&] {
            const Leave leave{*this, key};
            return decode();
        }();
        promise.set_value(result);
        return result;
    } catch (...) {
        promise.set_exception(std::current_exception());
        throw;
    }
}

std::size_t DecodesInFlight::joined() const {
    const std::lock_guard lock(mutex_);
    return joined_;
}

}  // namespace sablemere
