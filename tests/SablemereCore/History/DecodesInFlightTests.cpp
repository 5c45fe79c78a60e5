// One decode for every ask of the same file at once: a decode that throws reaches each ask that joined it
// with its own error, and the next ask decodes afresh.
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "SablemereCore/History/DecodesInFlight.hpp"

namespace sablemere {
namespace {

TEST(DecodesInFlight, AThrownErrorReachesEveryAskThatJoinedIt) {
    DecodesInFlight decodes;
    std::promise<void> started;
    std::atomic<bool> release{false};
    auto first = std::async(std::launch::async, [&] {
        return decodes.run("file", [&]() -> DecodesInFlight::Result {
            started.set_value();
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            throw std::runtime_error("the disk went away");
        });
    });
    started.get_future().wait();
    auto joiner = std::async(std::launch::async, [&] {
        return decodes.run("file", []() -> DecodesInFlight::Result {
            ADD_FAILURE() << "a joined ask decoded by itself";
            return DecodesInFlight::Result(nullptr);
        });
    });
    // The second ask is waiting on the first decode's result before the first one fails.
    while (decodes.joined() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    release = true;

    for (auto* ask : {&first, &joiner}) {
        try {
            [[maybe_unused]] const auto answered = ask->get();
            ADD_FAILURE() << "an ask was answered although its decode threw";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "the disk went away");
        } catch (...) {
            ADD_FAILURE() << "an ask got another error than the decode's";
        }
    }
    // Nothing of the failed decode is kept.
    bool decodedAgain = false;
    [[maybe_unused]] const auto again = decodes.run("file", [&] {
        decodedAgain = true;
        return DecodesInFlight::Result(nullptr);
    });
    EXPECT_TRUE(decodedAgain);
}

}  // namespace
}  // namespace sablemere
