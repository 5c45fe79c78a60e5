// The history read through one shared decode of each stored file: the same answers as the store's own
// lookups, each file read once however many threads ask, files in memory not read at all, and the alert
// readings of many rules at once equal to those of each rule on its own.
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <tuple>
#include <variant>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "tests/SablemereCore/History/SnapshotFixtures.hpp"
#include "SablemereCore/History/AlertCheck.hpp"
#include "SablemereCore/History/DecodesInFlight.hpp"
#include "SablemereCore/History/HistoryQueries.hpp"
#include "SablemereCore/History/HistoryReader.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/SharedDecodeReader.hpp"
#include "SablemereCore/Scan/ParallelPass.hpp"

namespace sablemere {
namespace {

using namespace storefixture;
using Condition = SpaceAlert::Condition;

// Decimal megabytes, so 40 * MB is 40,000,000 bytes. The type is signed because one growth rule
// below uses a negative threshold.
constexpr std::int64_t MB = 1'000'000;

// Gives each test the same starting history: four scans saved for the disk and two for the
// projects folder, the newer of those two damaged on disk. Tests that count reads depend on the
// call log being emptied at the end of the constructor.
class SharedDecodeReaderTest : public ::testing::Test {
protected:
    SharedDecodeReaderTest() {
        store = h.open();
        // The disk a month, a week and a day ago and now; the folder source newer but its current file damaged.
        save(kDisk, utc(2024, 2, 14), {{"", 40 * MB}, {"Projects", 10 * MB}, {"Projects/app", 2 * MB}});
        save(kDisk, utc(2024, 3, 8), {{"", 50 * MB}, {"Projects", 20 * MB}, {"Projects/app", 5 * MB}});
        save(kDisk, utc(2024, 3, 14, 9), {{"", 60 * MB}, {"Projects", 30 * MB}, {"Projects/app", 9 * MB}});
        save(kDisk, utc(2024, 3, 15, 9), {{"", 70 * MB}, {"Projects", 40 * MB}, {"Projects/app", 12 * MB}});
        save(kProjects, utc(2024, 3, 12), {{"", 35 * MB}, {"app", 11 * MB}});
        save(kProjects, utc(2024, 3, 15, 10), {{"", 45 * MB}, {"app", 13 * MB}});
        // This writes to the file directly and not through the store, after the saves, so the
        // damage is met only when a reader tries to decode the file.
        writeText(h.folderOf(*store, kProjects) / "current.snap", "no snapshot");
        // The saves made calls of their own; dropping them here leaves the log with only what the
        // test itself causes.
        h.files->forgetCalls();
    }

    // The clock moves to the scan's date before the save and stays there, so after the constructor
    // it stands at 15 March, 10:00. The helper returns void because ASSERT_TRUE cannot be used in
    // a constructor. A failed assertion leaves only this helper, and the constructor carries on.
    void save(const HistorySource& source, Date date, const std::vector<std::pair<std::string, std::int64_t>>& folders) {
        h.clock.set(date);
        ASSERT_TRUE(store->save(encoded(snapshotAt(date, folders)), source, std::nullopt, std::nullopt));
    }
    std::map<std::string, int> snapshotReads() const {
        std::map<std::string, int> reads;
        // The prefix "readFile " is nine characters long, so substr(9) leaves what was read:
        // "readFile current.snap" is counted under "current.snap". Calls on files with another
        // ending are left out.
        for (const auto& call : h.files->calls()) {
            if (call.starts_with("readFile ") && call.ends_with(".snap")) ++reads[call.substr(9)];
        }
        return reads;
    }

