/*
 * Checks the layout of snapshot files from both sides: the bytes the writer puts down for known
 * snapshots, and what the reader makes of hand-built bytes, valid or damaged. A file is four
 * letters, a version byte and an LZFSE stream, which unpacks to a varint header length, a JSON
 * header and one record per node, parents before children. Small helpers build or take apart these
 * layers, so tests can compare payloads without depending on compressed bytes. Which fields a
 * record has depends on the form (current or day), the node's kind and its size, so hand-written
 * records must fit the header they follow.
 */
#include "SablemereCore/History/SnapshotFileFormat.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/SablemereCore/History/SnapshotFixtures.hpp"
#include "SablemereCore/History/SnapshotHeaderJSON.hpp"
#include "SablemereCore/Platform/Lzfse.hpp"

namespace sablemere {
namespace {

using namespace snapshotfixture;
using Bytes = std::vector<std::uint8_t>;
using Error = Snapshot::DecodingError;

// The tests write their lengths and sizes with the writer's own routine, so a wrong varint would
// go unnoticed where both sides use it; VarintsAndZigzag pins the bytes themselves.
Bytes varint(std::uint64_t value) {
    Bytes out;
    SnapshotFileFormat::appendVarint(out, value);
    return out;
}

/// A payload from a header text and hand-written records.
Bytes payload(std::string_view header, const Bytes& records) {
    // The length counts bytes of the header text and is taken from the text itself, so it is right
    // even when the text is not JSON. A test that needs a wrong length has to put the three pieces
    // together by hand.
    return concat({varint(header.size()), bytes(header), records});
}

// The version byte lies outside the payload, so the same payload can be wrapped as 5 or 6. The
// reader then scales the logical size differently, as VersionFiveCountsTheLogicalDeltaInUnits
// shows.
Bytes file(const Bytes& payloadBytes, std::uint8_t version = 6) {
    return SnapshotFileFormat::fileFromPayload(payloadBytes, version);
}

// Without a choice of form the snapshot's own colours decide it. A failed write is recorded but
// does not stop the test: the caller gets no bytes, which the reader then refuses as no snapshot,
// so look at the first failure reported.
Bytes encoded(const Snapshot& s, std::optional<bool> withColors = std::nullopt) {
    auto result = s.encode(withColors);
    EXPECT_TRUE(result.hasValue());
    return result.hasValue() ? *result : Bytes{};
}

// The payload before compression, where single bytes can be compared and header text searched. On
// failure it is empty, so callers that step back from its end check the size first.
Bytes payloadOf(const Snapshot& s, bool withColors) {
    auto result = SnapshotFileFormat::encodePayload(s, withColors);
    EXPECT_TRUE(result.hasValue());
    return result.hasValue() ? *result : Bytes{};
}

/// The bytes after the header.
Bytes recordsOf(const Bytes& payloadBytes) {
    // Reads the length seven bits at a time, lowest group first, until a byte has bit 7 clear. For
    // a header of 300 bytes the prefix is 0xAC 0x02: 0x2C gives 44, 2 shifted by 7 gives 256, and
    // the records start at 2 + 300 = 302. The length is not held against the payload's size, so
    // this is for payloads from the writer; on an empty one at() throws.
    std::uint64_t length = 0;
    std::size_t at = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t b = payloadBytes.at(at++);
        length |= std::uint64_t{b & 0x7Fu} << shift;
        if (!(b & 0x80)) break;
    }
    return Bytes(payloadBytes.begin() + static_cast<std::ptrdiff_t>(at + length), payloadBytes.end());
}

std::string headerOf(const Bytes& payloadBytes) {
    const Bytes records = recordsOf(payloadBytes);
    // Despite its name this counts the length prefix and the header text together, since both come
    // before the records. With a header of 300 bytes it is 302, and the text runs from byte 2 up
    // to byte 302.
    const std::size_t lengthBytes = payloadBytes.size() - records.size();
    // Steps over the prefix: each byte with bit 7 set has another after it, and the last one, with
    // the bit clear, is passed by the extra increment below.
    std::size_t at = 0;
    while (payloadBytes[at] & 0x80) ++at;
    ++at;
    return std::string(payloadBytes.begin() + static_cast<std::ptrdiff_t>(at),
                       payloadBytes.begin() + static_cast<std::ptrdiff_t>(lengthBytes));
}

// Byte by byte: parent distance 3 - 1 = 2, kind 0, flags 4 with 0x80 for hidden, and 0x8B 0x04 =
// 11 + 4 * 128 = 523. The next four bytes are 4,599,999, the zigzag of -2,300,000 bytes. After the
// six-byte name come the days, each a zigzag difference plus one: 880 - 900 = -20 gives 40 (0x28),
// and 780 - 880 = -100 gives 200 (0xC8 0x01). Then two content pairs and empty modified, created
// and hidden lists. A directory with a size has no own-creation field.
const Bytes kGoldenRecord{0x02, 0x00, 0x84, 0x8B, 0x04, 0xBF, 0xE1, 0x98, 0x02, 0x06, 0x43, 0x61, 0x63, 0x68,
                          0x65, 0x73, 0x28, 0xC8, 0x01, 0x02, 0x00, 0x03, 0x0B, 0x01, 0x00, 0x00, 0x00};

// The worked record: a hidden directory at index 3 under index 1 with flags 4, 523 size units, a logical
// size 23 units smaller, last change 880 under a day origin of 900, oldest item 780 and two content parts.
constexpr std::string_view kGoldenHeader =
    R"({"date":0,"detail":1,"threshold":10000000,"rootPath":"/r","nodeCount":4,"dayOrigin":900,"hasColors":true,"restDays":[]})";
// All three are directories of size 0, so each carries the own-creation field and is 14 bytes
// long, one field more than the worked record has. Only the root has days: 900 equals the origin,
// and its oldest day equals its last change, so both differences are 0 and both fields 1. A day
// field of 0 means that there is no day.
const Bytes kGoldenLeadingRecords{
    0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 'r', 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,  // root, size 0: own creation 0
    0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 'a', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // a
    0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 'b', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // b below a
};

TEST(SnapshotFileFormat, WritesTheWorkedRecordByteForByte) {
    // The third and fourth nodes both name index 1 as parent, but their distances differ, 1 and 2,
    // because a distance is counted back from the node's own index. The logical size, 500 units
    // against 523, gives the negative difference in the record.
    const Snapshot s = make(
        {{.name = "r", .lastChange = 900, .oldest = 900},
         {.parent = 0, .name = "a"},
         {.parent = 1, .name = "b"},
         {.parent = 1, .name = "Caches", .bytes = 523 * 100'000, .logical = 500 * 100'000,
          .flags = NodeFlags::allocatedLowerBound, .hidden = true, .lastChange = 880, .oldest = 780,
          .rests = {content(ContentCategory::video, 3), content(ContentCategory::system, 1)}}},
        {.timestamps = false, .rootPath = "/r", .volume = std::nullopt, .date = Date{0}});
    const Bytes written = payloadOf(s, true);
    EXPECT_EQ(written, payload(kGoldenHeader, concat({kGoldenLeadingRecords, kGoldenRecord})));
    // The comparison below steps 27 bytes back from the end, the length of the worked record. If
    // writing failed the payload is empty, and that step would leave the vector.
    ASSERT_GE(written.size(), kGoldenRecord.size());
    EXPECT_EQ(Bytes(written.end() - 27, written.end()), kGoldenRecord);
}

TEST(SnapshotFileFormat, ReadsTheWorkedRecord) {
    // Starts from the literal bytes and not from the writer's output, so a mistake that writer and
    // reader share would still show.
    const Bytes p = payload(kGoldenHeader, concat({kGoldenLeadingRecords, kGoldenRecord}));
    const auto read = Snapshot::decode(file(p));
    ASSERT_TRUE(read.hasValue());
    const Snapshot& s = *read;
    ASSERT_EQ(s.nodeCount(), 4);
    EXPECT_EQ(s.parents(), (std::vector<std::int32_t>{-1, 0, 1, 1}));
    EXPECT_EQ(s.name(3), "Caches");
    EXPECT_EQ(s.kinds()[3], NodeKind::directory);
    EXPECT_EQ(s.flags()[3], NodeFlags::allocatedLowerBound);
    EXPECT_TRUE(s.hidden()[3]);
    // The record holds 523 units of 100,000 bytes, which is the precise size. The allocated size
    // is that rounded down to the header's threshold of 10,000,000, hence five thresholds. The
    // logical size is the precise size less 2,300,000 bytes and is not rounded.
    EXPECT_EQ(s.preciseAllocated()[3], 52'300'000);
    EXPECT_EQ(s.allocated()[3], 50'000'000);
    EXPECT_EQ(s.logical()[3], 50'000'000);
    EXPECT_EQ(s.lastChangeDays()[3], 880);
    EXPECT_EQ(s.oldestItemDays()[3], 780);
    EXPECT_EQ(s.lastChangeDays()[0], 900);
    // A last-change field of 0 reads as no day, not as the origin; the root's field of 1 is what
    // gives 900.
    EXPECT_EQ(s.lastChangeDays()[1], kNone);
    EXPECT_TRUE(s.ownCreationDays().empty());
    EXPECT_EQ(std::vector<RestPart>(s.restContent().parts(3).begin(), s.restContent().parts(3).end()),
              (std::vector<RestPart>{content(ContentCategory::video, 3), content(ContentCategory::system, 1)}));
    EXPECT_EQ(s.rootPath(), "/r");
    EXPECT_EQ(s.volume(), std::nullopt);
    // The header has no "coverage" key, and that reads as the default coverage. An empty list in
    // the header is something else: it reads as no roots at all.
    EXPECT_EQ(s.coverage(), ScanCoverage::defaultCoverage());
    EXPECT_TRUE(s.timestamps().empty());
    // Written again, it is the same payload.
    EXPECT_EQ(payloadOf(s, true), p);
}

TEST(SnapshotFileFormat, FileLayout) {
    const Bytes f = encoded(sample());
    // Five bytes of letters and version plus the four of the stream's end marker make nine, so a
    // file that holds a payload is longer. The check also keeps the steps from both ends within
    // the vector.
    ASSERT_GT(f.size(), 9u);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 5), (Bytes{'F', 'R', 'W', 'Z', 6}));
    // The stream starts at byte 5 and runs to the end of the file; no checksum or length stands
    // around it. The four bytes compared last are the marker that ends an LZFSE stream.
    auto p = lzfseDecode(std::span(f).subspan(5), SnapshotFileFormat::maximumPayloadBytes);
    ASSERT_TRUE(p.hasValue());
    EXPECT_EQ(*p, payloadOf(sample(), true));
    EXPECT_EQ(Bytes(f.end() - 4, f.end()), (Bytes{'b', 'v', 'x', '$'}));
}

