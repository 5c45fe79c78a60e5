#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Support/FileText.hpp"
#include "Support/StoppedLockHolder.hpp"
#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "Ferrowind/Alerts/AlertDraft.hpp"
#include "Ferrowind/Alerts/AlertNotifier.hpp"
#include "Ferrowind/Alerts/AlertRuleText.hpp"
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
using sablemere::testing::readText;
using sablemere::testing::writeText;
using sablemere::SpaceAlert;
using Condition = SpaceAlert::Condition;

/// Keeps every request; the test answers them when it chooses.
class FakeNotifier final : public AlertNotifier {
public:
    struct Post {
        std::string identifier, title, body, path;
        Completion completion;
    };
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
        TextLocale::setCurrent(TextLocale::enUS());
        machine.capacity("/", 1000, 500);
        machine.mount("/media/ann/Data", "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "DATA-UUID", std::string("Data"));
        machine.capacity("/media/ann/Data", 1000, 500);
    }
    ~SpaceWatchTest() override { TextLocale::setCurrent(std::nullopt); }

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
        auto& running = watch();
        running.setNotifier(&notifier);
        running.start();
        notifier.answerAll(true);
        return running;
    }
    void setUsedPercent(const std::string& mount, std::int64_t percent) {
        machine.capacity(mount, 1000, 1000 - percent * 10);
        model().disks().refresh();
    }
    void checkAllowing(SpaceWatch& running) {
        running.check();
        notifier.answerAll(true);
    }
    std::vector<std::string> postedIdentifiers() const {
        std::vector<std::string> ids;
        for (const auto& post : notifier.posts) ids.push_back(post.identifier);
        return ids;
    }
    std::string storedRulesText() {
        const auto data = suite->data(SpaceWatch::rulesKey);
        return data ? std::string(data->begin(), data->end()) : std::string();
    }

    struct Scheduled {
        std::chrono::milliseconds delay;
        std::function<void()> pass;
    };
    std::vector<Scheduled> scheduled;
    FakeNotifier notifier;
};

TEST_F(SpaceWatchTest, SettingRulesKeepsIdentityByKindAndPeriod) {
    auto& w = watch();
    const auto first = w.setRule("/home/ann", Condition::size(5));
    const auto other = w.setRule("/home/ann", Condition::growth(7, HistoryPeriod::week));
    const auto second = w.setRule("/home/ann", Condition::size(6));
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
    auto& again = watch();
    ASSERT_EQ(again.rules().size(), 3U);
    EXPECT_EQ(again.rules()[0], *second);
    EXPECT_EQ(again.rules()[2], *month);
    EXPECT_EQ(storedRulesText().find('\n'), std::string::npos);
}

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
    EXPECT_EQ(w.placeName("/"), "Computer");
    EXPECT_EQ(w.placeName("/home/ann/x"), "x");
}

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
    ASSERT_EQ(stored->size(), 4U);
    EXPECT_EQ((*stored)[1], bad);
}

TEST_F(SpaceWatchTest, ChangesOfAnotherProcessSinceTheRulesWereReadAreKept) {
    auto& w = watch();
    const auto a = w.setRule("/home/ann", Condition::size(5));
    // Another process with its own store on the same file, as a command line is.
    UserDefaults theirDefaults(suite->file());
    AppModel theirModel(theirDefaults, environment());
    auto& theirs = theirModel.spaceWatch();
    theirModel.disks().refresh();
    const auto b = theirs.setRule("/data/b", Condition::size(7));
    const auto x = theirs.setRule("/data/x", Condition::size(1));
    const auto c = w.setRule("/data/c", Condition::size(9));
    EXPECT_TRUE(theirs.removeRule(a->id));
    // The same kind at the same place is one rule, whoever set it last.
    const auto ownX = w.setRule("/data/x", Condition::size(2));
    ASSERT_TRUE(b && c && x && ownX);
    EXPECT_EQ(ownX->id, x->id);

    const auto paths = [](const std::vector<sablemere::SpaceAlert>& rules) {
        std::vector<std::string> found;
        for (const auto& rule : rules) found.push_back(rule.path + " " + std::to_string(std::get<Condition::Size>(rule.condition.value).bytes));
        return found;
    };
    const std::vector<std::string> expected{"/data/b 7", "/data/x 2", "/data/c 9"};
    EXPECT_EQ(paths(w.rules()), expected);
    destroyModel();
    EXPECT_EQ(paths(watch().rules()), expected);
}

