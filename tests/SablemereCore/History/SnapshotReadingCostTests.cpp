// Reading a snapshot costs a fixed number of bytes per unpacked byte, node, rest part and byte of path,
// whatever its compression: every snapshot the writer makes reads back, the writer refuses exactly what the
// reader would, and files made to take memory are refused within what their payload holds.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/AmplifiedSnapshot.hpp"
#include "tests/SablemereCore/History/PeakAllocation.hpp"
#include "tests/SablemereCore/History/SnapshotFixtures.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/SnapshotTree.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {
namespace {

using snapshotfixture::Node;
using Cost = SnapshotReadingCost;
constexpr std::int64_t MiB = 1 << 20;
constexpr std::int64_t MB = 1'000'000;
/// The budget of the machine class the application is made for: half of 24 GiB. Tests name it instead of
/// reading this machine's memory.
constexpr std::uint64_t kMachineClassBudget = std::uint64_t{12} << 30;

Node root(std::int64_t bytes) { return {.parent = -1, .name = "Disk", .bytes = bytes, .lastChange = 9'000, .oldest = 8'000}; }

Node folder(std::int32_t parent, std::string name, std::int64_t bytes, std::vector<RestPart> rests = {}) {
    return {.parent = parent, .name = std::move(name), .bytes = bytes, .lastChange = 9'000, .oldest = 8'000,
            .rests = std::move(rests)};
}

/// Dated copies of the same folders, as `rsync --link-dest` and its wrappers leave them: each copy holds
/// the same names, each folder a hard link to one 10 MB file, the folder times copied.
std::vector<Node> backupSet(int copies, int folders) {
    std::vector<Node> nodes{root(std::int64_t{copies} * folders * 10 * MB)};
    for (int c = 0; c < copies; ++c) {
        const auto copy = static_cast<std::int32_t>(nodes.size());
        nodes.push_back(folder(0, "daily." + std::to_string(c), std::int64_t{folders} * 10 * MB));
        for (int f = 0; f < folders; ++f) {
            nodes.push_back(folder(copy, "project" + std::to_string(f), 10 * MB,
                                   {snapshotfixture::content(ContentCategory::documents, 10)}));
        }
    }
    return nodes;
}

/// `chains` folders side by side, each a chain `depth` deep of names `name`, the last folder holding
/// `bottom` bytes, or unread when `bottom` is 0.
std::vector<Node> chains(int count, int depth, const std::string& name, std::int64_t bottom) {
    const std::int64_t each = bottom > 0 ? bottom : 0;
    std::vector<Node> nodes{root(each * count)};
    for (int c = 0; c < count; ++c) {
        auto parent = static_cast<std::int32_t>(0);
        for (int d = 0; d < depth; ++d) {
            nodes.push_back(folder(parent, d == 0 ? name + std::to_string(c) : name, each));
            parent = static_cast<std::int32_t>(nodes.size() - 1);
        }
        if (bottom == 0) nodes.back().flags = NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread;
    }
    return nodes;
}

std::vector<Node> flat(int count, std::int64_t bytes) {
    std::vector<Node> nodes{root(bytes * count)};
    for (int i = 1; i < count; ++i) nodes.push_back(folder(0, "item " + std::to_string(i), bytes));
    return nodes;
}

struct LegitimateCase {
    const char* what;
    std::vector<Node> nodes;
    std::int64_t threshold = 10 * MB;
};

std::vector<LegitimateCase> legitimateCases() {
    return {
        {"a backup set of 200 copies of 100 folders", backupSet(200, 100)},
        {"a backup set of 1,000 copies of 20 folders", backupSet(1'000, 20)},
        {"a backup set of 1,000 copies of 100 folders", backupSet(1'000, 100)},
        {"400 chains 60 deep ending unread", chains(400, 60, "d", 0)},
        {"two sibling chains 2,030 deep", chains(2, 2'030, "a", 10'500'000)},
        {"a chain 2,100 deep", chains(1, 2'100, "a", 10'500'000)},
        {"a chain 5,000 deep", chains(1, 5'000, "a", 10'500'000)},
        {"a chain 700 deep of 20-letter names", chains(1, 700, "abcdefghijklmnopqrst", 10'500'000)},
        {"a flat folder of 200,000 at a threshold of 1 byte", flat(200'000, 4'096), 1},
    };
}

TEST(SnapshotReadingCost, EverySnapshotTheWriterMakesReadsBackAndTheWriterRefusesWhatTheReaderWould) {
    for (const LegitimateCase& c : legitimateCases()) {
        const Snapshot snapshot = snapshotfixture::make(c.nodes, {.timestamps = false, .threshold = c.threshold});
        for (const bool colors : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (colors ? ", current form" : ", day form"));
            const auto file = SnapshotFileFormat::encode(snapshot, colors, kMachineClassBudget);
            ASSERT_TRUE(file);
            const auto decoded = SnapshotFileFormat::decode(*file, SnapshotFileFormat::maximumPayloadBytes,
                                                            Snapshot::Columns::all, kMachineClassBudget);
            ASSERT_TRUE(decoded) << c.nodes.size() << " nodes in " << file->size() << " bytes";
            EXPECT_EQ(decoded->nodeCount(), static_cast<std::int32_t>(c.nodes.size()));
            EXPECT_EQ(decoded->encode(colors).value(), *file);

            // At the budget of exactly its cost both sides take it; a byte less and both refuse it.
            const auto payload = SnapshotFileFormat::encodePayload(snapshot, colors, kMachineClassBudget);
            ASSERT_TRUE(payload);
            std::size_t parts = 0;
            for (std::int32_t i = 0; i < decoded->nodeCount(); ++i) parts += decoded->restContent().parts(i).size();
            const std::uint64_t cost = SnapshotFileFormat::readingCost(snapshot, colors, payload->size(), parts).bytes();
            EXPECT_TRUE(SnapshotFileFormat::encodePayload(snapshot, colors, cost));
            EXPECT_TRUE(SnapshotFileFormat::decodePayload(*payload, Snapshot::formatVersion, Snapshot::Columns::all, cost));
            EXPECT_EQ(SnapshotFileFormat::encodePayload(snapshot, colors, cost - 1).error(),
                      Snapshot::EncodingError::tooLarge);
            EXPECT_FALSE(SnapshotFileFormat::decodePayload(*payload, Snapshot::formatVersion, Snapshot::Columns::all,
                                                           cost - 1));
        }
    }
}

TEST(SnapshotReadingCost, TheCostOfEachUseBoundsWhatThatUseTakes) {
#ifndef FERROWIND_ALLOCATOR_HOOKS
    GTEST_SKIP() << "memory is counted through a sanitizer's allocator hooks; this build has none";
#else
    using Use = SnapshotReadingCost::Use;
    testing::PeakAllocation measure;
    if (!measure.available()) GTEST_SKIP() << "the sanitizer refused to install allocator hooks";
    // Names padded with bytes that do not compress cost what the same names cost in a real file.
    std::vector<Node> padded = flat(50'000, 20 * MB);
    padded[7].name = testing::incompressibleName(1 << 20);
    struct Case {
        const char* what;
        std::vector<Node> nodes;
    };
    const std::vector<Case> cases{{"a flat folder with one padded name", padded},
                                  {"a backup set", backupSet(100, 100)},
                                  {"a chain 3,000 deep", chains(1, 3'000, "abcdefgh", 20 * MB)}};
    for (const Case& c : cases) {
        // Everything grew, so a comparison spells out every node's paths.
        std::vector<Node> earlier = c.nodes;
        for (Node& node : earlier) node.bytes /= 2;
        const Snapshot before = snapshotfixture::make(earlier);
        const Snapshot snapshot = snapshotfixture::make(c.nodes);
        const auto beforeFile = before.encode(true);
        const auto file = snapshot.encode(true);
        ASSERT_TRUE(beforeFile && file);
        std::size_t parts = 0;
        for (const Node& node : c.nodes) parts += node.rests.size();
        const auto costOf = [&](const Snapshot& s, Use use) {
            SnapshotReadingCost cost =
                SnapshotFileFormat::readingCost(s, true, SnapshotFileFormat::encodePayload(s, true)->size(), parts);
            cost.use = use;
            return cost.bytes();
        };
        const auto rebuilt = [](const Snapshot& s) {
            const auto tree = scanTree(s, Calendar::utc());
            const ContentMap content(*tree, s.restContent());
            return content.totals(NodeID::root, *tree).bytes[0];
        };
        for (const Use use :
             {Use::decode, Use::compare, Use::rebuild, Use::compareAndRebuild, Use::shown, Use::everything, Use::history}) {
            SCOPED_TRACE(std::string(c.what) + ", use " + std::to_string(static_cast<int>(use)));
            // Uses that compare two readings count both. Within a turn of the use, a comparison and a rebuild take
            // room for what they make beyond what the readings count; the most the budget held once the
            // readings were done is counted with them. The result on screen is compared with a reading of a
            // turn that compares.
            // A place's history holds one reading and compares each other one with it, one at a time.
            const bool both = use == Use::compare || use == Use::compareAndRebuild || use == Use::history;
            const std::uint64_t readings = costOf(snapshot, use) + (both ? costOf(before, use) : 0) +
                                           (use == Use::shown ? costOf(before, Use::compare) : 0);
            std::optional<SnapshotReadingBudget::Turn> turn;
            turn.emplace(use);
            measure.start();
            {
                const auto decoded = Snapshot::decode(*file);
                ASSERT_TRUE(decoded);
                std::optional<Snapshot> first;
                if (both) first = Snapshot::decode(*beforeFile).value();
                SnapshotReadingBudget::process().resetPeak();
                if (use == Use::rebuild) {
                    EXPECT_GE(rebuilt(*decoded), 0);
                }
                if (both) {
                    const SnapshotComparison comparison(*first, *decoded);
                    EXPECT_GT(comparison.changes().size(), c.nodes.size() / 2);
                    if (use == Use::compareAndRebuild) {
                        EXPECT_GE(rebuilt(*first) + rebuilt(*decoded), 0);
                    }
                }
                if (use == Use::shown) {
                    // Rebuilt with its colours and mapped by content and by colour, all held; then the snapshot
                    // before it read in a turn that compares, and compared with it.
                    const auto tree = coloredScanTree(*decoded, FileURL::directory(decoded->rootPath()), {},
                                                      Calendar::utc());
                    const auto rests = tree->rests();
                    const auto content = rests ? std::make_shared<const ContentMap>(*tree, *rests)
                                               : std::make_shared<const ContentMap>(*tree);
                    const ColorMap map(*tree, ColorMode::contentType, content, rests.get(), Date{0}, Calendar::utc(),
                                       nullptr);
                    const auto kept = turn->keep();
                    turn.reset();
                    const SnapshotReadingBudget::Turn comparing(Use::compare);
                    const auto earlier = Snapshot::decode(*beforeFile);
                    ASSERT_TRUE(earlier);
                    const SnapshotComparison comparison(*earlier, *decoded);
                    EXPECT_GT(comparison.changes().size(), c.nodes.size() / 2);
                }
                if (use == Use::everything) {
                    // Compared with a snapshot no reading counts, and rebuilt while the comparison is held.
                    const SnapshotComparison comparison(before, *decoded);
                    EXPECT_GT(comparison.changes().size(), c.nodes.size() / 2);
                    EXPECT_GE(rebuilt(*decoded), 0);
                }
            }
            const std::int64_t peak = measure.stop();
            const std::uint64_t cost = std::max(readings, SnapshotReadingBudget::process().peakReserved());
            EXPECT_LT(peak, static_cast<std::int64_t>(cost)) << "bytes held at once reading what costs " << cost;
            if (use == Use::decode) {
                // A turn of any use may read a snapshot and only hold it.
                for (const Use other : {Use::compare, Use::rebuild, Use::compareAndRebuild, Use::shown, Use::history}) {
                    EXPECT_LT(peak, static_cast<std::int64_t>(costOf(snapshot, other)))
                        << "a decode held within a turn of use " << static_cast<int>(other);
                }
            }
        }
    }
#endif
}

// A place's history holds the current snapshot for the whole turn, counted once as it was read: at its
// decode's peak at least, long names and all. A disk of 300,000 folders named with 100 bytes each, in groups
// of a thousand, decodes past what a comparison's rates count for it.
TEST(SnapshotReadingCost, AHistoryCountsANameHeavySnapshotAtNoLessThanItsDecodeTakes) {
#ifndef FERROWIND_ALLOCATOR_HOOKS
    GTEST_SKIP() << "memory is counted through a sanitizer's allocator hooks; this build has none";
#else
    testing::PeakAllocation measure;
    if (!measure.available()) GTEST_SKIP() << "the sanitizer refused to install allocator hooks";
    constexpr int groups = 300;
    constexpr int perGroup = 1'000;
    std::vector<Node> nodes{root(std::int64_t{groups} * perGroup * 20 * MB)};
    nodes.reserve(1 + groups * (perGroup + 1));
    for (int g = 0; g < groups; ++g) {
        const auto group = static_cast<std::int32_t>(nodes.size());
        nodes.push_back(folder(0, "group " + std::to_string(g), std::int64_t{perGroup} * 20 * MB));
        for (int f = 0; f < perGroup; ++f) {
            std::string name = "Folder " + std::to_string(g * perGroup + f) + " ";
            while (name.size() < 100) name.push_back(static_cast<char>('a' + (name.size() + f) % 26));
            nodes.push_back(
                folder(group, std::move(name), 20 * MB, {snapshotfixture::content(ContentCategory::documents, 20)}));
        }
    }
    const Snapshot snapshot = snapshotfixture::make(nodes);
    const auto file = snapshot.encode(true);
    ASSERT_TRUE(file);
    std::size_t parts = 0;
    for (const Node& node : nodes) parts += node.rests.size();
    const std::size_t payload = SnapshotFileFormat::encodePayload(snapshot, true)->size();
    SnapshotReadingCost cost = SnapshotFileFormat::readingCost(snapshot, true, payload, parts);
    cost.use = Cost::Use::history;
    measure.start();
    {
        const auto decoded = Snapshot::decode(*file);
        ASSERT_TRUE(decoded);
    }
    const std::int64_t peak = measure.stop();
    EXPECT_LT(peak, static_cast<std::int64_t>(cost.bytes())) << "a decode held within a turn of a place's history";
#endif
}

// A file whose payload is mostly one name, as no disk names a folder but a file can: the name was copied into
// room grown to twice its length, and stood in the old room and the new while it grew, so that decoding it, and
// rebuilding a tree of it, took about twice what they are counted for.
TEST(SnapshotReadingCost, AFileOfOneLongNameDecodesAndRebuildsWithinWhatItIsCountedFor) {
#ifndef FERROWIND_ALLOCATOR_HOOKS
    GTEST_SKIP() << "memory is counted through a sanitizer's allocator hooks; this build has none";
#else
    testing::PeakAllocation measure;
    if (!measure.available()) GTEST_SKIP() << "the sanitizer refused to install allocator hooks";
    std::vector<Node> nodes = flat(1'000, 20 * MB);
    nodes[1].name = testing::incompressibleName(4 << 20);
    const Snapshot snapshot = snapshotfixture::make(nodes);
    for (const bool colors : {false, true}) {
        const auto file = snapshot.encode(colors);
        ASSERT_TRUE(file);
        const std::size_t payload = SnapshotFileFormat::encodePayload(snapshot, colors)->size();
        for (const Cost::Use use : {Cost::Use::decode, Cost::Use::rebuild}) {
            SCOPED_TRACE(std::string(colors ? "current form" : "day form") + (use == Cost::Use::rebuild ? ", rebuilt" : ""));
            SnapshotReadingCost cost = SnapshotFileFormat::readingCost(snapshot, colors, payload, 0);
            cost.use = use;
            const SnapshotReadingBudget::Turn turn(use);
            SnapshotReadingBudget::process().resetPeak();
            measure.start();
            {
                const auto decoded = Snapshot::decode(*file);
                ASSERT_TRUE(decoded);
                if (use == Cost::Use::rebuild) {
                    EXPECT_TRUE(scanTree(*decoded, Calendar::utc()));
                }
            }
            const std::int64_t peak = measure.stop();
            const std::uint64_t counted = std::max(cost.bytes(), SnapshotReadingBudget::process().peakReserved());
            EXPECT_LT(peak, static_cast<std::int64_t>(counted));
        }
    }
#endif
}

/// The bound a case crosses, the first that the reader checks.
enum class Crosses { declaredNodes, rootPath, paths };

struct AmplifiedCase {
    const char* what;
    testing::AmplifiedSnapshot snapshot;
    /// Most bytes held at once while refusing it beyond the unpacked payload, whose buffer grows by doubling
    /// and is counted as the reader counts it.
    std::int64_t budget;
    Crosses crosses;
};

std::vector<AmplifiedCase> amplifiedCases() {
    // 64 KiB of letters in the root's name make a file of about 40 KB that holds few nodes.
    const std::string padding = testing::incompressibleName(64 << 10);
    std::vector<AmplifiedCase> cases;
    // More records than the budget holds: refused from the header, before any column.
    cases.push_back({"20 million tiny records", {.repeats = 20'000'000}, 4 * MiB, Crosses::declaredNodes});
    // Millions of records in a chain: every node's path holds its ancestors' names, so the paths grow with
    // the square of the depth and cross the budget a few tens of thousands of records in.
    cases.push_back({"8 million records with names",
                     {.record = testing::chainRecord("node_modules"), .repeats = 8'000'000}, 4 * MiB,
                     Crosses::paths});
    cases.push_back({"700,000 records below a padded root", {.rootName = padding, .repeats = 700'000}, 4 * MiB,
                     Crosses::paths});
    cases.push_back({"a deep chain", {.rootName = padding, .record = testing::chainRecord("a"), .repeats = 100'000},
                     4 * MiB, Crosses::paths});
    // No scan's root path is longer than Linux lets a path be opened by.
    cases.push_back({"a long root path",
                     {.rootPath = "/" + std::string(2'000'000, 'r'), .rootName = padding, .repeats = 1'000}, 4 * MiB,
                     Crosses::rootPath});
    return cases;
}

TEST(SnapshotReadingCost, AmplifiedFilesAreRefusedWithinWhatTheirPayloadHolds) {
    const std::vector<AmplifiedCase> cases = amplifiedCases();
    for (const AmplifiedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> file = c.snapshot.file();
        const std::size_t unpacked =
            c.snapshot.head().size() + static_cast<std::size_t>(c.snapshot.repeats) * c.snapshot.record.size();
        EXPECT_LT(file.size(), 400u << 10);
        EXPECT_LE(unpacked, SnapshotFileFormat::maximumPayloadBytes);
        EXPECT_EQ(c.snapshot.rootPath.size() > SnapshotFileFormat::maximumRootPathBytes, c.crosses == Crosses::rootPath);
        // Where the records cross the budget, what the header declares fits.
        const auto nodes = static_cast<std::uint64_t>(c.snapshot.repeats) + 1;
        EXPECT_EQ((Cost{unpacked, nodes, 0, nodes * c.snapshot.rootPath.size()}.fits(kMachineClassBudget)),
                  c.crosses != Crosses::declaredNodes);

#ifdef FERROWIND_ALLOCATOR_HOOKS
        testing::PeakAllocation measure;
        if (measure.available()) measure.start();
#endif
        const auto decoded = SnapshotFileFormat::decode(file, SnapshotFileFormat::maximumPayloadBytes,
                                                        Snapshot::Columns::all, kMachineClassBudget);
#ifdef FERROWIND_ALLOCATOR_HOOKS
        if (measure.available()) {
            const std::int64_t peak = measure.stop();
            RecordProperty(std::string("peakBytes") + std::to_string(&c - cases.data()), std::to_string(peak));
            const std::int64_t allowed =
                c.budget + static_cast<std::int64_t>(Cost::perPayloadByte * unpacked);
            EXPECT_LT(peak, allowed) << "bytes held at once while refusing " << nodes << " nodes in a file of "
                                     << file.size() << " bytes";
        }
#endif
        ASSERT_FALSE(decoded);
        // A root path no scan makes is damage; a cost past the budget only says that it never reads here.
        EXPECT_EQ(decoded.error(), c.crosses == Crosses::rootPath ? Snapshot::DecodingError::damaged()
                                                                  : Snapshot::DecodingError::noRoom());
    }
}

/// A payload of `count` folders side by side below the root, one of them named with `padding`: records of
/// the day form, written directly, as no scan would make a file this large in a test.
std::vector<std::uint8_t> flatPayload(std::int64_t count, const std::string& padding) {
    testing::AmplifiedSnapshot head{.repeats = count - 1};
    std::vector<std::uint8_t> out = head.head();
    out.reserve(out.size() + static_cast<std::size_t>(count) * 12 + padding.size());
    for (std::int64_t i = 1; i < count; ++i) {
        SnapshotFileFormat::appendVarint(out, static_cast<std::uint64_t>(i));
        out.insert(out.end(), {0, 0, 0});
        const std::string_view name = i == 1 ? std::string_view(padding) : std::string_view("f");
        SnapshotFileFormat::appendVarint(out, name.size());
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), {0, 0, 0});
    }
    return out;
}

TEST(SnapshotReadingCost, APaddedFileOfTenMillionNodesCostsWhatItsNodesCostAndIsRefusedBeforeItsColumns) {
    // Ten million legitimate records and 6 MB of a name that does not compress: it costs what a real snapshot
    // of ten million folders costs, which the machine class reads; below that budget it is refused from its
    // header, before a column is taken.
    const std::vector<std::uint8_t> payload = flatPayload(10'000'000, testing::incompressibleName(6'000'000));
    const Cost declared{payload.size(), 10'000'000, 0, 10'000'000 * std::string("/Volumes/Disk").size()};
    EXPECT_TRUE(declared.fits(kMachineClassBudget));
#ifdef FERROWIND_ALLOCATOR_HOOKS
    testing::PeakAllocation measure;
    if (measure.available()) measure.start();
#endif
    const auto refused =
        SnapshotFileFormat::decodePayload(payload, Snapshot::formatVersion, Snapshot::Columns::all, declared.bytes() - 1);
#ifdef FERROWIND_ALLOCATOR_HOOKS
    if (measure.available()) {
        EXPECT_LT(measure.stop(), 64 << 10) << "bytes held at once while refusing it";
    }
#endif
    ASSERT_FALSE(refused);
    // As a real snapshot of that size would be: it never reads with this budget, and is not damaged.
    EXPECT_EQ(refused.error(), Snapshot::DecodingError::noRoom());
}

}  // namespace
}  // namespace sablemere