    StoreHarness h;
    // Members are destroyed in reverse order, so the store declared here goes before the harness
    // that opened it.
    std::unique_ptr<HistoryStore> store;
    // No scan is saved for this folder itself, so an answer about it has to be cut out of a scan
    // of a folder above it.
    const HistorySource app{"DISK-UUID", "Projects/app"};
};

TEST_F(SharedDecodeReaderTest, AnswersAsTheStoreDoesReadingEachFileOnce) {
    const HistoryStoreReader direct(*store);
    const SharedDecodeReader shared(store->readingCopy());
    // Two places with scans of their own, a folder inside them, a path that no scan holds and a
    // volume with no history, so that empty answers are compared as well as full ones.
    const HistorySource places[] = {kDisk, kProjects, app, {"DISK-UUID", "Projects/none"}, {"OTHER", ""}};
    // The second round asks the same questions of a reader that has already decoded the files, so
    // answers from kept snapshots are checked against the store too.
    for (int round = 0; round < 2; ++round) {
        for (const HistorySource& place : places) {
            SCOPED_TRACE(place.path);
            EXPECT_EQ(shared.currentSnapshot(place), direct.currentSnapshot(place));
            for (const auto period : {HistoryPeriod::yesterday, HistoryPeriod::week, HistoryPeriod::month, HistoryPeriod::all}) {
                EXPECT_EQ(shared.snapshot(place, period, utc(2024, 3, 15, 9)), direct.snapshot(place, period, utc(2024, 3, 15, 9)));
            }
            EXPECT_EQ(shared.sourcesCovering(place), direct.sourcesCovering(place));
        }
        for (const HistorySource& source : {kDisk, kProjects}) {
            for (const HistoryEntry& entry : store->entries(source)) {
                EXPECT_EQ(shared.snapshot(source, entry), direct.snapshot(source, entry));
            }
        }
    }
    // The comparisons above read files through both readers. Counting needs an empty log and also
    // a new reader, since the old one has its files decoded already.
    h.files->forgetCalls();
    const SharedDecodeReader again(store->readingCopy());
    for (int round = 0; round < 2; ++round) {
        for (const HistorySource& place : places) (void)again.currentSnapshot(place);
        for (const HistorySource& place : places) (void)again.snapshot(place, HistoryPeriod::week, utc(2024, 3, 15, 9));
    }
    const auto reads = snapshotReads();
    // The loop below would pass on an empty map, so this makes sure that files were read at all.
    EXPECT_TRUE(reads.contains("current.snap"));
    for (const auto& [file, count] : reads) {
        // Both sources have a "current.snap"; the damaged one is tried once, then passed over.
        EXPECT_EQ(count, file == "current.snap" ? 2 : 1) << file;
    }
    // The expected value is the sum of the reads, worked out in place by a lambda called at once.
    // The damaged file is part of it: a failed decode counts like any other.
    EXPECT_EQ(again.decodedCount(), [&] {
        std::size_t files = 0;
        for (const auto& [file, count] : reads) files += static_cast<std::size_t>(count);
        return files;
    }());
}

TEST_F(SharedDecodeReaderTest, AWholeStoredSnapshotIsHandedOutWithoutACopy) {
    const SharedDecodeReader shared(store->readingCopy());
    const HistoryStoreReader direct(*store);
    const auto whole = shared.sharedCurrentSnapshot(kDisk);
    ASSERT_TRUE(whole);
    // Both sides are shared pointers, so this compares addresses and not contents. The line after
    // it dereferences both and compares the snapshots themselves.
    EXPECT_EQ(shared.sharedCurrentSnapshot(kDisk), whole) << "the same decoded snapshot, not a copy";
    EXPECT_EQ(*whole, *direct.currentSnapshot(kDisk));
    const auto week = shared.sharedSnapshot(kDisk, HistoryPeriod::week, utc(2024, 3, 15, 9));
    EXPECT_EQ(shared.sharedSnapshot(kDisk, HistoryPeriod::week, utc(2024, 3, 15, 9)), week);
    // A folder inside is cut out as a snapshot of its own, as the store cuts it.
    EXPECT_EQ(*shared.sharedCurrentSnapshot(app), *direct.currentSnapshot(app));
    // A folder missing from the scans gives a null pointer, so callers must test the result before
    // dereferencing it.
    EXPECT_EQ(shared.sharedCurrentSnapshot({"DISK-UUID", "Projects/none"}), nullptr);
}

TEST_F(SharedDecodeReaderTest, ThreadsAskingAtOnceShareOneReadOfEachFile) {
    const SharedDecodeReader shared(store->readingCopy());
    // Worked out before the log is emptied, so the direct reader's own reads are not counted
    // against the shared one.
    const auto expected = HistoryStoreReader(*store).snapshot(app, HistoryPeriod::week, utc(2024, 3, 15, 9));
    h.files->forgetCalls();
    // One slot for each thread, sized before any thread starts. No two threads write the same
    // element and the vector never reallocates under them, so no lock is needed.
    std::vector<std::optional<Snapshot>> answers(8);
    {
        // A jthread joins when destroyed, so the end of this block waits for all eight. Only then
        // may the answers and the call log be looked at.
        std::vector<std::jthread> askers;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            askers.emplace_back([&, i] { answers[i] = shared.snapshot(app, HistoryPeriod::week, utc(2024, 3, 15, 9)); });
        }
    }
    for (const auto& answer : answers) EXPECT_EQ(answer, expected);
    for (const auto& [file, count] : snapshotReads()) EXPECT_EQ(count, 1) << file;