// A process stopped (Ctrl-Z) while it holds the settings' lock: a rule set meanwhile is set at once and stored once
// the lock comes free, with what that process stored before it let go, even when this window is gone by then.
TEST_F(SpaceWatchTest, ARuleSetWhileAStoppedProcessHoldsTheLockIsStoredBesideWhatItStored) {
    auto& w = watch();
    ASSERT_TRUE(w.setRule("/data/a", Condition::size(1)));
    const std::string before = readText(suite->file());
    // What the stopped process will have stored: its own rule beside the first.
    {
        UserDefaults theirDefaults(suite->file());
        AppModel theirModel(theirDefaults, environment());
        theirModel.disks().refresh();
        ASSERT_TRUE(theirModel.spaceWatch().setRule("/data/b", Condition::size(2)));
    }
    const std::string theirs = readText(suite->file());
    writeText(suite->file(), before);

    sablemere::testing::StoppedLockHolder holder(suite->file().string() + ".lock");
    ASSERT_TRUE(holder.stopped());
    ASSERT_TRUE(w.setRule("/data/c", Condition::size(3))) << "a rule waiting for the lock was refused";
    EXPECT_GT(suite->pendingCount(), 0u);
    // Said as waiting, for that process.
    ASSERT_TRUE(w.savePending());
    ASSERT_TRUE(w.savePending()->holder);
    EXPECT_EQ(w.savePending()->holder->pid, holder.pid());
    // It stores its rule, then lets go.
    writeText(suite->file(), theirs);
    destroyModel();
    holder.end();
    for (int i = 0; i < 1000 && suite->pendingCount() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(suite->pendingCount(), 0u) << "never stored";

    std::vector<std::string> paths;
    for (const auto& rule : watch().rules()) paths.push_back(rule.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/data/a", "/data/b", "/data/c"}));
}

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
    suite->setObject(SpaceWatch::notifiedKey,
                     nlohmann::json::array({b->id, 42, "nonsense", a->id, nlohmann::json::object()}));
    auto& again = watch();
    EXPECT_EQ(again.notified(), (std::set<std::string>{a->id, b->id}));
}

TEST_F(SpaceWatchTest, ARuleIsPostedOncePerCrossing) {
    auto& w = started();
    setUsedPercent("/", 95);
    const auto rule = w.setRule("/", Condition::diskUsed(90));
    notifier.answerAll(true);
    EXPECT_TRUE(notifier.posts.empty()) << "exceeded when set";
    EXPECT_TRUE(w.notified().contains(rule->id));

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
    checkAllowing(w);
    ASSERT_EQ(notifier.posts.size(), 1U);
    notifier.posts[0].completion(false);
    EXPECT_FALSE(w.notified().contains(rule->id));
    checkAllowing(w);
    EXPECT_EQ(postedIdentifiers(), (std::vector<std::string>{rule->id, rule->id}));
}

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

// After an unmount, the folder the disk was mounted at is left on "/": the rule of the disk is not measured by
// the root disk's figures, and stays notified until its disk is back.
TEST_F(SpaceWatchTest, ADiskThatIsNotMountedReadsUnknown) {
    auto& w = started();
    setUsedPercent("/", 99);
    setUsedPercent("/media/ann/Data", 95);
    const auto rule = w.setRule("/media/ann/Data", Condition::diskUsed(90));
    ASSERT_TRUE(w.notified().contains(rule->id));
    const auto root = w.setRule("/", Condition::diskUsed(90));

    machine.unmount("/media/ann/Data");
    model().disks().refresh();
    checkAllowing(w);
    EXPECT_EQ(w.readings().at(rule->id).state, AlertReading::State::unknown);
    EXPECT_FALSE(w.readings().at(rule->id).value) << "not the root disk's 99 %";
    EXPECT_TRUE(w.notified().contains(rule->id));
    EXPECT_EQ(w.readings().at(root->id).state, AlertReading::State::exceeded);

    machine.mount("/media/ann/Data", "ext4", 8, 17, "/dev/sdb1");
    setUsedPercent("/media/ann/Data", 50);
    checkAllowing(w);
    EXPECT_EQ(w.readings().at(rule->id).state, AlertReading::State::below);
}

// A rule is measured on the disk it was made for, wherever that disk was mounted: once it is unmounted, the folder
// left at its mount point lies on "/", whose figures are not the rule's; another disk mounted there is not it either.
TEST_F(SpaceWatchTest, ARuleOfADiskMountedAnywhereReadsUnknownWhileThatDiskIsNotMounted) {
    machine.disk(8, 33, "/dev/sdc1", "USB-UUID", std::string("USB"));
    machine.disk(8, 49, "/dev/sdd1", "OTHER-UUID", std::string("Other"));
    auto& w = started();
    setUsedPercent("/", 99);
    for (const std::string point : {"/home/ann/mnt/disk", "/srv/backup", "/mnt/usb", "/run/media/ann/USB"}) {
        SCOPED_TRACE(point);
        machine.mount(point, "ext4", 8, 33, "/dev/sdc1");
        setUsedPercent(point, 95);
        const auto disk = w.setRule(point, Condition::diskUsed(90));
        const auto folder = w.setRule(point + "/Photos", Condition::size(1));
        ASSERT_TRUE(disk && folder);
        const std::string usbKey = model().disks().volumeFor(point)->historyKey();
        EXPECT_EQ(disk->volume, usbKey);
        EXPECT_EQ(folder->volume, usbKey);
        checkAllowing(w);
        EXPECT_EQ(w.readings().at(disk->id).state, AlertReading::State::exceeded);
        EXPECT_EQ(w.inputs(*folder).place, (sablemere::HistorySource{usbKey, "Photos"}));

        const auto isExceeded = [&](const std::string& id) {
            const auto listed = w.exceededRules();
            return std::any_of(listed.begin(), listed.end(), [&](const SpaceAlert& rule) { return rule.id == id; });
        };
        const auto readsNothing = [&](const char* when) {
            SCOPED_TRACE(when);
            checkAllowing(w);
            EXPECT_EQ(w.readings().at(disk->id), AlertReading::unknown()) << "not the root disk's 99 %";
            EXPECT_EQ(readingText(*disk, w.readings().at(disk->id)), "The disk isn't mounted");
            EXPECT_FALSE(w.inputs(*folder).place);
            EXPECT_FALSE(w.inputs(*folder).disk);
            EXPECT_FALSE(isExceeded(disk->id)) << "not in the tray's list";
            EXPECT_TRUE(w.notified().contains(disk->id));
        };
        machine.unmount(point);
        model().disks().refresh();
        readsNothing("unmounted");
        machine.mount(point, "ext4", 8, 49, "/dev/sdd1");
        setUsedPercent(point, 95);
        readsNothing("another disk mounted there");
        machine.unmount(point);

        machine.mount(point, "ext4", 8, 33, "/dev/sdc1");
        setUsedPercent(point, 50);
        checkAllowing(w);
        EXPECT_EQ(w.readings().at(disk->id).state, AlertReading::State::below);
        EXPECT_EQ(w.inputs(*folder).place, (sablemere::HistorySource{usbKey, "Photos"}));
        machine.unmount(point);
        model().disks().refresh();
        w.removeRule(disk->id);
        w.removeRule(folder->id);
    }
}

// Rules stored before rules kept their disk: a disk's rule is never read by the disk that now holds its mount point,
// and a rule takes its disk where that is certain (a disk other than "/", or a disk's own mount point), never from
// the folder of "/" that a disk that is gone leaves behind.
TEST_F(SpaceWatchTest, RulesStoredWithoutTheirDiskTakeItWhereItIsCertain) {
    const std::vector<SpaceAlert> stored{
        {"11111111-1111-4111-8111-111111111111", "/home/ann/mnt/disk", Condition::diskUsed(90)},
        {"22222222-2222-4222-8222-222222222222", "/media/ann/Data", Condition::diskUsed(90)},
        {"33333333-3333-4333-8333-333333333333", "/media/ann/Data/Films", Condition::size(1)},
        {"44444444-4444-4444-8444-444444444444", "/", Condition::diskUsed(90)},
        {"55555555-5555-4555-8555-555555555555", "/home/ann/Projects", Condition::size(1)},
    };
    const std::string text = sablemere::dumpJSON(SpaceAlert::json(stored));
    suite->set(SpaceWatch::rulesKey, UserDefaults::Data(text.begin(), text.end()));
    setUsedPercent("/", 99);
    setUsedPercent("/media/ann/Data", 95);
    auto& w = started();
    const std::string root = model().disks().volumeFor("/")->historyKey();
    const std::string data = model().disks().volumeFor("/media/ann/Data")->historyKey();

    EXPECT_EQ(w.readings().at(stored[0].id), AlertReading::unknown()) << "not the root disk's 99 %";
    EXPECT_EQ(w.readings().at(stored[1].id).state, AlertReading::State::exceeded);
    EXPECT_EQ(w.readings().at(stored[3].id).state, AlertReading::State::exceeded);
    const std::vector<std::optional<std::string>> adopted{std::nullopt, data, data, root, std::nullopt};
    ASSERT_EQ(w.rules().size(), adopted.size());
    for (std::size_t i = 0; i < adopted.size(); ++i) EXPECT_EQ(w.rules()[i].volume, adopted[i]) << stored[i].path;
    EXPECT_EQ(w.inputs(w.rules()[4]).place, (sablemere::HistorySource{root, "home/ann/Projects"}));

    // Kept: read back, the rules of the "Data" disk are not read from "/" once it is gone.
    destroyModel();
    machine.unmount("/media/ann/Data");
    auto& again = watch();
    ASSERT_EQ(again.rules().size(), adopted.size());
    for (std::size_t i = 0; i < adopted.size(); ++i) EXPECT_EQ(again.rules()[i].volume, adopted[i]) << stored[i].path;
    again.check();
    EXPECT_EQ(again.readings().at(stored[1].id), AlertReading::unknown());
    EXPECT_FALSE(again.inputs(again.rules()[2]).place);
}

TEST_F(SpaceWatchTest, ExceededRulesArePostedInAscendingIdOrder) {
    auto& w = started();
    w.setRule("/", Condition::diskUsed(90));
    w.setRule("/media/ann/Data", Condition::diskUsed(90));
    notifier.answerAll(true);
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
    w.check();
    ASSERT_EQ(notifier.reads.size(), 1U);
    auto staleRead = std::move(notifier.reads[0]);
    notifier.reads.clear();
    FakeNotifier replacement;
    w.setNotifier(&replacement);
    staleRead(true);
    EXPECT_EQ(notifier.posts.size(), 1U);
    EXPECT_EQ(replacement.requests.size(), 1U);
    replacement.answerAll(true);
    EXPECT_EQ(replacement.posts.size(), 1U);
}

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
    auto usedNow = [&] { return w.readings().at(rule->id).value.value_or(-1); };

    machine.capacity("/", 1000, 400);  // seen once a pass refreshes the disks
    w.start();
    EXPECT_DOUBLE_EQ(usedNow(), 60);
    ASSERT_EQ(scheduled.size(), 1U);
    EXPECT_EQ(scheduled[0].delay, std::chrono::seconds(300));

    setUsedPercent("/", 70);
    std::thread([] {
        sablemere::NotificationCenter::shared().post(std::string(sablemere::HistoryStore::didChangeNotification));
    }).join();
    EXPECT_DOUBLE_EQ(usedNow(), 60) << "the check runs on the GUI thread";
    processPendingEvents();
    EXPECT_DOUBLE_EQ(usedNow(), 70);

    setUsedPercent("/", 80);
    w.becameActive();
    EXPECT_DOUBLE_EQ(usedNow(), 80);

    machine.capacity("/", 1000, 100);
    scheduled[0].pass();
    EXPECT_DOUBLE_EQ(usedNow(), 90);
    EXPECT_EQ(scheduled.size(), 2U);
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
    w.removeRule("no such id");
    EXPECT_TRUE(w.rules().empty());
}