TEST(SnapshotFileFormat, CurrentFormRoundTrips) {
    // Covers a header with and without its optional parts, a snapshot of no nodes with no coverage
    // roots, and a lone root of 1 byte. That byte survives because a root's size is stored in
    // bytes, while a child's is stored in units of 100,000.
    for (const Snapshot& s : {sample(), sample({.timestamps = false}), sample({.rootPath = "/"}),
                              sample({.coverage = {"Users/ann", "opt"}, .volume = std::nullopt}),
                              make({}, {.coverage = {}}), make({{.name = "only", .bytes = 1}})}) {
        const auto read = Snapshot::decode(encoded(s));
        ASSERT_TRUE(read.hasValue());
        EXPECT_EQ(*read, s);
    }
}

TEST(SnapshotFileFormat, DayFormKeepsItsProjection) {
    const Snapshot s = sample();
    const auto read = Snapshot::decode(encoded(s, false));
    ASSERT_TRUE(read.hasValue());
    // The expectation starts from every field of the source and takes away what the day form
    // drops. A column not named below must therefore come back unchanged, and a field added to the
    // snapshot is compared here without further work.
    Snapshot::Fields expected = s.fields();
    expected.hasColors = false;
    expected.preciseAllocated.clear();
    expected.logical.clear();
    expected.hidden.clear();
    expected.ownCreationDays.clear();
    expected.timestamps.clear();
    // The mask keeps bits 0, 2 and 4 of the flags. The allocatedLowerBound flag, value 4 in the
    // worked record, is among them.
    for (NodeFlags& flags : expected.flags) flags = flags & NodeFlags{0x15};
    expected.restContent = RestBuckets();
    // Of each node's parts the day form keeps those of content mode and loses the date and hidden
    // lists. The append runs once for every node, even with no parts left, because entry i of the
    // buckets belongs to node i.
    for (std::int32_t i = 0; i < s.nodeCount(); ++i) {
        std::vector<RestPart> parts;
        for (const RestPart& part : s.restContent().parts(i)) {
            if (part.mode == RestMode::content) parts.push_back(part);
        }
        expected.restContent.append(parts);
    }
    EXPECT_EQ(read->fields(), expected);
    // The day form stores a size as a count of thresholds, so a size read back from it is a whole
    // multiple of the threshold, the root's included.
    for (const std::int64_t size : read->allocated()) EXPECT_EQ(size % s.threshold(), 0);
    // A snapshot without colours writes the day form by default, and reads back unchanged.
    const auto again = Snapshot::decode(encoded(*read));
    ASSERT_TRUE(again.hasValue());
    EXPECT_EQ(*again, *read);
}

