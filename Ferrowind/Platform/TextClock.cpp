#include "Ferrowind/Platform/TextClock.hpp"

#include <mutex>

namespace ferrowind {
namespace {

std::mutex clockLock;
std::shared_ptr<const sablemere::Clock> textClock;

}  // namespace

std::optional<sablemere::Date> TextClock::now() {
    std::shared_ptr<const sablemere::Clock> clock;
    {
        std::lock_guard lock(clockLock);
        clock = textClock;
    }
    if (!clock) return std::nullopt;
    return clock->now();
}

void TextClock::set(std::shared_ptr<const sablemere::Clock> clock) {
    std::lock_guard lock(clockLock);
    textClock = std::move(clock);
}

}  // namespace ferrowind