TEST_F(SpaceWatchTest, OpeningAnAlertsPlace) {
    std::vector<OpenPanelRequest> panels;
    model().disks().refresh();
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

/// The watch over a history store of its own: snapshots of "/" (and of a folder source on it) and of the
/// "Data" disk at chosen dates before the model's fixed "now", the reads of their files counted.
class SpaceWatchHistoryTest : public SpaceWatchTest {
protected:
    using Folders = std::vector<std::pair<std::string, std::int64_t>>;
    static constexpr std::int64_t MB = 1'000'000;
    static constexpr double day = 86400;

    std::string rootKey() { return model().disks().volumeFor("/")->historyKey(); }
    std::string dataKey() { return model().disks().volumeFor("/media/ann/Data")->historyKey(); }

    /// A new store in its own folder, handed to the model.
    void openStore(const std::string& name) {
        store = std::make_shared<sablemere::HistoryStore>(root.path() / name, sablemere::Calendar::utc(),
                                                          sablemere::HistoryStore::defaultSizeLimit,
                                                          [this] { return storeNow; }, files);
        model().setHistory(store);
    }
    void save(const sablemere::HistorySource& source, double daysAgo, const Folders& folders) {
        storeNow = model().now().addingSeconds(-daysAgo * day);
        ASSERT_TRUE(store->save(sablemere::storefixture::encoded(sablemere::storefixture::snapshotAt(storeNow, folders)),
                                source, std::nullopt, std::nullopt));
    }
    /// Overwrites a stored file with bytes that are no snapshot.
    void damage(const sablemere::HistorySource& source, const std::string& file) {
        for (const auto& record : store->index().sources) {
            if (record.source == source) sablemere::testing::writeText(store->directory() / record.folder / file, "no snapshot");
        }
    }
    /// Stores the rules as a saved list, so that none is marked as told about when it is set.
    void storeRules(const std::vector<SpaceAlert>& made) {
        const std::string text = sablemere::dumpJSON(SpaceAlert::json(made));
        suite->set(SpaceWatch::rulesKey, UserDefaults::Data(text.begin(), text.end()));
        suite->setObject(SpaceWatch::notifiedKey, nlohmann::json::array());
    }
    /// What the checks before measured: every rule on its own, on this thread, straight from the store.
    std::map<std::string, AlertReading> readOneByOne(SpaceWatch& w) {
        std::map<std::string, AlertReading> made;
        for (const auto& rule : w.rules()) {
            const auto measured = w.inputs(rule);
            made[rule.id] = sablemere::AlertCheck::reading(measured.condition, measured.place, measured.disk,
                                                           model().history().get(), model().now());
        }
        return made;
    }
    /// Runs the event loop until the check under way is applied.
    static bool waitForCheck(SpaceWatch& w) {
        return processEventsUntil([&] { return !w.isChecking(); }, std::chrono::seconds(120));
    }
    /// Waits for every check and answers every permission question allowing, until nothing is pending.
    bool settle(SpaceWatch& w) {
        while (w.isChecking() || !notifier.requests.empty() || !notifier.reads.empty()) {
            if (!waitForCheck(w)) return false;
            notifier.answerAll(true);
        }
        return true;
    }
    /// The reads of stored snapshot files since the calls were last forgotten, by file name.
    std::map<std::string, int> snapshotReads() const {
        std::map<std::string, int> reads;
        for (const auto& call : files->calls()) {
            if (call.starts_with("readFile ") && call.ends_with(".snap")) ++reads[call.substr(9)];
        }
        return reads;
    }

    std::shared_ptr<sablemere::storefixture::FaultyFileSystem> files =
        std::make_shared<sablemere::storefixture::FaultyFileSystem>();
    std::shared_ptr<sablemere::HistoryStore> store;
    sablemere::Date storeNow;
};

/// Rules of every kind over "/", a folder on it and the "Data" disk, some without any snapshot.
std::vector<SpaceAlert> mixedRules() {
    return {
        SpaceAlert::make("/", Condition::size(40'000'000)),
        SpaceAlert::make("/srv/projects", Condition::size(5'000'000)),
        SpaceAlert::make("/srv/projects", Condition::share(1)),
        SpaceAlert::make("/srv/projects", Condition::growth(1'000'000, HistoryPeriod::yesterday)),
        SpaceAlert::make("/", Condition::growth(1'000'000, HistoryPeriod::week)),
        SpaceAlert::make("/srv", Condition::growth(1'000'000, HistoryPeriod::month)),
        SpaceAlert::make("/", Condition::diskUsed(40)),
        SpaceAlert::make("/srv/gone", Condition::size(1)),
        SpaceAlert::make("/media/ann/Data/films", Condition::size(1'000'000)),
        SpaceAlert::make("/media/ann/Data", Condition::growth(1, HistoryPeriod::yesterday)),
        SpaceAlert::make("/media/ann/Data", Condition::share(90)),
    };
}

// The background check must measure exactly what the checks before it measured on the GUI thread, one rule
// and one decode at a time, and notify exactly the same rules with the same texts.
TEST_F(SpaceWatchHistoryTest, ABackgroundCheckReadsAndNotifiesAsRuleByRuleReadingDoes) {
    struct Save {
        bool onData = false;
        std::string source;
        double daysAgo = 0;
        Folders folders;
    };
    struct Case {
        const char* name;
        std::vector<Save> saves;
        /// Files of the folder source "srv" on "/" made unreadable.
        std::vector<std::string> damaged;
    };
    const Folders small{{"", 30 * MB}, {"srv", 20 * MB}, {"srv/projects", 4 * MB}};
    const Folders large{{"", 60 * MB}, {"srv", 45 * MB}, {"srv/projects", 9 * MB}};
    const Folders folderOnly{{"", 50 * MB}, {"projects", 12 * MB}};
    const Folders data{{"", 80 * MB}, {"films", 3 * MB}};
    const Case cases[] = {
        {"no history", {}, {}},
        {"one scan of each disk", {{false, "", 0.1, small}, {true, "", 0.2, data}}, {}},
        {"growing over a month",
         {{false, "", 40, small}, {false, "", 8, small}, {false, "", 1.5, large}, {false, "", 0.1, large},
          {true, "", 3, data}, {true, "", 0.1, {{"", 70 * MB}}}},
         {}},
        {"shrinking, with a newer folder source",
         {{false, "", 9, large}, {false, "", 2, large}, {false, "", 0.5, small}, {false, "srv", 3, folderOnly},
          {false, "srv", 0.05, folderOnly}},
         {}},
        {"the folder source's files unreadable",
         {{false, "", 9, large}, {false, "", 2, large}, {false, "", 0.5, small}, {false, "srv", 3, folderOnly},
          {false, "srv", 0.05, folderOnly}},
         {"current.snap"}},
    };
    int number = 0;
    std::set<AlertReading::State> seen;
    std::size_t posted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        destroyModel();
        notifier.requests.clear();
        notifier.reads.clear();
        notifier.posts.clear();
        storeRules(mixedRules());
        openStore("History-" + std::to_string(++number));
        for (const Save& saved : c.saves) {
            save({saved.onData ? dataKey() : rootKey(), saved.source}, saved.daysAgo, saved.folders);
        }
        for (const auto& file : c.damaged) damage({rootKey(), "srv"}, file);

        auto& w = watch();
        const auto expected = readOneByOne(w);
        std::vector<std::string> exceeded;
        for (const auto& [id, reading] : expected) {
            if (reading.state == AlertReading::State::exceeded) exceeded.push_back(id);
            seen.insert(reading.state);
        }

        w.setNotifier(&notifier);
        w.start();
        EXPECT_TRUE(w.isChecking()) << "measured off the GUI thread";
        ASSERT_TRUE(settle(w));
        EXPECT_EQ(w.readings(), expected);
        EXPECT_EQ(postedIdentifiers(), exceeded);
        for (const auto& post : notifier.posts) {
            const auto rule = std::find_if(w.rules().begin(), w.rules().end(),
                                           [&](const SpaceAlert& r) { return r.id == post.identifier; });
            ASSERT_NE(rule, w.rules().end());
            EXPECT_EQ(post.title, ruleSentence(*rule, w.placeName(rule->path)));
            EXPECT_EQ(post.body, readingText(*rule, expected.at(rule->id)));
        }
        posted += notifier.posts.size();
    }
    // The table reaches every state, and notifications of history rules besides the disk's fullness.
    EXPECT_EQ(seen.size(), 3U);
    EXPECT_GT(posted, std::size(cases));
}

