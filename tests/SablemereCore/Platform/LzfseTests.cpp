/*
 * Tests the LZFSE encoder and decoder against stored vectors, hand-built streams and generated
 * data. Small helpers build single blocks, which are joined by appending and closed once by an end
 * mark, so a test can state sizes that do not match the content. Most hand-built and damaged
 * streams go through one helper that decodes them both from memory and through a read callback and
 * compares the two results. Later tests count the callback's reads, stop a decode midway, or
 * change the stream between framing and decoding. Vectors come from the directory named by
 * FERROWIND_TEST_DATA, and random inputs use fixed seeds.
 */
#include "SablemereCore/Platform/Lzfse.hpp"
#include "SablemereCore/Platform/LzfseBlockWriter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace sablemere {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// error type; otherwise a failed comparison prints a bare value instead of the error's text.
void PrintTo(LzfseError error, std::ostream* os) { *os << lzfseErrorText(error); }
}  // namespace sablemere

using namespace sablemere;
using Bytes = std::vector<std::uint8_t>;

namespace {

// One more than the largest size a 32-bit header field can claim, so a single block that claims 4
// GiB fails for its own fault and not for the output cap.
constexpr std::size_t kNoLimit = std::size_t{1} << 32;

// A file that cannot be opened fails the test under its name but does not stop it: the caller goes
// on with an empty vector.
Bytes readVector(const std::string& name) {
    std::ifstream file(std::string(FERROWIND_TEST_DATA) + "/lzfse/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return {std::istreambuf_iterator<char>(file), {}};
}

Bytes text(std::string_view s) { return {s.begin(), s.end()}; }

void append(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
void append(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }
// Lowest byte first, as the block headers hold their numbers: 7 becomes 07 00 00 00.
void appendU32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Magic, 32-bit length, then the bytes as they are: 8 bytes of overhead, so "abc" makes a block of
// 11.
Bytes storedBlock(const Bytes& data) {
    Bytes b = text("bvx-");
    appendU32(b, static_cast<std::uint32_t>(data.size()));
    append(b, data);
    return b;
}

// The header takes 12 bytes: magic, output size, payload size. The payload size is always the true
// one, while the output size is the caller's claim, which lets a test state one the payload does
// not produce.
Bytes lzvnBlock(std::uint32_t rawBytes, const Bytes& payload) {
    Bytes b = text("bvxn");
    appendU32(b, rawBytes);
    appendU32(b, static_cast<std::uint32_t>(payload.size()));
    append(b, payload);
    return b;
}

Bytes withEnd(Bytes stream) {
    append(stream, "bvx$");
    return stream;
}

// The end instruction is 8 bytes long, opcode 0x06 and seven zeros; the decoder refuses a payload
// that lacks it or goes on after it.
const Bytes kLzvnEnd = {0x06, 0, 0, 0, 0, 0, 0, 0};

// "abababa" as an LZVN payload with `noOps` no-ops before its end instruction: padding some writer might add.
Bytes paddedLzvn(std::size_t noOps) {
    // Two literals, a match of 3 and a match of 2 make 7 bytes of output, so the block's header
    // must say 7 however many no-ops follow.
    Bytes payload = {0xE2, 'a', 'b', 0x00, 0x02, 0xF2};
    payload.insert(payload.end(), noOps, 0x0E);
    append(payload, kLzvnEnd);
    return payload;
}

// The version-1 vector with `padding` zero bytes before its literal payload, which its reader (from the end)
// never reaches: a valid block that takes more than it needs.
Bytes paddedV1(const Bytes& v1, std::uint32_t padding) {
    constexpr std::size_t kHeader = 772;
    constexpr std::size_t kLiteralPayloadBytes = 20;
    Bytes b = v1;
    std::uint32_t literalBytes = 0;
    // Copied in the machine's own byte order, which agrees with the stream's on a little-endian
    // host.
    std::memcpy(&literalBytes, b.data() + kLiteralPayloadBytes, 4);
    literalBytes += padding;
    std::memcpy(b.data() + kLiteralPayloadBytes, &literalBytes, 4);
    // The count in the header and the bytes after it have to grow by the same amount, or the L/M/D
    // payload behind the literals would be looked for in the wrong place.
    b.insert(b.begin() + kHeader, padding, 0);
    return b;
}

// A bvx2 block from hand-picked triples, made by the encoder's own block writer.
Bytes lzfseBlock(std::string_view literals, std::vector<lzfse::LzfseTriple> triples) {
    Bytes padded = text(literals);
    // Literals are coded four at a time, so their number is rounded up to a multiple of 4: "12"
    // becomes 4 bytes with two zeros, "d" becomes 4 with three. The zeros never reach the output,
    // because the triples say how many literals are used.
    padded.resize((padded.size() + 3) / 4 * 4, 0);
    Bytes out;
    lzfse::appendLzfseBlock(padded, triples, out);
    return out;
}

// splitmix64, as in the generator of the vectors' inputs.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : x_(seed) {}
    std::uint64_t next() {
        x_ += 0x9E3779B97F4A7C15;
        std::uint64_t z = x_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    }
    // Keeps the low byte of a fresh draw for each byte, so asking for n bytes moves the generator
    // on by n steps and changing one length changes all later data of that test.
    Bytes bytes(std::size_t n) {
        Bytes out(n);
        for (auto& b : out) b = static_cast<std::uint8_t>(next());
        return out;
    }

private:
    std::uint64_t x_;
};

/// Decodes the stream as held in memory and as read at offsets (as from a file, its framing first): the two
/// must give the same bytes or the same error. Gives the first.
Expected<Bytes, LzfseError> decodeBothWays(const Bytes& stream, std::size_t maxOutputSize) {
    auto inMemory = lzfseDecode(stream, maxOutputSize);
    // Stands in for a file. The offset is checked first, so the subtraction after it cannot wrap
    // around, and a range that runs past the end is refused whole instead of being cut short.
    const LzfseReadAt read = [&stream](std::uint64_t offset, std::span<std::uint8_t> into) {
        if (offset > stream.size() || into.size() > stream.size() - offset) return false;
        std::memcpy(into.data(), stream.data() + offset, into.size());
        return true;
    };
    const auto framing = lzfseFraming(stream.size(), read, maxOutputSize);
    // An error found while framing counts as the result of the read path. It is compared with the
    // in-memory error below, so a fault in a header must be reported alike whether or not the
    // framing is a separate step.
    const auto fromReads = framing ? lzfseDecode(stream.size(), read, *framing)
                                   : Expected<Bytes, LzfseError>(Unexpected{framing.error()});
    EXPECT_EQ(inMemory.hasValue(), fromReads.hasValue());
    if (inMemory && fromReads) {
        EXPECT_TRUE(*inMemory == *fromReads);
    } else if (!inMemory && !fromReads) {
        EXPECT_EQ(inMemory.error(), fromReads.error());
    }
    return inMemory;
}

// The view points into the stream, which must hold at least 4 bytes and outlive it.
std::string_view firstMagic(const Bytes& stream) {
    return {reinterpret_cast<const char*>(stream.data()), 4};
}

// Each name stands for a pair of files, the plain bytes in .bin and the stream in .lzfse. The
// prefix "synthetic" matters: the encoder test skips those names.
const char* const kVectors[] = {"empty",      "one-byte",   "sentence",        "rhyme-56",     "text-2k",
                                "pattern-4k", "json-64k",   "mixed-200k",      "records-1m",   "random-64k",
                                "multiblock-512k", "synthetic-v1", "synthetic-all-kinds"};

}  // namespace

TEST(Lzfse, DecodesEveryVectorByteForByte) {
    for (const std::string name : kVectors) {
        const Bytes expected = readVector(name + ".bin");
        const auto decoded = decodeBothWays(readVector(name + ".lzfse"), kNoLimit);
        ASSERT_TRUE(decoded) << name << ": " << lzfseErrorText(decoded.error());
        EXPECT_TRUE(*decoded == expected) << name;
    }
}

TEST(Lzfse, EncodesEveryVectorInputWithinTenPercentOfTheReference) {
    for (const std::string name : kVectors) {
        if (name.starts_with("synthetic")) continue;  // assembled by hand, not encoder output
        const Bytes input = readVector(name + ".bin");
        const std::size_t reference = readVector(name + ".lzfse").size();
        const Bytes encoded = lzfseEncode(input);
        // The ten percent is kept in whole numbers: a reference of 1000 bytes allows up to 1100.
        EXPECT_LE(encoded.size() * 10, reference * 11) << name;
        const auto decoded = lzfseDecode(encoded, input.size());
        ASSERT_TRUE(decoded) << name << ": " << lzfseErrorText(decoded.error());
        EXPECT_TRUE(*decoded == input) << name;
    }
}

TEST(Lzfse, RoundTripsGeneratedInputs) {
    Rng rng(7);
    const Bytes random300k = rng.bytes(300 * 1024);
    const Bytes prose = readVector("multiblock-512k.bin");
    // The repeat begins exactly 262139 bytes after the original, so all 5000 repeated bytes can be
    // matched only at that one distance; a longer random part would put them out of reach.
    Bytes farCopy = rng.bytes(262139);  // then its start again, at the largest distance a block can reach
    farCopy.insert(farCopy.end(), farCopy.begin(), farCopy.begin() + 5000);
    Bytes twoProse = prose;
    append(twoProse, prose);
    Bytes shortRuns;
    // Runs of 1 to 7 equal bytes in turn, 199,997 bytes in all. Neighbouring runs differ in value
    // because i goes up by one each time and wraps at 256.
    for (int i = 0; i < 50000; ++i) shortRuns.insert(shortRuns.end(), static_cast<std::size_t>(i % 7 + 1), static_cast<std::uint8_t>(i));

    struct Case {
        const char* name;
        Bytes input;
    };
    // The small sizes stand on both sides of the points where the encoder changes its choice of
    // block: 7 and 8 bytes, 4095 and 4096.
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"seven bytes", text("abcabca")},
        {"eight equal bytes", Bytes(8, 'x')},
        {"just under an LZFSE input", Bytes(4095, 'z')},
        {"just an LZFSE input", Bytes(4096, 'z')},
        {"a megabyte of zeros", Bytes(1 << 20, 0)},
        {"short runs", shortRuns},
        {"random, larger than a block", random300k},
        {"copy at the largest distance", farCopy},
        {"a megabyte of prose", twoProse},
    };
    for (const Case& c : cases) {
        const Bytes encoded = lzfseEncode(c.input);
        // The cap equals the input's size, so the decoder must accept an output that fills it
        // exactly.
        const auto decoded = lzfseDecode(encoded, c.input.size());
        ASSERT_TRUE(decoded) << c.name << ": " << lzfseErrorText(decoded.error());
        EXPECT_TRUE(*decoded == c.input) << c.name;
    }
}