    // Decoding ahead reads what the questions read first, once, and the answers read nothing more.
    ParallelPass pass(4);
    // A new reader, because the one above would answer from what it has already decoded.
    const SharedDecodeReader ahead(store->readingCopy());
    h.files->forgetCalls();
    // A question without a period stands for the current snapshot. The first and third questions
    // are the two asked again below.
    ahead.decodeAhead({{kDisk, HistoryPeriod::week}, {app, HistoryPeriod::yesterday}, {kDisk, std::nullopt}}, pass);
    const auto decoded = snapshotReads();
    (void)ahead.snapshot(kDisk, HistoryPeriod::week, utc(2024, 3, 15, 9));
    (void)ahead.currentSnapshot(kDisk);
    // The whole map is compared, so reading one more file and reading the same file twice would
    // both fail here.
    EXPECT_EQ(snapshotReads(), decoded);
}

TEST_F(SharedDecodeReaderTest, AKnownFileIsReadFromMemoryOnlyWhileItIsTheCurrentOne) {
    const auto entry = *store->currentEntry(kDisk);
    // Decoded through the store before the log is emptied, so this read does not count against the
    // reader under test.
    const auto inMemory = std::make_shared<const Snapshot>(*store->snapshot(kDisk, entry));
    h.files->forgetCalls();
    const SharedDecodeReader known(store->readingCopy(), {{kDisk, entry.id, inMemory}});
    EXPECT_EQ(known.currentSnapshot(kDisk), *inMemory);
    EXPECT_TRUE(snapshotReads().empty());
    // A snapshot handed in from memory is not a decode, so the count stays at zero although a
    // question was answered.
    EXPECT_EQ(known.decodedCount(), 0U);

    // An id that is no longer the current one's (a newer scan replaced it) is not taken for the file.
    const SharedDecodeReader stale(store->readingCopy(), {{kDisk, entry.id + 1000, inMemory}});
    (void)stale.currentSnapshot(kDisk);
    // operator[] gives 0 for a file that was not read, so wrongly using the stale snapshot fails
    // as 0 against 1.
    EXPECT_EQ(snapshotReads()["current.snap"], 1);
}

// The copy is made while the clock stands at 10:00. The save then adds an entry and moves the
// clock to 11:00, yet the copy must still show the old entries, the old current entry and 10:00 as
// its time.
TEST_F(SharedDecodeReaderTest, AReadingCopyKeepsTheIndexItWasMadeWith) {
    const auto copy = store->readingCopy();
    const auto entries = copy->entries(kDisk);
    save(kDisk, utc(2024, 3, 15, 11), {{"", 90 * MB}});
    EXPECT_EQ(copy->entries(kDisk), entries);
    EXPECT_NE(store->currentEntry(kDisk), copy->currentEntry(kDisk));
    EXPECT_EQ(copy->now(), utc(2024, 3, 15, 10));
}

TEST_F(SharedDecodeReaderTest, ReadingsOfManyRulesAreThoseOfEachRuleOnItsOwn) {
    const AlertCheck::Disk disk{100 * MB, 20 * MB};
    const HistorySource other{"OTHER", ""};
    // Besides ordinary rules, the list has a share without a disk, rules without a place, a folder
    // that no scan holds and a volume without scans. These must give the same reading in a batch
    // as alone.
    const std::vector<AlertCheck::Measure> rules{
        {Condition::size(60 * MB), kDisk, disk},
        {Condition::size(20 * MB), app, disk},
        {Condition::share(5), app, disk},
        {Condition::share(5), app, std::nullopt},
        {Condition::growth(1 * MB, HistoryPeriod::yesterday), app, disk},
        {Condition::growth(1 * MB, HistoryPeriod::week), kProjects, disk},
        {Condition::growth(1 * MB, HistoryPeriod::month), kDisk, disk},
        {Condition::growth(1 * MB, HistoryPeriod::all), HistorySource{"DISK-UUID", "Projects/none"}, disk},
        {Condition::diskUsed(50), kDisk, disk},
        {Condition::diskUsed(50), std::nullopt, std::nullopt},
        {Condition::size(1), other, disk},
        {Condition::size(1), std::nullopt, disk},
    };
    const Date now = utc(2024, 3, 15, 12);
    ParallelPass pass(4);
    const auto together = AlertCheck::readings(rules, store->readingCopy(), {}, now, pass, {});
    ASSERT_TRUE(together);
    ASSERT_EQ(together->size(), rules.size());
    // Readings come back in the order of the rules, one for each, so the index alone ties a
    // reading to its rule.
    for (std::size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ((*together)[i], AlertCheck::reading(rules[i].condition, rules[i].place, rules[i].disk, store.get(), now))
            << i;
    }
    // Without a store every rule of the history reads unknown, as it does alone.
    const auto withoutStore = AlertCheck::readings(rules, nullptr, {}, now, pass, {});
    ASSERT_TRUE(withoutStore);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ((*withoutStore)[i],
                  AlertCheck::reading(rules[i].condition, rules[i].place, rules[i].disk,
                                      static_cast<const HistoryStore*>(nullptr), now));
    }
    // A stopped round answers nothing.
    std::stop_source stop;
    // The stop is requested before the round begins, so the outcome does not depend on timing.
    stop.request_stop();
    EXPECT_FALSE(AlertCheck::readings(rules, store->readingCopy(), {}, now, pass, stop.get_token()));
}