TEST_F(SpaceWatchHistoryTest, EachStoredFileIsReadOnceAndTheSnapshotInMemoryNotAtAll) {
    storeRules(mixedRules());
    openStore("History");
    const sablemere::HistorySource disk{rootKey(), ""};
    save(disk, 8, {{"", 50 * MB}, {"srv", 20 * MB}, {"srv/projects", 9 * MB}});
    save(disk, 1.5, {{"", 55 * MB}, {"srv", 30 * MB}, {"srv/projects", 9 * MB}});
    save(disk, 0.1, {{"", 60 * MB}, {"srv", 40 * MB}, {"srv/projects", 2 * MB}});
    auto& w = watch();
    const auto expected = readOneByOne(w);

    files->forgetCalls();
    w.check();
    ASSERT_TRUE(waitForCheck(w));
    EXPECT_EQ(w.readings(), expected);
    const auto reads = snapshotReads();
    EXPECT_EQ(reads.size(), 3U) << "the current file, yesterday's and last week's";
    for (const auto& [file, count] : reads) EXPECT_EQ(count, 1) << file;

    // The current snapshot is in memory (on screen): the check takes it from there.
    const auto entry = store->currentEntry(disk);
    ASSERT_TRUE(entry);
    auto held = std::make_shared<const sablemere::Snapshot>(*store->snapshot(disk, *entry));
    w.rememberStoredSnapshot(disk, entry->id, held);
    files->forgetCalls();
    w.check();
    ASSERT_TRUE(waitForCheck(w));
    EXPECT_EQ(w.readings(), expected);
    EXPECT_FALSE(snapshotReads().contains("current.snap"));
    EXPECT_EQ(snapshotReads().size(), 2U);

    // A newer scan replaced the file: what is in memory no longer stands for it.
    save(disk, 0.05, {{"", 70 * MB}, {"srv", 50 * MB}, {"srv/projects", 3 * MB}});
    files->forgetCalls();
    w.check();
    ASSERT_TRUE(waitForCheck(w));
    EXPECT_EQ(snapshotReads()["current.snap"], 1);
    EXPECT_EQ(w.readings(), readOneByOne(w));

    // Once no one holds it, it is not kept alive for the checks.
    held.reset();
    EXPECT_TRUE(w.knownStoredSnapshots().empty());
}

