// The capacity log of each volume in the store's "Volumes" folder.
#include <functional>

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"

namespace sablemere {
namespace {

using namespace storefixture;

// Leaving out `scanned` gives an empty fourth field in the log, which is why the shorter lines
// below end in a tab before the line feed.
VolumeMeasurement reading(double unixSeconds, std::int64_t total, std::int64_t available,
                          std::optional<std::int64_t> scanned = std::nullopt) {
    return {Date::fromUnixSeconds(unixSeconds), total, available, scanned};
}

// Slashes and colons each turn into one underscore, so `path:/Volumes/Backup` has two of them
// after `path`. The mapping cannot be undone: `path:/a_b` and `path:/a/b` both give
// `path__a_b.log`, and volumes with such keys write to the same log.
TEST(VolumeLog, FileNamesReplaceSlashesAndColons) {
    EXPECT_EQ(HistoryStore::volumeLogFileName("2B3C-4D5E"), "2B3C-4D5E.log");
    EXPECT_EQ(HistoryStore::volumeLogFileName("path:/Volumes/Backup"), "path__Volumes_Backup.log");
    EXPECT_EQ(HistoryStore::volumeLogFileName("path:/a_b"), HistoryStore::volumeLogFileName("path:/a/b"));
    EXPECT_EQ(HistoryStore::volumeLogFileName("path:/a/b"), "path__a_b.log");
}

TEST(VolumeLog, ReadingsAreAppendedLineByLine) {
    StoreHarness h;
    auto store = h.open();
    EXPECT_EQ(store->volumeLogsBytes(), 0);
    // The log holds whole seconds, so 100.9 is stored as 100, and the reading expected back below
    // is dated 100.
    ASSERT_TRUE(store->record(reading(100.9, 500, 200), "path:/Volumes/Backup"));
    const fs::path log = h.directory() / "Volumes" / "path__Volumes_Backup.log";
    EXPECT_EQ(readText(log), "100\t500\t200\t\n");
    EXPECT_EQ(store->volumeLogsBytes(), static_cast<std::int64_t>(fs::file_size(log)));
    ASSERT_TRUE(store->record(reading(200, 500, 150, 340), "path:/Volumes/Backup"));
    ASSERT_TRUE(store->record(reading(200, 500, 150, 340), "path:/Volumes/Backup"));
    EXPECT_EQ(readText(log), "100\t500\t200\t\n200\t500\t150\t340\n200\t500\t150\t340\n");
    EXPECT_EQ(store->volumeMeasurements("path:/Volumes/Backup"),
              (std::vector<VolumeMeasurement>{reading(100, 500, 200), reading(200, 500, 150, 340),
                                              reading(200, 500, 150, 340)}));
    // Keys that differ only in slashes and colons share one log.
    EXPECT_EQ(store->volumeMeasurements("path:_Volumes/Backup").size(), 3u);
    EXPECT_EQ(h.posts, 3);
    // The index is not touched.
    EXPECT_FALSE(fs::exists(h.directory() / "index.json"));
}

TEST(VolumeLog, ReadingSkipsBlankLinesAndLinesThatAreNoReading) {
    StoreHarness h;
    auto store = h.open();
    // The line for 200 keeps its reading although `abc` is no number, because the fourth field is
    // optional. The line for 300 is dropped because its third field is empty.
    writeText(h.directory() / "Volumes" / "V.log",
              "\n100\t500\t200\n\n\n200\t500\t150\tabc\nrubbish\n300\t500\t\t\n400\t500\t100\t7\n");
    EXPECT_EQ(store->volumeMeasurements("V"),
              (std::vector<VolumeMeasurement>{reading(100, 500, 200), reading(200, 500, 150), reading(400, 500, 100, 7)}));
    EXPECT_TRUE(store->volumeMeasurements("none").empty());
    // The bytes ff and fe cannot occur in UTF-8. They cost the whole log, not just their own line:
    // the well-formed first line is not returned either.
    writeText(h.directory() / "Volumes" / "bad.log", "100\t500\t200\t\n\xff\xfe\n");
    EXPECT_TRUE(store->volumeMeasurements("bad").empty());
}

TEST(VolumeLog, ATornLastLineIsSkippedAndNeverPassesForAReading) {
    StoreHarness h;
    auto store = h.open();
    ASSERT_TRUE(store->record(reading(100, 500, 200, 9), "V"));
    // A crash or a full disk cut the second line short: ended by a line feed, it would read as a reading
    // of 150 bytes available.
    const fs::path log = h.directory() / "Volumes" / "V.log";
    // The missing line feed alone marks this line as torn. Its three fields would otherwise parse,
    // because a missing fourth field is allowed.
    std::ofstream(log, std::ios::app) << "200\t500\t150";
    EXPECT_EQ(store->volumeMeasurements("V"), (std::vector<VolumeMeasurement>{reading(100, 500, 200, 9)}));
    // The next `record` cuts the unfinished tail away before it adds its own line, so the leftover
    // cannot merge with the new reading.
    ASSERT_TRUE(store->record(reading(300, 500, 100), "V"));
    EXPECT_EQ(readText(log), "100\t500\t200\t9\n300\t500\t100\t\n");
    EXPECT_EQ(store->volumeMeasurements("V"),
              (std::vector<VolumeMeasurement>{reading(100, 500, 200, 9), reading(300, 500, 100)}));
    // A log that is nothing but a torn line.
    writeText(log, "12");
    ASSERT_TRUE(store->record(reading(400, 500, 100), "V"));
    EXPECT_EQ(readText(log), "400\t500\t100\t\n");
}

TEST(VolumeLog, AnUnreadableLogIsStillAppendedToOnAFreshLine) {
    StoreHarness h;
    auto store = h.open();
    const fs::path log = h.directory() / "Volumes" / "V.log";
    writeText(log, "100\t500\t200\t\n200\t5");
    // With the read failing, `record` cannot tell what to keep, so it removes nothing and starts
    // its reading on a new line. The leftover 200 and 5 stay on a line of their own, where two
    // fields are too few for a reading.
    h.files->fail("readFile", "V.log", EIO);
    ASSERT_TRUE(store->record(reading(300, 500, 100), "V"));
    h.files->heal();
    EXPECT_EQ(readText(log), "100\t500\t200\t\n200\t5\n300\t500\t100\t\n");
}

TEST(VolumeLog, FailuresAreReportedAndStillPosted) {
    StoreHarness h;
    auto store = h.open();
    // A plain file under the folder's name makes a path below it fail with ENOTDIR, so the log can
    // be neither read nor created.
    writeText(h.directory() / "Volumes", "a file where the folder belongs");
    const auto blocked = store->record(reading(100, 500, 200), "V");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(std::get<PlatformError>(blocked.error()).code, ENOTDIR);
    EXPECT_EQ(h.posts, 1);
    EXPECT_EQ(store->volumeLogsBytes(), 0);
    fs::remove(h.directory() / "Volumes");

    // A mount path too long for one file name.
    const auto tooLong = store->record(reading(100, 500, 200), "path:/" + std::string(300, 'x'));
    // With `path__` and `.log` the name has 310 bytes, more than the 255 that common file systems
    // allow.
    ASSERT_FALSE(tooLong);
    EXPECT_EQ(std::get<PlatformError>(tooLong.error()).code, ENAMETOOLONG);
    EXPECT_EQ(h.posts, 2);

    // A first line written whole or not at all; a later one through the append.
    h.files->fail("writeSourceFile", "V.log", ENOSPC);
    ASSERT_FALSE(store->record(reading(100, 500, 200), "V"));
    EXPECT_FALSE(fs::exists(h.directory() / "Volumes" / "V.log"));
    h.files->heal();
    ASSERT_TRUE(store->record(reading(100, 500, 200), "V"));
    // Now that the log exists, `record` goes through `appendLine`, so the fault is set on that
    // call instead of on `writeSourceFile`.
    h.files->fail("appendLine", "V.log", EIO);
    ASSERT_FALSE(store->record(reading(200, 500, 200), "V"));
    EXPECT_EQ(store->volumeMeasurements("V").size(), 1u);
    // Five `record` calls were made and four of them failed: a reading is posted whether or not it
    // reached the log.
    EXPECT_EQ(h.posts, 5);
}

TEST(VolumeLog, LinksInThePlaceOfALogOrOfTheFolderAreRefusedAndTheirTargetsStayUntouched) {
    // Each target ends in a torn line, so a store that read through the link would rewrite it whole.
    const std::string targetText = "someone else's file\nno line feed";
    struct Case {
        const char* what;
        // Puts the link in place; the log is then recorded under the key "V".
        std::function<void(const fs::path& store, const fs::path& target)> link;
        // ELOOP when the log itself is the link, ENOTDIR when the folder is; the last check also
        // uses the code to find where the link was put.
        int error;
    };
    const std::vector<Case> cases{
        {"a log that links to a file",
         [](const fs::path& store, const fs::path& target) {
             fs::create_directories(store / "Volumes");
             fs::create_symlink(target / "victim.log", store / "Volumes" / "V.log");
         },
         ELOOP},
        {"a log that links to a missing file",
         [](const fs::path& store, const fs::path& target) {
             // The link dangles: an open that followed it and was allowed to create would make
             // `new.log` in the other folder, which is checked below.
             fs::create_directories(store / "Volumes");
             fs::create_symlink(target / "new.log", store / "Volumes" / "V.log");
         },
         ELOOP},
        {"a Volumes folder that links to another folder",
         [](const fs::path& store, const fs::path& target) {
             fs::create_directories(store);
             fs::create_symlink(target, store / "Volumes");
         },
         ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreHarness h;
        testing::TemporaryFolder elsewhere("volume-log-target");
        writeText(elsewhere.path() / "victim.log", targetText);
        // The store is opened before the link exists, so the refusal has to come from `record` and
        // not from opening.
        auto store = h.open();
        c.link(h.directory(), elsewhere.path());
        const auto refused = store->record(reading(100, 500, 200), "V");
        ASSERT_FALSE(refused);
        EXPECT_EQ(std::get<PlatformError>(refused.error()).code, c.error);
        EXPECT_EQ(readText(elsewhere.path() / "victim.log"), targetText);
        EXPECT_FALSE(fs::exists(elsewhere.path() / "new.log"));
        EXPECT_FALSE(fs::exists(elsewhere.path() / "V.log"));
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(elsewhere.path())) left.push_back(entry.path().filename());
        EXPECT_EQ(left, std::vector<fs::path>{"victim.log"});
        // The link is left as it was: the store neither followed nor replaced it.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(c.error == ENOTDIR ? h.directory() / "Volumes"
                                                                          : h.directory() / "Volumes" / "V.log")));
    }
}

}  // namespace
}  // namespace sablemere