/// One stored scan of a disk: its folders with their flags, and the parts of the disk it read.
struct Scan {
    Date date;
    // Path, bytes and flags. The root, with an empty path, must come first, and each folder after
    // its parent, because parents are looked up among the folders already listed.
    std::vector<std::tuple<std::string, std::int64_t, NodeFlags>> folders;
    // The default is one empty path, meaning the whole disk. An empty list is something else: a
    // scan that read nothing.
    std::vector<std::string> coverage{std::string()};
};

Snapshot scanned(const Scan& scan) {
    std::vector<snapshotfixture::Node> nodes;
    std::vector<std::string> paths;
    for (const auto& [path, bytes, flags] : scan.folders) {
        // The first folder is named "root". For the others rfind gives the last part:
        // "Projects/app" becomes "app", and "Projects" has no slash, so npos + 1 wraps to 0 and
        // the whole name is kept.
        snapshotfixture::Node node{.name = paths.empty() ? "root" : path.substr(path.rfind('/') + 1), .bytes = bytes,
                                   .flags = flags};
        const std::string parent = path.rfind('/') == std::string::npos ? std::string() : path.substr(0, path.rfind('/'));
        // Walks from the last folder back to index 0; the test comes before the decrement, so the
        // unsigned index does not wrap inside the body. With "" and "Projects" listed,
        // "Projects/app" finds its parent at 1. For the root nothing is listed yet, so it keeps
        // the default parent.
        for (std::size_t p = paths.size(); p-- > 0 && !paths.empty();) {
            if (paths[p] == parent) {
                node.parent = static_cast<std::int32_t>(p);
                break;
            }
        }
        // Added only after the search: the root's path and its parent's path are both empty, so
        // adding it earlier would make the root its own parent. Both vectors grow together, which
        // keeps an index into one valid for the other.
        paths.push_back(path);
        nodes.push_back(std::move(node));
    }
    return snapshotfixture::make(nodes, {.threshold = 1'000'000, .rootPath = "/", .coverage = scan.coverage,
                                         .volume = VolumeCapacity{500'000'000'000, 100'000'000'000}, .date = scan.date});
}

