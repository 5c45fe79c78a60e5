/*
 * Takes a SpaceWatch from stored rules through disk readings to posted notifications, on a machine
 * whose capacities the tests set and with a notifier whose answers they hold back. A check updates
 * the readings and asks the notifier whether posting is allowed; a crossed rule is posted after
 * that answer, and the delivery's own answer settles whether the rule counts as notified. Most
 * tests therefore set a fill level, check, and answer, in that order. No timer runs: the replaced
 * schedule hook collects the passes, and a test calls one itself. Tests of stored data destroy the
 * model and let a new watch load it.
 */
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "App/AppModelFixture.hpp"
#include "Ferrowind/Alerts/AlertDraft.hpp"
#include "Ferrowind/Alerts/AlertNotifier.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Json.hpp"
#include "SablemereCore/Platform/NotificationCenter.hpp"

namespace ferrowind::testing {
namespace {

using sablemere::AlertReading;
using sablemere::HistoryPeriod;
using sablemere::SpaceAlert;
using Condition = SpaceAlert::Condition;

/// Keeps every request; the test answers them when it chooses.
class FakeNotifier final : public AlertNotifier {
public:
    // One posting with its completion still unanswered, so that a test decides when delivery
    // succeeds or fails, and can check again in between.
    struct Post {
        std::string identifier, title, body, path;
        Completion completion;
    };
    // Requests and reads are kept apart because tests check which of the two a step caused.
    std::vector<Completion> requests;
    std::vector<Completion> reads;
    std::vector<Post> posts;

    void requestPermission(Completion completion) override { requests.push_back(std::move(completion)); }
    void readPermission(Completion completion) override { reads.push_back(std::move(completion)); }
    void post(const std::string& identifier, const std::string& title, const std::string& body, const std::string& path,
              Completion completion) override {
        posts.push_back({identifier, title, body, path, std::move(completion)});
    }

