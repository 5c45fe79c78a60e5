#include "SablemereCore/Platform/NotificationCenter.hpp"

#include <algorithm>
#include <atomic>

namespace sablemere {

struct NotificationCenter::Entry {
    Token token;
    std::string name;
    Observer observer;
    std::atomic<bool> active{true};
};

NotificationCenter& NotificationCenter::shared() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::subscribe(std::string name, Observer observer) {
    std::lock_guard lock(mutex_);
    auto entry = std::make_shared<Entry>();
    entry->token = nextToken_++;
    entry->name = std::move(name);
    entry->observer = std::move(observer);
    entries_.push_back(entry);
    return entry->token;
}

void NotificationCenter::unsubscribe(Token token) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [token](const auto& entry) { return entry->token == token; });
    if (found == entries_.end()) return;
    // A post in progress holds a copy of the entry: the flag stops it from calling a removed observer.
    (*found)->active = false;
    entries_.erase(found);
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Entry>> receivers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            if (entry->name.empty() || entry->name == notification.name) receivers.push_back(entry);
        }
    }
    // Called without the lock, so an observer can subscribe, unsubscribe or post again.
    for (const auto& entry : receivers) {
        if (entry->active) entry->observer(notification);
    }
}

void NotificationCenter::post(std::string name, std::any payload) {
    post(Notification{std::move(name), std::move(payload)});
}

}  // namespace sablemere
