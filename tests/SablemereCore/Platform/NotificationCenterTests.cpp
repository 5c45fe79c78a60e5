/*
 * Exercises a NotificationCenter from within one thread: delivery by name with a payload, in the
 * order of subscription, then observers that change the list or post again while a post is under
 * way.
 */
#include "SablemereCore/Platform/NotificationCenter.hpp"

#include <gtest/gtest.h>

using namespace sablemere;

TEST(NotificationCenter, DeliversByNameWithPayload) {
    NotificationCenter center;
    std::vector<std::string> received;
    center.subscribe("volumes", [&](const Notification& n) { received.push_back("volumes " + std::any_cast<std::string>(n.payload)); });
    center.subscribe("", [&](const Notification& n) { received.push_back("all " + n.name); });
    // The any_cast above needs the exact stored type; a bare literal would be held as const char*
    // and the cast would throw.
    center.post("volumes", std::string("mounted"));
    center.post("other");
    EXPECT_EQ(received, (std::vector<std::string>{"volumes mounted", "all volumes", "all other"}));
}

TEST(NotificationCenter, ObserversMayChangeTheListDuringAPost) {
    NotificationCenter center;
    std::vector<std::string> calls;
    // Both tokens are captured by reference and read only once post runs, when subscribe has
    // already filled them in.
    NotificationCenter::Token second = 0;
    NotificationCenter::Token self = 0;
    self = center.subscribe("x", [&](const Notification&) {
        calls.push_back("first");
        center.unsubscribe(self);    // itself
        center.unsubscribe(second);  // a later observer: no longer called in this post
        center.subscribe("x", [&](const Notification&) { calls.push_back("added"); });
    });
    second = center.subscribe("x", [&](const Notification&) { calls.push_back("second"); });
    center.post("x");
    // The observer added during this post is missing too: it is first called by the next one.
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    center.post("x");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(NotificationCenter, PostingFromAnObserverDoesNotDeadlock) {
    NotificationCenter center;
    int inner = 0;
    center.subscribe("outer", [&](const Notification&) { center.post("inner"); });
    center.subscribe("inner", [&](const Notification&) { ++inner; });
    center.post("outer");
    EXPECT_EQ(inner, 1);
    center.unsubscribe(12345);  // an unknown token is ignored
}