TEST_F(SpaceWatchHistoryTest, ANewerCheckSupersedesAndReadingsOfChangedInputsAreMeasuredAgain) {
    storeRules(mixedRules());
    openStore("History");
    const sablemere::HistorySource disk{rootKey(), ""};
    save(disk, 1.5, {{"", 50 * MB}, {"srv", 20 * MB}, {"srv/projects", 4 * MB}});
    save(disk, 0.1, {{"", 60 * MB}, {"srv", 40 * MB}, {"srv/projects", 9 * MB}});
    auto& w = watch();
    QSignalSpy applied(&w, &SpaceWatch::checked);

    w.check();
    ASSERT_TRUE(w.isChecking());
    EXPECT_TRUE(w.readings().empty()) << "nothing is applied before the readings are back";
    w.check();
    // A rule removed while the readings are measured: they were measured for rules that are no more.
    const auto removed = w.rules()[1];
    w.removeRule(removed.id);
    ASSERT_TRUE(waitForCheck(w));
    EXPECT_EQ(applied.count(), 1) << "the superseded check and the stale readings were never applied";
    EXPECT_FALSE(w.readings().contains(removed.id));
    EXPECT_EQ(w.readings(), readOneByOne(w));

    // The history changes while a check runs: the check it causes is the one applied.
    w.check();
    save(disk, 0.05, {{"", 90 * MB}, {"srv", 70 * MB}, {"srv/projects", 30 * MB}});
    w.check();
    ASSERT_TRUE(waitForCheck(w));
    EXPECT_EQ(applied.count(), 2);
    EXPECT_EQ(w.readings().at(w.rules()[0].id).value, 90.0 * MB);
    EXPECT_EQ(w.readings(), readOneByOne(w));
}