TEST(Lzfse, EncoderPicksTheSmallestBlockKind) {
    Rng rng(3);
    struct Case {
        const char* name;
        Bytes input;
        std::string_view firstMagic;
    };
    const Case cases[] = {
        {"under 8 bytes", text("aaaaaaa"), "bvx-"},
        {"short, repetitive", text("la la la la la la la la la la la la la la!"), "bvxn"},
        {"short, no repeats", text("the quick brown fox"), "bvx-"},
        {"4 KB and more", readVector("json-64k.bin"), "bvx2"},
        {"random", rng.bytes(100000), "bvx-"},
    };
    for (const Case& c : cases) {
        const Bytes encoded = lzfseEncode(c.input);
        EXPECT_EQ(firstMagic(encoded), c.firstMagic) << c.name;
        // Whatever the input, the worst case is one stored block and the end mark: 8 bytes of
        // header and 4 for "bvx$". Seven bytes may thus take up to 19.
        EXPECT_LE(encoded.size(), c.input.size() + 12) << c.name;
    }
}

TEST(Lzfse, MatchesReachIntoEarlierStoredBlocks) {
    // Random bytes come out as stored blocks; their repetition is then coded as matches into them.
    Rng rng(11);
    Bytes input = rng.bytes(100000);
    // Appends a copy, since a vector must not be given a range of its own elements to insert:
    // growing would leave those iterators dangling.
    append(input, Bytes(input));
    const Bytes encoded = lzfseEncode(input);
    const std::string_view stream(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    EXPECT_EQ(firstMagic(encoded), "bvx-");
    EXPECT_NE(stream.find("bvx2"), std::string_view::npos);
    // The first 100,000 bytes cannot shrink, which leaves less than 1000 bytes for the whole
    // second half and all headers. That is only possible if matches reach back across block
    // borders.
    EXPECT_LT(encoded.size(), 101000u);
    const auto decoded = lzfseDecode(encoded, input.size());
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(*decoded == input);
}

TEST(Lzfse, DecodesHandMadeStreams) {
    const Bytes hello = text("hello, hello, hello!");
    struct Case {
        const char* name;
        Bytes stream;
        Bytes expected;
    };
    // "ab" then small distance L=0 M=3 D=2 ("aba"), a no-op, small match M=2 with the same distance.
    const Bytes lzvn = {0xE2, 'a', 'b', 0x00, 0x02, 0x0E, 0xF2};
    Bytes lzvnPayload = lzvn;
    append(lzvnPayload, kLzvnEnd);
    Bytes twoStored = storedBlock(text("abc"));
    append(twoStored, storedBlock(text("def")));
    // The first triple copies "wxyz" from the block before. The second puts "12" and then copies 4
    // bytes from 4 back, which are "yz12", giving "wxyzwxyz12yz12".
    Bytes storedThenLzfse = storedBlock(text("wxyz"));
    // Copies from the stored block before it at distance 4, then again with the repeat code.
    append(storedThenLzfse, lzfseBlock("12", {{0, 4, 4}, {2, 4, 4}}));
    // The order is "ab", empty, "c", empty. The two empty blocks must not be neighbours, because
    // the decoder refuses two in a row.
    Bytes emptyBetween = storedBlock(text("ab"));
    for (const Bytes& block : {storedBlock({}), storedBlock(text("c")), lzvnBlock(0, kLzvnEnd)}) append(emptyBetween, block);
    const Bytes v1 = readVector("synthetic-v1.lzfse");
    const Bytes pattern4k = readVector("pattern-4k.bin");
    const Case cases[] = {
        {"empty stored block", withEnd(storedBlock({})), {}},
        {"two stored blocks", withEnd(twoStored), text("abcdef")},
        {"LZVN with overlapping copies", withEnd(lzvnBlock(7, lzvnPayload)), text("abababa")},
        {"LZFSE copying from a stored block", withEnd(storedThenLzfse), text("wxyzwxyz12yz12")},
        {"LZFSE literals only", withEnd(lzfseBlock("hello, hello, hello!", {{20, 0, 1}})), hello},
        {"empty blocks between others", withEnd(emptyBetween), text("abc")},
        // Writers may spend more than they need: within a bound of a few times the output, it is read.
        {"LZVN padded with no-ops", withEnd(lzvnBlock(7, paddedLzvn(1000))), text("abababa")},
        {"v1 padded before its literals", paddedV1(v1, 50'000), pattern4k},
    };
    for (const Case& c : cases) {
        const auto decoded = decodeBothWays(c.stream, kNoLimit);
        ASSERT_TRUE(decoded) << c.name << ": " << lzfseErrorText(decoded.error());
        EXPECT_TRUE(*decoded == c.expected) << c.name;
    }
}

TEST(Lzfse, RejectsBadStreams) {
    const Bytes rhyme = readVector("rhyme-56.lzfse");
    const Bytes pattern = readVector("pattern-4k.lzfse");
    const Bytes v1 = readVector("synthetic-v1.lzfse");
    // Overwrites bytes in a copy and never lengthens it, so the bytes given must fit inside the
    // stream. Only those bytes change: putting 57 at offset 4 of the 56-byte vector turns its
    // claimed size into 57 and leaves the payload as it was.
    const auto patched = [](Bytes b, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    const auto u16At = [](Bytes b, std::size_t at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
        return b;
    };
    // Adds the end instruction and the end mark, so that the instructions handed in, or the size
    // claimed for them, are the only thing wrong with the stream.
    const auto lzvnStream = [](std::uint32_t raw, Bytes instructions) {
        append(instructions, kLzvnEnd);
        return withEnd(lzvnBlock(raw, instructions));
    };
    Bytes afterEnd = rhyme;
    append(afterEnd, rhyme);
    // The claimed size of 1 is already met by the "a" before the end instruction, so the error can
    // come only from what follows that instruction.
    Bytes lzvnEndNotLast = {0xE1, 'a'};
    append(lzvnEndNotLast, kLzvnEnd);
    lzvnEndNotLast.push_back(0xE1);
    lzvnEndNotLast.push_back('b');
    // The distance a block's matches repeat is its own: a second block cannot start by repeating one.
    Bytes lzfseRepeatFromEarlierBlock = lzfseBlock("abcd", {{4, 4, 4}});
    append(lzfseRepeatFromEarlierBlock, lzfseBlock("efgh", {{4, 4, 0}}));
    // The first block is valid: a literal and a match of 4 at distance 1 fill its 5 bytes. The
    // second opens with 0xF3, a match of 3 at the last distance used, and has none of its own. A
    // decoder that carried the distance over would accept it.
    Bytes lzvnRepeatFromEarlierBlock = lzvnBlock(5, {0xE1, 'a', 0x08, 0x01, 0x06, 0, 0, 0, 0, 0, 0, 0});
    append(lzvnRepeatFromEarlierBlock, lzvnBlock(3, {0xF3, 0x06, 0, 0, 0, 0, 0, 0, 0}));
    // Only 4 bytes exist when the match begins, "abc" and "d", so distance 5 misses the start of
    // the output by one.
    Bytes lzfseFarDistance = storedBlock(text("abc"));
    append(lzfseFarDistance, lzfseBlock("d", {{1, 4, 5}}));
    // The first empty block follows a full one and is allowed; the second makes the stream
    // invalid. The next stream does the same with two different block kinds.
    Bytes twoEmpty = storedBlock(text("a"));
    append(twoEmpty, storedBlock({}));
    append(twoEmpty, storedBlock({}));
    Bytes emptyThenEmptyLzvn = storedBlock({});
    append(emptyThenEmptyLzvn, lzvnBlock(0, kLzvnEnd));

    struct Case {
        const char* name;
        Bytes stream;
        LzfseError error;
    };
    // Most cases change one thing in a valid stream, and several miss the limit by the smallest
    // step: FF 0F at offset 4 claims 4095 bytes for a 4096-byte block, and a state of 1024 or 256
    // is the first one outside its table. The padded cases pair with the accepted ones in the test
    // above: 1000 no-ops for 7 bytes of output pass and 1052 do not, 50,000 bytes of padding on
    // the v1 block pass and 69,632 do not.
    const Case cases[] = {
        {"nothing", {}, LzfseError::truncated},
        {"missing end block", Bytes(rhyme.begin(), rhyme.end() - 4), LzfseError::truncated},
        {"half an end block", Bytes(rhyme.begin(), rhyme.end() - 2), LzfseError::truncated},
        {"byte after the end", [&] { Bytes b = rhyme; b.push_back(0); return b; }(), LzfseError::trailingBytes},
        {"second stream after the end", afterEnd, LzfseError::trailingBytes},
        {"unknown magic", withEnd(text("bvx3abcd")), LzfseError::unknownBlock},
        {"stored length past the end", patched(withEnd(storedBlock(text("abc"))), 4, {0x10}), LzfseError::truncated},
        {"stored length of 4 GiB", patched(withEnd(storedBlock(text("abc"))), 4, {0xFF, 0xFF, 0xFF, 0xFF}),
         LzfseError::truncated},
        {"LZVN payload past the end", patched(rhyme, 8, {0x40}), LzfseError::truncated},
        {"LZVN claiming 4 GiB", patched(rhyme, 4, {0xFF, 0xFF, 0xFF, 0xFF}), LzfseError::badBlockHeader},
        {"LZVN one byte short of its size", patched(rhyme, 4, {57}), LzfseError::badPayload},
        {"LZVN one byte over its size", patched(rhyme, 4, {55}), LzfseError::badPayload},
        {"LZVN invalid opcode", lzvnStream(1, {0x70}), LzfseError::badPayload},
        {"LZVN without end instruction", withEnd(lzvnBlock(1, {0xE1, 'a'})), LzfseError::badPayload},
        {"LZVN end not last", withEnd(lzvnBlock(1, lzvnEndNotLast)), LzfseError::badPayload},
        {"LZVN literal past the payload", withEnd(lzvnBlock(4, {0xE4, 'a', 'b'})), LzfseError::badPayload},
        {"LZVN distance before the output", lzvnStream(4, {0x40, 0x02, 'a'}), LzfseError::badDistance},
        {"LZVN distance of zero", lzvnStream(4, {0x40, 0x00, 'a'}), LzfseError::badDistance},
        {"LZVN match before any distance", lzvnStream(2, {0xE1, 'a', 0xF1}), LzfseError::badDistance},
        {"v2 header size past the end", patched(pattern, 0x18, {0xFF, 0xFF}), LzfseError::truncated},
        {"v2 header size below 32", patched(pattern, 0x18, {0x10, 0x00}), LzfseError::badBlockHeader},
        {"v2 tables shorter than the header", patched(pattern, 0x18, {0x8D}), LzfseError::badBlockHeader},
        {"v2 literal payload past the end", patched(pattern, 0x0A, {0xF0}), LzfseError::truncated},
        {"v2 too many literals", patched(pattern, 0x08, {0xFF, 0xFF, 0x0F}), LzfseError::badBlockHeader},
        {"v2 L state out of range", patched(pattern, 0x1C, {0x77}), LzfseError::badBlockHeader},
        {"v2 raw size beyond what its triples can make", patched(pattern, 0x04, {0, 0, 1, 0}),
         LzfseError::badBlockHeader},
        {"v2 nonzero padding bits", patched(pattern, 0x8F, {0x80}), LzfseError::badPayload},
        {"v2 block one byte short of its size", patched(pattern, 0x04, {0xFF, 0x0F}), LzfseError::badPayload},
        {"v1 literal frequencies over 1024", u16At(v1, 258, 900), LzfseError::badBlockHeader},
        {"v1 D frequencies over 256", u16At(v1, 130, 200), LzfseError::badBlockHeader},
        {"v1 literal state 1024", u16At(v1, 32, 1024), LzfseError::badBlockHeader},
        {"v1 D state 256", u16At(v1, 48, 256), LzfseError::badBlockHeader},
        {"v1 bit count out of range", patched(v1, 28, {0xF8, 0xFF, 0xFF, 0xFF}), LzfseError::badBlockHeader},
        {"v1 L/M/D payload under 8 bytes", patched(v1, 24, {7}), LzfseError::badBlockHeader},
        {"LZFSE repeat distance in the first triple", withEnd(lzfseBlock("abcd", {{4, 4, 0}})),
         LzfseError::badDistance},
        {"LZFSE distance before the output", withEnd(lzfseFarDistance), LzfseError::badDistance},
        {"LZFSE literal-only triple at distance 0", withEnd(lzfseBlock("abcd", {{4, 0, 0}})),
         LzfseError::badDistance},
        {"LZFSE more literals than coded", withEnd(lzfseBlock("abcd", {{8, 0, 1}})), LzfseError::badPayload},
        {"LZFSE repeat distance of an earlier block", withEnd(lzfseRepeatFromEarlierBlock), LzfseError::badDistance},
        {"LZVN distance of an earlier block", withEnd(lzvnRepeatFromEarlierBlock), LzfseError::badDistance},
        // More than any writer spends on what the block outputs: refused from the header, before the payload.
        {"LZVN payload beyond its output's bound", withEnd(lzvnBlock(7, paddedLzvn(1024 + 4 * 7))),
         LzfseError::badBlockHeader},
        {"v1 block beyond its output's bound", paddedV1(v1, 4096 + 16 * 4096), LzfseError::badBlockHeader},
        {"two empty stored blocks in a row", withEnd(twoEmpty), LzfseError::badBlockHeader},
        {"an empty LZVN block after an empty stored one", withEnd(emptyThenEmptyLzvn), LzfseError::badBlockHeader},
    };
    for (const Case& c : cases) {
        const auto decoded = decodeBothWays(c.stream, kNoLimit);
        ASSERT_FALSE(decoded) << c.name;
        // The exact error is checked, not just the failure, so a new check placed before an
        // existing one can break a case by answering first.
        EXPECT_EQ(decoded.error(), c.error) << c.name << ": " << lzfseErrorText(decoded.error());
    }
}

TEST(Lzfse, CapsTheOutput) {
    const Bytes stream = readVector("records-1m.lzfse");
    const std::size_t size = readVector("records-1m.bin").size();
    // The cap is inclusive: the exact size passes, and one byte less is refused.
    EXPECT_TRUE(lzfseDecode(stream, size));
    const auto refused = lzfseDecode(stream, size - 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), LzfseError::outputTooLarge);

    // 40 blocks of 161 bytes that each claim 23 MB (as much as 10000 triples can make): refused from the
    // headers alone, and without a cap only the first block's claim is ever allocated before it fails.
    Bytes block = readVector("pattern-4k.lzfse");
    // Drops the 4-byte end mark so that copies of the block can follow each other.
    block.resize(block.size() - 4);
    // Lowest byte first, offsets 4 to 7 read 0x015EF3C0, a claim of 23,000,000 bytes, and offsets
    // 0x0D and 0x0E read 0x2710, or 10,000 triples. The triple count has to rise with the size, as
    // a size its triples could not make is refused as a bad header.
    for (auto [at, value] : {std::pair{4, 0xC0}, {5, 0xF3}, {6, 0x5E}, {7, 0x01}, {0x0D, 0x10}, {0x0E, 0x27}}) {
        block[at] = static_cast<std::uint8_t>(value);
    }
    Bytes bomb;
    for (int i = 0; i < 40; ++i) append(bomb, block);
    bomb = withEnd(bomb);
    // The cap is 67,108,864 bytes. Two claims come to 46,000,000 and fit; the third brings the sum
    // to 69,000,000 and is refused.
    const auto capped = decodeBothWays(bomb, 64 << 20);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error(), LzfseError::outputTooLarge);
    // All 40 claims add up to 920,000,000 bytes, which is below the limit used here, so the
    // framing passes and the first block's payload is what fails.
    const auto uncapped = decodeBothWays(bomb, kNoLimit);
    ASSERT_FALSE(uncapped);
    EXPECT_EQ(uncapped.error(), LzfseError::badPayload);
}

TEST(Lzfse, EveryTruncationIsAnError) {
    for (const char* name : {"rhyme-56", "text-2k", "pattern-4k", "synthetic-v1", "synthetic-all-kinds"}) {
        const Bytes stream = readVector(std::string(name) + ".lzfse");
        // Stops one byte short of the full length, so the cuts also fall inside the end mark. Each
        // prefix is decoded from its start, so the work grows with the square of the stream's
        // length; a large vector added here would be slow.
        for (std::size_t n = 0; n < stream.size(); ++n) {
            const Bytes prefix(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_FALSE(decodeBothWays(prefix, kNoLimit)) << name << " cut at " << n;
        }
    }
}

TEST(Lzfse, DamagedBytesNeverBreakTheDecoder) {
    // Flipping bytes all over streams of every block kind must give an error or some output of the
    // stream's size, and never read or write outside the buffers (the sanitizers watch).
    for (auto [name, step] : {std::pair{"synthetic-all-kinds", 3}, {"text-2k", 3}, {"json-64k", 17}}) {
        const Bytes stream = readVector(std::string(name) + ".lzfse");
        const std::size_t size = readVector(std::string(name) + ".bin").size();
        for (std::size_t at = 0; at < stream.size(); at += step) {
            // Changes the lowest bit, the highest bit and then all bits of the byte, so a size
            // field is off by a little in one run and by a lot in another.
            for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
                Bytes damaged = stream;
                damaged[at] ^= flip;
                // The 16 MiB cap limits how much memory a damaged size field can make the decoder
                // ask for.
                const auto decoded = decodeBothWays(damaged, 1 << 24);
                if (decoded) {
                    // The content may differ, since the format carries no checksum to notice a
                    // changed literal. The length may not, because every block must produce
                    // exactly the size it states.
                    EXPECT_EQ(decoded->size(), size) << name << " at " << at;
                }
            }
        }
    }
}

// Text full of random numbers (as snapshot timestamps are) is worth little as short matches: coded as
// literals its digits take under 4 bits each. Records of a fixed size repeat at one distance.
TEST(Lzfse, NumbersAndFixedRecordsCompressWell) {
    Rng rng(5);
    std::string numbers;
    while (numbers.size() < 600'000) {
        // All three numbers have nine digits, so each object takes 62 characters, 27 of them
        // random digits. A ratio of 3.7 leaves under 17 bytes for each object.
        numbers += "{\"modified\":" + std::to_string(600'000'000 + rng.next() % 130'000'000) +
                   ",\"oldest\":" + std::to_string(600'000'000 + rng.next() % 130'000'000) +
                   ",\"created\":" + std::to_string(500'000'000 + rng.next() % 230'000'000) + "},";
    }
    Bytes records;
    // A record is 4 bytes, the name and 6 small field values: 21 bytes while the number has four
    // digits. The size changes only when the number gains a digit, so the repeat distance holds
    // over long stretches.
    for (int i = 0; records.size() < 600'000; ++i) {
        const Bytes fields = rng.bytes(6);
        const std::string name = "Folder " + std::to_string(i);
        records.insert(records.end(), {0x00, 0x00, 0x05, static_cast<std::uint8_t>(name.size())});
        records.insert(records.end(), name.begin(), name.end());
        for (const std::uint8_t b : fields) records.push_back(b % 24);
    }
    struct Case {
        const char* name;
        Bytes input;
        double smallestRatio;
    };
    const Case cases[] = {{"numbers", text(numbers), 3.7}, {"records", records, 3.1}};
    for (const Case& c : cases) {
        const Bytes encoded = lzfseEncode(c.input);
        EXPECT_GE(static_cast<double>(c.input.size()) / static_cast<double>(encoded.size()), c.smallestRatio) << c.name;
        const auto decoded = lzfseDecode(encoded, c.input.size());
        ASSERT_TRUE(decoded) << c.name << ": " << lzfseErrorText(decoded.error());
        EXPECT_TRUE(*decoded == c.input) << c.name;
    }
}

// A large input is encoded in pieces that may run on any threads in any order: the stream must not depend
// on it, must read back whole, and an incompressible input still comes out as its stored bytes.
TEST(Lzfse, LargeInputsEncodeTheSameWhereverTheirPiecesRun) {
    Rng rng(11);
    Bytes records;
    // More than two pieces long, so the input crosses a piece's end twice and the last piece is a
    // short one.
    for (int i = 0; records.size() < 2 * lzfsePieceBytes + 300'000; ++i) {
        const std::string name = "Folder " + std::to_string(i);
        records.insert(records.end(), {0x01, 0x00, static_cast<std::uint8_t>(rng.next() % 7), static_cast<std::uint8_t>(name.size())});
        records.insert(records.end(), name.begin(), name.end());
        // Now and then a stretch of noise, one of them across the first piece's end.
        if (i % 5000 == 0 || (records.size() > lzfsePieceBytes - 3000 && records.size() < lzfsePieceBytes)) {
            append(records, rng.bytes(300));
        }
    }
    const Bytes noise = rng.bytes(lzfsePieceBytes + 5000);
    const Bytes* const inputs[] = {&records, &noise};

    // Pieces run last to first, each on a thread of its own.
    const LzfseTaskRunner backwards = [](std::size_t count, const std::function<void(std::size_t)>& task) {
        // The vector goes out of scope when the runner returns and joins its threads, so every
        // task is finished by then and the reference to the task stays valid for as long as a
        // thread uses it.
        std::vector<std::jthread> threads;
        // Testing before the decrement lets an unsigned index count down to 0: for 3 pieces it
        // gives 2, 1, 0. The index is captured by value because the loop goes on changing it.
        for (std::size_t i = count; i-- > 0;) threads.emplace_back([&task, i] { task(i); });
    };
    Bytes serial[2];
    for (std::size_t k = 0; k < 2; ++k) {
        serial[k] = lzfseEncode(*inputs[k]);
        // This form appends to what the buffer already holds. Starting with 4 bytes shows that the
        // stream does not depend on where in the buffer it begins, and the comparison skips them.
        Bytes threaded = text("FRWZ");
        lzfseEncode(*inputs[k], threaded, backwards);
        EXPECT_TRUE(Bytes(threaded.begin() + 4, threaded.end()) == serial[k]);
        const auto decoded = lzfseDecode(serial[k], inputs[k]->size());
        ASSERT_TRUE(decoded) << lzfseErrorText(decoded.error());
        EXPECT_TRUE(*decoded == *inputs[k]);
    }
    EXPECT_LT(serial[0].size() * 3, records.size());
    EXPECT_EQ(firstMagic(serial[1]), "bvx-");
    // Though the noise is longer than one piece, it costs a single 8-byte header and the 4-byte
    // end mark. One stored block for each piece would add 8 bytes for every further piece.
    EXPECT_EQ(serial[1].size(), noise.size() + 12);
}

TEST(Lzfse, AStreamReadAtOffsetsIsFramedFromItsHeadersAndReadABlockAtATime) {
    // A stream of many blocks, of a run of tiny ones and of one whose first block claims more than allowed.
    const Bytes records = readVector("records-1m.lzfse");
    Bytes tiny;
    // Each block is 8 bytes of header and 2 of data, 200,004 bytes with the end mark. The limit of
    // 16 reads for 20,000 blocks holds only if one read brings in many blocks.
    for (int i = 0; i < 20'000; ++i) append(tiny, storedBlock(text("ab")));
    tiny = withEnd(tiny);
    // The header claims almost 4 GiB from a payload of 100,000 bytes. Over a megabyte lies behind
    // it, so a reader that fetched the payload before judging the claim would go past the limit of
    // 1024 bytes.
    Bytes claiming = lzvnBlock(0xFFFFFFFF, Bytes(100'000, 0));
    append(claiming, Bytes(1 << 20, 0));
    struct Case {
        const char* name;
        const Bytes* stream;
        std::size_t maxOutput;
        std::uint64_t mostRead;
        int mostReads;
    };
    const auto framed = lzfseFraming(records, kNoLimit);
    ASSERT_TRUE(framed);
    // With only a few blocks, reading the whole stream at once would hardly differ from reading
    // block by block.
    ASSERT_GT(framed->blocks, 10u);
    const Case cases[] = {
        // Each block's first kilobyte while framing, then every byte once.
        {"many blocks", &records, kNoLimit, records.size() + framed->blocks * 2048,
         static_cast<int>(framed->blocks * 4 + 4)},
        // 200 KB of 10-byte blocks in windows of 64 KiB, twice.
        {"tiny blocks", &tiny, kNoLimit, 2 * tiny.size() + (256 << 10), 16},
        {"a block claiming too much", &claiming, 1 << 24, 1024, 1},
    };
    for (const Case& c : cases) {
        std::uint64_t bytesRead = 0;
        std::size_t largest = 0;
        int reads = 0;
        const LzfseReadAt read = [&](std::uint64_t offset, std::span<std::uint8_t> into) {
            // Counted before the range check, so a refused read weighs as much as one that
            // succeeds.
            ++reads;
            bytesRead += into.size();
            largest = std::max(largest, into.size());
            if (offset > c.stream->size() || into.size() > c.stream->size() - offset) return false;
            std::memcpy(into.data(), c.stream->data() + offset, into.size());
            return true;
        };
        const auto framing = lzfseFraming(c.stream->size(), read, c.maxOutput);
        if (framing) {
            const auto decoded = lzfseDecode(c.stream->size(), read, *framing);
            ASSERT_TRUE(decoded) << c.name;
            EXPECT_EQ(decoded->size(), framing->decodedBytes) << c.name;
            // No single read, in framing or decoding, may be larger than the amount of stream the
            // framing says will be held in memory. Whoever plans memory by that figure depends on
            // this.
            EXPECT_LE(largest, framing->heldStreamBytes()) << c.name;
        }
        EXPECT_LE(bytesRead, c.mostRead) << c.name;
        EXPECT_LE(reads, c.mostReads) << c.name;
    }
}

TEST(Lzfse, ADecodeToldToStopEndsBeforeItsNextBlockBothWays) {
    const Bytes stream = readVector("records-1m.lzfse");
    const Bytes expected = readVector("records-1m.bin");
    const auto framing = lzfseFraming(stream, kNoLimit);
    ASSERT_TRUE(framing);
    const LzfseReadAt read = [&stream](std::uint64_t offset, std::span<std::uint8_t> into) {
        if (offset > stream.size() || into.size() > stream.size() - offset) return false;
        std::memcpy(into.data(), stream.data() + offset, into.size());
        return true;
    };
    const auto blocks = static_cast<int>(framing->blocks);
    for (const bool fromReads : {false, true}) {
        SCOPED_TRACE(fromReads ? "read at offsets" : "in memory");
        // Gives both paths the same shape, so the checks below run unchanged on each. The framing
        // is made once, outside the loop, and used again for every decode through reads.
        const auto decode = [&](const LzfseStop& stop) {
            return fromReads ? lzfseDecode(stream.size(), read, *framing, stop) : lzfseDecode(stream, kNoLimit, stop);
        };
        int looks = 0;
        const auto whole = decode([&looks] {
            ++looks;
            return false;
        });
        ASSERT_TRUE(whole);
        EXPECT_TRUE(*whole == expected);
        // The framing's block count leaves out the end block, hence the one look more.
        EXPECT_EQ(looks, blocks + 1) << "a look before every block and before the end block";
        // The first look comes before any output. The last one comes before the end block, when
        // all the data is already decoded, and the result must still be an error and not the
        // finished bytes.
        for (const int stopAt : {1, 2, blocks / 2, blocks + 1}) {
            int seen = 0;
            const auto stopped = decode([&seen, stopAt] { return ++seen >= stopAt; });
            ASSERT_FALSE(stopped) << "told at look " << stopAt;
            EXPECT_EQ(stopped.error(), LzfseError::stopped);
            // The decoder must not ask again once it was told to stop: a further look would push
            // the count past the stopping point.
            EXPECT_EQ(seen, stopAt);
        }
    }
}

TEST(Lzfse, AStreamThatChangesBetweenItsFramingAndItsBlocksFails) {
    // The framing is read from one version and the blocks from another, as when a file is rewritten in
    // place between the two: blocks other than the framing stated fail, within the memory it set aside (the
    // sanitizers watch).
    const Bytes records = readVector("records-1m.lzfse");
    const Bytes text2k = readVector("text-2k.lzfse");
    // The two stored streams differ by 5 bytes in 3 MiB, so a small disagreement between framing
    // and block has to be noticed as surely as a large one, in both directions.
    const Bytes stored = withEnd(storedBlock(Bytes(3 << 20, 7)));
    const Bytes moreStored = withEnd(storedBlock(Bytes((3 << 20) + 5, 7)));
    struct Case {
        const char* name;
        const Bytes* framedFrom;
        const Bytes* readFrom;
    };
    const Case cases[] = {
        {"larger blocks", &text2k, &records},
        {"a longer output", &stored, &moreStored},
        {"a shorter output", &moreStored, &stored},
        {"stored where coded", &text2k, &stored},
        {"coded where stored", &stored, &records},
    };
    for (const Case& c : cases) {
        // The callback holds a reference, so the stream passed in must outlive it; here these are
        // the vectors declared at the top of the test.
        const auto readFrom = [](const Bytes& stream) {
            return LzfseReadAt([&stream](std::uint64_t offset, std::span<std::uint8_t> into) {
                if (offset > stream.size() || into.size() > stream.size() - offset) return false;
                std::memcpy(into.data(), stream.data() + offset, into.size());
                return true;
            });
        };
        const auto framing = lzfseFraming(c.framedFrom->size(), readFrom(*c.framedFrom), kNoLimit);
        ASSERT_TRUE(framing) << c.name;
        // The length belongs to the stream that was framed, while the bytes come from the other
        // one. Where that other stream is shorter, a read past its end is refused by the callback,
        // and this too must end as an error.
        const auto decoded = lzfseDecode(c.framedFrom->size(), readFrom(*c.readFrom), *framing);
        EXPECT_FALSE(decoded) << c.name;
    }
}
