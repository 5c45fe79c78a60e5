// A snapshot file kept elsewhere (on disk) is read in parts: its framing is checked against the budget from
// its first bytes and block headers before the rest is read, and its blocks are read one at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "SablemereCore/History/SnapshotFileFormat.hpp"
#include "SablemereCore/Platform/Lzfse.hpp"
#include "tests/SablemereCore/History/SnapshotFixtures.hpp"

namespace sablemere {
namespace {

using namespace snapshotfixture;
using Bytes = std::vector<std::uint8_t>;
using Error = Snapshot::DecodingError;

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

void put32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

/// A file of `size` bytes that starts with `front` and holds zeros after it (as a sparse file reads), read
/// through a seam that counts what is read.
struct CountedFile {
    Bytes front;
    std::uint64_t size = 0;
    std::uint64_t bytesRead = 0;
    std::size_t largestRead = 0;

    SnapshotFileFormat::ReadAt reader() {
        return [this](std::uint64_t offset, std::span<std::uint8_t> into) {
            if (offset > size || into.size() > size - offset) return false;
            bytesRead += into.size();
            largestRead = std::max(largestRead, into.size());
            std::fill(into.begin(), into.end(), std::uint8_t{0});
            if (offset < front.size()) {
                const std::size_t n = std::min<std::uint64_t>(into.size(), front.size() - offset);
                std::memcpy(into.data(), front.data() + offset, n);
            }
            return true;
        };
    }
};

Expected<Snapshot, Error> readInParts(CountedFile& file, std::uint64_t budget = SnapshotReadingCost::budget(),
                                      SnapshotReadingBudget& shared = SnapshotReadingBudget::process()) {
    return SnapshotFileFormat::decode(file.size, file.reader(), SnapshotFileFormat::maximumPayloadBytes,
                                      Snapshot::Columns::all, budget, shared);
}

Expected<Snapshot, Error> readInParts(const Bytes& data, std::uint64_t budget = SnapshotReadingCost::budget()) {
    CountedFile file{data, data.size()};
    return readInParts(file, budget);
}

Bytes encoded(const Snapshot& s, std::optional<bool> withColors = std::nullopt) {
    auto result = s.encode(withColors);
    EXPECT_TRUE(result.hasValue());
    return result.hasValue() ? *result : Bytes{};
}

/// A folder of `count` children with names LZFSE cannot shorten much: a payload of several compressed pieces.
Snapshot denseTree(std::int32_t count) {
    std::vector<Node> nodes{{.name = "root", .bytes = std::int64_t{count} * 20'000'000}};
    std::uint64_t state = 7;
    for (std::int32_t i = 0; i < count; ++i) {
        std::string name(12, 'a');
        for (char& c : name) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            c = static_cast<char>('a' + (state >> 33) % 26);
        }
        nodes.push_back({.parent = 0, .name = name, .bytes = 20'000'000, .lastChange = 19'000 + i % 300});
    }
    return make(nodes, {.timestamps = false});
}

void expectSameReading(const Bytes& data, const std::string& what) {
    const auto whole = Snapshot::decode(data);
    const auto inParts = readInParts(data);
    ASSERT_EQ(whole.hasValue(), inParts.hasValue()) << what;
    if (whole) {
        EXPECT_EQ(*whole, *inParts) << what;
    } else {
        EXPECT_EQ(whole.error(), inParts.error()) << what;
    }
}

TEST(SnapshotReadInParts, ReadsAndRefusesWhatReadingWholeDoes) {
    const Bytes current = encoded(sample());
    const Bytes day = encoded(sample(), false);
    const Bytes dense = encoded(denseTree(300'000));
    ASSERT_GT(lzfseFraming(std::span(dense).subspan(5), SIZE_MAX)->decodedBytes, 2 * lzfsePieceBytes);
    const Bytes garbage{1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<std::pair<std::string, Bytes>> cases{
        {"current", current},
        {"day", day},
        {"dense", dense},
        {"empty", {}},
        {"magic alone", bytes("FRWZ")},
        {"another magic", concat({bytes("XRWZ\x06"), current})},
        {"version 4", concat({bytes("FRWZ\x04"), garbage})},
        {"no stream", bytes("FRWZ\x06")},
        {"garbage stream", concat({bytes("FRWZ\x06"), garbage})},
        {"an empty stream", concat({bytes("FRWZ\x06"), lzfseEncode(Bytes{})})},
        {"a byte after the end", concat({current, Bytes{0}})},
    };
    for (const char* name : {"sample-current.snap", "sample-day.snap", "snapshot-same-name-siblings.snap"}) {
        std::ifstream in(std::string(FERROWIND_TEST_DATA) + "/History/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        cases.emplace_back(name, Bytes{std::istreambuf_iterator<char>(in), {}});
    }
    // Every cut and every damaged byte of a file with a header, records and the end block.
    for (std::size_t n = 0; n < current.size(); ++n) {
        cases.emplace_back("cut at " + std::to_string(n), Bytes(current.begin(), current.begin() + static_cast<std::ptrdiff_t>(n)));
        Bytes damaged = current;
        damaged[n] ^= 0x55;
        cases.emplace_back("damaged at " + std::to_string(n), damaged);
    }
    // The dense file cut inside a later block, and with its last block's bytes damaged.
    cases.emplace_back("dense cut", Bytes(dense.begin(), dense.end() - 1000));
    Bytes denseDamaged = dense;
    for (std::size_t at = dense.size() - 2000; at < dense.size() - 1000; at += 97) denseDamaged[at] ^= 0xA5;
    cases.emplace_back("dense damaged", denseDamaged);
    for (const auto& [what, data] : cases) expectSameReading(data, what);
}

TEST(SnapshotReadInParts, AGigabyteFileIsRefusedFromItsFirstBlocks) {
    Bytes magic = bytes("FRWZ\x06");
    // 40 LZFSE blocks of 161 bytes that each claim 23 MB (what 10000 triples can make at most).
    const Bytes bombBlock = [] {
        std::ifstream in(std::string(FERROWIND_TEST_DATA) + "/lzfse/pattern-4k.lzfse", std::ios::binary);
        Bytes block{std::istreambuf_iterator<char>(in), {}};
        block.resize(block.size() - 4);
        for (auto [at, value] : {std::pair{4, 0xC0}, {5, 0xF3}, {6, 0x5E}, {7, 0x01}, {0x0D, 0x10}, {0x0E, 0x27}}) {
            block[at] = static_cast<std::uint8_t>(value);
        }
        return block;
    }();
    Bytes bombs = magic;
    for (int i = 0; i < 40; ++i) bombs.insert(bombs.end(), bombBlock.begin(), bombBlock.end());
    // An LZVN block may unpack to 136 times its payload: 4 GiB from 100 MiB.
    Bytes lzvn = magic;
    put32(lzvn, 0x6E787662);
    put32(lzvn, 0xFFFFFFFF);
    put32(lzvn, 100 * MiB);
    // Stored blocks of 256 MiB each, which the file holds: more than a budget of 64 MiB lets unpack.
    Bytes stored = magic;
    put32(stored, 0x2D787662);
    put32(stored, 256 * MiB);
    Bytes tooLong = magic;
    put32(tooLong, 0x2D787662);
    put32(tooLong, 0xFFFFFFF0);

    const std::uint64_t machine = SnapshotReadingCost::budget();
    struct Case {
        std::string what;
        Bytes front;
        std::uint64_t budget;
        Error error;
    };
    const std::vector<Case> cases{
        {"the magic and zeros", magic, machine, Error::damaged()},
        {"LZFSE blocks claiming more than the budget", bombs, 64 * MiB, Error::damaged()},
        {"an LZVN block claiming 4 GiB", lzvn, machine, Error::damaged()},
        {"stored blocks beyond the budget", stored, 64 * MiB, Error::damaged()},
        {"a stored block longer than the file", tooLong, machine, Error::damaged()},
        {"a snapshot followed by zeros", encoded(sample()), machine, Error::damaged()},
        {"another version", bytes("FRWZ\x07"), machine, Error::unsupportedVersion(7)},
    };
    for (const Case& c : cases) {
        CountedFile file{c.front, GiB};
        const auto read = readInParts(file, c.budget);
        ASSERT_FALSE(read.hasValue()) << c.what;
        EXPECT_EQ(read.error(), c.error) << c.what;
        // The blocks' headers and, past a small block, a window of 64 KiB in which to find the next ones.
        EXPECT_LE(file.bytesRead, c.front.size() + (66 << 10)) << c.what;
        EXPECT_LE(file.largestRead, 64u << 10) << c.what;
    }
}

TEST(SnapshotReadInParts, AFileIsReadABlockAtATimeAndWhatIsHeldIsReserved) {
    const Snapshot snapshot = denseTree(300'000);
    const Bytes data = encoded(snapshot);
    const auto framing = lzfseFraming(std::span(data).subspan(5), SIZE_MAX);
    ASSERT_TRUE(framing);
    ASSERT_GT(framing->largestCodedBlock, 0u);
    ASSERT_LT(framing->heldStreamBytes(), data.size() / 2) << "the file is several blocks";

    SnapshotReadingBudget shared(4 * GiB);
    CountedFile file{data, data.size()};
    const auto read = readInParts(file, 4 * GiB, shared);
    ASSERT_TRUE(read.hasValue());
    EXPECT_EQ(*read, snapshot);
    EXPECT_LE(file.largestRead, framing->heldStreamBytes());
    // Every byte once, and the first kilobyte of each block again as the block headers are walked and,
    // at most, as a block is read.
    EXPECT_LE(file.bytesRead, data.size() + framing->blocks * 2048 + (64 << 10));
    EXPECT_GT(framing->blocks, 20u);
    EXPECT_GE(shared.peakReserved(), SnapshotReadingCost{framing->decodedBytes}.bytes() + framing->heldStreamBytes());
    EXPECT_EQ(shared.reserved(), 0u);
}

TEST(SnapshotReadInParts, WhatIsWrittenWithinABudgetReadsWithinItAndNoLess) {
    // A small snapshot, where the block held while unpacking costs more than the records, and a dense one.
    for (const Snapshot& snapshot : {sample(), denseTree(20'000)}) {
        for (const bool colors : {true, false}) {
            std::uint64_t low = 0;
            std::uint64_t high = 4 * GiB;
            ASSERT_TRUE(SnapshotFileFormat::encode(snapshot, colors, high));
            while (high - low > 1) {
                const std::uint64_t middle = low + (high - low) / 2;
                (SnapshotFileFormat::encode(snapshot, colors, middle) ? high : low) = middle;
            }
            const Bytes data = *SnapshotFileFormat::encode(snapshot, colors, high);
            for (const std::uint64_t budget : {high, low}) {
                SnapshotReadingBudget shared(budget);
                CountedFile file{data, data.size()};
                const bool fits = budget == high;
                EXPECT_EQ(SnapshotFileFormat::decode(data, SnapshotFileFormat::maximumPayloadBytes,
                                                     Snapshot::Columns::all, budget, shared)
                              .hasValue(),
                          fits)
                    << snapshot.nodeCount() << " nodes, colours " << colors << ", budget " << budget;
                EXPECT_EQ(readInParts(file, budget, shared).hasValue(), fits)
                    << snapshot.nodeCount() << " nodes, colours " << colors << ", budget " << budget;
            }
        }
    }
}

}  // namespace
}  // namespace sablemere