// Reading with Columns::sizes must give what a whole read gives with the other columns emptied or
// blanked, and must accept and refuse the same files.
TEST(SnapshotFileFormat, TheSizesAreTheWholeSnapshotsColumnsOfTheTree) {
    struct Case {
        std::string what;
        Snapshot snapshot;
        bool colors;
    };
    const std::vector<Case> cases{
        {"current form", sample(), true},
        {"day form", sample(), false},
        {"narrower coverage, no volume", sample({.coverage = {"Users/ann", "opt"}, .volume = std::nullopt}), true},
        {"no timestamps", sample({.timestamps = false}), true},
        {"no nodes", make({}, {.coverage = {}}), true},
    };
    for (const Case& c : cases) {
        const Bytes data = encoded(c.snapshot, c.colors);
        for (const std::uint8_t version : {5, 6}) {
            SCOPED_TRACE(c.what + ", version " + std::to_string(version));
            Bytes versioned = data;
            // Byte 4 is the version, outside the compressed stream, so a version 6 file can be
            // relabelled as 5 without packing it again. Its logical differences are then taken as
            // units instead of bytes.
            versioned[4] = version;
            const auto whole = Snapshot::decode(versioned);
            const auto sizes = Snapshot::decode(versioned, Snapshot::Columns::sizes);
            // Under the wrong version a logical size can leave its range, and the file is then
            // refused. That is allowed here as long as both reads agree on it; there is nothing
            // more to compare in that case.
            ASSERT_EQ(sizes.hasValue(), whole.hasValue());
            if (!whole) continue;
            Snapshot::Fields expected = whole->fields();
            expected.hasColors = false;
            expected.preciseAllocated.clear();
            expected.logical.clear();
            expected.hidden.clear();
            expected.ownCreationDays.clear();
            expected.timestamps.clear();
            // The day columns keep one entry per node, filled with kNoLocalDay, where the columns
            // cleared above are empty. The rest buckets likewise hold an empty list for each node,
            // so an index into the tree still fits them.
            expected.lastChangeDays.assign(expected.lastChangeDays.size(), kNoLocalDay);
            expected.oldestItemDays.assign(expected.oldestItemDays.size(), kNoLocalDay);
            expected.restContent = RestBuckets();
            for (std::int32_t i = 0; i < whole->nodeCount(); ++i) expected.restContent.append({});
            EXPECT_EQ(sizes->fields(), expected);
        }
    }
}

TEST(SnapshotFileFormat, EmptySnapshotsRoundTrip) {
    for (const bool colors : {true, false}) {
        const Snapshot s = make({}, {.colors = colors});
        const Bytes p = payloadOf(s, colors);
        // With a node count of 0 there is not even a root record: the payload ends with its
        // header, in either form.
        EXPECT_EQ(recordsOf(p), Bytes{});
        EXPECT_NE(headerOf(p).find("\"nodeCount\":0"), std::string::npos);
        const auto read = Snapshot::decode(encoded(s));
        ASSERT_TRUE(read.hasValue());
        EXPECT_EQ(*read, s);
    }
}

TEST(SnapshotFileFormat, HeaderKeys) {
    // The keys are searched as text, so their spelling and number format are pinned too. The first
    // entry of restDays, -2147483648, is the value that stands for parts without a day.
    const std::string current = headerOf(payloadOf(sample({.coverage = {"opt", "Users"}}), true));
    for (const std::string_view key :
         {R"("date":757382400.25)", R"("detail":1)", R"("threshold":10000000)", R"("rootPath":"/Volumes/Disk")",
          R"("volumeTotal":500000000000)", R"("volumeAvailable":120000000000)", R"("nodeCount":10)",
          R"("dayOrigin":8700)", R"("hasColors":true)", R"("restDays":[-2147483648,8000,8690])",
          R"("coverage":["opt","Users"])", R"("timestamps":[{"modified":751000000,"oldest":8640000,"created":8600000},)"}) {
        EXPECT_NE(current.find(key), std::string::npos) << key << " in " << current;
    }
    // What has no value is left out of the header rather than written as null, although the reader
    // takes null for these keys as absent. The search for "null" holds the writer to that.
    const std::string day = headerOf(payloadOf(sample({.volume = std::nullopt}), false));
    EXPECT_NE(day.find(R"("hasColors":false)"), std::string::npos);
    for (const std::string_view absent : {"restDays", "timestamps", "coverage", "volumeTotal", "volumeAvailable", "null"}) {
        EXPECT_EQ(day.find(absent), std::string::npos) << absent;
    }
    // No node has a last-change day: the origin is 0, and a node without one makes 0 the oldest day's base.
    const Snapshot undated = make({{.name = "r", .bytes = 7, .oldest = 5}});
    const Bytes p = payloadOf(undated, true);
    EXPECT_NE(headerOf(p).find(R"("dayOrigin":0)"), std::string::npos);
    // The oldest day 5 becomes zigzag 10 plus one, 0x0B. The size 7 is in bytes because this is
    // the root, and as it is not 0 the record has no own-creation field: four empty lists follow
    // the days directly.
    EXPECT_EQ(recordsOf(p), (Bytes{0x00, 0x00, 0x00, 0x07, 0x00, 0x01, 'r', 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00}));
}

