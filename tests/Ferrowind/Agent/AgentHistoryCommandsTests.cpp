// The commands that read the history: disks, changes and history, on a real history store.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QThreadPool>

#include "tests/Ferrowind/Agent/AgentToolsFixture.hpp"
#include "Ferrowind/Agent/AgentListener.hpp"
#include "Ferrowind/Agent/CommandLineMode.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "SablemereCore/Agent/LineConnection.hpp"
#include "SablemereCore/History/AlertCheck.hpp"
#include "SablemereCore/History/HistoryFileSystem.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/SnapshotReadingCost.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "SablemereCore/History/VolumeMeasurement.hpp"
#include "SablemereCore/History/VolumeTimeline.hpp"
#include "SablemereCore/Platform/EnglishDates.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::analysisfixture;
using sablemere::AgentResult;
using sablemere::Date;
using sablemere::JSONValue;
using testing::AgentToolsTest;

constexpr double kDay = 86400;

class AgentHistoryTest : public AgentToolsTest {
protected:
    /// The home folder below the fixture's "/" volume, relative to it.
    std::string homeRelative() const { return machine.homeFolder.substr(1); }

    Date day(int offset) const { return Date{800000000 + offset * kDay}; }

    /// Saves a snapshot of the whole disk "/" holding the home folder and its children.
    void saveDisk(Date date, std::int64_t homeBytes, const std::vector<std::pair<std::string, std::int64_t>>& children = {},
                  sablemere::HistoryStore* into = nullptr) {
        std::vector<Item> items{{"", 800 * GB + homeBytes}};
        std::string walked;
        for (std::size_t start = 0; start < homeRelative().size();) {
            const auto slash = homeRelative().find('/', start);
            walked = homeRelative().substr(0, slash);
            items.push_back({walked, homeBytes});
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        for (const auto& [name, bytes] : children) items.push_back({homeRelative() + "/" + name, bytes});
        save({"ROOT", ""}, "/", date, items, into);
    }

    /// Children of the home folder that scans read as made at these dates (the others without one).
    std::map<std::string, Date> madeInHome;
    /// Whether the snapshots saved count the folders' own blocks, as a scanner of before that did not.
    bool countingFolderBlocks = false;

    void save(const sablemere::HistorySource& source, const std::string& rootPath, Date date, const std::vector<Item>& items,
              sablemere::HistoryStore* into = nullptr) {
        Options options;
        for (const auto& [name, made] : madeInHome) options.created.emplace(homeRelative() + "/" + name, made);
        options.threshold = 10 * MB;
        options.date = date;
        options.colors = true;
        options.countsFolderBlocks = countingFolderBlocks;
        options.rootPath = rootPath;
        options.volume = sablemere::VolumeCapacity{1000 * GB, 400 * GB};
        storeNow = date;
        ASSERT_TRUE((into ? into : store().get())->save(snapshot(items, options), source, std::nullopt, std::nullopt));
    }
};

// disks

TEST_F(AgentHistoryTest, DisksWithoutHistory) {
    const AgentResult answer = answerOf("disks");
    EXPECT_FALSE(answer.isError);
    EXPECT_EQ(answer.text, "Computer (/): 100 GB available of 500 GB.");
    EXPECT_EQ(answer.structured,
              JSONValue::fromPairs({{"disks", JSONValue::Array{JSONValue::fromPairs({
                                                  {"name", "Computer"},
                                                  {"path", "/"},
                                                  {"internal", true},
                                                  {"total_bytes", 500'000'000'000},
                                                  {"available_bytes", 100'000'000'000},
                                                  {"access", "none"},
                                              })}}}));
}

// statvfs of an ext4 disk with its superuser's reserve: 100 GB of blocks, 60 GB free, 55 GB of them
// available to users. The disk's figures count the used space as df does (40 GB) and leave the reserve out.
TEST_F(AgentHistoryTest, DisksCountUsedSpaceAsDfDoes) {
    (*machine.capacities)["/"] = sablemere::VolumeStatistics::fromBlocks(25'000'000, 15'000'000, 13'750'000, 4000);
    const AgentResult answer = answerOf("disks");
    EXPECT_EQ(answer.text, "Computer (/): 55.0 GB available of 95.0 GB.");
    const JSONValue& disk = member(answer, "disks").arrayValue()->front();
    const auto total = disk.member("total_bytes")->intValue();
    const auto available = disk.member("available_bytes")->intValue();
    ASSERT_TRUE(total && available);
    EXPECT_EQ(*available, 55'000'000'000);
    EXPECT_EQ(*total - *available, 40'000'000'000) << "df's Used: (blocks - free) x block size";
}

// The running application reads its disks when one comes or goes and at the alert check's pace; the answer
// reads their figures when it is asked, as df would.
TEST_F(AgentHistoryTest, DisksReadTheFreeSpaceWhenTheyAnswer) {
    EXPECT_EQ(answerOf("disks").text, "Computer (/): 100 GB available of 500 GB.");
    machine.capacity("/", 500'000'000'000, 99'870'000'000);
    const AgentResult after = answerOf("disks");
    EXPECT_EQ(after.text, "Computer (/): 99.9 GB available of 500 GB.");
    EXPECT_EQ(*member(after, "disks").arrayValue()->front().member("available_bytes"), JSONValue(99'870'000'000));
}

// "internal" says what the card says: a disk image is a file on some disk, never an internal disk.
TEST_F(AgentHistoryTest, DisksAreInternalAsTheirCardsSay) {
    struct Case {
        const char* name;
        std::uint32_t minor;
        BlockDevice facts;
        bool internal;
    };
    const Case cases[] = {
        {"Image", 0, {false, false, true, {}}, false},
        {"Stick", 1, {true, true, false, {}}, false},
        {"Inside", 2, {false, false, false, {}}, true},
        {"Unsaid", 3, {std::nullopt, false, false, {}}, true},
    };
    for (const Case& item : cases) {
        const std::string device = "/dev/dev" + std::to_string(item.minor);
        machine.mount(std::string("/media/ann/") + item.name, "ext4", 7, item.minor, device);
        machine.disk(7, item.minor, device, std::nullopt, std::nullopt, item.facts);
    }
    const AgentResult answer = answerOf("disks");
    std::map<std::string, bool> internal;
    for (const JSONValue& disk : *member(answer, "disks").arrayValue()) {
        internal[*disk.member("name")->stringValue()] = *disk.member("internal")->boolValue();
    }
    for (const Case& item : cases) {
        ASSERT_TRUE(internal.contains(item.name)) << item.name;
        EXPECT_EQ(internal.at(item.name), item.internal) << item.name;
    }
}

TEST_F(AgentHistoryTest, NoDisks) {
    machine.unmount("/");
    const AgentResult answer = answerOf("disks");
    EXPECT_EQ(answer.text, "No disks.");
    EXPECT_EQ(answer.structured, JSONValue::fromPairs({{"disks", JSONValue::Array{}}}));
}

TEST_F(AgentHistoryTest, DisksWithSnapshotsChangesAndAForecast) {
    saveDisk(day(-40), 60 * GB);
    saveDisk(day(-1), 50 * GB);
    saveDisk(day(0), 50 * GB - 1'500'000'000);
    sablemere::VolumeTimeline timeline;
    sablemere::SpaceForecast forecast;
    forecast.from = day(-30);
    forecast.to = day(0);
    forecast.available = 100 * GB;
    // Halfway between two whole numbers of bytes: away from zero.
    forecast.bytesPerDay = 2'000'000'000.5;
    timeline.forecast = forecast;
    model().setVolumeTimelines({{"/", timeline}});

    const AgentResult answer = answerOf("disks");
    EXPECT_EQ(answer.text, "Computer (/): 100 GB available of 500 GB; last snapshot " + tools().dayText(day(0)) +
                               ", 3 days of snapshots; since yesterday: \u22121.50 GB; past month: \u2212" +
                               sablemere::ByteFormat::string(10 * GB + 1'500'000'000) + "; at " + sablemere::ByteFormat::string(2'000'000'001) + " a day the space runs out around " +
                               tools().dayText(forecast.fullDate()) + ".");
    const JSONValue& disk = member(answer, "disks").arrayValue()->front();
    EXPECT_EQ(*disk.member("snapshot_days"), JSONValue(3));
    EXPECT_EQ(*disk.member("last_snapshot"), JSONValue(sablemere::EnglishDates::iso8601(day(0))));
    EXPECT_EQ(*disk.member("since_yesterday"),
              JSONValue::fromPairs({{"bytes", -1'500'000'000},
                                    {"from", sablemere::EnglishDates::iso8601(day(-1))},
                                    {"uncertain", false}}));
    EXPECT_EQ(*disk.member("forecast")->member("bytes_per_day"), JSONValue(2'000'000'001));
}

// A snapshot made before folders' own blocks were counted reads smaller by them: every answer that compares it
// with a later one says that part of the change is those blocks, and none says it of two snapshots alike.
TEST_F(AgentHistoryTest, EveryComparisonWithASnapshotThatLeftOutFoldersBlocksSaysSo) {
    saveDisk(day(-40), 200 * MB, {{"Videos", 100 * MB}});
    saveDisk(day(-1), 200 * MB, {{"Videos", 100 * MB}});
    countingFolderBlocks = true;
    saveDisk(day(0), 250 * MB, {{"Videos", 150 * MB}});
    const std::string disksNote = ", partly the space folders themselves take, which the earlier snapshot left out";
    const std::string changesNote = "One of the two snapshots was made before Ferrowind counted the space";
    const std::string historyNote = "Sizes up to " + tools().dateText(day(-1)) + " are of snapshots made before";

    const AgentResult disks = answerOf("disks");
    EXPECT_NE(disks.text.find("since yesterday: +50.0 MB" + disksNote + "; past month: +50.0 MB" + disksNote + "."),
              std::string::npos)
        << disks.text;
    const JSONValue& disk = member(disks, "disks").arrayValue()->front();
    for (const char* key : {"since_yesterday", "past_month"}) {
        ASSERT_TRUE(disk.member(key)) << key;
        ASSERT_TRUE(disk.member(key)->member("folder_blocks_in_one_snapshot_only")) << key;
        EXPECT_EQ(*disk.member(key)->member("folder_blocks_in_one_snapshot_only"), JSONValue(true)) << key;
    }
    const AgentResult changes = answerOf("changes", {{"path", "~/Videos"}});
    EXPECT_NE(changes.text.find(changesNote), std::string::npos) << changes.text;
    const JSONValue* marked = member(changes, "places").arrayValue()->front().member("folder_blocks_in_one_snapshot_only");
    ASSERT_TRUE(marked);
    EXPECT_EQ(*marked, JSONValue(true));
    const AgentResult history = answerOf("history", {{"path", "~/Videos"}});
    EXPECT_NE(history.text.find(historyNote), std::string::npos) << history.text;
    const auto& sizes = *member(history, "sizes").arrayValue();
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_TRUE(sizes[1].member("leaves_out_folder_blocks"));
    EXPECT_FALSE(sizes[2].member("leaves_out_folder_blocks"));

    // A later snapshot that counts them too: yesterday's comparison is of two alike, the month's still is not.
    saveDisk(day(1), 260 * MB, {{"Videos", 160 * MB}});
    const AgentResult later = answerOf("disks");
    EXPECT_NE(later.text.find("since yesterday: +10.0 MB; past month: +60.0 MB" + disksNote + "."), std::string::npos)
        << later.text;
    EXPECT_FALSE(member(later, "disks").arrayValue()->front().member("since_yesterday")->member(
        "folder_blocks_in_one_snapshot_only"));
    const AgentResult alike = answerOf("changes", {{"path", "~/Videos"}});
    EXPECT_EQ(alike.text.find(changesNote), std::string::npos) << alike.text;
}

TEST_F(AgentHistoryTest, DisksOneDayOfSnapshotsIsSingular) {
    saveDisk(day(0), 50 * GB);
    EXPECT_NE(answerOf("disks").text.find(", 1 day of snapshots."), std::string::npos);
}

// The disks are listed when asked and their history read by a worker: an answer whose model went meanwhile
// says so, and one whose engine went is never given.
TEST_F(AgentHistoryTest, DisksOutlivedByItsModelOrItsEngine) {
    saveDisk(day(-1), 50 * GB);
    saveDisk(day(0), 60 * GB);

    std::optional<AgentResult> answer;
    tools().answer("disks", {}, [&answer](AgentResult result) { answer = std::move(result); });
    EXPECT_FALSE(answer.has_value()) << "answered before the history was read";
    destroyModel();
    ASSERT_TRUE(testing::processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, modelGoneAnswer());

    answer.reset();
    destroyTools();  // its model is made anew with the next engine
    tools().answer("disks", {}, [&answer](AgentResult result) { answer = std::move(result); });
    destroyTools();
    BackgroundWork::waitForAll();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.has_value()) << "an engine that is gone answered";
}

TEST_F(AgentHistoryTest, ManyDisksAreCutToFitAndCounted) {
    for (int i = 0; i < 150; ++i) {
        const std::string point = "/media/ann/Backup volume with a long name " + std::to_string(i);
        machine.mount(point, "ext4", 9, static_cast<std::uint32_t>(i), "/dev/sdz" + std::to_string(i));
        machine.capacity(point, 2'000'000'000'000, 1'000'000'000'000);
    }
    model().disks().refresh();
    ASSERT_GT(model().disks().volumes().size(), 100u);
    const AgentResult answer = answerOf("disks");
    EXPECT_FALSE(answer.isError) << answer.text;
    EXPECT_TRUE(AgentTools::fits(answer));
    const auto more = member(answer, "more_disks").intValue();
    ASSERT_TRUE(more.has_value());
    EXPECT_EQ(member(answer, "disks").arrayValue()->size() + static_cast<std::size_t>(*more),
              model().disks().volumes().size());
    EXPECT_TRUE(answer.text.ends_with("\n+ " + std::to_string(*more) + " more disks.")) << answer.text;
}

// changes

TEST_F(AgentHistoryTest, ChangesNeedsAHistoryAndAKnownPeriod) {
    keepsHistory = false;
    EXPECT_EQ(answerOf("changes"), AgentResult::failure("NO_HISTORY", "Ferrowind keeps no history here."));
    keepsHistory = true;
    EXPECT_EQ(answerOf("changes", {{"period", "Week"}}),
              AgentResult::failure("INVALID_ARGUMENT", "--period takes yesterday, day-before-yesterday, week, month, "
                                                       "3-months, 6-months, year, all."));
    EXPECT_EQ(answerOf("changes", {{"period", 7}}).text, "No disk has two snapshots to compare yet.")
        << "a number counts as yesterday";
}

TEST_F(AgentHistoryTest, ChangesWithoutAnythingToCompare) {
    const AgentResult answer = answerOf("changes");
    EXPECT_FALSE(answer.isError);
    EXPECT_EQ(answer.text, "No disk has two snapshots to compare yet.");
    EXPECT_EQ(answer.structured, JSONValue::fromPairs({{"period", "yesterday"}, {"places", JSONValue::Array{}}}));

    // A place that does not exist but lies on a listed disk is asked about: no snapshot keeps it, which is
    // what history says of it too.
    const AgentResult named = answerOf("changes", {{"path", "~/Nowhere"}});
    EXPECT_EQ(named, AgentResult::failure("NO_HISTORY", "Ferrowind has no snapshot that keeps ~/Nowhere. Snapshots keep "
                                                        "folders of 10 MB and more of scanned disks."));
    EXPECT_EQ(named, answerOf("history", {{"path", "~/Nowhere"}}));
}

TEST_F(AgentHistoryTest, ChangesRefusesFilesAndBadPaths) {
    std::ofstream(machine.homeFolder + "/notes.txt") << "x";
    EXPECT_EQ(answerOf("changes", {{"path", "~/notes.txt"}}),
              AgentResult::failure("NOT_A_FOLDER",
                                   "History is kept for folders, not individual files. Use show to inspect the file now."));
    for (const JSONValue& path : {JSONValue("relative/x"), JSONValue(3), JSONValue(nullptr)}) {
        EXPECT_EQ(answerOf("changes", {{"path", path}}),
                  AgentResult::failure("INVALID_PATH", "Give an absolute path, or one that starts with ~/."));
    }
}

TEST_F(AgentHistoryTest, ChangesOfAFolderItemsSizesAndPaths) {
    madeInHome = {{"New it's", day(-1).addingSeconds(60)}};
    saveDisk(day(-1), 300 * MB, {{"Old", 100 * MB}, {"Grows", 100 * MB}});
    saveDisk(day(0), 500 * MB, {{"Grows", 250 * MB}, {"New it's", 150 * MB}});
    const std::string home = machine.homeFolder;
    const AgentResult answer = answerOf("changes", {{"path", "~"}});
    ASSERT_FALSE(answer.isError) << answer.text;
    const std::string expected =
        "~ from " + tools().dateText(day(-1)) + " to " + tools().dateText(day(0)) +
        ": +200 MB, 300 MB \u2192 500 MB.\n"
        "Inside, largest first:\n"
        "- ~/Grows: +150 MB\n"
        "- ~/New it's: new, 150 MB\n"
        "- ~/Old: gone, was 100 MB\n"
        "Grew most, deep down: ~/Grows +150 MB; ~/New it's +150 MB.\n"
        "By content type: other +200 MB.";
    EXPECT_EQ(answer.text, expected);
    const JSONValue& place = member(answer, "places").arrayValue()->front();
    EXPECT_EQ(*place.member("path"), JSONValue(home));
    EXPECT_EQ(*place.member("change_bytes"), JSONValue(200 * MB));
    const auto& inside = *place.member("inside")->arrayValue();
    ASSERT_EQ(inside.size(), 3u);
    EXPECT_EQ(inside[1], JSONValue::fromPairs({{"path", home + "/New it's"},
                                               {"kind", "appeared"},
                                               {"change_bytes", 150 * MB},
                                               {"uncertain", false},
                                               {"after_bytes", 150 * MB}}));
}

// A folder missing from one of two snapshots was taken for a place without two snapshots, and a folder gone
// since for one no snapshot ever kept.
TEST_F(AgentHistoryTest, AFolderThatAppearedOrVanishedIsNewOrGone) {
    madeInHome = {{"New", day(-1).addingSeconds(60)}};
    saveDisk(day(-1), 300 * MB, {{"Old", 100 * MB}, {"Kept", 100 * MB}});
    saveDisk(day(0), 400 * MB, {{"New", 150 * MB}, {"New/deep", 120 * MB}, {"Kept", 100 * MB}});
    const std::string span = " from " + tools().dateText(day(-1)) + " to " + tools().dateText(day(0)) + ": ";
    struct Case {
        const char* path;
        std::string line;
        const char* kind;
    };
    for (const Case& c : {Case{"~/New", "~/New" + span + "new, 150 MB.", "new"},
                          Case{"~/New/deep", "~/New/deep" + span + "new, 120 MB.", "new"},
                          Case{"~/Old", "~/Old" + span + "gone, was 100 MB.", "gone"},
                          Case{"~/Kept", "~/Kept" + span + "no change, 100 MB \u2192 100 MB.", "unchanged"}}) {
        SCOPED_TRACE(c.path);
        const AgentResult answer = answerOf("changes", {{"path", c.path}, {"period", "all"}});
        ASSERT_FALSE(answer.isError) << answer.text;
        EXPECT_EQ(answer.text.substr(0, answer.text.find('\n')), c.line);
        const auto* places = member(answer, "places").arrayValue();
        ASSERT_TRUE(places && places->size() == 1u);
        EXPECT_EQ(*places->front().member("kind"), JSONValue(c.kind));
    }

    const AgentResult gone = answerOf("history", {{"path", "~/Old"}});
    EXPECT_EQ(gone.text, "NO_HISTORY: ~/Old is in no current snapshot: gone since a later scan. The last snapshot that "
                         "kept it is of " + tools().dateText(day(-1)) + ", when it held 100 MB.");
    EXPECT_EQ(member(gone, "last_kept"), JSONValue(sablemere::EnglishDates::iso8601(day(-1))));
    EXPECT_EQ(member(gone, "last_kept_bytes"), JSONValue(100 * MB));
}

// Snapshots keep folders of 10 MB and more: a folder that shrank from 25 MB to 4 MB was "gone, was 20.0 MB"
// while it was on disk, and one that grew from 5 MB to 25 MB "new". Only a folder known to be gone (not on disk)
// or made after the earlier scan is called so; the others crossed the threshold.
TEST_F(AgentHistoryTest, AFolderThatCrossedTheThresholdIsNotCalledNewOrGone) {
    const std::string home = machine.homeFolder;
    for (const char* folder : {"/k", "/k/shrink", "/k/small", "/k/made"}) std::filesystem::create_directory(home + folder);
    madeInHome = {{"k/made", day(-1).addingSeconds(60)}};
    saveDisk(day(-1), 300 * MB, {{"k", 80 * MB}, {"k/shrink", 25 * MB}, {"k/deleted", 30 * MB}});
    saveDisk(day(0), 300 * MB, {{"k", 80 * MB}, {"k/small", 25 * MB}, {"k/made", 20 * MB}});
    const std::string span = " from " + tools().dateText(day(-1)) + " to " + tools().dateText(day(0)) + ": ";

    const AgentResult inside = answerOf("changes", {{"path", "~/k"}, {"period", "all"}});
    ASSERT_FALSE(inside.isError) << inside.text;
    const std::string listed = "~/k" + span + "no change, 80.0 MB \u2192 80.0 MB.\n"
                               "Inside, largest first:\n"
                               "- ~/k/deleted: gone, was 30.0 MB\n"
                               "- ~/k/small: grew past 10 MB, now 20.0 MB\n"
                               "- ~/k/made: new, 20.0 MB\n"
                               "- ~/k/shrink: under 10 MB now, was 20.0 MB\n"
                               "- other items (files and folders under 10 MB, and rounding): +10.0 MB";
    EXPECT_EQ(inside.text.substr(0, listed.size()), listed);
    std::map<std::string, std::string> kinds;
    for (const JSONValue& item : *member(inside, "places").arrayValue()->front().member("inside")->arrayValue()) {
        kinds[*item.member("path")->stringValue()] = *item.member("kind")->stringValue();
    }
    EXPECT_EQ(kinds, (std::map<std::string, std::string>{{home + "/k/deleted", "disappeared"},
                                                         {home + "/k/shrink", "under_threshold"},
                                                         {home + "/k/small", "grew_past_threshold"},
                                                         {home + "/k/made", "appeared"}}));

    struct Case {
        const char* path;
        std::string line;
        const char* kind;
    };
    for (const Case& c : {Case{"~/k/shrink", "~/k/shrink" + span + "under 10 MB now, was 20.0 MB.", "under_threshold"},
                          Case{"~/k/small", "~/k/small" + span + "grew past 10 MB, now 20.0 MB.", "grew_past_threshold"},
                          Case{"~/k/deleted", "~/k/deleted" + span + "gone, was 30.0 MB.", "gone"},
                          Case{"~/k/made", "~/k/made" + span + "new, 20.0 MB.", "new"}}) {
        SCOPED_TRACE(c.path);
        const AgentResult answer = answerOf("changes", {{"path", c.path}, {"period", "all"}});
        ASSERT_FALSE(answer.isError) << answer.text;
        EXPECT_EQ(answer.text.substr(0, answer.text.find('\n')), c.line);
        EXPECT_EQ(*member(answer, "places").arrayValue()->front().member("kind"), JSONValue(c.kind));
    }

    const AgentResult shrunk = answerOf("history", {{"path", "~/k/shrink"}});
    EXPECT_EQ(shrunk.text, "NO_HISTORY: ~/k/shrink is in no current snapshot: it is on disk, under 10 MB at a later "
                           "scan (snapshots keep folders of 10 MB and more). The last snapshot that kept it is of " +
                               tools().dateText(day(-1)) + ", when it held 20.0 MB.");
    EXPECT_EQ(member(shrunk, "kind"), JSONValue("under_threshold"));
    const AgentResult deleted = answerOf("history", {{"path", "~/k/deleted"}});
    EXPECT_NE(deleted.text.find("is in no current snapshot: gone since a later scan."), std::string::npos) << deleted.text;
    EXPECT_EQ(member(deleted, "kind"), JSONValue("gone"));
}

// Over a year, "history" read "Nov 13, 12:53 AM | Dec 18, 12:53 AM" and "changes" "from Dec 18 to Dec 18": a date
// of another year than now carries its year. And a scan made while the clock read a year back left the current
// snapshot older than the stored ones, which "history" and "changes" then hid.
TEST_F(AgentHistoryTest, DatesOfAnotherYearCarryItAndAClockGoneBackHidesNoSnapshot) {
    const Date yearAgo = day(-365);
    const int thisYear = sablemere::Calendar::utc().components(model().now()).year;
    ASSERT_NE(sablemere::Calendar::utc().components(yearAgo).year, thisYear);
    saveDisk(day(-1), 300 * MB);
    saveDisk(day(0), 400 * MB);
    saveDisk(yearAgo, 200 * MB);  // the latest scan, its clock a year back
    const std::string old = sablemere::EnglishDates::monthDayTime(yearAgo, sablemere::Calendar::utc(), model().now());
    EXPECT_EQ(old, sablemere::EnglishDates::monthDayTime(yearAgo, sablemere::Calendar::utc()).insert(
                       old.find(',') + 2, std::to_string(thisYear - 1) + ", "));

    const AgentResult history = answerOf("history", {{"path", "~"}});
    ASSERT_FALSE(history.isError) << history.text;
    EXPECT_NE(history.text.find("- " + old + ": 200 MB\n"), std::string::npos) << history.text;
    EXPECT_NE(history.text.find("- " + tools().dateText(day(-1)) + ": 300 MB\n"), std::string::npos) << history.text;
    EXPECT_NE(history.text.find("- " + tools().dateText(day(0)) + ": 400 MB"), std::string::npos) << history.text;
    EXPECT_EQ(tools().dateText(day(0)).find(std::to_string(thisYear)), std::string::npos) << "this year's is short";
    EXPECT_EQ(member(history, "sizes").arrayValue()->size(), 3u);

    const AgentResult changes = answerOf("changes", {{"path", "~"}, {"period", "all"}});
    ASSERT_FALSE(changes.isError) << changes.text;
    EXPECT_TRUE(changes.text.starts_with("~ from " + old + " to " + tools().dateText(day(0)) +
                                         ": +200 MB, 200 MB \u2192 400 MB."))
        << changes.text;
    const AgentResult week = answerOf("changes", {{"path", "~"}, {"period", "week"}});
    EXPECT_EQ(week.text.find("no two snapshots"), std::string::npos) << week.text;
}

// Without a path, the folder on screen answered alone: a disk with two snapshots was said to have none.
TEST_F(AgentHistoryTest, PlainChangesLooksAtEveryDiskWhenTheFolderOnScreenHasNoTwoSnapshots) {
    saveDisk(day(-1), 300 * MB);
    saveDisk(day(0), 400 * MB);
    ResultState state;
    state.tree = sablemere::handmade::makeTree({sablemere::handmade::folder(-1, "test"),
                                               sablemere::handmade::file(0, "a.bin", 5 * MB)});
    state.status = sablemere::ScanOutcome::Completed{};
    model().showResult(std::move(state), nullptr, nullptr);
    ASSERT_TRUE(model().tree());

    const AgentResult answer = answerOf("changes");
    ASSERT_FALSE(answer.isError) << answer.text;
    EXPECT_EQ(answer.text.find("No disk has two snapshots"), std::string::npos) << answer.text;
    const auto* places = member(answer, "places").arrayValue();
    ASSERT_TRUE(places && places->size() == 1u) << answer.text;
    EXPECT_EQ(*places->front().member("path"), JSONValue("/"));
    EXPECT_EQ(*places->front().member("change_bytes"), JSONValue(100 * MB));
}

// A size that a scan did not read in full is a lower bound in the changes too, on the side of that scan.
TEST_F(AgentHistoryTest, ChangesTellWhichSizeIsALowerBound) {
    const sablemere::NodeFlags lowerBound = sablemere::NodeFlags::allocatedLowerBound;
    struct Case {
        sablemere::NodeFlags before, after;
        std::string sizes;
    };
    const Case cases[] = {
        {{}, {}, "+200 MB, 300 MB \u2192 500 MB."},
        {{}, lowerBound, "\u2248 +200 MB, 300 MB \u2192 at least 500 MB."},
        {lowerBound, {}, "\u2248 +200 MB, at least 300 MB \u2192 500 MB."},
        {lowerBound | sablemere::NodeFlags::contentsUnread, lowerBound,
         "\u2248 +200 MB, at least 300 MB \u2192 at least 500 MB."},
    };
    // One folder in the home folder for each case, in the same two snapshots; what is uncertain inside passes up.
    const auto items = [&](bool later) {
        const std::int64_t each = later ? 500 * MB : 300 * MB;
        const std::int64_t home = each * static_cast<std::int64_t>(std::size(cases));
        std::vector<Item> made{{"", 800 * GB + home, sablemere::NodeKind::directory, lowerBound}};
        for (std::size_t start = 0; start < homeRelative().size();) {
            const auto slash = homeRelative().find('/', start);
            made.push_back({homeRelative().substr(0, slash), home, sablemere::NodeKind::directory, lowerBound});
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            made.push_back({homeRelative() + "/Case" + std::to_string(i), each, sablemere::NodeKind::directory,
                            later ? cases[i].after : cases[i].before});
        }
        return made;
    };
    save({"ROOT", ""}, "/", day(-1), items(false));
    save({"ROOT", ""}, "/", day(0), items(true));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const AgentResult answer = answerOf("changes", {{"path", "~/Case" + std::to_string(i)}});
        ASSERT_FALSE(answer.isError) << answer.text;
        EXPECT_NE(answer.text.find(tools().dateText(day(0)) + ": " + cases[i].sizes), std::string::npos)
            << cases[i].sizes << " in\n" << answer.text;
        EXPECT_EQ(*member(answer, "places").arrayValue()->front().member("uncertain"),
                  JSONValue(!cases[i].before.isEmpty() || !cases[i].after.isEmpty()));
    }
}

// A folder scanned alone, then unreadable at its next scan: its latest size is not 0 B but unknown, and the
// content types of its change are as approximate as the change itself.
TEST_F(AgentHistoryTest, AnUnreadSizeIsNoExactSizeInHistoryNorInChanges) {
    const sablemere::HistorySource folder{"ROOT", homeRelative() + "/Cache"};
    const std::string path = machine.homeFolder + "/Cache";
    const sablemere::NodeFlags unread = sablemere::NodeFlags::allocatedLowerBound | sablemere::NodeFlags::contentsUnread;
    save(folder, path, day(-1), {{"", 20 * MB}});
    save(folder, path, day(0), {{"", 0, sablemere::NodeKind::directory, unread}});

    const AgentResult history = answerOf("history", {{"path", "~/Cache"}});
    ASSERT_FALSE(history.isError) << history.text;
    EXPECT_NE(history.text.find("- " + tools().dateText(day(0)) + ": unknown (not read)"), std::string::npos)
        << history.text;
    EXPECT_EQ(history.text.find("0 B"), std::string::npos) << history.text;
    const auto& sizes = *member(history, "sizes").arrayValue();
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), JSONValue::fromPairs({{"date", sablemere::EnglishDates::iso8601(day(0))},
                                                  {"bytes", 0},
                                                  {"size", "unknown"}}));

    const AgentResult changes = answerOf("changes", {{"path", "~/Cache"}});
    ASSERT_FALSE(changes.isError) << changes.text;
    const auto types = changes.text.find("By content type: ");
    ASSERT_NE(types, std::string::npos) << changes.text;
    EXPECT_NE(changes.text.find("\u2248 \u2212", types), std::string::npos) << changes.text;
    const JSONValue& place = member(changes, "places").arrayValue()->front();
    for (const JSONValue& type : *place.member("by_type")->arrayValue()) {
        EXPECT_EQ(*type.member("uncertain"), JSONValue(true));
    }
}

// Each point of a history tells an exact size from a lower bound, and a lower bound of some bytes from one of
// none, which is no size at all.
TEST_F(AgentHistoryTest, HistoryPointsMarkExactLowerBoundAndUnknownSizes) {
    const sablemere::NodeFlags lowerBound = sablemere::NodeFlags::allocatedLowerBound;
    struct Case {
        std::int64_t bytes;
        sablemere::NodeFlags flags;
        std::string text, mark;
    };
    const Case cases[] = {
        {30 * MB, {}, sablemere::ByteFormat::string(30 * MB), "exact"},
        {30 * MB, lowerBound, "at least " + sablemere::ByteFormat::string(30 * MB), "at_least"},
        {0, lowerBound | sablemere::NodeFlags::contentsUnread, "unknown (not read)", "unknown"},
        {0, {}, sablemere::ByteFormat::string(0), "exact"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "Case" + std::to_string(i);
        save({"ROOT", homeRelative() + "/" + name}, machine.homeFolder + "/" + name, day(0),
             {{"", cases[i].bytes, sablemere::NodeKind::directory, cases[i].flags}});
        const AgentResult answer = answerOf("history", {{"path", "~/" + name}});
        ASSERT_FALSE(answer.isError) << answer.text;
        EXPECT_TRUE(answer.text.ends_with(": " + cases[i].text)) << cases[i].text << " in\n" << answer.text;
        EXPECT_EQ(*member(answer, "sizes").arrayValue()->front().member("size"), JSONValue(cases[i].mark)) << name;
    }
}

/// The process's reading budget made smaller for a scope, the machine's again after.
class SmallerProcessBudget {
public:
    explicit SmallerProcessBudget(std::uint64_t total) { sablemere::SnapshotReadingBudget::process().setTotal(total); }
    ~SmallerProcessBudget() {
        sablemere::SnapshotReadingBudget::process().setTotal(sablemere::SnapshotReadingCost::budget());
    }
    SmallerProcessBudget(const SmallerProcessBudget&) = delete;
    SmallerProcessBudget& operator=(const SmallerProcessBudget&) = delete;
};

// An answer whose snapshots cannot be read for want of memory says what is true, at once: beside what
// long-lived holders keep (the result on screen, say) it names what they keep and that they may read later;
// where they can never fit the budget, with nothing kept, it says so and what can help, nothing of trying
// again. Neither calls a file damaged, and no log line lands beside the answer.
TEST_F(AgentHistoryTest, AnswersThatCannotReadForWantOfMemorySayWhatIsTrueAtOnce) {
    saveDisk(day(-1), 300 * MB, {{"Grows", 100 * MB}});
    saveDisk(day(0), 500 * MB, {{"Grows", 250 * MB}});
    sablemere::SnapshotReadingBudget& budget = sablemere::SnapshotReadingBudget::process();
    ASSERT_TRUE(testing::processEventsUntil([&] { return budget.reserved() == 0; }));
    const auto bytes = [](std::uint64_t count) { return sablemere::ByteFormat::string(static_cast<std::int64_t>(count)); };
    const auto log = std::make_shared<sablemere::CapturingLogSink>();
    const sablemere::ScopedLogSink captured(log);
    struct Case {
        const char* name;
        std::uint64_t total;
        std::uint64_t kept;
        std::string after;
        std::string ending;
        bool fitsLater;
    };
    const std::uint64_t machine = budget.total();
    const std::vector<Case> cases{
        {"beside what is kept", machine, machine - 16, " now: reading them takes ",
         " of memory, and beside the " + bytes(machine - 16) + " of snapshots it keeps for the window (the result on "
         "screen, its changes, folder sizes) that is more than the " + bytes(machine) + " it may use. They were not "
         "read, so whether they are sound is not known; they read once the window shows a smaller result, or none.",
         true},
        {"never, with nothing kept", 1'000, 0, ": reading them takes ",
         " of memory, more than the " + bytes(1'000) + " it may use for snapshots on this computer. They were not "
         "read, so whether they are sound is not known; a computer with more memory reads them, and a scan of the "
         "place shows what it holds now.",
         false},
    };
    for (const Case& c : cases) {
        const SmallerProcessBudget smaller(c.total);
        auto held = budget.reserve(c.kept);
        ASSERT_TRUE(held);
        held->keep();
        for (const char* command : {"changes", "history", "types"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + command);
            const AgentResult answer = answerOf(command, {{"path", "~"}});
            EXPECT_TRUE(answer.isError);
            EXPECT_EQ(member(answer, "reason"), JSONValue("memory"));
            EXPECT_EQ(member(answer, "fits_later"), JSONValue(c.fitsLater));
            const std::string start = "ERROR: Ferrowind can't read the snapshots of ~" + c.after;
            EXPECT_EQ(answer.text.substr(0, start.size()), start) << answer.text;
            ASSERT_GE(answer.text.size(), c.ending.size());
            EXPECT_EQ(answer.text.substr(answer.text.size() - c.ending.size()), c.ending) << answer.text;
            EXPECT_EQ(answer.text.find("try again"), std::string::npos) << answer.text;
            EXPECT_EQ(member(answer, "unreadable_snapshots"), JSONValue());
        }
        EXPECT_TRUE(store()->unreadableFiles({"ROOT", ""}).empty()) << c.name;
    }
    for (const auto& entry : log->entries()) {
        if (entry.category != sablemere::LogCategory::history) continue;
        EXPECT_EQ(entry.level, sablemere::LogLevel::debug) << entry.message;
    }
    const AgentResult answer = answerOf("changes", {{"path", "~"}});
    EXPECT_FALSE(answer.isError) << answer.text;
}

// The types answer hands what it read over to the answer written on the GUI thread, with nothing queued on a
// pool in between: answers waiting for their turns on every thread of the pool (one a processor: two on a
// machine of two) cannot keep that memory from coming back, while one of them waits for it. All answer; only
// a watchdog bounds the wait.
TEST_F(AgentHistoryTest, AnswersWaitingOnEveryPoolThreadNeverHoldBackWhatATypesAnswerGivesBack) {
    saveDisk(day(-1), 300 * MB, {{"Grows", 100 * MB}});
    saveDisk(day(0), 500 * MB, {{"Grows", 250 * MB}});
    sablemere::SnapshotReadingBudget& budget = sablemere::SnapshotReadingBudget::process();
    ASSERT_TRUE(testing::processEventsUntil([&] { return budget.reserved() == 0; }));
    budget.resetPeak();
    ASSERT_FALSE(answerOf("changes", {{"path", "~"}}).isError);
    const std::uint64_t both = budget.peakReserved();
    ASSERT_TRUE(testing::processEventsUntil([&] { return budget.reserved() == 0; }));
    budget.resetPeak();
    ASSERT_FALSE(answerOf("types", {{"path", "~"}}).isError);
    const std::uint64_t one = budget.peakReserved();
    ASSERT_TRUE(testing::processEventsUntil([&] { return budget.reserved() == 0; }));
    // A comparison fits alone, not beside what the types answer holds.
    const SmallerProcessBudget smaller(both + one / 2);

    // Waits without running the GUI thread's events, which would write the types answer.
    const auto waitedFor = [](const std::function<bool()>& done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::yield();
        }
        return true;
    };
    QThreadPool& pool = BackgroundWork::pool(WorkPriority::userInitiated);
    const int threads = pool.maxThreadCount();
    for (const int size : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(size) + " pool threads");
        pool.setMaxThreadCount(size);
        std::vector<std::optional<AgentResult>> answers(static_cast<std::size_t>(size) + 1);
        const auto into = [&answers](std::size_t k) {
            return [&answers, k](AgentResult result) { answers[k] = std::move(result); };
        };
        tools().answer("types", {{"path", "~"}}, into(0));
        // Its worker has read and ended; what it read waits with the answer still to be written here.
        ASSERT_TRUE(waitedFor([&] { return pool.activeThreadCount() == 0 && budget.reserved() > 0; }));
        for (int k = 1; k <= size; ++k) tools().answer("changes", {{"path", "~"}}, into(static_cast<std::size_t>(k)));
        // Every pool thread holds a comparison: one within its turn, waiting for the room the types answer
        // holds, the others for their turns.
        ASSERT_TRUE(waitedFor([&] { return budget.waiting() == 1 && pool.activeThreadCount() == size; }));
        const bool answered = testing::processEventsUntil(
            [&] { return std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a.has_value(); }); },
            std::chrono::seconds(60));
        // Lets a jam go, so that a failure ends.
        if (!answered) budget.setTotal(sablemere::SnapshotReadingCost::budget());
        ASSERT_TRUE(answered) << "the answers waited for good";
        for (const auto& answer : answers) EXPECT_FALSE(answer->isError) << answer->text;
        ASSERT_TRUE(testing::processEventsUntil([&] { return budget.reserved() == 0; }));
    }
    pool.setMaxThreadCount(threads);
}

TEST_F(AgentHistoryTest, ChangesLimitIsReadAsAWholeNumberAndHeld) {
    std::vector<std::pair<std::string, std::int64_t>> before, after;
    for (int i = 0; i < 60; ++i) {
        before.emplace_back("c" + std::to_string(i), 20 * MB);
        after.emplace_back("c" + std::to_string(i), (40 + i) * MB);
    }
    saveDisk(day(-1), 2 * GB, before);
    saveDisk(day(0), 5 * GB, after);
    struct Case {
        JSONValue limit;
        std::size_t listed;
    };
    for (const auto& [limit, listed] : {Case{0, 1}, Case{-5, 1}, Case{200, 50}, Case{7.0, 7}, Case{7.5, 15},
                                         Case{"9", 15}, Case{1e19, 15}, Case{nullptr, 15}, Case{true, 15}}) {
        const AgentResult answer = answerOf("changes", {{"path", "~"}, {"limit", limit}});
        ASSERT_FALSE(answer.isError) << answer.text;
        const JSONValue& place = member(answer, "places").arrayValue()->front();
        const std::size_t shown = place.member("inside")->arrayValue()->size();
        // The largest limit may be cut to fit; then the answer says so.
        if (answer.text.find("Items limited to ") == std::string::npos) {
            EXPECT_EQ(shown, listed) << limit.encodedText(false);
        } else {
            EXPECT_LT(shown, listed) << limit.encodedText(false);
        }
        EXPECT_EQ(*place.member("more_inside"), JSONValue(static_cast<std::int64_t>(60 - shown)));
    }
}

TEST_F(AgentHistoryTest, ChangesTooLargeForEightKilobytesListFewerItems) {
    std::vector<std::pair<std::string, std::int64_t>> before, after;
    const std::string longName(180, 'n');
    for (int i = 0; i < 50; ++i) {
        before.emplace_back(longName + "\u00e9" + std::to_string(i), 20 * MB);
        after.emplace_back(longName + "\u00e9" + std::to_string(i), (40 + i) * MB);
    }
    saveDisk(day(-1), 2 * GB, before);
    saveDisk(day(0), 5 * GB, after);
    const AgentResult answer = answerOf("changes", {{"path", "~"}, {"limit", 50}});
    ASSERT_FALSE(answer.isError) << answer.text;
    EXPECT_TRUE(AgentTools::fits(answer));
    const std::size_t shown = member(answer, "places").arrayValue()->front().member("inside")->arrayValue()->size();
    EXPECT_LT(shown, 50u);
    EXPECT_GE(shown, 1u);
    EXPECT_NE(answer.text.find("\nItems limited to " + std::to_string(shown) +
                               " per place to fit 8 KB; narrow PATH for detail."),
              std::string::npos);
}

// history

TEST_F(AgentHistoryTest, HistoryNeedsAPathEvenWithAFolderOnScreen) {
    EXPECT_EQ(answerOf("history"), AgentResult::failure("INVALID_PATH", "Give the folder or disk: an absolute path, or "
                                                                   "one that starts with ~/."));
}

TEST_F(AgentHistoryTest, HistoryOfAFolderNoSnapshotKeeps) {
    saveDisk(day(0), 50 * GB);
    std::filesystem::create_directories(machine.homeFolder + "/Small");
    EXPECT_EQ(answerOf("history", {{"path", "~/Small"}}),
              AgentResult::failure("NO_HISTORY", "Ferrowind has no snapshot that keeps ~/Small. Snapshots keep folders "
                                                 "of 10 MB and more of scanned disks."));
}

TEST_F(AgentHistoryTest, HistoryOfAFolderKeptOnce) {
    saveDisk(day(0), 50 * GB);
    const AgentResult answer = answerOf("history", {{"path", "~"}});
    EXPECT_EQ(answer.text, "~ at each snapshot (sizes comparable with the latest, rounded down to 10 MB):\n- " +
                               tools().dateText(day(0)) + ": " + sablemere::ByteFormat::string(50 * GB));
    EXPECT_EQ(answer.structured,
              JSONValue::fromPairs({{"path", machine.homeFolder},
                                    {"sizes", JSONValue::Array{JSONValue::fromPairs(
                                                  {{"date", sablemere::EnglishDates::iso8601(day(0))},
                                                   {"bytes", 50 * GB},
                                                   {"size", "exact"}})}}}));
}

TEST_F(AgentHistoryTest, HistoryOfADiskAddsTheLast30DailyReadings) {
    saveDisk(day(0), 50 * GB);
    EXPECT_EQ(answerOf("history", {{"path", "/"}}).text.find("Available space"), std::string::npos);
    for (int i = 0; i < 45; ++i) {
        sablemere::VolumeMeasurement reading;
        reading.date = day(i - 44);
        reading.total = 1000 * GB;
        reading.available = (100 + i) * GB;
        ASSERT_TRUE(store()->record(reading, "ROOT"));
    }
    const AgentResult answer = answerOf("history", {{"path", "/"}});
    const auto& available = *member(answer, "available").arrayValue();
    ASSERT_EQ(available.size(), 30u);
    EXPECT_EQ(*available.front().member("bytes"), JSONValue(115 * GB));
    EXPECT_EQ(*available.back().member("bytes"), JSONValue(144 * GB));
    EXPECT_NE(answer.text.find("\nAvailable space at the latest scan of each day: " + tools().dayText(day(-29)) +
                               " 115 GB, "),
              std::string::npos)
        << answer.text;
}

// A snapshot that does not read is named, with ERROR when nothing else answers, and with a line of its own when
// the rest of the history does; never as if the place had no history.
class AgentUnreadableHistoryTest : public AgentHistoryTest {
protected:
    /// Two days of snapshots of the whole disk, then `file` of its source folder cut in half; answers the
    /// file as the store names it.
    std::string damaged(const std::function<std::string(const sablemere::HistoryStore&)>& pick) {
        saveDisk(day(-1), 300 * MB, {{"Grows", 100 * MB}});
        saveDisk(day(0), 500 * MB, {{"Grows", 250 * MB}});
        const std::string folder = store()->index().sources.front().folder;
        const std::string file = pick(*store());
        const auto path = root.path() / "History" / folder / file;
        std::string bytes = sablemere::storefixture::readText(path);
        bytes.resize(bytes.size() / 2);
        sablemere::storefixture::writeText(path, bytes);
        return folder + "/" + file;
    }
    static std::string oldest(const sablemere::HistoryStore& store) {
        return store.entries({"ROOT", ""}).front().file;
    }

    static JSONValue named(const std::string& file) { return JSONValue(JSONValue::Array{JSONValue("History/" + file)}); }
};

// A current snapshot that does not read gives way to the newest dated one that does, named beside the answer;
// it is kept aside before the next save takes its name, whether the index still names it or was rebuilt.
class AgentDamagedCurrentTest : public AgentUnreadableHistoryTest {
protected:
    using Ask = std::function<AgentResult(const std::string&, JSONValue::Object)>;

    /// Two days of snapshots of the whole disk, then one byte of the current file's stream changed; answers
    /// its source folder.
    std::string flippedCurrent() {
        saveDisk(day(-1), 300 * MB, {{"Grows", 100 * MB}});
        saveDisk(day(0), 500 * MB, {{"Grows", 250 * MB}});
        const std::string folder = store()->index().sources.front().folder;
        const auto path = root.path() / "History" / folder / "current.snap";
        damagedBytes = sablemere::storefixture::readText(path);
        damagedBytes.at(5) = static_cast<char>(damagedBytes.at(5) ^ 0x20);
        sablemere::storefixture::writeText(path, damagedBytes);
        return folder;
    }
    /// The store the command-line client opens over the same folder when the application does not run.
    std::shared_ptr<sablemere::HistoryStore> openedByTheCommandLine() {
        return std::make_shared<sablemere::HistoryStore>(root.path() / "History", sablemere::Calendar::utc(), 200'000'000,
                                                         [this] { return storeNow; }, historyFiles);
    }
    Ask commandLineOver(std::shared_ptr<sablemere::HistoryStore> opened) {
        return [this, opened](const std::string& command, JSONValue::Object arguments) {
            return CommandLineMode::answerOnModel(sablemere::AgentCommands::Request{command, std::move(arguments), false},
                                                  model(), opened, toolsEnvironment());
        };
    }
    Ask application() {
        return [this](const std::string& command, JSONValue::Object arguments) { return answerOf(command, std::move(arguments)); };
    }

    /// history, changes and types of the home folder answer from the two dated snapshots and name `file`, and
    /// why it does not read.
    void expectAnsweredFromTheDatedSnapshots(const Ask& ask, const std::string& file,
                                             const std::string& why = "could not be read (damaged)") {
        SCOPED_TRACE(file);
        const std::string line = "The snapshot History/" + file + " of ~ " + why + " and is left out.";
        const AgentResult history = ask("history", {{"path", "~"}});
        ASSERT_FALSE(history.isError) << history.text;
        EXPECT_EQ(history.text, "~ at each snapshot (sizes comparable with the latest, rounded down to 10 MB):\n- " +
                                    tools().dateText(day(-1)) + ": 300 MB\n- " + tools().dateText(day(0)) + ": 500 MB\n" +
                                    line);
        EXPECT_EQ(member(history, "unreadable_snapshots"), named(file));

        const AgentResult changes = ask("changes", {{"path", "~"}});
        ASSERT_FALSE(changes.isError) << changes.text;
        EXPECT_TRUE(changes.text.starts_with("~ from " + tools().dateText(day(-1)) + " to " + tools().dateText(day(0)) +
                                             ": +200 MB, 300 MB \u2192 500 MB."))
            << changes.text;
        EXPECT_EQ(changes.text.substr(changes.text.rfind('\n') + 1), line);
        const auto& places = *member(changes, "places").arrayValue();
        ASSERT_EQ(places.size(), 1u);
        EXPECT_EQ(*places.front().member("unreadable_snapshots"), named(file));

        const AgentResult types = ask("types", {{"path", "~"}});
        ASSERT_FALSE(types.isError) << types.text;
        EXPECT_NE(types.text.find("the snapshot of " + tools().dateText(day(0))), std::string::npos) << types.text;
        EXPECT_EQ(types.text.substr(types.text.rfind('\n') + 1), line);
        EXPECT_EQ(member(types, "unreadable_snapshots"), named(file));
    }

    std::string damagedBytes;
};

TEST_F(AgentDamagedCurrentTest, WhileTheIndexNamesItAndAfterTheNextSave) {
    const std::string folder = flippedCurrent();
    expectAnsweredFromTheDatedSnapshots(application(), folder + "/current.snap");

    // The application quits; the client answers alike, and a save through its store keeps the file aside.
    destroyTools();
    destroyModel();
    const auto opened = openedByTheCommandLine();
    expectAnsweredFromTheDatedSnapshots(commandLineOver(opened), folder + "/current.snap");
    saveDisk(day(1), 600 * MB, {{"Grows", 300 * MB}}, opened.get());
    const auto kept = root.path() / "History" / folder / "current.snap.damaged";
    EXPECT_EQ(sablemere::storefixture::readText(kept), damagedBytes);
    const AgentResult history = commandLineOver(openedByTheCommandLine())("history", {{"path", "~"}});
    ASSERT_FALSE(history.isError) << history.text;
    EXPECT_NE(history.text.find("- " + tools().dateText(day(1)) + ": 600 MB\nThe snapshot History/" + folder +
                                "/current.snap.damaged of ~ could not be read (damaged) and is left out."),
              std::string::npos)
        << history.text;
}

TEST_F(AgentDamagedCurrentTest, AfterTheIndexWasRebuiltAndTheNextSave) {
    const std::string folder = flippedCurrent();
    std::filesystem::remove(root.path() / "History" / "index.json");
    destroyTools();
    destroyModel();
    // The store the client opens rebuilds the index, which leaves the file out, and keeps it aside at once.
    const auto opened = openedByTheCommandLine();
    const auto kept = root.path() / "History" / folder / "current.snap.damaged";
    EXPECT_EQ(sablemere::storefixture::readText(kept), damagedBytes);
    expectAnsweredFromTheDatedSnapshots(commandLineOver(opened), folder + "/current.snap.damaged");

    save({"ROOT", ""}, "/", day(1), {{"", 800 * GB}}, opened.get());
    EXPECT_EQ(sablemere::storefixture::readText(kept), damagedBytes);
    EXPECT_EQ(opened->damagedFiles({"ROOT", ""}), std::vector<std::string>{"current.snap.damaged"});
}

// A current snapshot that cannot be opened (no permission, as a run as root leaves it; a folder in its place) is
// passed over as a damaged one is: the dated snapshots answer history, changes, types and disks, in the
// application and in the command line, and the file is named in text and JSON alike.
TEST_F(AgentDamagedCurrentTest, ACurrentSnapshotThatCannotBeOpenedIsPassedOverAsADamagedOneIs) {
    const auto files = std::make_shared<sablemere::storefixture::FaultyFileSystem>();
    historyFiles = files;
    const std::string file = flippedCurrent() + "/current.snap";
    const auto path = root.path() / "History" / file;
    std::string intact = damagedBytes;
    intact.at(5) = static_cast<char>(intact.at(5) ^ 0x20);

    // The disks as a damaged current snapshot leaves them: its days counted, the file named.
    const AgentResult damagedDisks = answerOf("disks");
    ASSERT_FALSE(damagedDisks.isError) << damagedDisks.text;
    EXPECT_NE(damagedDisks.text.find("2 days of snapshots"), std::string::npos) << damagedDisks.text;
    EXPECT_NE(damagedDisks.text.find("The snapshot History/" + file + " of / could not be read (damaged) and is left out."),
              std::string::npos)
        << damagedDisks.text;
    const auto& disks = *member(damagedDisks, "disks").arrayValue();
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(*disks.front().member("unreadable_snapshots"), named(file));

    struct Refusal {
        const char* what;
        std::string why;
        std::function<void()> make;
    };
    const Refusal refusals[] = {
        {"no permission", "can't be opened (no permission)",
         [&] {
             sablemere::storefixture::writeText(path, intact);
             files->fail("readFile", "/current.snap", EACCES);
         }},
        {"a folder in its place", "can't be opened (not a file)",
         [&] {
             files->heal();
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         }},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        refusal.make();
        const std::pair<const char*, Ask> asks[] = {{"application", application()},
                                                    {"command line", commandLineOver(openedByTheCommandLine())}};
        for (const auto& [where, ask] : asks) {
            SCOPED_TRACE(where);
            expectAnsweredFromTheDatedSnapshots(ask, file, refusal.why);
            const AgentResult answer = ask("disks", {});
            std::string expected = damagedDisks.text;
            const std::string damagedWhy = "could not be read (damaged)";
            expected.replace(expected.find(damagedWhy), damagedWhy.size(), refusal.why);
            EXPECT_EQ(answer.text, expected);
            EXPECT_EQ(answer.structured, damagedDisks.structured);
        }
    }
}

// The same after the index was rebuilt (here, gone) beside a current snapshot that cannot be opened: the rebuilt
// index leaves the file out and keeps it where it is, and the store that opens it names the file, so that the
// dated snapshots answer history, changes, types and disks. A store of its own for each refusal and each side:
// what a process found of a file stays noted in it, and the client is a process of its own.
class AgentRebuiltIndexBesideACurrentThatCannotBeOpenedTest
    : public AgentDamagedCurrentTest,
      public ::testing::WithParamInterface<std::tuple<const char*, const char*>> {};

TEST_P(AgentRebuiltIndexBesideACurrentThatCannotBeOpenedTest, TheDatedSnapshotsAnswerAndTheFileIsNamed) {
    const auto [refusal, where] = GetParam();
    const std::string why = std::string_view(refusal) == "no permission" ? "can't be opened (no permission)"
                                                                          : "can't be opened (not a file)";
    const auto files = std::make_shared<sablemere::storefixture::FaultyFileSystem>();
    historyFiles = files;
    const std::string file = flippedCurrent() + "/current.snap";
    const auto path = root.path() / "History" / file;
    if (std::string_view(refusal) == "no permission") {
        std::string intact = damagedBytes;
        intact.at(5) = static_cast<char>(intact.at(5) ^ 0x20);
        sablemere::storefixture::writeText(path, intact);
        files->fail("readFile", "/current.snap", EACCES);
    } else {
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
    }
    std::filesystem::remove(root.path() / "History" / "index.json");

    destroyTools();
    reopenStore();
    const Ask ask =
        std::string_view(where) == "application" ? application() : commandLineOver(openedByTheCommandLine());
    expectAnsweredFromTheDatedSnapshots(ask, file, why);
    const AgentResult disks = ask("disks", {});
    ASSERT_FALSE(disks.isError) << disks.text;
    EXPECT_NE(disks.text.find("last snapshot " + tools().dayText(day(0)) + ", 2 days of snapshots"),
              std::string::npos)
        << disks.text;
    EXPECT_NE(disks.text.find("The snapshot History/" + file + " of / " + why + " and is left out."), std::string::npos)
        << disks.text;
    EXPECT_EQ(*(*member(disks, "disks").arrayValue()).front().member("unreadable_snapshots"), named(file));
    // Kept where it is, for the user to mend.
    EXPECT_TRUE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Refusals, AgentRebuiltIndexBesideACurrentThatCannotBeOpenedTest,
                         ::testing::Combine(::testing::Values("no permission", "a folder in its place"),
                                            ::testing::Values("application", "command line")));

// The line naming a damaged snapshot, and its JSON, are part of what types shortens to fit: an answer that
// fitted with little to spare gives up places instead of failing, in the application and in the command line
// alike; from the current snapshot beside a damaged dated one (the groups and the ratio extremes), and from the
// dated one beside a damaged current one (the groups: only the current snapshot keeps what ratios need).
// Folders of ever longer names carry the answers of the same ten places across the limit in small steps, so
// that some fit only without the line.
TEST_F(AgentDamagedCurrentTest, TypesShrinksToFitWithTheLineNamingADamagedSnapshot) {
    constexpr int sets = 26;
    const auto setName = [](int k) {
        std::string name = "Set" + std::to_string(k) + "-";
        return name + std::string(150 + 3 * static_cast<std::size_t>(k) - name.size(), 'x');
    };
    for (const int offset : {-1, 0}) {
        std::vector<Item> items{{"", 800 * GB}};
        for (std::size_t start = 0; start < homeRelative().size();) {
            const auto slash = homeRelative().find('/', start);
            items.push_back({homeRelative().substr(0, slash), 100 * GB});
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        for (int k = 0; k < sets; ++k) {
            const std::string set = homeRelative() + "/" + setName(k);
            items.push_back({set, GB});
            for (int j = 0; j < 10; ++j) {
                items.push_back({set + "/Place-" + std::to_string(j) + "-" + std::string(50, 'p'), (20 - j) * 10 * MB});
            }
        }
        save({"ROOT", ""}, "/", day(offset), items);
    }
    struct Breakdown {
        const char* mode;
        const char* shownKey;
        const char* limited;
    };
    const Breakdown groups{"type", "folders_per_group", "Places limited to "};
    const Breakdown ratios{"ratio", "places_per_extreme", "Extremes limited to "};
    const auto asked = [&](const Breakdown& breakdown, int k) {
        return JSONValue::Object{{"path", "~/" + setName(k)}, {"folders_per_type", 10}, {"color", breakdown.mode}};
    };
    std::map<std::string, std::vector<AgentResult>> healthy;
    for (const Breakdown* breakdown : {&groups, &ratios}) {
        for (int k = 0; k < sets; ++k) healthy[breakdown->mode].push_back(answerOf("types", asked(*breakdown, k)));
    }

    const std::string folder = store()->index().sources.front().folder;
    const auto filePath = [&](const std::string& file) { return root.path() / "History" / folder / file; };
    const std::string oldest = store()->entries({"ROOT", ""}).front().file;
    const std::string oldestBytes = sablemere::storefixture::readText(filePath(oldest));
    struct Damage {
        const char* what;
        std::string file;
        std::vector<const Breakdown*> breakdowns;
        std::function<void()> make;
    };
    const Damage damages[] = {
        {"a damaged dated snapshot", oldest, {&groups, &ratios},
         [&] { sablemere::storefixture::writeText(filePath(oldest), oldestBytes.substr(0, oldestBytes.size() / 2)); }},
        {"a damaged current snapshot", "current.snap", {&groups},
         [&] {
             sablemere::storefixture::writeText(filePath(oldest), oldestBytes);
             std::string bytes = sablemere::storefixture::readText(filePath("current.snap"));
             bytes.at(5) = static_cast<char>(bytes.at(5) ^ 0x20);
             sablemere::storefixture::writeText(filePath("current.snap"), bytes);
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        damage.make();
        const std::pair<const char*, Ask> asks[] = {{"application", application()},
                                                    {"command line", commandLineOver(openedByTheCommandLine())}};
        // A dated snapshot is read, and found damaged, by what compares the snapshots.
        for (const auto& [where, ask] : asks) ASSERT_FALSE(ask("history", {{"path", "~"}}).isError) << where;
        for (const Breakdown* breakdown : damage.breakdowns) {
            SCOPED_TRACE(breakdown->mode);
            bool fitWithTheLine = false;
            bool fitOnlyWithoutTheLine = false;
            for (int k = 0; k < sets; ++k) {
                SCOPED_TRACE(k);
                const AgentResult& before = healthy[breakdown->mode][static_cast<std::size_t>(k)];
                ASSERT_FALSE(before.isError) << before.text;
                const std::string line = "The snapshot History/" + folder + "/" + damage.file + " of ~/" + setName(k) +
                                         " could not be read (damaged) and is left out.";
                // The healthy answer with the line: what the answer is whenever that fits.
                AgentResult withLine = before;
                withLine.text += "\n" + line;
                JSONValue::Object object = *before.structured->objectValue();
                object.emplace("unreadable_snapshots", named(folder + "/" + damage.file));
                withLine.structured = JSONValue(std::move(object));
                const bool fits = AgentTools::fits(withLine);
                fitWithTheLine = fitWithTheLine || fits;
                fitOnlyWithoutTheLine = fitOnlyWithoutTheLine || !fits;

                for (const auto& [where, ask] : asks) {
                    SCOPED_TRACE(where);
                    const AgentResult after = ask("types", asked(*breakdown, k));
                    ASSERT_FALSE(after.isError) << after.text;
                    EXPECT_TRUE(AgentTools::fits(after));
                    EXPECT_EQ(after.text.substr(after.text.rfind('\n') + 1), line);
                    EXPECT_EQ(member(after, "unreadable_snapshots"), named(folder + "/" + damage.file));
                    if (fits) {
                        EXPECT_EQ(after.text, withLine.text);
                        EXPECT_EQ(after.structured, withLine.structured);
                    } else {
                        EXPECT_LT(member(after, breakdown->shownKey).intValue(),
                                  member(before, breakdown->shownKey).intValue());
                        EXPECT_NE(after.text.find(breakdown->limited), std::string::npos) << after.text;
                    }
                }
            }
            // The names carried the answers across the limit: some fitted only without the line.
            EXPECT_TRUE(fitOnlyWithoutTheLine);
            EXPECT_TRUE(fitWithTheLine);
        }
    }
}

// A refusal for want of memory comes before any file is opened: with a dated file cut short and not yet read,
// the answer vouched for the files ("Nothing is damaged") though nothing had looked at them.
TEST_F(AgentUnreadableHistoryTest, WantOfMemoryBeforeAnyReadingVouchesForNoFile) {
    damaged(oldest);
    const SmallerProcessBudget smaller(1'000);
    for (const char* command : {"changes", "history"}) {
        SCOPED_TRACE(command);
        const AgentResult answer = answerOf(command, {{"path", "~"}});
        EXPECT_TRUE(answer.isError);
        EXPECT_EQ(member(answer, "reason"), JSONValue("memory"));
        EXPECT_EQ(answer.text.find("Nothing is damaged"), std::string::npos) << answer.text;
        EXPECT_NE(answer.text.find("They were not read, so whether they are sound is not known"), std::string::npos)
            << answer.text;
    }
}

// A damaged file beside want of memory was answered as want of memory alone, "Nothing is damaged" included:
// the first true reason is the file that cannot be read.
TEST_F(AgentUnreadableHistoryTest, ADamagedFileIsNamedBeforeWantOfMemory) {
    const std::string file = damaged([](const sablemere::HistoryStore&) { return std::string("current.snap"); });
    const std::string damagedStart = "ERROR: Ferrowind could not read the snapshot History/" + file + " of ~: ";
    struct Case {
        const char* name;
        /// Read once with memory enough, so that the store knows the file for damaged before memory runs short.
        bool damageKnown;
    };
    for (const Case& c : {Case{"damage found by the reading", false}, Case{"damage known before", true}}) {
        if (c.damageKnown) {
            ASSERT_FALSE(answerOf("history", {{"path", "~"}}).isError) << "read with memory, once";
        }
        const SmallerProcessBudget smaller(1'000);
        for (const char* command : {"changes", "history", "types"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + command);
            const AgentResult answer = answerOf(command, {{"path", "~"}});
            EXPECT_TRUE(answer.isError);
            EXPECT_TRUE(answer.text.starts_with(damagedStart)) << answer.text;
            EXPECT_EQ(answer.text.find("Nothing is damaged"), std::string::npos) << answer.text;
            EXPECT_NE(answer.text.find("The other snapshots are left out: reading them takes more memory"),
                      std::string::npos)
                << answer.text;
            EXPECT_EQ(member(answer, "unreadable_snapshots"), named(file));
            EXPECT_EQ(member(answer, "left_out_for_memory"), JSONValue(true));
            EXPECT_EQ(member(answer, "message").stringValue() ? "ERROR: " + *member(answer, "message").stringValue()
                                                               : std::string(),
                      answer.text);
        }
    }
}

TEST_F(AgentUnreadableHistoryTest, WithNothingElseToReadADamagedCurrentSnapshotIsNamedWithError) {
    saveDisk(day(0), 500 * MB, {{"Grows", 250 * MB}});
    const std::string source = store()->index().sources.front().folder;
    std::vector<std::string> files{source + "/current.snap"};
    for (const auto& entry : store()->entries({"ROOT", ""})) files.push_back(source + "/" + entry.file);
    for (const std::string& file : files) {
        const auto path = root.path() / "History" / file;
        std::string bytes = sablemere::storefixture::readText(path);
        bytes.resize(bytes.size() / 2);
        sablemere::storefixture::writeText(path, bytes);
    }
    const std::vector<std::pair<std::string, JSONValue::Object>> asked{
        {"history", {{"path", "~"}}},
        {"changes", {{"path", "~"}}},
        {"types", {{"path", "~"}}},
    };
    for (const auto& [command, arguments] : asked) {
        SCOPED_TRACE(command);
        const AgentResult answer = answerOf(command, arguments);
        EXPECT_TRUE(answer.text.starts_with("ERROR: Ferrowind could not read the snapshots History/" + source + "/"))
            << answer.text;
        EXPECT_EQ(member(answer, "error"), JSONValue("ERROR"));
        EXPECT_EQ(member(answer, "unreadable_snapshots").arrayValue()->size(), files.size());
    }
    // Asked of every disk, the disk that could not be compared says why, and the answer is no failure.
    const AgentResult every = answerOf("changes");
    EXPECT_FALSE(every.isError);
    EXPECT_TRUE(every.text.starts_with("Ferrowind could not read the snapshots History/")) << every.text;
    EXPECT_EQ(member(every, "places"), JSONValue(JSONValue::Array{}));
}

TEST_F(AgentUnreadableHistoryTest, ADamagedDatedSnapshotIsNamedBesideWhatTheRestTells) {
    const std::string file = damaged(oldest);
    const std::string line = "The snapshot History/" + file + " of ~ could not be read (damaged) and is left out.";

    const AgentResult history = answerOf("history", {{"path", "~"}});
    ASSERT_FALSE(history.isError) << history.text;
    EXPECT_EQ(history.text, "~ at each snapshot (sizes comparable with the latest, rounded down to 10 MB):\n- " +
                                tools().dateText(day(0)) + ": 500 MB\n" + line);
    EXPECT_EQ(member(history, "unreadable_snapshots"), named(file));

    const AgentResult changes = answerOf("changes", {{"path", "~"}});
    EXPECT_EQ(changes.text, "ERROR: Ferrowind could not read the snapshot History/" + file + " of ~: it is damaged.");

    const AgentResult types = answerOf("types", {{"path", "~"}});
    ASSERT_FALSE(types.isError) << types.text;
    EXPECT_EQ(types.text.substr(types.text.rfind('\n') + 1), line);
    EXPECT_EQ(member(types, "unreadable_snapshots"), named(file));

    const AgentResult disks = answerOf("disks");
    ASSERT_FALSE(disks.isError) << disks.text;
    EXPECT_NE(disks.text.find("The snapshot History/" + file + " of / could not be read (damaged) and is left out."),
              std::string::npos)
        << disks.text;
}

// A dated file that cannot be opened is said to be so, in the line beside an answer and in the error of one that
// nothing else answers; never called damaged.
TEST_F(AgentUnreadableHistoryTest, AFileThatCannotBeOpenedIsNamedForWhatItIs) {
    const auto files = std::make_shared<sablemere::storefixture::FaultyFileSystem>();
    historyFiles = files;
    saveDisk(day(-1), 300 * MB, {{"Grows", 100 * MB}});
    saveDisk(day(0), 500 * MB, {{"Grows", 250 * MB}});
    const std::string file = store()->index().sources.front().folder + "/" + oldest(*store());
    files->fail("readFile", "/" + oldest(*store()), EACCES);

    const AgentResult history = answerOf("history", {{"path", "~"}});
    ASSERT_FALSE(history.isError) << history.text;
    EXPECT_EQ(history.text.substr(history.text.rfind('\n') + 1),
              "The snapshot History/" + file + " of ~ can't be opened (no permission) and is left out.");
    const AgentResult changes = answerOf("changes", {{"path", "~"}});
    EXPECT_EQ(changes.text, "ERROR: Ferrowind could not read the snapshot History/" + file +
                                " of ~: it can't be opened (no permission).");
    EXPECT_EQ(member(changes, "unreadable_snapshots"), named(file));
}

// Damaged files moved aside stay until the user removes them: however many there are, every answer that names
// them still fits, its JSON naming the first twenty and counting the rest.
TEST_F(AgentUnreadableHistoryTest, ManyDamagedFilesAreNamedAndCountedWithinTheLimit) {
    damaged(oldest);
    const std::string folder = store()->index().sources.front().folder;
    for (int i = 0; i < 300; ++i) {
        sablemere::storefixture::writeText(root.path() / "History" / folder / (std::to_string(700000000 + i) + ".snap.damaged"),
                                           "kept");
    }
    const auto named = [](const JSONValue& object) {
        EXPECT_EQ(object.member("unreadable_snapshots")->arrayValue()->size(), AgentTools::unreadableSnapshotsNamed);
        EXPECT_EQ(*object.member("more_unreadable_snapshots"), JSONValue(301 - 20));
    };
    for (const auto& [command, arguments] : std::vector<std::pair<std::string, JSONValue::Object>>{
             {"history", {{"path", "~"}}}, {"changes", {{"path", "~"}}}, {"changes", {}}, {"types", {{"path", "~"}}}, {"disks", {}}}) {
        SCOPED_TRACE(command);
        const AgentResult answer = answerOf(command, arguments);
        EXPECT_NE(answer.errorCode(), "OUTPUT_TOO_LARGE");
        EXPECT_NE(answer.text.find(" and 298 more of "), std::string::npos) << answer.text;
        named(command == "disks" ? member(answer, "disks").arrayValue()->front() : *answer.structured);
    }
}

TEST_F(AgentUnreadableHistoryTest, AFileMovedAsideIsNamedOnOneLine) {
    const std::string file = damaged(oldest);
    const std::string folder = store()->index().sources.front().folder;
    const std::string forged = "9.snap.damaged\nERROR: forged";
    sablemere::storefixture::writeText(root.path() / "History" / folder / forged, "kept");
    const AgentResult answer = answerOf("history", {{"path", "~"}});
    ASSERT_FALSE(answer.isError) << answer.text;
    EXPECT_EQ(answer.text.find("\nERROR: forged"), std::string::npos) << answer.text;
    EXPECT_NE(answer.text.find("The snapshots History/" + folder + "/9.snap.damaged"), std::string::npos) << answer.text;
    EXPECT_EQ(member(answer, "unreadable_snapshots"),
              JSONValue(JSONValue::Array{JSONValue("History/" + folder + "/" + forged), JSONValue("History/" + file)}));
}

// Decoding the stored snapshots of a large disk takes seconds: the commands leave it to a worker, and the
// window goes on meanwhile.
TEST_F(AgentHistoryTest, TheGUIThreadNeverDecodesForDisksChangesHistoryOrTypes) {
    const auto files = std::make_shared<sablemere::storefixture::FaultyFileSystem>();
    historyFiles = files;
    saveDisk(day(-1), 300 * MB, {{"Grows", 100 * MB}});
    saveDisk(day(0), 500 * MB, {{"Grows", 250 * MB}});
    const std::vector<std::pair<std::string, JSONValue::Object>> asked{
        {"disks", {}},
        {"changes", {}},
        {"changes", {{"path", "~"}}},
        {"history", {{"path", "~"}}},
        {"history", {{"path", "/"}}},
        {"types", {{"path", "~"}}},
    };
    for (const auto& [command, arguments] : asked) {
        SCOPED_TRACE(command + " " + JSONValue(arguments).encodedText(false));
        files->forgetCalls();
        const AgentResult answer = answerOf(command, arguments);
        EXPECT_FALSE(answer.isError) << answer.text;
        const auto reads = files->threadsOf("readFile");
        EXPECT_FALSE(reads.empty()) << "no stored snapshot was read";
        EXPECT_FALSE(reads.contains(std::this_thread::get_id())) << "the GUI thread decoded a stored snapshot";
    }
}

// The alert commands read the rules of folders from stored snapshots: a worker measures them, and the answers
// are what each rule reads on its own, in the words they always had.
TEST_F(AgentHistoryTest, AlertsOfFoldersAreMeasuredOffTheGUIThreadAsEachRuleReadsAlone) {
    const auto files = std::make_shared<sablemere::storefixture::FaultyFileSystem>();
    historyFiles = files;
    saveDisk(day(-8), 300 * MB, {{"Grows", 100 * MB}});
    saveDisk(day(0), 500 * MB, {{"Grows", 250 * MB}});
    model().setHistory(store());
    std::filesystem::create_directories(machine.homeFolder + "/Grows");
    SpaceWatch& watch = model().spaceWatch();
    const auto alone = [&](const sablemere::SpaceAlert& rule) {
        const auto measured = watch.inputs(rule);
        return sablemere::AlertCheck::reading(measured.condition, measured.place, measured.disk, store().get(),
                                              model().now());
    };
    const auto firstLine = [](const std::string& text) { return text.substr(0, text.find('\n')); };

    files->forgetCalls();
    const AgentResult size = answerOf("add-alert", {{"path", "~/Grows"}, {"larger_than", 100'000'000}});
    const AgentResult growth =
        answerOf("add-alert", {{"path", "~/Grows"}, {"grows_by", 100'000'000}, {"period", "week"}});
    const AgentResult listed = answerOf("alerts");
    EXPECT_FALSE(files->threadsOf("readFile", "current.snap").empty()) << "no stored snapshot was read";
    EXPECT_FALSE(files->threadsOf("readFile").contains(std::this_thread::get_id()))
        << "the GUI thread decoded a stored snapshot";

    // Each rule read alone, here, as the answers were made before.
    ASSERT_EQ(watch.rules().size(), 2u) << size.text << "\n" << growth.text;
    const sablemere::SpaceAlert sizeRule = watch.rules()[0];
    const sablemere::SpaceAlert growthRule = watch.rules()[1];
    EXPECT_EQ(firstLine(size.text), "Set: [" + sizeRule.shortID() + "] ~/Grows: larger than 100 MB; now 250 MB (snapshot of " +
                                        tools().dateText(day(0)) + "), exceeded");
    EXPECT_EQ(size.structured, AgentTools::alertJSON(sizeRule, alone(sizeRule)));
    EXPECT_EQ(firstLine(growth.text), "Set: " + tools().alertLine(growthRule, alone(growthRule)));
    EXPECT_NE(growth.text.find("now +150 MB since"), std::string::npos) << growth.text;
    EXPECT_EQ(growth.structured, AgentTools::alertJSON(growthRule, alone(growthRule)));
    EXPECT_EQ(firstLine(listed.text), "- " + tools().alertLine(sizeRule, alone(sizeRule)));
    EXPECT_NE(listed.text.find("\n- " + tools().alertLine(growthRule, alone(growthRule)) + "\n"), std::string::npos)
        << listed.text;
    EXPECT_EQ(member(listed, "alerts"), JSONValue(JSONValue::Array{AgentTools::alertJSON(sizeRule, alone(sizeRule)),
                                                                   AgentTools::alertJSON(growthRule, alone(growthRule))}));

    // The model gone before the readings are in: the answer says so.
    std::optional<AgentResult> late;
    tools().answer("alerts", {}, [&](AgentResult result) { late = std::move(result); });
    ASSERT_FALSE(late) << "measured at once";
    destroyModel();
    ASSERT_TRUE(testing::processEventsUntil([&] { return late.has_value(); }));
    EXPECT_EQ(late->text, modelGoneAnswer().text);
}

// With the application stopped, the command-line client answers from the stored rules and snapshots on a model of
// its own: every rule reads there what it reads in the running application, in its answers as in the readings
// its settings and tray show.
TEST_F(AgentHistoryTest, AlertsReadTheSameWhetherTheApplicationRunsOrNot) {
    saveDisk(day(-8), 300 * MB, {{"Grows", 100 * MB}});
    saveDisk(day(0), 500 * MB, {{"Grows", 250 * MB}});
    std::filesystem::create_directories(machine.homeFolder + "/Grows");
    model().setHistory(store());
    model().disks().refresh();
    SpaceWatch& watch = model().spaceWatch();
    const std::string folder = machine.homeFolder + "/Grows";
    using Condition = sablemere::SpaceAlert::Condition;
    for (const Condition& condition : {Condition::size(100'000'000), Condition::share(50),
                                       Condition::growth(100'000'000, sablemere::HistoryPeriod::week)}) {
        ASSERT_TRUE(watch.setRule(folder, condition));
    }
    ASSERT_TRUE(watch.setRule("/", Condition::diskUsed(50)));
    ASSERT_TRUE(testing::processEventsUntil([&] { return !watch.isChecking(); }));

    const AgentResult running = answerOf("alerts");
    ASSERT_FALSE(running.isError) << running.text;
    EXPECT_EQ(running.text.find("not measured yet"), std::string::npos) << running.text;
    EXPECT_NE(running.text.find("now 250 MB (snapshot of " + tools().dateText(day(0)) + "), exceeded"), std::string::npos)
        << running.text;
    JSONValue::Array shown;
    for (const auto& rule : watch.rules()) shown.push_back(AgentTools::alertJSON(rule, watch.readings().at(rule.id)));
    EXPECT_EQ(member(running, "alerts"), JSONValue(shown)) << "the watch's readings differ from the answer's";

    // The application quits; the client makes a model over the same settings and the same store.
    destroyTools();
    destroyModel();
    const AgentResult stopped = CommandLineMode::answerOnModel(sablemere::AgentCommands::Request{"alerts", {}, false},
                                                               model(), store(), toolsEnvironment());
    EXPECT_EQ(stopped.text, running.text);
    EXPECT_EQ(stopped.structured, running.structured);
}

/// A turn of the process's reading budget held on a thread of its own until released: answers wait in line
/// behind it.
class HeldTurn {
public:
    HeldTurn()
        : thread_([this] {
              const sablemere::SnapshotReadingBudget::Turn turn;
              std::unique_lock lock(mutex_);
              held_ = true;
              changed_.notify_all();
              changed_.wait(lock, [this] { return released_; });
          }) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    ~HeldTurn() {
        release();
        thread_.join();
    }
    HeldTurn(const HeldTurn&) = delete;
    HeldTurn& operator=(const HeldTurn&) = delete;

    void release() {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    std::thread thread_;
};

/// The history's real files, with the snapshot files that workers open counted.
class CountedSnapshotOpens final : public sablemere::HistoryFileSystem {
public:
    std::size_t count() const { return opened_.load(); }
    sablemere::Expected<std::unique_ptr<OpenedFile>, sablemere::PlatformError> openFile(
        const std::filesystem::path& file) const override {
        if (file.extension() == ".snap" && std::this_thread::get_id() != gui_) ++opened_;
        return HistoryFileSystem::openFile(file);
    }

private:
    const std::thread::id gui_ = std::this_thread::get_id();
    mutable std::atomic<std::size_t> opened_{0};
};

/// Processor time the calling thread has used, in seconds.
double threadProcessorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The command line answering in its own process waits for its worker without using a processor: its main thread
// sleeps until the answer comes back. Here the worker waits two seconds for a turn held elsewhere; the main
// thread spends a small part of that (a loop that looks again without sleeping spends all of it).
TEST_F(AgentHistoryTest, TheCommandLineWaitsForItsAnswerWithoutUsingAProcessor) {
    saveDisk(day(-1), 300 * MB, {{"Grows", 100 * MB}});
    saveDisk(day(0), 500 * MB, {{"Grows", 250 * MB}});
    HeldTurn held;
    std::thread releaser([&held] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        held.release();
    });
    const double before = threadProcessorSeconds();
    const AgentResult answer = CommandLineMode::answerOnModel(
        sablemere::AgentCommands::Request{"history", {{"path", "~"}}, false}, model(), store(), toolsEnvironment());
    const double spent = threadProcessorSeconds() - before;
    releaser.join();
    EXPECT_FALSE(answer.isError) << answer.text;
    EXPECT_LT(spent, 0.5) << "the waiting thread used " << spent << " s of processor in 2 s";
}

// An answer whose client hangs up is stopped at its next step: waiting for its turn, it leaves the line at once,
// while the turn ahead of it is still held, and reads nothing; the answer asked after it is served as if asked
// alone, reading what it reads alone. Only a watchdog bounds the waits.
TEST_F(AgentHistoryTest, AnAnswerWhoseClientHangsUpReadsNothingAndTheNextIsServedAsIfAlone) {
    const auto counted = std::make_shared<CountedSnapshotOpens>();
    historyFiles = counted;
    saveDisk(day(-2), 200 * MB, {{"Grows", 50 * MB}});
    saveDisk(day(-1), 300 * MB, {{"Grows", 100 * MB}});
    saveDisk(day(0), 500 * MB, {{"Grows", 250 * MB}});
    sablemere::SnapshotReadingBudget& budget = sablemere::SnapshotReadingBudget::process();
    std::size_t opened = counted->count();
    const AgentResult alone = answerOf("history", {{"path", "~"}});
    ASSERT_FALSE(alone.isError) << alone.text;
    const std::size_t readAlone = counted->count() - opened;
    ASSERT_GT(readAlone, 0u);

    const sablemere::testing::TemporaryFolder socketFolder{"fw-agent"};
    const sablemere::CodeIdentity::Signer own{"1000", "/usr/bin/ferrowind"};
    AgentListener::Options options;
    options.socketPath = socketFolder.path() / "Ferrowind.sock";
    options.own = own;
    options.peerSigner = [own](const sablemere::PeerCredentials&) { return std::optional(own); };
    AgentListener listener;
    listener.start(model(), toolsEnvironment(), options);
    const auto line = [](const std::string& command, JSONValue::Object arguments) {
        return sablemere::AgentCommands::Request{command, std::move(arguments), false}.encodedLine();
    };
    QThreadPool& pool = BackgroundWork::pool(WorkPriority::userInitiated);
    {
        HeldTurn held;
        opened = counted->count();
        auto leaving = sablemere::LineConnection::connect(options.socketPath);
        ASSERT_NE(leaving, nullptr);
        ASSERT_TRUE(leaving->writeLine(line("changes", {{"path", "~"}, {"period", "all"}})));
        ASSERT_TRUE(testing::processEventsUntil([&] { return pool.activeThreadCount() == 1; }));
        leaving.reset();
        // Still behind the held turn, the worker is let go.
        EXPECT_TRUE(testing::processEventsUntil([&] { return pool.activeThreadCount() == 0; }))
            << "the answer of a client that had gone went on waiting for its turn";
    }
    auto staying = std::async(std::launch::async, [&] {
        auto connection = sablemere::LineConnection::connect(options.socketPath);
        if (!connection || !connection->writeLine(line("history", {{"path", "~"}}))) return std::optional<std::string>();
        return connection->readLine();
    });
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return staying.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto answered = staying.get();
    ASSERT_TRUE(answered);
    const auto decoded = AgentResult::decode(*answered);
    ASSERT_TRUE(decoded.hasValue()) << *answered;
    EXPECT_EQ(decoded.value().text, alone.text);
    EXPECT_EQ(counted->count() - opened, readAlone) << "the abandoned answer read snapshots";
    listener.close();
    ASSERT_TRUE(testing::processEventsUntil([&] { return budget.reserved() == 0; }));
}

// A folder deleted since its snapshots: the mount table asks the path itself, as the system's does, and the
// commands find its disk through the nearest folder above it that is still there.
TEST_F(AgentHistoryTest, ADeletedFolderIsAnsweredFromTheSnapshotsThatHoldIt) {
    saveDisk(day(-1), 300 * MB, {{"Gone", 100 * MB}});
    saveDisk(day(0), 400 * MB, {{"Gone", 200 * MB}});
    machine.mountTable->needsExistingPaths = true;
    ASSERT_FALSE(std::filesystem::exists(machine.homeFolder + "/Gone"));

    const AgentResult history = answerOf("history", {{"path", "~/Gone"}});
    ASSERT_FALSE(history.isError) << history.text;
    EXPECT_EQ(history.text, "~/Gone at each snapshot (sizes comparable with the latest, rounded down to 10 MB):\n- " +
                                tools().dateText(day(-1)) + ": " + sablemere::ByteFormat::string(100 * MB) + "\n- " +
                                tools().dateText(day(0)) + ": " + sablemere::ByteFormat::string(200 * MB));

    const AgentResult changes = answerOf("changes", {{"path", "~/Gone/"}});
    ASSERT_FALSE(changes.isError) << changes.text;
    EXPECT_TRUE(changes.text.starts_with("~/Gone from " + tools().dateText(day(-1)) + " to " +
                                         tools().dateText(day(0)) + ": +100 MB, 100 MB \u2192 200 MB."))
        << changes.text;
    // Several levels that are gone find the same disk, whose snapshots keep none of them.
    EXPECT_EQ(member(answerOf("changes", {{"path", "~/Gone/deeper/still"}}), "error"), JSONValue("NO_HISTORY"));

    // A place on no listed disk is still refused.
    machine.unmount("/");
    EXPECT_EQ(answerOf("history", {{"path", "~/Gone"}}).text,
              "INVALID_PATH: " + machine.homeFolder + "/Gone isn't on a disk Ferrowind lists.");
}

// Trees that repeat themselves as much as real ones do: a backup set of dated copies of one set of folders,
// chains thousands deep, hundreds of chains ending in unread folders. Their snapshots pack many nodes into
// few bytes; every one is written, read back and answered from.
TEST_F(AgentHistoryTest, RepetitiveTreesAreAnsweredFromTheirSnapshots) {
    struct Shape {
        const char* what;
        std::vector<std::pair<std::string, std::int64_t>> folders;
    };
    const auto backupSet = [](int copies, int folders) {
        std::vector<std::pair<std::string, std::int64_t>> items;
        for (int c = 0; c < copies; ++c) {
            const std::string copy = "Backups/daily." + std::to_string(c);
            items.emplace_back(copy, std::int64_t{folders} * 10 * MB);
            for (int f = 0; f < folders; ++f) items.emplace_back(copy + "/project" + std::to_string(f), 10 * MB);
        }
        return items;
    };
    const auto chain = [](int count, int depth, std::int64_t bottom) {
        std::vector<std::pair<std::string, std::int64_t>> items;
        for (int c = 0; c < count; ++c) {
            std::string path = "Chains/c" + std::to_string(c);
            for (int d = 0; d < depth; ++d) {
                items.emplace_back(path, bottom);
                path += "/a";
            }
        }
        return items;
    };
    const std::vector<Shape> shapes{{"a backup set of 200 copies of 100 folders", backupSet(200, 100)},
                                    {"a chain 2,100 deep", chain(1, 2'100, 11 * MB)},
                                    {"400 chains 60 deep", chain(400, 60, 11 * MB)}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        std::int64_t total = 0;
        for (const auto& [path, bytes] : shape.folders) total += path.find('/', 8) == std::string::npos ? bytes : 0;
        for (const int offset : {-1, 0}) {
            std::vector<Item> items{{"", 800 * GB}, {"Backups", total}, {"Chains", total}};
            for (const auto& [path, bytes] : shape.folders) items.push_back({path, bytes + (offset == 0 ? 10 * MB : 0)});
            save({"ROOT", ""}, "/", day(offset), items);
        }
        for (const char* command : {"history", "changes", "types"}) {
            const AgentResult answer = answerOf(command, {{"path", "/"}});
            EXPECT_FALSE(answer.isError) << command << ": " << answer.text;
        }
    }
}

TEST_F(AgentHistoryTest, NamesWithControlCharactersStayOnOneLineInChangesAndHistory) {
    // As a snapshot holds them (as text, an invalid byte in the stored form that keeps it), and as a
    // request's path gives them (byte for byte).
    const struct {
        std::string name;
        std::string shown;
        std::string given;
    } unruly[] = {
        {"new\nline", "new\\nline", "new\\nline"},
        {"tab\there", "tab\\there", "tab\\there"},
        {"back\rhere", "back\\rhere", "back\\rhere"},
        {"\x1b[2Jgone", "\\u001b[2Jgone", "\\u001b[2Jgone"},
        {"bad\xff" "byte", "bad\\xffbyte", "bad\\xffbyte"},
        {"next\xC2\x85line", "next\\u0085line", "next\\u0085line"},
    };
    std::vector<std::pair<std::string, std::int64_t>> before, after;
    for (std::size_t i = 0; i < std::size(unruly); ++i) {
        before.emplace_back(unruly[i].name, 100 * MB);
        after.emplace_back(unruly[i].name, static_cast<std::int64_t>(200 + 20 * i) * MB);
    }
    saveDisk(day(-1), 600 * MB, before);
    saveDisk(day(0), 2000 * MB, after);
    const auto isPlain = [](const std::string& text) {
        return std::none_of(text.begin(), text.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n'; });
    };

    const AgentResult changes = answerOf("changes", {{"path", "~"}});
    ASSERT_FALSE(changes.isError) << changes.text;
    EXPECT_TRUE(isPlain(changes.text)) << changes.text;
    for (const auto& each : unruly) {
        // Its own line in the list of what changed inside, and nowhere a line of its own.
        EXPECT_NE(changes.text.find("\n- ~/" + each.shown + ": +"), std::string::npos) << changes.text;
    }

    for (const auto& each : unruly) {
        if (!sablemere::isValidUTF8(each.name)) {
            // A request's text is UTF-8: the bytes themselves name no place, and the refusal is one plain
            // line. The path in the stored form, as the JSON answers give it, names the place.
            const AgentResult refused = answerOf("history", {{"path", "~/" + each.name}});
            EXPECT_EQ(refused.errorCode(), "INVALID_PATH") << refused.text;
            EXPECT_TRUE(isPlain(refused.text) && refused.text.find('\n') == std::string::npos) << refused.text;
        }
        const std::string stored = sablemere::storedForm(each.name);
        const AgentResult history = answerOf("history", {{"path", "~/" + stored}});
        ASSERT_FALSE(history.isError) << history.text;
        EXPECT_TRUE(isPlain(history.text)) << history.text;
        EXPECT_TRUE(history.text.starts_with("~/" + each.given + " at each snapshot")) << history.text;
        EXPECT_EQ(*history.structured->member("path"), JSONValue(machine.homeFolder + "/" + stored));
    }
}

}  // namespace
}  // namespace ferrowind
