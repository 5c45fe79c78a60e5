#pragma once
// The command engine on a model of the fixture's machine, with a history store in the temporary folder,
// a steady clock that stands still and a timer whose calls the test runs by hand.

#include <chrono>
#include <deque>
#include <functional>
#include <ostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QPointer>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Agent/AgentTools.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Calendar.hpp"

namespace sablemere {
/// JSON values in failure messages as their text.
inline void PrintTo(const JSONValue& value, std::ostream* out) { *out << value.encodedText(false); }
/// Answers in failure messages as their wire form.
inline void PrintTo(const AgentResult& result, std::ostream* out) { *out << result.encodedLine(); }
}  // namespace sablemere

namespace ferrowind::testing {

class AgentToolsTest : public AppModelTest {
protected:
    struct Timer {
        std::chrono::milliseconds delay;
        QPointer<QObject> context;
        std::function<void()> work;
    };

    AgentToolsTest() { machine.capacity("/", 500'000'000'000, 100'000'000'000); }

    AgentTools::Environment toolsEnvironment() {
        AgentTools::Environment made;
        made.history = [this] { return std::shared_ptr<const sablemere::HistoryStore>(keepsHistory ? store() : nullptr); };
        made.dailyScansEnabled = [this] { return dailyScans; };
        made.steadyNow = [this] { return steady; };
        made.after = [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
            timers.push_back(Timer{delay, context, std::move(work)});
        };
        made.mayRead = [this](const std::string& path) {
            return !refusedReads.contains(path) && AgentTools::Environment::mayReadOnDisk(path);
        };
        return made;
    }

    AgentTools& tools() {
        if (!tools_) {
            // The application lists its disks when it starts observing; the fixture's model has not.
            model().disks().refresh();
            tools_ = std::make_unique<AgentTools>(model(), standalone, toolsEnvironment(), opening());
        }
        return *tools_;
    }
    void destroyTools() { tools_.reset(); }

    /// The opening steps the engine is made with; tests record what was asked.
    virtual AgentTools::Opening opening() { return AgentTools::Opening::throughModel(); }

    std::shared_ptr<sablemere::HistoryStore> store() {
        if (!store_) {
            store_ = std::make_shared<sablemere::HistoryStore>(root.path() / "History", sablemere::Calendar::utc(),
                                                               200'000'000, [this] { return storeNow; },
                                                               historyFiles);
        }
        return store_;
    }

    /// Forgets the store, so that the next use opens its folder anew, as the application does when it starts.
    void reopenStore() { store_.reset(); }

    /// The answer of one command, which must come at once.
    sablemere::AgentResult ask(const std::string& command, sablemere::JSONValue::Object arguments = {}) {
        std::optional<sablemere::AgentResult> answer;
        tools().answer(command, arguments, [&answer](sablemere::AgentResult result) {
            EXPECT_FALSE(answer.has_value()) << "a second answer";
            answer = std::move(result);
        });
        EXPECT_TRUE(answer.has_value()) << command << " did not answer at once";
        return answer.value_or(sablemere::AgentResult{});
    }

    /// The answer of a command that may come later.
    sablemere::AgentResult answerOf(const std::string& command, sablemere::JSONValue::Object arguments = {}) {
        auto answer = std::make_shared<std::optional<sablemere::AgentResult>>();
        tools().answer(command, arguments, [answer](sablemere::AgentResult result) {
            EXPECT_FALSE(answer->has_value()) << "a second answer";
            *answer = std::move(result);
        });
        EXPECT_TRUE(testing::processEventsUntil([&] { return answer->has_value(); })) << command << " never answered";
        return answer->value_or(sablemere::AgentResult{});
    }

    /// Runs the first pending timer after moving the steady clock by its delay; false when none is pending.
    bool fireTimer() {
        if (timers.empty()) return false;
        Timer timer = std::move(timers.front());
        timers.pop_front();
        steady += timer.delay;
        if (timer.context) timer.work();
        return true;
    }

    static const sablemere::JSONValue& member(const sablemere::AgentResult& result, std::string_view key) {
        static const sablemere::JSONValue none;
        if (!result.structured) return none;
        const auto* found = result.structured->member(key);
        return found ? *found : none;
    }

    /// The file system the history store reads through; none for the real one.
    std::shared_ptr<const sablemere::HistoryFileSystem> historyFiles;
    bool standalone = false;
    bool keepsHistory = true;
    bool dailyScans = false;
    sablemere::Date storeNow{800000000};
    std::chrono::steady_clock::time_point steady{std::chrono::hours(100)};
    /// Places the user's permissions refuse, as they refuse an ordinary user whoever runs the test.
    std::set<std::string> refusedReads;
    std::deque<Timer> timers;

private:
    std::shared_ptr<sablemere::HistoryStore> store_;
    std::unique_ptr<AgentTools> tools_;
};

}  // namespace ferrowind::testing
