/*
 * Keeps one pointer per thread to the innermost scope's stop function; each scope saves the
 * previous pointer and restores it on destruction, so scopes must end in reverse order on the
 * thread that made them.
 */
#include "SablemereCore/Platform/WorkStop.hpp"

#include <utility>

#include "SablemereCore/Platform/WorkStopped.hpp"

namespace sablemere {
namespace {

thread_local const std::function<bool()>* stopHere = nullptr;

}  // namespace

WorkStop::Scope::Scope(std::function<bool()> stopRequested)
    : stopRequested_(std::move(stopRequested)), outer_(stopHere) {
    stopHere = &stopRequested_;
}

WorkStop::Scope::~Scope() { stopHere = outer_; }

void WorkStop::checkpoint() {
    if (requested()) throw WorkStopped();
}

bool WorkStop::requested() {
    const std::function<bool()>* const stop = stopHere;
    return stop != nullptr && *stop && (*stop)();
}

std::function<bool()> WorkStop::current() {
    const std::function<bool()>* const stop = stopHere;
    // Copied, because another thread has its own `stopHere`.
    return stop != nullptr ? *stop : std::function<bool()>();
}

}  // namespace sablemere