// Own creation is written for a package of any size and for a directory of size 0, and for neither
// a file nor a directory with a size. Where the field exists, 0 means none; otherwise it is the
// zigzag value plus one, so day 3 gives 7 and day -1 gives 2. Writer and reader have to decide on
// its presence alike, from kind and size already read, or all later fields shift by one.
TEST(SnapshotFileFormat, OwnCreationFieldDependsOnKindAndSize) {
    struct Case {
        NodeKind kind;
        std::int64_t bytes;
        std::optional<std::int32_t> ownCreation;
        Bytes record;
    };
    // Records of a child named "x" with no days (sizes in 100000-byte units).
    for (const Case& c : {
             Case{NodeKind::directory, 0, std::nullopt, {1, 0, 0, 0, 0, 1, 'x', 0, 0, 0, 0, 0, 0, 0}},
             Case{NodeKind::directory, 0, 3, {1, 0, 0, 0, 0, 1, 'x', 0, 0, 7, 0, 0, 0, 0}},
             Case{NodeKind::directory, 100'000, 3, {1, 0, 0, 1, 0, 1, 'x', 0, 0, 0, 0, 0, 0}},
             Case{NodeKind::package, 500'000, std::nullopt, {1, 1, 0, 5, 0, 1, 'x', 0, 0, 0, 0, 0, 0, 0}},
             Case{NodeKind::package, 500'000, -1, {1, 1, 0, 5, 0, 1, 'x', 0, 0, 2, 0, 0, 0, 0}},
             Case{NodeKind::file, 0, 3, {1, 2, 0, 0, 0, 1, 'x', 0, 0, 0, 0, 0, 0}},
         }) {
        const Snapshot s =
            make({{.name = "", .bytes = 0}, {.parent = 0, .name = "x", .kind = c.kind, .bytes = c.bytes, .ownCreation = c.ownCreation}},
                 {.timestamps = false});
        const Bytes records = recordsOf(payloadOf(s, true));
        // The root's record comes first, so the records must be longer than the child's alone.
        // Only the tail is compared, which leaves the root's bytes out of it.
        ASSERT_GT(records.size(), c.record.size());
        EXPECT_EQ(Bytes(records.end() - static_cast<std::ptrdiff_t>(c.record.size()), records.end()), c.record)
            << int(rawValue(c.kind)) << " " << c.bytes;
        const auto read = Snapshot::decode(encoded(s));
        ASSERT_TRUE(read.hasValue());
        // A day given to a node whose record has no place for it is lost without an error; the
        // file and the 100,000-byte directory show that.
        const bool kept = c.ownCreation && (c.kind == NodeKind::package || (c.kind == NodeKind::directory && c.bytes == 0));
        EXPECT_EQ(read->ownCreationDays().contains(1), kept);
    }
}

TEST(SnapshotFileFormat, CreatedListEqualToModifiedIsOneByte) {
    // A date part is written as a position in restDays, not as a day: none sorts first and takes
    // position 0, 8000 takes 1. The parts keep their given order, so (1, 5) comes before (0, 2).
    const Snapshot s = make({{.name = "r", .rests = {modifiedPart(8'000, 5), modifiedPart(kNone, 2), createdPart(8'000, 5),
                                                     createdPart(kNone, 2)}}},
                            {.timestamps = false});
    const Bytes records = recordsOf(payloadOf(s, true));
    // restDays: [INT32_MIN, 8000]; content empty, modified (1, 5) (0, 2), created 0x7F, hidden empty.
    EXPECT_EQ(Bytes(records.end() - 8, records.end()), (Bytes{0x00, 0x02, 0x01, 0x05, 0x00, 0x02, 0x7F, 0x00}));
    const auto read = Snapshot::decode(encoded(s));
    ASSERT_TRUE(read.hasValue());
    EXPECT_EQ(*read, s);

    // Equal keys but other bytes: written out in full.
    const Snapshot other = make({{.name = "r", .rests = {modifiedPart(8'000, 5), createdPart(8'000, 6)}}});
    const Bytes otherRecords = recordsOf(payloadOf(other, true));
    // The created list is 1, 0, 6: one part, day position 0, 6 megabytes. The short byte 0x7F
    // stands where a count would, which is why a count of 127 is refused in the content, modified
    // and hidden lists.
    EXPECT_EQ(Bytes(otherRecords.end() - 8, otherRecords.end()), (Bytes{0x00, 0x01, 0x00, 0x05, 0x01, 0x00, 0x06, 0x00}));
}

TEST(SnapshotFileFormat, VersionFiveCountsTheLogicalDeltaInUnits) {
    constexpr std::string_view header =
        R"({"date":0,"detail":1,"threshold":10000000,"rootPath":"/","nodeCount":2,"dayOrigin":0,"hasColors":true,"restDays":[]})";
    // Root: 7 bytes, delta +2. Child: 3 units, delta +2.
    const Bytes records{0, 0, 0, 7, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 3, 4, 1, 'c', 0, 0, 0, 0, 0, 0};
    const auto six = Snapshot::decode(file(payload(header, records), 6));
    const auto five = Snapshot::decode(file(payload(header, records), 5));
    ASSERT_TRUE(six.hasValue());
    ASSERT_TRUE(five.hasValue());
    EXPECT_EQ(six->logical(), (std::vector<std::int64_t>{9, 300'002}));
    EXPECT_EQ(five->logical(), (std::vector<std::int64_t>{9, 500'000}));
    Snapshot::Fields sixFields = six->fields();
    // With the logical column taken over, the rest must be equal: the version changes the meaning
    // of that one field and of no other.
    sixFields.logical = five->logical();
    EXPECT_EQ(sixFields, five->fields());
    // Re-encoding always writes version 6.
    EXPECT_EQ(encoded(*five)[4], 6);
}

TEST(SnapshotFileFormat, InvalidUTF8InANameKeepsItsBytes) {
    // Never written by Ferrowind, whose names are UTF-8 in the form that keeps a name's bytes: such a name
    // is read as those bytes, apart from its spelling with U+FFFD.
    constexpr std::string_view header =
        R"({"date":0,"detail":1,"threshold":1,"rootPath":"/","nodeCount":1,"dayOrigin":0,"hasColors":false})";
    const auto read = Snapshot::decode(file(payload(header, {0, 0, 0, 0, 3, 'a', 0xFF, 'b', 0, 0, 0})));
    ASSERT_TRUE(read.hasValue());
    // The byte 0xFF becomes one code point, U+10FEFF, whose UTF-8 form is these four bytes. The
    // literal is split before the "b" because a hex escape takes in every hex digit that follows,
    // and "b" is one.
    EXPECT_EQ(read->name(0), "a\xF4\x8F\xBB\xBF" "b");
}

TEST(SnapshotFileFormat, WriterAndReaderMeasureARootOfInvalidBytesAlike) {
    // Each invalid byte goes into the header as a replacement character of three bytes, which is what the
    // reader holds the root path's limit against.
    struct Case {
        std::size_t invalidBytes;
        bool written;
    };
    // A path of one slash and 1,365 invalid bytes grows to 1 + 3 * 1,365 = 4,096 bytes, just the
    // limit; one more invalid byte makes 4,099. The raw paths of the refused cases are far shorter
    // than the limit, so a writer measuring them unconverted would produce files that the reader
    // turns away.
    for (const Case c : {Case{1'365, true}, Case{1'366, false}, Case{1'405, false}}) {
        SCOPED_TRACE(c.invalidBytes);
        const Snapshot snapshot = make({{.parent = -1, .name = "root", .bytes = 1'000'000}},
                                       {.rootPath = "/" + std::string(c.invalidBytes, '\xFF')});
        for (const bool colors : {true, false}) {
            const auto written = SnapshotFileFormat::encode(snapshot, colors);
            ASSERT_EQ(written.hasValue(), c.written) << colors;
            if (!c.written) {
                EXPECT_EQ(written.error(), Snapshot::EncodingError::tooLarge);
                continue;
            }
            const auto read = Snapshot::decode(*written);
            ASSERT_TRUE(read.hasValue()) << colors;
            EXPECT_EQ(read->rootPath().size(), SnapshotFileFormat::maximumRootPathBytes);
            // The slash and the first replacement character, three bytes long, which shows that
            // the original byte is not kept in a root path as it is in a node's name.
            EXPECT_EQ(read->rootPath().substr(0, 4), "/\xEF\xBF\xBD");
        }
    }
}

TEST(SnapshotFileFormat, HeaderReadsAnyValidJSON) {
    // The smallest record there is in the day form, eight bytes: parent distance, kind, flags,
    // size, name length 0, two absent days and an empty content list.
    const Bytes records{0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        std::string_view header;
        std::string rootPath;
        std::optional<VolumeCapacity> volume;
        std::vector<std::string> coverage;
    };
    // Covers spaces, key order, escapes, exponents and unknown keys, which are skipped. A volume
    // needs both its numbers, so a null one leaves none. Coverage is put in order on reading:
    // "a//" becomes "a", "a/c" falls away as lying below it, and the roots are sorted, giving "a",
    // "b". An empty string covers the whole root path and so absorbs the other roots.
    for (const Case& c : {
             Case{R"( { "nodeCount" : 1 , "hasColors":false,"dayOrigin":0,"rootPath":"\/a\/b","threshold":1.0e1,"detail":1,"date":-1.5E2 } )",
                  "/a/b", std::nullopt, {""}},
             Case{R"({"date":0,"detail":1,"threshold":1,"rootPath":"/\u00e9\ud83d\ude00\n","nodeCount":1,"dayOrigin":0,"hasColors":false,"volumeTotal":10,"volumeAvailable":4,"future":{"a":[1,{"b":null}],"c":"\""},"more":[[]]})",
                  "/\xC3\xA9\xF0\x9F\x98\x80\n", VolumeCapacity{10, 4}, {""}},
             Case{R"({"date":0,"detail":1,"threshold":1,"rootPath":"/","nodeCount":1,"dayOrigin":0,"hasColors":false,"volumeTotal":10,"volumeAvailable":null,"coverage":null,"restDays":null,"timestamps":null})",
                  "/", std::nullopt, {""}},
             Case{R"({"date":0,"detail":1,"threshold":1,"rootPath":"/","nodeCount":1,"dayOrigin":0,"hasColors":false,"coverage":["b","a//","a/c",""]})",
                  "/", std::nullopt, {""}},
             Case{R"({"date":0,"detail":1,"threshold":1,"rootPath":"/","nodeCount":1,"dayOrigin":0,"hasColors":false,"coverage":["b","a//","a/c"]})",
                  "/", std::nullopt, {"a", "b"}},
             Case{R"({"date":0,"detail":1,"threshold":1,"rootPath":"/","nodeCount":1,"dayOrigin":0,"hasColors":false,"coverage":[]})",
                  "/", std::nullopt, {}},
         }) {
        const auto read = Snapshot::decode(file(payload(c.header, records)));
        ASSERT_TRUE(read.hasValue()) << c.header;
        EXPECT_EQ(read->rootPath(), c.rootPath) << c.header;
        EXPECT_EQ(read->volume(), c.volume) << c.header;
        EXPECT_EQ(read->coverage().roots, c.coverage) << c.header;
    }
}

TEST(SnapshotFileFormat, TimestampsReadInAnyForm) {
    const Bytes records = concat({Bytes{0, 0, 0, 0, 0, 1, 'r', 0, 0, 0, 0, 0, 0, 0}, Bytes{1, 0, 0, 1, 0, 1, 'c', 0, 0, 0, 0, 0, 0}});
    const std::string base =
        R"({"date":0,"detail":1,"threshold":10,"rootPath":"/","nodeCount":2,"dayOrigin":0,"hasColors":true,"restDays":[],)";
    // Both ends of the 32-bit range are valid times. The three texts below spell these same
    // numbers differently, as 7e0, 70E-1, -0 or 1e9, since a number counts by its value as long as
    // it is whole.
    const std::vector<Snapshot::Timestamps> expected{{-2147483648, 0, 2147483647}, {-5, 7, 1000000000}};
    for (const std::string_view timestamps : {
             R"("timestamps":[{"modified":-2147483648,"oldest":0,"created":2147483647},{"modified":-5,"oldest":7,"created":1000000000}]})",
             R"("timestamps":[ {"created":2147483647,"oldest":0,"modified":-2147483648} , { "modified" : -5, "oldest":7e0, "created":1e9, "x":[{}] } ]})",
             R"("timestamps":[{"modified":-2147483648,"oldest":-0,"created":2147483647},{"modified":-5,"oldest":70E-1,"created":1000000000.0}]})",
         }) {
        const auto read = Snapshot::decode(file(payload(base + std::string(timestamps), records)));
        ASSERT_TRUE(read.hasValue()) << timestamps;
        EXPECT_EQ(read->timestamps(), expected) << timestamps;
    }
    // In turn: one below the 32-bit range, a leading zero, a fraction, null in place of an entry,
    // and a comma after the last entry. The first is valid JSON with a value that does not fit;
    // the leading zero and the last comma are not JSON at all.
    for (const std::string_view timestamps : {
             R"("timestamps":[{"modified":-2147483649,"oldest":0,"created":0},{"modified":-5,"oldest":7,"created":1}]})",
             R"("timestamps":[{"modified":01,"oldest":0,"created":0},{"modified":-5,"oldest":7,"created":1}]})",
             R"("timestamps":[{"modified":1.5,"oldest":0,"created":0},{"modified":-5,"oldest":7,"created":1}]})",
             R"("timestamps":[{"modified":1,"oldest":0,"created":0},null]})",
             R"("timestamps":[{"modified":1,"oldest":0,"created":0},{"modified":-5,"oldest":7,"created":1},]})",
         }) {
        EXPECT_EQ(Snapshot::decode(file(payload(base + std::string(timestamps), records))).error(), Error::damaged())
            << timestamps;
    }
}

TEST(SnapshotFileFormat, RefusesWhatIsNoSnapshot) {
    struct Case {
        Bytes data;
        Error error;
    };
    const Bytes garbage{1, 2, 3, 4, 5, 6, 7, 8};
    // The order of the checks decides the error. The letters and the presence of a version byte
    // come first, so four bytes alone are no snapshot. The version comes next, before the stream
    // is looked at: garbage after version 4 is an unsupported version, the same garbage after
    // version 6 is damage.
    for (const Case& c : {
             Case{{}, Error::notASnapshot()},
             Case{bytes("FRW"), Error::notASnapshot()},
             Case{bytes("FRWZ"), Error::notASnapshot()},
             Case{bytes("FRWz\x06"), Error::notASnapshot()},
             Case{concat({bytes("XRWZ\x06"), encoded(sample())}), Error::notASnapshot()},
             Case{concat({bytes("FRWZ\x04"), garbage}), Error::unsupportedVersion(4)},
             Case{concat({bytes("FRWZ\x07"), garbage}), Error::unsupportedVersion(7)},
             Case{Bytes{'F', 'R', 'W', 'Z', 0}, Error::unsupportedVersion(0)},
             Case{bytes("FRWZ\xFF"), Error::unsupportedVersion(255)},
             Case{bytes("FRWZ\x06"), Error::damaged()},
             Case{bytes("FRWZ\x05"), Error::damaged()},
             Case{concat({bytes("FRWZ\x06"), garbage}), Error::damaged()},
             Case{concat({bytes("FRWZ\x06"), lzfseEncode(Bytes{})}), Error::damaged()},
         }) {
        const auto read = Snapshot::decode(c.data);
        ASSERT_FALSE(read.hasValue());
        EXPECT_EQ(read.error(), c.error) << testing::PrintToString(c.data);
    }
    // A damaged stream, cut short or with bytes after its end.
    Bytes good = encoded(sample());
    Bytes cut(good.begin(), good.end() - 1);
    Bytes longer = concat({good, Bytes{0}});
    EXPECT_EQ(Snapshot::decode(cut).error(), Error::damaged());
    EXPECT_EQ(Snapshot::decode(longer).error(), Error::damaged());
}

TEST(SnapshotFileFormat, DecompressedSizeIsCapped) {
    const Bytes f = encoded(sample());
    const std::size_t payloadSize = payloadOf(sample(), true).size();
    // The limit is inclusive: a payload of just that many bytes is read, and a limit one byte
    // lower refuses the same file as damaged.
    EXPECT_TRUE(SnapshotFileFormat::decode(f, payloadSize).hasValue());
    EXPECT_EQ(SnapshotFileFormat::decode(f, payloadSize - 1).error(), Error::damaged());
}

constexpr std::string_view kDayHeader =
    R"({"date":0,"detail":1,"threshold":10,"rootPath":"/","nodeCount":2,"dayOrigin":0,"hasColors":false})";
// The two days in restDays make positions 0 and 1 valid date keys and 2 the first invalid one. The
// damage cases below rely on that.
constexpr std::string_view kCurrentHeader =
    R"({"date":0,"detail":1,"threshold":10,"rootPath":"/","nodeCount":2,"dayOrigin":0,"hasColors":true,"restDays":[100,200]})";
// Two valid records of each form; the damage is spliced into copies.
const Bytes kDayRoot{0, 0, 0, 0, 1, 'r', 0, 0, 0};
const Bytes kDayChild{1, 0, 0, 0, 1, 'c', 0, 0, 0};
const Bytes kCurrentRoot{0, 0, 0, 0, 0, 1, 'r', 0, 0, 0, 0, 0, 0, 0};
// The child's size is 1 unit, so unlike the root of size 0 it has no own-creation field and is one
// byte shorter. Changing the size to 0 in a spliced copy would shift the lists after the days.
const Bytes kCurrentChild{1, 0, 0, 1, 0, 1, 'c', 0, 0, 0, 0, 0, 0};

// The control for the damage cases: if these records did not read, every case below would be
// refused for the wrong reason and still pass.
TEST(SnapshotFileFormat, TheValidBaseRecordsRead) {
    EXPECT_TRUE(Snapshot::decode(file(payload(kDayHeader, concat({kDayRoot, kDayChild})))).hasValue());
    EXPECT_TRUE(Snapshot::decode(file(payload(kCurrentHeader, concat({kCurrentRoot, kCurrentChild})))).hasValue());
}

TEST(SnapshotFileFormat, EveryDamageIsDamaged) {
    const std::string bigCount =
        R"({"date":0,"detail":1,"threshold":10,"rootPath":"/","nodeCount":1099511627776,"dayOrigin":0,"hasColors":false})";
    struct Case {
        std::string what;
        Bytes payload;
    };
    // Swaps the first occurrence of a piece of header text. A piece that is not found records a
    // failure, and the replace then throws, so a case cannot quietly run with an undamaged header.
    const auto header = [](std::string_view replace, std::string_view with, std::string_view base = kDayHeader) {
        std::string text(base);
        const std::size_t at = text.find(replace);
        EXPECT_NE(at, std::string::npos) << replace;
        text.replace(at, replace.size(), with);
        return text;
    };
    const Bytes day = concat({kDayRoot, kDayChild});
    // Each case breaks one rule in otherwise valid bytes, many just past a limit. A size of
    // INT64_MAX / 10 + 1 thresholds overflows once multiplied by the threshold of 10. A varint has
    // nine full groups of seven bits, so its tenth byte may not ask for another. With origin
    // 2147483647 a day field of 3 means +1 and leaves 32 bits; with origin -2147483647 a field of
    // 2 means -1 and lands on the value reserved for no day.
    const std::vector<Case> cases{
        {"header length past the end", concat({varint(500), bytes(kDayHeader), day})},
        {"header length of 11 bytes", concat({Bytes(10, 0x80), Bytes{0x01}, bytes(kDayHeader), day})},
        {"header length with bit 7 in its tenth byte", concat({Bytes(9, 0x80), Bytes{0x81}, bytes(kDayHeader), day})},
        {"header length above 2^63 - 1", concat({Bytes(9, 0xFF), Bytes{0x01}, bytes(kDayHeader), day})},
        {"header not JSON", payload("{\"date\":0,", day)},
        {"header an array", payload("[]", day)},
        {"header with trailing text", payload(std::string(kDayHeader) + "x", day)},
        {"header missing a key", payload(header(R"("dayOrigin":0,)", ""), day)},
        {"required key null", payload(header(R"("threshold":10)", R"("threshold":null)"), day)},
        {"mistyped threshold", payload(header(R"("threshold":10)", R"("threshold":"10")"), day)},
        {"fractional threshold", payload(header(R"("threshold":10)", R"("threshold":10.5)"), day)},
        {"day origin beyond 32 bits", payload(header(R"("dayOrigin":0)", R"("dayOrigin":2147483648)"), day)},
        {"detail 2", payload(header(R"("detail":1)", R"("detail":2)"), day)},
        {"hasColors as a number", payload(header(R"("hasColors":false)", R"("hasColors":0)"), day)},
        {"invalid UTF-8 in a string", payload(header(R"("rootPath":"/")", "\"rootPath\":\"/\xFF\""), day)},
        {"lone surrogate escape", payload(header(R"("rootPath":"/")", R"("rootPath":"\ud800")"), day)},
        {"control character in a string", payload(header(R"("rootPath":"/")", "\"rootPath\":\"\x01\""), day)},
        {"unknown key not JSON", payload(header(R"("date":0,)", R"("date":0,"x":[1,],)"), day)},
        {"node count above one per 8 bytes", payload(header(R"("nodeCount":2)", R"("nodeCount":1000)"), day)},
        {"node count huge", payload(bigCount, day)},
        {"node count negative", payload(header(R"("nodeCount":2)", R"("nodeCount":-1)"), day)},
        {"threshold 0", payload(header(R"("threshold":10)", R"("threshold":0)"), day)},
        {"day form with restDays", payload(header(R"("hasColors":false)", R"("hasColors":false,"restDays":[])"), day)},
        {"current form without restDays", payload(header(R"(,"restDays":[100,200])", "", kCurrentHeader),
                                                  concat({kCurrentRoot, kCurrentChild}))},
        {"timestamps of the wrong length",
         payload(header(R"("restDays":[100,200])", R"("restDays":[],"timestamps":[{"modified":1,"oldest":2,"created":3}])",
                        kCurrentHeader),
                 concat({kCurrentRoot, kCurrentChild}))},
        {"timestamps in the day form",
         payload(header(R"("hasColors":false)",
                        R"("hasColors":false,"timestamps":[{"modified":1,"oldest":2,"created":3},{"modified":1,"oldest":2,"created":3}])"),
                 day)},
        {"timestamp missing a key",
         payload(header(R"("restDays":[100,200])",
                        R"("restDays":[],"timestamps":[{"modified":1,"oldest":2},{"modified":1,"oldest":2,"created":3}])",
                        kCurrentHeader),
                 concat({kCurrentRoot, kCurrentChild}))},
        {"root with a parent distance", payload(kDayHeader, concat({Bytes{1, 0, 0, 0, 1, 'r', 0, 0, 0}, kDayChild}))},
        {"child with distance 0", payload(kDayHeader, concat({kDayRoot, Bytes{0, 0, 0, 0, 1, 'c', 0, 0, 0}}))},
        {"child with distance past the root", payload(kDayHeader, concat({kDayRoot, Bytes{2, 0, 0, 0, 1, 'c', 0, 0, 0}}))},
        {"kind 7", payload(kDayHeader, concat({kDayRoot, Bytes{1, 7, 0, 0, 1, 'c', 0, 0, 0}}))},
        {"size beyond 64 bits in thresholds",
         payload(kDayHeader, concat({kDayRoot, Bytes{1, 0, 0}, varint(INT64_MAX / 10 + 1), Bytes{1, 'c', 0, 0, 0}}))},
        {"size varint with bit 7 in its tenth byte",
         payload(kDayHeader, concat({kDayRoot, Bytes{1, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00,
                                                     1, 'c', 0, 0, 0}}))},
        {"size in 100000-byte units beyond 64 bits",
         payload(kCurrentHeader,
                 concat({kCurrentRoot, Bytes{1, 0, 0}, varint(INT64_MAX / 100'000 + 1), Bytes{0, 1, 'c', 0, 0, 0, 0, 0, 0}}))},
        {"negative logical size", payload(kCurrentHeader, concat({kCurrentRoot, Bytes{1, 0, 0, 1, 0xC1, 0x9A, 0x0C, 1, 'c', 0, 0, 0, 0, 0, 0}}))},
        {"logical size past 64 bits",
         payload(kCurrentHeader,
                 concat({Bytes{0, 0, 0}, varint(INT64_MAX), Bytes{0x02, 1, 'r', 0, 0, 0, 0, 0, 0}, kCurrentChild}))},
        {"size units above 2^63 - 1", payload(kDayHeader, concat({kDayRoot, Bytes{1, 0, 0}, varint(UINT64_MAX), Bytes{1, 'c', 0, 0, 0}}))},
        {"name past the end", payload(kDayHeader, concat({kDayRoot, Bytes{1, 0, 0, 0, 40, 'c', 0, 0, 0}}))},
        {"day field of 2^33", payload(kDayHeader, concat({kDayRoot, Bytes{1, 0, 0, 0, 1, 'c', 0x80, 0x80, 0x80, 0x80, 0x20, 0, 0}}))},
        {"day beyond 32 bits",
         payload(header(R"("dayOrigin":0)", R"("dayOrigin":2147483647)"), concat({kDayRoot, Bytes{1, 0, 0, 0, 1, 'c', 3, 0, 0}}))},
        {"day at the smallest 32-bit value",
         payload(header(R"("dayOrigin":0)", R"("dayOrigin":-2147483647)"), concat({kDayRoot, Bytes{1, 0, 0, 0, 1, 'c', 2, 0, 0}}))},
        {"content count 127", payload(kDayHeader, concat({kDayRoot, Bytes{1, 0, 0, 0, 1, 'c', 0, 0, 127}}))},
        {"count 128", payload(kDayHeader, concat({kDayRoot, Bytes{1, 0, 0, 0, 1, 'c', 0, 0, 0x80, 0x01}}))},
        {"modified count 127", payload(kCurrentHeader, concat({kCurrentRoot, Bytes{1, 0, 0, 1, 0, 1, 'c', 0, 0, 0, 127, 0, 0}}))},
        {"hidden count 127", payload(kCurrentHeader, concat({kCurrentRoot, Bytes{1, 0, 0, 1, 0, 1, 'c', 0, 0, 0, 0, 0, 127}}))},
        {"part of 0 megabytes", payload(kDayHeader, concat({kDayRoot, Bytes{1, 0, 0, 0, 1, 'c', 0, 0, 1, 3, 0}}))},
        {"megabytes beyond 64 bits",
         payload(kDayHeader, concat({kDayRoot, Bytes{1, 0, 0, 0, 1, 'c', 0, 0, 1, 3}, varint(INT64_MAX / 1'000'000 + 1)}))},
        {"content key 13", payload(kDayHeader, concat({kDayRoot, Bytes{1, 0, 0, 0, 1, 'c', 0, 0, 1, 13, 1}}))},
        {"hidden key 2", payload(kCurrentHeader, concat({kCurrentRoot, Bytes{1, 0, 0, 1, 0, 1, 'c', 0, 0, 0, 0, 0, 1, 2, 1}}))},
        {"repeated content key", payload(kDayHeader, concat({kDayRoot, Bytes{1, 0, 0, 0, 1, 'c', 0, 0, 2, 3, 1, 3, 2}}))},
        {"repeated date key", payload(kCurrentHeader, concat({kCurrentRoot, Bytes{1, 0, 0, 1, 0, 1, 'c', 0, 0, 0, 2, 1, 1, 1, 2, 0, 0}}))},
        {"date key past restDays", payload(kCurrentHeader, concat({kCurrentRoot, Bytes{1, 0, 0, 1, 0, 1, 'c', 0, 0, 0, 1, 2, 1, 0, 0}}))},
        {"date key with empty restDays",
         payload(header(R"("restDays":[100,200])", R"("restDays":[])", kCurrentHeader),
                 concat({kCurrentRoot, Bytes{1, 0, 0, 1, 0, 1, 'c', 0, 0, 0, 1, 0, 1, 0, 0}}))},
        {"trailing byte", payload(kDayHeader, concat({day, Bytes{0}}))},
        {"record cut short", payload(kDayHeader, Bytes(day.begin(), day.end() - 1))},
        {"record missing", payload(header(R"("nodeCount":2)", R"("nodeCount":3)"), day)},
    };
    for (const Case& c : cases) {
        // A case must be damaged under both scales of the logical difference. The negative logical
        // size has the field 200,001, which is -100,001: against a child of 100,000 bytes that is
        // -1 in version 6, and far lower when counted in units in version 5.
        for (const std::uint8_t version : {5, 6}) {
            // Keeping only the sizes checks every record all the same.
            for (const auto columns : {Snapshot::Columns::all, Snapshot::Columns::sizes}) {
                const auto read = Snapshot::decode(file(c.payload, version), columns);
                ASSERT_FALSE(read.hasValue()) << c.what;
                EXPECT_EQ(read.error(), Error::damaged()) << c.what;
            }
        }
    }
}

TEST(SnapshotFileFormat, RepeatedDateKeysThroughRestDaysAreDamaged) {
    // Two positions that name the same day are one key twice.
    const std::string header =
        R"({"date":0,"detail":1,"threshold":10,"rootPath":"/","nodeCount":2,"dayOrigin":0,"hasColors":true,"restDays":[100,100]})";
    // The child's modified list is 2, 0, 1, 1, 1: position 0 with 1 megabyte, then position 1 with
    // 1 megabyte. The positions differ, so the repetition shows once they are looked up, both as
    // day 100.
    const Bytes records = concat({kCurrentRoot, Bytes{1, 0, 0, 1, 0, 1, 'c', 0, 0, 0, 2, 0, 1, 1, 1, 0, 0}});
    EXPECT_EQ(Snapshot::decode(file(payload(header, records))).error(), Error::damaged());
}

TEST(SnapshotFileFormat, WritingADateThatIsNotFiniteFails) {
    // The date is a number in the JSON header, and JSON has no way to write infinity, so the write
    // fails with its own error before there is any file.
    const Snapshot s = make({{.name = "r"}}, {.date = Date{std::numeric_limits<double>::infinity()}});
    const auto result = s.encode();
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error(), Snapshot::EncodingError::dateNotFinite);
}

TEST(SnapshotFileFormat, VarintsAndZigzag) {
    EXPECT_EQ(varint(0), Bytes{0});
    EXPECT_EQ(varint(127), Bytes{0x7F});
    EXPECT_EQ(varint(128), (Bytes{0x80, 0x01}));
    // Nine bytes carry 63 bits and the tenth the last one, so ten bytes hold any 64-bit value and
    // the tenth is at most 1.
    EXPECT_EQ(varint(UINT64_MAX), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
    // Zigzag maps n to 2n, and a negative n to -2n - 1, so small differences of either sign stay
    // short: -2 gives 3. The two extremes of the range use up the largest values, and both must
    // come back without overflowing.
    for (const auto& [n, z] : {std::pair<std::int64_t, std::uint64_t>{0, 0}, {-1, 1}, {1, 2}, {-2, 3}, {2, 4},
                              {INT64_MAX, UINT64_MAX - 1}, {INT64_MIN, UINT64_MAX}}) {
        EXPECT_EQ(SnapshotFileFormat::zigzag(n), z) << n;
        EXPECT_EQ(SnapshotFileFormat::unzigzag(z), n) << n;
    }
}

TEST(SnapshotFileFormat, ReadsTheStoredFixtures) {
    // Files kept in the repository, written once: later versions must go on reading them.
    for (const char* name : {"sample-current.snap", "sample-day.snap"}) {
        std::ifstream in(std::string(FERROWIND_TEST_DATA) + "/History/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        // Reads the file's raw bytes; a formatted input iterator would skip those that look like
        // white space.
        const Bytes data{std::istreambuf_iterator<char>(in), {}};
        const auto read = Snapshot::decode(data);
        ASSERT_TRUE(read.hasValue()) << name;
        EXPECT_EQ(read->nodeCount(), 10);
        EXPECT_EQ(read->hasColors(), std::string_view(name) == "sample-current.snap");
        if (read->hasColors()) {
            // Ties sample() to the stored file: changing the fixture, even with writer and reader
            // in step, fails here. The day file is held to its node count and form alone.
            EXPECT_EQ(*read, sample());
        }
    }
}

// Files written before folders' own blocks were counted carry no mark and read as leaving them out; written
// again (as thinning writes the day form), they stay as they were, byte for byte. A snapshot of a scan now
// carries the mark in both forms, and a header that gives it another type is refused like any mistyped key.
TEST(SnapshotFileFormat, TheHeaderSaysWhetherFolderBlocksAreCounted) {
    for (const char* name : {"sample-current.snap", "sample-day.snap"}) {
        std::ifstream in(std::string(FERROWIND_TEST_DATA) + "/History/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        const Bytes data{std::istreambuf_iterator<char>(in), {}};
        const auto read = Snapshot::decode(data);
        ASSERT_TRUE(read.hasValue()) << name;
        EXPECT_FALSE(read->countsFolderBlocks()) << name;
        // Searches the payload before compression, where the header is plain text. Both files are
        // written in the day form, which is the form thinning leaves behind.
        const auto again = SnapshotFileFormat::encodePayload(*read, false);
        ASSERT_TRUE(again.hasValue());
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(again->data()), again->size()).find("folderBlocks"),
                  std::string_view::npos);
        EXPECT_FALSE(Snapshot::decode(read->encode(false).value())->countsFolderBlocks());
    }

    // Works on a copy of the sample's fields, with the mark as the one difference, and builds a
    // new snapshot from them.
    Snapshot::Fields f = sample().fields();
    f.countsFolderBlocks = true;
    const Snapshot counted(std::move(f));
    for (const bool colors : {true, false}) {
        const auto encoded = counted.encode(colors);
        ASSERT_TRUE(encoded.hasValue());
        const auto read = Snapshot::decode(*encoded);
        ASSERT_TRUE(read.hasValue()) << colors;
        EXPECT_TRUE(read->countsFolderBlocks()) << colors;
        // Thinned to the day form and read again, it keeps the mark.
        const auto thinned = Snapshot::decode(read->encode(false).value());
        ASSERT_TRUE(thinned.hasValue());
        EXPECT_TRUE(thinned->countsFolderBlocks());
    }

    Snapshot::Header header;
    header.rootPath = "/data";
    header.nodeCount = 1;
    const std::string plain = SnapshotHeaderJSON::encode(header).value();
    // A value of false is left out of the header instead of being written. Files without the mark
    // thus stay the same bytes when written again.
    EXPECT_EQ(plain.find("folderBlocks"), std::string::npos);
    header.countsFolderBlocks = true;
    const std::string marked = SnapshotHeaderJSON::encode(header).value();
    EXPECT_NE(marked.find("\"folderBlocks\":true"), std::string::npos);
    EXPECT_EQ(SnapshotHeaderJSON::decode(marked), header);
    std::string spelledOut = marked;
    // The search for "true" starts at the key, so that a true belonging to another key is not the
    // one replaced. A written-out false is accepted, though the writer leaves it out.
    spelledOut.replace(spelledOut.find("true", spelledOut.find("folderBlocks")), 4, "false");
    EXPECT_FALSE(SnapshotHeaderJSON::decode(spelledOut)->countsFolderBlocks);
    std::string mistyped = marked;
    mistyped.replace(mistyped.find("true", mistyped.find("folderBlocks")), 4, "\"yes\"");
    // A value of another type fails the whole header instead of counting as false.
    EXPECT_FALSE(SnapshotHeaderJSON::decode(mistyped));
}

}  // namespace
}  // namespace sablemere