/// A rule's reading as the history's own queries define it: every snapshot decoded whole, every comparison made.
AlertReading defined(const AlertCheck::Measure& rule, const HistoryStore& store) {
    using State = AlertReading::State;
    // Handles growth, share and size rules that have a place. The place is dereferenced unchecked,
    // and any other condition would make std::get throw further down.
    if (const auto* growth = std::get_if<Condition::Growth>(&rule.condition.value)) {
        const auto changes = HistoryQueries::changes(*rule.place, growth->period, store, 0, HistoryQueries::TypeBreakdown::skip);
        if (!changes || changes->change.unknown) return AlertReading::unknown();
        State state = State::below;
        // Uncertainty matters only above the threshold: an uncertain growth beyond it reads
        // unknown, while one at or under it stays below.
        if (changes->change.bytes > growth->bytes) state = changes->change.isUncertain ? State::unknown : State::exceeded;
        return AlertReading{state, static_cast<double>(changes->change.bytes), changes->to, changes->from};
    }
    const auto* share = std::get_if<Condition::Share>(&rule.condition.value);
    // Without a disk, or with a total under one byte, there is nothing to take a share of, and
    // this also keeps the division below from dividing by zero.
    if (share && (!rule.disk || rule.disk->total < 1)) return AlertReading::unknown();
    const auto current = store.currentSnapshot(*rule.place);
    if (!current) return AlertReading::unknown();
    const auto size = static_cast<double>(current->total());
    // A share is a percentage of the disk's total: 30 MB of Music on a 100 MB disk gives 30, which
    // is above a threshold of 1 and under one of 90.
    const double value = share ? size / static_cast<double>(rule.disk->total) * 100.0 : size;
    const auto threshold = static_cast<double>(share ? share->percent : std::get<Condition::Size>(rule.condition.value).bytes);
    // Only a larger value exceeds. With Projects at 40 MB the whole disk is 60 + 40 = 100 MB, and
    // a limit of 100 MB still reads below. This comes before the check for unread folders, since
    // what was not read could only add to the size.
    if (value > threshold) return AlertReading{State::exceeded, value, current->date(), std::nullopt};
    const auto earlier = store.snapshot(*rule.place, HistoryPeriod::yesterday, current->date());
    // A low value proves little if the current scan missed places that the earlier one read:
    // Projects at 30 MB yesterday and an unread 2 MB today makes the disk look like 62 MB. The
    // date test skips the comparison when the lookup gives no older scan.
    if (earlier && earlier->date() < current->date() && SnapshotComparison(*earlier, *current).hasPlacesUnreadNow()) {
        return AlertReading::unknown();
    }
    return AlertReading{State::below, value, current->date(), std::nullopt};
}