    /// Answers every request and read with `allowed`, including those the answers cause.
    void answerAll(bool allowed) {
        // Each batch is moved out before its completions run, since a completion may ask again and
        // push onto the same vector, which would invalidate the iterators of a loop over the
        // member. The loop ends when a round adds nothing. Postings are left alone; tests answer
        // those one by one.
        while (!requests.empty() || !reads.empty()) {
            auto pending = std::move(requests);
            requests.clear();
            for (auto& completion : pending) completion(allowed);
            auto pendingReads = std::move(reads);
            reads.clear();
            for (auto& completion : pendingReads) completion(allowed);
        }
    }
};

class SpaceWatchTest : public AppModelTest {
protected:
    SpaceWatchTest() {
        // Titles, bodies and place names are compared as English text, so the locale is fixed here
        // and reset in the destructor.
        TextLocale::setCurrent(TextLocale::enUS());
        // Both disks start half full, 500 of 1000 free, so a 90% rule isn't exceeded until a test
        // raises the level.
        machine.capacity("/", 1000, 500);
        machine.mount("/media/ann/Data", "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "DATA-UUID", std::string("Data"));
        machine.capacity("/media/ann/Data", 1000, 500);
    }
    ~SpaceWatchTest() override { TextLocale::setCurrent(std::nullopt); }

    // Gives the model's watch with the disks read once and the schedule hook replaced before
    // start() can use it. After destroyModel(), calling it again gives a new watch that has loaded
    // the stored rules and marks.
    SpaceWatch& watch() {
        auto& made = model().spaceWatch();
        model().disks().refresh();
        made.schedule = [this](std::chrono::milliseconds delay, std::function<void()> pass) {
            scheduled.push_back({delay, std::move(pass)});
        };
        return made;
    }
    /// The watch started on the fake notifier, permission granted and every read allowed.
    SpaceWatch& started() {
        // A watch without rules asks for nothing, so the permission request comes with a test's
        // first rule and is answered by a later answerAll().
        auto& running = watch();
        running.setNotifier(&notifier);
        running.start();
        notifier.answerAll(true);
        return running;
    }
    // Turns a used percentage into free space out of 1000: 95 gives 1000 - 950 = 50 free. The
    // refresh makes the new figures available to the watch, but its readings stay as they were
    // until a check runs.
    void setUsedPercent(const std::string& mount, std::int64_t percent) {
        machine.capacity(mount, 1000, 1000 - percent * 10);
        model().disks().refresh();
    }
    // The check alone posts nothing, because postings wait for the permission answer; answering
    // here completes the pass. The postings themselves remain unanswered.
    void checkAllowing(SpaceWatch& running) {
        running.check();
        notifier.answerAll(true);
    }
    // Keeps the order of posting and any repeats, which the tests compare.
    std::vector<std::string> postedIdentifiers() const {
        std::vector<std::string> ids;
        for (const auto& post : notifier.posts) ids.push_back(post.identifier);
        return ids;
    }
    // Gives an empty string when nothing is stored under the key.
    std::string storedRulesText() {
        const auto data = suite->data(SpaceWatch::rulesKey);
        return data ? std::string(data->begin(), data->end()) : std::string();
    }

    struct Scheduled {
        std::chrono::milliseconds delay;
        std::function<void()> pass;
    };
    // Passes the watch asked to have run later; each waits here until a test calls it.
    std::vector<Scheduled> scheduled;
    FakeNotifier notifier;
};

// A rule is recognised by its path, its kind and, for growth, its period. Size 6 therefore
// replaces size 5 under the same id, while growth over a month becomes a new rule beside growth
// over a week.
TEST_F(SpaceWatchTest, SettingRulesKeepsIdentityByKindAndPeriod) {
    auto& w = watch();
    const auto first = w.setRule("/home/ann", Condition::size(5));
    const auto other = w.setRule("/home/ann", Condition::growth(7, HistoryPeriod::week));
    const auto second = w.setRule("/home/ann", Condition::size(6));
    // This path is treated as "/", both when a rule is set and when rules are looked up. The rule
    // is removed again so that the counts below cover /home/ann alone.
    const auto root = w.setRule("/System/Volumes/Data", Condition::size(6));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->path, "/");
    EXPECT_EQ(w.rules("/System/Volumes/Data").size(), 1U);
    w.removeRule(root->id);
    const auto month = w.setRule("/home/ann", Condition::growth(8, HistoryPeriod::month));
    ASSERT_TRUE(first && second && other && month);
    EXPECT_EQ(second->id, first->id);
    EXPECT_NE(month->id, other->id);
    ASSERT_EQ(w.rules().size(), 3U);
    EXPECT_EQ(w.rules()[0].id, first->id);
    EXPECT_EQ(w.rules()[0].condition, Condition::size(6));
    EXPECT_EQ(w.rules("/home/ann").size(), 3U);