// What the editor and the agent ask for: the readings of rules they name, each what the rule reads on its own,
// measured off the GUI thread, with nothing of the watch's own readings or notices changed.
TEST_F(SpaceWatchHistoryTest, MeasuringRulesOnRequestReadsAsRuleByRuleOffTheGUIThreadAndChangesNothing) {
    storeRules(mixedRules());
    openStore("History");
    const sablemere::HistorySource disk{rootKey(), ""};
    save(disk, 8, {{"", 50 * MB}, {"srv", 20 * MB}, {"srv/projects", 9 * MB}});
    save(disk, 1.5, {{"", 55 * MB}, {"srv", 30 * MB}, {"srv/projects", 9 * MB}});
    save(disk, 0.1, {{"", 60 * MB}, {"srv", 40 * MB}, {"srv/projects", 2 * MB}});
    save({dataKey(), ""}, 0.2, {{"", 80 * MB}, {"films", 3 * MB}});
    auto& w = watch();
    const auto expected = readOneByOne(w);
    QSignalSpy applied(&w, &SpaceWatch::checked);
    QSignalSpy readingsChanged(&w, &SpaceWatch::readingsChanged);
    QObject context;

    files->forgetCalls();
    std::optional<std::vector<AlertReading>> measured;
    const WorkHandle work = w.measure(w.rules(), &context, [&](std::vector<AlertReading> readings) {
        EXPECT_FALSE(measured) << "a second delivery";
        measured = std::move(readings);
    });
    EXPECT_TRUE(work) << "rules of the history are measured in the background";
    EXPECT_FALSE(measured);
    ASSERT_TRUE(processEventsUntil([&] { return measured.has_value(); }, std::chrono::seconds(120)));
    ASSERT_EQ(measured->size(), w.rules().size());
    for (std::size_t i = 0; i < w.rules().size(); ++i) {
        EXPECT_EQ((*measured)[i], expected.at(w.rules()[i].id)) << i;
    }
    const auto reads = files->threadsOf("readFile");
    EXPECT_FALSE(snapshotReads().empty()) << "no stored snapshot was read";
    EXPECT_FALSE(reads.contains(std::this_thread::get_id())) << "the GUI thread decoded a stored snapshot";
    EXPECT_TRUE(w.readings().empty());
    EXPECT_EQ(applied.count(), 0);
    EXPECT_EQ(readingsChanged.count(), 0);

    // The disks' figures alone are measured at once, in the order asked.
    const std::vector<SpaceAlert> disks{SpaceAlert::make("/media/ann/Data", Condition::diskUsed(90)),
                                        SpaceAlert::make("/", Condition::diskUsed(40))};
    measured.reset();
    EXPECT_FALSE(w.measure(disks, &context, [&](std::vector<AlertReading> readings) { measured = std::move(readings); }));
    ASSERT_TRUE(measured);
    ASSERT_EQ(measured->size(), 2U);
    EXPECT_EQ((*measured)[0].state, AlertReading::State::below);
    EXPECT_EQ((*measured)[1].state, AlertReading::State::exceeded);

    // Asked for by something gone by the time they are in, the readings are dropped.
    auto asker = std::make_unique<QObject>();
    bool delivered = false;
    w.measure(w.rules(), asker.get(), [&](std::vector<AlertReading>) { delivered = true; });
    asker.reset();
    BackgroundWork::waitForAll();
    processPendingEvents();
    EXPECT_FALSE(delivered);
}