TEST(SharedDecodeReaderReadings, EveryRuleReadsAsOnItsOwnOnEveryHistory) {
    const NodeFlags unread = NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread;
    const NodeFlags none{};
    // Only Projects varies, and the root follows it at a fixed 60 MB more. Going from 10 MB to 40
    // MB therefore shows as 30 MB of growth on both, while Music and the app folder do not grow.
    const auto disk = [&](Date date, std::int64_t projects, NodeFlags projectsFlags,
                          std::vector<std::string> coverage = {std::string()}) {
        return Scan{date,
                    {{"", 60 * MB + projects, none}, {"Projects", projects, projectsFlags}, {"Projects/app", 5 * MB, none},
                     {"Music", 30 * MB, none}},
                    std::move(coverage)};
    };
    // Each history: a month, a week and a day ago and now, the current scan last.
    struct History {
        std::string what;
        std::vector<Scan> scans;
    };
    const Date month = utc(2024, 2, 14), week = utc(2024, 3, 8), yesterday = utc(2024, 3, 14, 9), today = utc(2024, 3, 15, 9);
    // Scans are listed oldest first because they are saved in this order with the clock moved
    // along. The histories differ in whether Projects was read and in which parts of the disk a
    // scan covered.
    const std::vector<History> histories{
        {"every folder read", {disk(month, 10 * MB, none), disk(week, 20 * MB, none), disk(yesterday, 30 * MB, none),
                               disk(today, 40 * MB, none)}},
        {"a folder unread now that yesterday's scan read",
         {disk(month, 10 * MB, none), disk(week, 20 * MB, none), disk(yesterday, 30 * MB, none), disk(today, 2 * MB, unread)}},
        {"a folder unread by both scans",
         {disk(month, 10 * MB, unread), disk(week, 20 * MB, unread), disk(yesterday, 3 * MB, unread),
          disk(today, 2 * MB, unread)}},
        {"a folder that only yesterday's scan left unread",
         {disk(month, 10 * MB, none), disk(week, 20 * MB, none), disk(yesterday, 3 * MB, unread), disk(today, 40 * MB, none)}},
        {"yesterday's scan read only a folder",
         {disk(month, 10 * MB, none), disk(week, 20 * MB, none), disk(yesterday, 30 * MB, none, {"Projects"}),
          disk(today, 40 * MB, none)}},
        {"the current scan read only a folder",
         {disk(month, 10 * MB, none), disk(week, 20 * MB, none), disk(yesterday, 30 * MB, none),
          disk(today, 40 * MB, none, {"Projects"})}},
        {"yesterday's scan read nothing",
         {disk(month, 10 * MB, none), disk(week, 20 * MB, none), disk(yesterday, 30 * MB, none, {}),
          disk(today, 40 * MB, none)}},
    };
    const std::vector<std::string> volumes{"DISK-UUID", "SECOND-UUID", "THIRD-UUID"};
    const AlertCheck::Disk capacity{100 * MB, 20 * MB};
    // Three volumes, five paths and eight conditions make 120 rules, and a failure prints the
    // rule's index. Rule 57 is volume 57 / 40 = 1, path 17 / 8 = 2 and condition 1: "Projects/app"
    // on SECOND-UUID with a size limit of 100 MB.
    std::vector<AlertCheck::Measure> rules;
    for (const std::string& volume : volumes) {
        for (const char* path : {"", "Projects", "Projects/app", "Music", "none"}) {
            const HistorySource place{volume, path};
            for (const Condition& condition :
                 {Condition::size(1), Condition::size(100 * MB), Condition::share(1), Condition::share(90),
                  Condition::growth(1 * MB, HistoryPeriod::yesterday), Condition::growth(1 * MB, HistoryPeriod::week),
                  Condition::growth(1 * MB, HistoryPeriod::month), Condition::growth(-100 * MB, HistoryPeriod::all)}) {
                rules.push_back({condition, place, capacity});
            }
        }
    }
    const Date now = utc(2024, 3, 15, 12);
    for (const History& history : histories) {
        SCOPED_TRACE(history.what);
        // A new harness and store for each history, so scans of the one before cannot answer for
        // this one.
        StoreHarness h;
        const auto store = h.open();
        for (const Scan& scan : history.scans) {
            h.clock.set(scan.date);
            // The second disk's history ends yesterday, the third has the same scans one volume over.
            for (const std::string& volume : volumes) {
                if (volume == "SECOND-UUID" && scan.date == today) continue;
                ASSERT_TRUE(store->save(encoded(scanned(scan)), HistorySource{volume, ""}, std::nullopt, std::nullopt));
            }
        }
        std::vector<AlertReading> alone;
        for (const auto& rule : rules) {
            // Each rule read alone is first checked against the plain definition and then kept as
            // the expected value for the batches, so a failure shows which of the two steps went
            // wrong.
            alone.push_back(AlertCheck::reading(rule.condition, rule.place, rule.disk, store.get(), now));
            EXPECT_EQ(alone.back(), defined(rule, *store)) << "rule " << alone.size() - 1 << " at " << rule.place->volume
                                                           << "/" << rule.place->path;
        }
        // One thread takes a disk at a time, more take several together.
        for (const int threads : {1, 2, 8}) {
            // Eight threads are more than the three volumes, so this also covers a pass with more
            // threads than disks.
            ParallelPass pass(threads);
            const auto together = AlertCheck::readings(rules, store->readingCopy(), {}, now, pass, {});
            ASSERT_TRUE(together);
            ASSERT_EQ(together->size(), rules.size());
            for (std::size_t i = 0; i < rules.size(); ++i) {
                EXPECT_EQ((*together)[i], alone[i]) << "threads " << threads << ", rule " << i << " at "
                                                    << rules[i].place->volume << "/" << rules[i].place->path;
            }
        }
    }
}