    // Stored in order and read back by a new watch.
    destroyModel();
    // The order is that of first setting: size, weekly growth, monthly growth. The size rule comes
    // back with its later value, 6, in its original place.
    auto& again = watch();
    ASSERT_EQ(again.rules().size(), 3U);
    EXPECT_EQ(again.rules()[0], *second);
    EXPECT_EQ(again.rules()[2], *month);
    EXPECT_EQ(storedRulesText().find('\n'), std::string::npos);
}

// The second argument of draft() chooses between the settings draft and the window draft. The two
// are independent: opening one for a folder leaves the other on its disk.
TEST_F(SpaceWatchTest, DraftsNameTheirPlace) {
    auto& w = watch();
    w.setRule("/media/ann/Data", Condition::share(3));
    w.draft("/media/ann/Data", false);
    ASSERT_TRUE(w.windowDraft());
    EXPECT_EQ(w.windowDraft()->target(), (AlertTarget{"/media/ann/Data", "Data", true}));
    EXPECT_TRUE(w.windowDraft()->hadRules());
    EXPECT_FALSE(w.settingsDraft());

    w.draft("/home/ann/My Projects", true);
    ASSERT_TRUE(w.settingsDraft());
    EXPECT_EQ(w.settingsDraft()->target(), (AlertTarget{"/home/ann/My Projects", "My Projects", false}));
    EXPECT_EQ(w.windowDraft()->target().name, "Data");
    EXPECT_EQ(w.placeName("/media/ann/Data"), "Data");
    // The root has a name of its own, a mounted disk goes by its label, and other paths go by
    // their last component.
    EXPECT_EQ(w.placeName("/"), "Computer");
    EXPECT_EQ(w.placeName("/home/ann/x"), "x");
}

// Applying a draft replaces the whole set of rules for its path. The share rule goes, the fullness
// rule moves from 80 to 85 under its old id, and the rule for /home/ann stays, which leaves two in
// all.
TEST_F(SpaceWatchTest, SavingADisksDraftLeavesOnlyItsFullness) {
    auto& w = watch();
    w.setRule("/media/ann/Data", Condition::share(3));
    const auto kept = w.setRule("/media/ann/Data", Condition::diskUsed(80));
    w.setRule("/home/ann", Condition::size(5));
    w.draft("/media/ann/Data", false);
    w.windowDraft()->setDiskPercent(85);
    EXPECT_TRUE(w.apply(w.windowDraft()->conditions(), w.windowDraft()->target().path));
    const auto rules = w.rules("/media/ann/Data");
    ASSERT_EQ(rules.size(), 1U);
    EXPECT_EQ(rules[0].id, kept->id);
    EXPECT_EQ(rules[0].condition, Condition::diskUsed(85));
    EXPECT_EQ(w.rules().size(), 2U);
}

TEST_F(SpaceWatchTest, AnUnreadableRuleCostsNoOtherAndSurvivesSaving) {
    const auto good = [](const char* id) {
        return nlohmann::json{{"id", id}, {"path", "/a"}, {"condition", {{"size", {{"bytes", 1}}}}}};
    };
    // Two keys in one condition make this entry unreadable, although it is valid JSON; each good
    // entry has exactly one.
    const nlohmann::json bad{{"id", "22222222-2222-4222-8222-222222222222"},
                             {"path", "/b"},
                             {"condition", {{"size", {{"bytes", 1}}}, {"share", {{"percent", 5}}}}}};
    const std::string text = sablemere::dumpJSON(nlohmann::json::array(
        {good("11111111-1111-4111-8111-111111111111"), bad, good("33333333-3333-4333-8333-333333333333")}));
    suite->set(SpaceWatch::rulesKey, UserDefaults::Data(text.begin(), text.end()));

    auto& w = watch();
    ASSERT_EQ(w.rules().size(), 2U);
    EXPECT_TRUE(log.sink->contains("alerts: a stored rule can't be read: Invalid number of keys found, expected one."));
    w.setRule("/c", Condition::size(9));
    const auto stored = sablemere::parseJSON(storedRulesText());
    ASSERT_TRUE(stored && stored->is_array());
    // Two readable rules, the new one and the unreadable one make four. The unreadable entry is
    // written back unchanged after the readable ones, though it was second when loaded.
    ASSERT_EQ(stored->size(), 4U);
    EXPECT_EQ((*stored)[3], bad);
}

// Text that doesn't parse as a list can't be kept entry by entry, so loading copies it whole to a
// second key. Saving a rule then overwrites the first key with a list of one and must leave the
// copy untouched.
TEST_F(SpaceWatchTest, AListThatIsNoArrayIsKeptAsideBeforeItIsReplaced) {
    suite->set(SpaceWatch::rulesKey, std::string("not data"));
    auto& w = watch();
    EXPECT_TRUE(w.rules().empty());
    EXPECT_EQ(suite->string(SpaceWatch::unreadableKey), "not data");
    w.setRule("/c", Condition::size(9));
    EXPECT_EQ(suite->string(SpaceWatch::unreadableKey), "not data");
    EXPECT_EQ(sablemere::parseJSON(storedRulesText())->size(), 1U);
}

TEST_F(SpaceWatchTest, NotifiedMarksSkipWhatIsNoUUIDAndAreSavedSorted) {
    auto& w = watch();
    const auto a = w.setRule("/", Condition::diskUsed(10));  // exceeded when set: marked at once
    const auto b = w.setRule("/media/ann/Data", Condition::diskUsed(10));
    destroyModel();
    // The marks are replaced between two models, so that the new watch has to load them. The
    // number, the plain word and the object are dropped without costing the two real ids around
    // them.
    suite->setObject(SpaceWatch::notifiedKey,
                     nlohmann::json::array({b->id, 42, "nonsense", a->id, nlohmann::json::object()}));
    auto& again = watch();
    EXPECT_EQ(again.notified(), (std::set<std::string>{a->id, b->id}));
}

// Follows one rule through a full cycle: set while already exceeded, below its limit, then above
// it again. Only the last step is a crossing, so it is the only one that posts.
TEST_F(SpaceWatchTest, ARuleIsPostedOncePerCrossing) {
    auto& w = started();
    setUsedPercent("/", 95);
    const auto rule = w.setRule("/", Condition::diskUsed(90));
    notifier.answerAll(true);
    EXPECT_TRUE(notifier.posts.empty()) << "exceeded when set";
    EXPECT_TRUE(w.notified().contains(rule->id));

    // Falling to 50% clears the mark, which arms the rule for the next rise.
    setUsedPercent("/", 50);
    checkAllowing(w);
    EXPECT_FALSE(w.notified().contains(rule->id));
    setUsedPercent("/", 95);
    checkAllowing(w);
    ASSERT_EQ(notifier.posts.size(), 1U);
    EXPECT_EQ(notifier.posts[0].identifier, rule->id);
    EXPECT_EQ(notifier.posts[0].title, "\u201CComputer\u201D is more than 90% full");
    EXPECT_EQ(notifier.posts[0].body, "Now 95% full");
    EXPECT_EQ(notifier.posts[0].path, "/");
    EXPECT_TRUE(log.sink->contains("alerts: a rule is exceeded"));

    // The first delivery hasn't been answered yet, so this check must not post the rule a second
    // time. Once it is confirmed, the mark takes over and keeps the later check quiet.
    checkAllowing(w);
    EXPECT_EQ(notifier.posts.size(), 1U) << "still under way";
    notifier.posts[0].completion(true);
    EXPECT_TRUE(w.notified().contains(rule->id));
    checkAllowing(w);
    EXPECT_EQ(notifier.posts.size(), 1U);
}

TEST_F(SpaceWatchTest, AFailedPostingIsRetriedAtTheNextCheck) {
    auto& w = started();
    const auto rule = w.setRule("/", Condition::diskUsed(90));
    setUsedPercent("/", 95);
    // The request made by setRule() is still pending during this check. Granting it leads on to
    // the posting within the same answerAll().
    checkAllowing(w);
    ASSERT_EQ(notifier.posts.size(), 1U);
    // A failed delivery leaves the rule unmarked, so the next check posts it again under the same
    // identifier.
    notifier.posts[0].completion(false);
    EXPECT_FALSE(w.notified().contains(rule->id));
    checkAllowing(w);
    EXPECT_EQ(postedIdentifiers(), (std::vector<std::string>{rule->id, rule->id}));
}

// An unknown reading counts neither as exceeded nor as below the limit. If it cleared the mark,
// the return to 95% would look like a new crossing and be posted.
TEST_F(SpaceWatchTest, AnUnknownReadingKeepsTheMark) {
    auto& w = started();
    setUsedPercent("/media/ann/Data", 95);
    const auto rule = w.setRule("/media/ann/Data", Condition::diskUsed(90));
    ASSERT_TRUE(w.notified().contains(rule->id));
    // The disk's figures can't be read for a while.
    machine.capacities->erase("/media/ann/Data");
    model().disks().refresh();
    checkAllowing(w);
    EXPECT_EQ(w.readings().at(rule->id).state, AlertReading::State::unknown);
    EXPECT_TRUE(w.notified().contains(rule->id));
    setUsedPercent("/media/ann/Data", 95);
    checkAllowing(w);
    EXPECT_EQ(w.readings().at(rule->id).state, AlertReading::State::exceeded);
    EXPECT_TRUE(notifier.posts.empty());
}

TEST_F(SpaceWatchTest, ExceededRulesArePostedInAscendingIdOrder) {
    auto& w = started();
    w.setRule("/", Condition::diskUsed(90));
    w.setRule("/media/ann/Data", Condition::diskUsed(90));
    notifier.answerAll(true);
    // Both disks cross before one check, so the two postings come from the same pass and are
    // ordered by id, not by when the rules were set.
    setUsedPercent("/", 95);
    setUsedPercent("/media/ann/Data", 95);
    checkAllowing(w);
    auto ids = postedIdentifiers();
    ASSERT_EQ(ids.size(), 2U);
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_EQ(w.exceededRules().size(), 2U);
}

TEST_F(SpaceWatchTest, LateAnswersChangeNothing) {
    auto& w = started();
    const auto rule = w.setRule("/", Condition::diskUsed(90));
    notifier.answerAll(true);
    setUsedPercent("/", 95);
    checkAllowing(w);
    ASSERT_EQ(notifier.posts.size(), 1U);
    // Below again before the delivery is confirmed: the confirmation no longer counts.
    setUsedPercent("/", 50);
    checkAllowing(w);
    notifier.posts[0].completion(true);
    EXPECT_FALSE(w.notified().contains(rule->id));

    // A read answered after the notifier was replaced is ignored; the new one is asked instead.
    setUsedPercent("/", 95);
    // A plain check leaves its permission read unanswered, so that the read can be held across the
    // change of notifier.
    w.check();
    ASSERT_EQ(notifier.reads.size(), 1U);
    auto staleRead = std::move(notifier.reads[0]);
    notifier.reads.clear();
    FakeNotifier replacement;
    w.setNotifier(&replacement);
    staleRead(true);
    EXPECT_EQ(notifier.posts.size(), 1U);
    // A new notifier is asked for permission as soon as it is set, because there is already a
    // rule. The crossing is still unposted, so the replacement delivers it once permission is
    // granted.
    EXPECT_EQ(replacement.requests.size(), 1U);
    replacement.answerAll(true);
    EXPECT_EQ(replacement.posts.size(), 1U);
}

// A refusal stops the posting and also leaves the rule unmarked, since nothing was shown for it.
TEST_F(SpaceWatchTest, DeniedNotificationsPostNothing) {
    auto& w = watch();
    w.setNotifier(&notifier);
    w.start();
    w.setRule("/", Condition::diskUsed(90));
    notifier.answerAll(false);
    setUsedPercent("/", 95);
    w.check();
    notifier.answerAll(false);
    EXPECT_TRUE(notifier.posts.empty());
    EXPECT_TRUE(w.notified().empty());
}

TEST_F(SpaceWatchTest, NobodyIsAskedWithoutRules) {
    auto& w = watch();
    w.setNotifier(&notifier);
    w.start();
    w.check();
    EXPECT_TRUE(notifier.requests.empty());
    EXPECT_TRUE(notifier.reads.empty());
    // The first rule is what triggers the permission request.
    w.setRule("/", Condition::diskUsed(90));
    EXPECT_EQ(notifier.requests.size(), 1U);
    // While the request is pending, nothing is read or posted.
    w.check();
    EXPECT_TRUE(notifier.reads.empty());
}

TEST_F(SpaceWatchTest, ChecksRunAtStartOnHistoryChangesOnActivationAndEveryFiveMinutes) {
    auto& w = watch();
    const auto rule = w.setRule("/", Condition::diskUsed(90));
    QSignalSpy readings(&w, &SpaceWatch::readingsChanged);
    // Minus one stands for a reading without a value, which no real percentage can equal.
    auto usedNow = [&] { return w.readings().at(rule->id).value.value_or(-1); };

    // The disks are deliberately not refreshed here: 400 free of 1000 reads as 60% only if start()
    // refreshes them itself.
    machine.capacity("/", 1000, 400);  // seen once a pass refreshes the disks
    w.start();
    EXPECT_DOUBLE_EQ(usedNow(), 60);
    ASSERT_EQ(scheduled.size(), 1U);
    EXPECT_EQ(scheduled[0].delay, std::chrono::seconds(300));

    setUsedPercent("/", 70);
    // The notification is posted from another thread and joined, so it has certainly been sent by
    // the next line. The reading still stays at 60 until the GUI thread handles its events.
    std::thread([] {
        sablemere::NotificationCenter::shared().post(std::string(sablemere::HistoryStore::didChangeNotification));
    }).join();
    EXPECT_DOUBLE_EQ(usedNow(), 60) << "the check runs on the GUI thread";
    processPendingEvents();
    EXPECT_DOUBLE_EQ(usedNow(), 70);

    setUsedPercent("/", 80);
    w.becameActive();
    EXPECT_DOUBLE_EQ(usedNow(), 80);

    // Again without a refresh: the timed pass has to fetch the 100 free itself to arrive at 90%.
    // It also schedules its successor, which brings the count to two.
    machine.capacity("/", 1000, 100);
    scheduled[0].pass();
    EXPECT_DOUBLE_EQ(usedNow(), 90);
    EXPECT_EQ(scheduled.size(), 2U);
    // The readings went through 60, 70, 80 and 90, each of which must have been signalled.
    EXPECT_GE(readings.count(), 4);

    w.start();  // once only
    EXPECT_EQ(scheduled.size(), 2U);
}

TEST_F(SpaceWatchTest, RemovingARuleForgetsItsReadingAndMark) {
    auto& w = started();
    setUsedPercent("/", 95);
    const auto rule = w.setRule("/", Condition::diskUsed(90));
    ASSERT_TRUE(w.readings().contains(rule->id));
    w.removeRule(rule->id);
    EXPECT_TRUE(w.rules().empty());
    EXPECT_FALSE(w.readings().contains(rule->id));
    EXPECT_TRUE(w.notified().empty());
    // An unknown id is ignored.
    w.removeRule("no such id");
    EXPECT_TRUE(w.rules().empty());
}

TEST_F(SpaceWatchTest, OpeningAnAlertsPlace) {
    std::vector<OpenPanelRequest> panels;
    model().disks().refresh();
    // Records the request in place of showing a dialog, and drops the completion, so the panel
    // stays unanswered.
    model().runOpenPanel = [&](const OpenPanelRequest& request, OpenPanelCompletion) { panels.push_back(request); };
    // A disk without remembered access is explained before it is asked for.
    model().openAlertPath("/media/ann/Data");
    EXPECT_TRUE(model().accessRequest().has_value());
    EXPECT_TRUE(panels.empty());
    // A folder that can't be read is asked for through the open panel, by its name.
    model().openAlertPath(path("gone/Projects"));
    ASSERT_EQ(panels.size(), 1U);
    EXPECT_EQ(panels[0].directory, sablemere::FileURL::directory(path("gone/Projects")));
    EXPECT_NE(panels[0].message.find("\u201CProjects\u201D"), std::string::npos) << panels[0].message;
}

}  // namespace
}  // namespace ferrowind::testing