// A folder that "/" holds is measured wherever it is, below the folders where removable disks are mounted too.
TEST_F(SpaceWatchHistoryTest, AFolderOfTheStartupDiskIsMeasuredWhereverItIs) {
    openStore("History");
    const sablemere::HistorySource disk{rootKey(), ""};
    save(disk, 0.1, {{"", 60 * MB}, {"mnt", 12 * MB}, {"mnt/archive", 12 * MB}, {"media", 3 * MB},
                     {"media/shared", 3 * MB}, {"run", 20 * MB}, {"run/media", 20 * MB}, {"run/media/ann", 20 * MB},
                     {"run/media/ann/old", 20 * MB}});
    auto& w = started();
    ASSERT_TRUE(settle(w));
    struct Case {
        std::string path;
        std::int64_t limit;
        AlertReading::State state;
        double value;
    };
    const Case cases[] = {
        {"/mnt/archive", 10 * MB, AlertReading::State::exceeded, 12.0 * MB},
        {"/media/shared", 5 * MB, AlertReading::State::below, 3.0 * MB},
        {"/run/media/ann/old", 10 * MB, AlertReading::State::exceeded, 20.0 * MB},
    };
    std::vector<std::string> ids;
    for (const Case& c : cases) ids.push_back(w.setRule(c.path, Condition::size(c.limit))->id);
    ASSERT_TRUE(settle(w));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const AlertReading& reading = w.readings().at(ids[i]);
        EXPECT_EQ(reading.state, cases[i].state) << cases[i].path;
        EXPECT_EQ(reading.value, cases[i].value) << cases[i].path;
    }
}

