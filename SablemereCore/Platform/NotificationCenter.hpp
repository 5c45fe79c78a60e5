#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sablemere {

struct Notification {
    std::string name;
    std::any payload;
};

/// Delivers each posted notification synchronously, on the posting thread, to the observers of its name.
/// An observer may subscribe or unsubscribe (itself or others) from inside a post: the post works on a copy
/// of the observers, skips any unsubscribed meanwhile and does not reach ones added meanwhile.
class NotificationCenter {
public:
    using Token = std::uint64_t;
    using Observer = std::function<void(const Notification&)>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& shared();

    /// An empty name observes every notification.
    Token subscribe(std::string name, Observer observer);
    void unsubscribe(Token token);
    void post(const Notification& notification);
    void post(std::string name, std::any payload = {});

private:
    struct Entry;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    Token nextToken_ = 1;
};

}  // namespace sablemere