/// The real file system, but a read of a current file waits until the given number of other asks for the
/// same file have joined the decode under way (or a few seconds have passed, so that a fault fails the test
/// rather than hanging it).
class JoiningFileSystem final : public HistoryFileSystem {
public:
    // The count of joined asks belongs to the whole process, so the target is relative to where it
    // stands now: at 5 with 3 joiners, the target is 8. Build this just before the asks it waits
    // for.
    explicit JoiningFileSystem(std::size_t joiners) : target_(DecodesInFlight::process().joined() + joiners) {}

    Expected<std::unique_ptr<OpenedFile>, PlatformError> openFile(const fs::path& file) const override {
        // Other files open without waiting, so only decodes of a current file are held back.
        if (file.filename() == "current.snap") {
            ++currentReads;
            // The steady clock keeps the limit at ten seconds even if the system time is changed.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (DecodesInFlight::process().joined() < target_ && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return HistoryFileSystem::openFile(file);
    }

    // Mutable because openFile is const, and atomic because several threads may open files at
    // once.
    mutable std::atomic<int> currentReads{0};

private:
    std::size_t target_;
};

TEST(DecodesInFlight, OneFileAskedForAtOnceByTwoStoresIsDecodedOnce) {
    // Rounds of questions each with their own reading copy, such as an answer to the agent beside the
    // window's, ask for the same file at the same time.
    StoreHarness h;
    {
        // The writer lives only in this block, so it is closed before the stores that read are
        // opened.
        const auto writer = h.open();
        h.clock.set(utc(2024, 3, 15, 9));
        ASSERT_TRUE(writer->save(encoded(snapshotAt(utc(2024, 3, 15, 9), {{"", 70 * MB}, {"Projects", 40 * MB}})),
                                 kDisk, std::nullopt, std::nullopt));
    }
    constexpr int asks = 4;
    // One ask does the reading and the other three join it. Waiting for all four would never
    // succeed, as the reader cannot join itself, and the time limit would run out.
    const auto files = std::make_shared<JoiningFileSystem>(asks - 1);
    std::vector<std::unique_ptr<HistoryStore>> stores;
    // The stores are separate but use one file system object, so its counter covers the reads of
    // all four.
    for (int i = 0; i < asks; ++i) stores.push_back(h.openOn(files));
    const HistoryEntry current = stores.front()->currentEntry(kDisk).value();

    std::vector<std::shared_ptr<const Snapshot>> got(asks);
    {
        std::vector<std::jthread> askers;
        for (int i = 0; i < asks; ++i) {
            askers.emplace_back([&, i] {
                // An ask without an answer leaves its slot null, which the ASSERT_TRUE below
                // reports.
                if (auto shared = stores[static_cast<std::size_t>(i)]->sharedSnapshot(kDisk, current)) {
                    got[static_cast<std::size_t>(i)] = *shared;
                }
            });
        }
    }
    EXPECT_EQ(files->currentReads, 1);
    for (const auto& snapshot : got) {
        ASSERT_TRUE(snapshot);
        // Equal pointers show that the asks got one and the same snapshot and not equal copies.
        EXPECT_EQ(snapshot, got.front());
    }
    EXPECT_EQ(got.front()->total(), 70 * MB);

    // Once done, nothing is kept: the next ask reads the file again, and has its snapshot to itself.
    const auto again = stores.front()->snapshot(kDisk, current);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *got.front());
    // The first snapshot is still held in the vector at this point, so the second read shows that
    // holding it does not keep the file's decode available to later asks.
    EXPECT_EQ(files->currentReads, 2);
}

}  // namespace
}  // namespace sablemere