// Setting a rule measured from snapshots decodes nothing on the GUI thread: whether its place was over the
// limit already when it was set (then it is told only after going below and back) comes with the check.
TEST_F(SpaceWatchHistoryTest, ARuleOfTheHistoryIsMeasuredInTheCheckAfterItIsSet) {
    openStore("History");
    const sablemere::HistorySource disk{rootKey(), ""};
    save(disk, 1.5, {{"", 50 * MB}, {"srv", 20 * MB}, {"srv/projects", 4 * MB}});
    save(disk, 0.1, {{"", 60 * MB}, {"srv", 40 * MB}, {"srv/projects", 9 * MB}});
    auto& w = started();
    ASSERT_TRUE(settle(w));

    const auto over = w.setRule("/srv/projects", Condition::size(5 * MB));
    ASSERT_TRUE(over);
    EXPECT_TRUE(w.isChecking()) << "measured off the GUI thread";
    EXPECT_FALSE(w.notified().contains(over->id)) << "not measured yet";
    const auto below = w.setRule("/srv", Condition::size(45 * MB));
    ASSERT_TRUE(below);
    ASSERT_TRUE(settle(w));
    EXPECT_EQ(w.readings().at(over->id).state, AlertReading::State::exceeded);
    EXPECT_EQ(w.readings().at(below->id).state, AlertReading::State::below);
    EXPECT_TRUE(w.notified().contains(over->id)) << "over the limit when set";
    EXPECT_FALSE(w.notified().contains(below->id));
    EXPECT_TRUE(notifier.posts.empty());
    // The mark is stored with the rules, as when it was made at once.
    const auto stored = suite->array(SpaceWatch::notifiedKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, nlohmann::json::array({over->id}));

    // Raised above the place's size: a rule changed is measured anew, and told of once its place crosses it.
    ASSERT_TRUE(w.setRule("/srv/projects", Condition::size(50 * MB)));
    ASSERT_TRUE(settle(w));
    EXPECT_FALSE(w.notified().contains(over->id));
    EXPECT_TRUE(notifier.posts.empty());
    save(disk, 0.05, {{"", 90 * MB}, {"srv", 70 * MB}, {"srv/projects", 60 * MB}});
    w.check();
    ASSERT_TRUE(settle(w));
    std::vector<std::string> crossed{over->id, below->id};
    std::sort(crossed.begin(), crossed.end());
    EXPECT_EQ(postedIdentifiers(), crossed);
}

}  // namespace
}  // namespace ferrowind::testing
