/*
 * Converts block headers between their byte layouts and LzfseBlockHeader. Both directions walk the
 * frequencies through forEachFrequency, so one fixed order links reader, size calculation and
 * writer. Parsing picks a layout by the magic, fills the same struct from either, then applies
 * shared range checks before the result is returned. Writing has an order: the frequencies give
 * the header size, which places the payloads, and the fixed fields come last because they hold
 * payload sizes and final states.
 */
#include "SablemereCore/Platform/LzfseBlockHeader.hpp"

#include "SablemereCore/Platform/LzfseFormat.hpp"
#include "SablemereCore/Platform/LzfseFse.hpp"

#include <numeric>

namespace sablemere::lzfse {

namespace {

// The frequencies in the order the tables are coded.
template <class Visit> void forEachFrequency(LzfseBlockHeader& h, Visit visit) {
    for (auto& f : h.lFreq) visit(f);
    for (auto& f : h.mFreq) visit(f);
    for (auto& f : h.dFreq) visit(f);
    for (auto& f : h.literalFreq) visit(f);
}
template <class Visit> void forEachFrequency(const LzfseBlockHeader& h, Visit visit) {
    for (auto f : h.lFreq) visit(f);
    for (auto f : h.mFreq) visit(f);
    for (auto f : h.dFreq) visit(f);
    for (auto f : h.literalFreq) visit(f);
}

// When encoding, `value` is the bit pattern to write; when decoding, it is the frequency itself.
// `bits` is the code's length in both cases.
struct FrequencyCode {
    unsigned bits;
    std::uint32_t value;
};

// Small values take short codes: most frequencies of a table are 0 or small.
FrequencyCode frequencyCode(std::uint32_t v) {
    // The low bits are a tag that gives the length: 0, 01, 011, 0111 or 1111, with the offset
    // within the range above it. For example, 6 becomes 3 + (2 << 3) = 19 in 5 bits; reading back,
    // 19 & 7 is 3 and 4 + (19 >> 3) is 6.
    if (v < 2) return {2, v << 1};
    if (v < 4) return {3, 1 + ((v - 2) << 2)};
    if (v < 8) return {5, 3 + ((v - 4) << 3)};
    if (v < 24) return {8, 7 + ((v - 8) << 4)};
    return {14, 15 + ((v - 24) << 4)};
}

// Decodes one code from the 14 bits at the front of `x`.
FrequencyCode decodeFrequency(std::uint32_t x) {
    if ((x & 1) == 0) return {2, (x >> 1) & 1};
    if ((x & 3) == 1) return {3, 2 + ((x >> 2) & 1)};
    if ((x & 7) == 3) return {5, 4 + ((x >> 3) & 3)};
    if ((x & 15) == 7) return {8, 8 + ((x >> 4) & 15)};
    // Ten offset bits follow the tag 1111, so the largest frequency that can be coded is 24 + 1023
    // = 1047.
    return {14, 24 + ((x >> 4) & 1023)};
}

// Fills all the frequencies from the bytes in [p, end), low bits first. `acc` holds `count` unread
// bits, the next one lowest.
bool decodeTables(const std::uint8_t* p, const std::uint8_t* end, LzfseBlockHeader& h) {
    if (p == end) return true;  // no tables: every frequency is zero
    std::uint64_t acc = 0;
    int count = 0;
    bool ok = true;
    forEachFrequency(h, [&](std::uint16_t& f) {
        // Up to 56 held bits leave room for a whole byte in `acc`. After the loop fewer than 14
        // bits, the longest code, can be left only when the input has run out.
        while (count <= 56 && p < end) {
            acc |= std::uint64_t{*p++} << count;
            count += 8;
        }
        const FrequencyCode code = decodeFrequency(static_cast<std::uint32_t>(acc & 0x3FFF));
        // Past the end of the input `acc` supplies zeros, so a code can look complete when it is
        // not; its length against `count` tells. The return leaves only the lambda: the walk goes
        // on, but `ok` stays false.
        if (static_cast<int>(code.bits) > count) {
            ok = false;
            return;
        }
        acc >>= code.bits;
        count -= static_cast<int>(code.bits);
        f = static_cast<std::uint16_t>(code.value);
    });
    // The tables must fill the header up to its last byte, which only holds padding after them.
    return ok && p == end && count < 8;
}

// A smaller sum passes too, which an absent set of tables needs. 256 frequencies of 65535 still
// fit the 32-bit total.
template <std::size_t N> bool sumAtMost(const std::array<std::uint16_t, N>& freq, std::uint32_t limit) {
    return std::accumulate(freq.begin(), freq.end(), std::uint32_t{0}) <= limit;
}

// Keeps states and frequency sums within the decoder's fixed-size tables, and the literal count
// within its buffer. Payload sizes are compared with the stream by the caller.
bool fieldsInRange(const LzfseBlockHeader& h) {
    if (h.nLiterals > kMaxLiteralsPerBlock || h.nMatches > kMaxMatchesPerBlock) return false;
    // A `bvx1` header stores these as full 32-bit numbers, so any value can arrive; the 3-bit
    // fields of `bvx2` give -7 to 0 by themselves.
    if (h.literalBits < -7 || h.literalBits > 0 || h.lmdBits < -7 || h.lmdBits > 0) return false;
    for (auto s : h.literalStates) {
        if (s >= (1u << kLiteralStatesLog)) return false;
    }
    if (h.lState >= (1u << kLStatesLog) || h.mState >= (1u << kMStatesLog) || h.dState >= (1u << kDStatesLog)) {
        return false;
    }
    if (!sumAtMost(h.lFreq, 1u << kLStatesLog) || !sumAtMost(h.mFreq, 1u << kMStatesLog) ||
        !sumAtMost(h.dFreq, 1u << kDStatesLog) || !sumAtMost(h.literalFreq, 1u << kLiteralStatesLog)) {
        return false;
    }
    // The L/M/D stream always starts with 8 zero bytes; its reader relies on them.
    if (h.nLmdPayloadBytes < 8) return false;
    // Each triple outputs at most its literals and kMaxM match bytes: a block claiming more is damaged, and
    // rejecting it here keeps a tiny stream from asking for a huge output buffer.
    return h.nRawBytes <= std::uint64_t{h.nLiterals} + std::uint64_t{h.nMatches} * kMaxM;
}

// The caller has already made sure that kV1HeaderSize bytes are readable. Frequencies are plain
// 16-bit values here: 360 of them from offset 50 end at offset 770.
void parseV1(const std::uint8_t* b, LzfseBlockHeader& h) {
    h.nRawBytes = load32(b + 4);
    h.nLiterals = load32(b + 12);
    h.nMatches = load32(b + 16);
    h.nLiteralPayloadBytes = load32(b + 20);
    h.nLmdPayloadBytes = load32(b + 24);
    h.literalBits = static_cast<std::int32_t>(load32(b + 28));
    for (int j = 0; j < 4; ++j) h.literalStates[j] = load16(b + 32 + 2 * j);
    h.lmdBits = static_cast<std::int32_t>(load32(b + 40));
    h.lState = load16(b + 44);
    h.mState = load16(b + 46);
    h.dState = load16(b + 48);
    const std::uint8_t* p = b + 50;
    forEachFrequency(h, [&](std::uint16_t& f) {
        f = load16(p);
        p += 2;
    });
    h.headerSize = kV1HeaderSize;
}

std::uint32_t bitsOf(std::uint64_t word, int first, int count) {
    return static_cast<std::uint32_t>((word >> first) & lowMask(static_cast<unsigned>(count)));
}

// The counts are 20 bits wide and so can exceed the block limits; fieldsInRange has to run
// afterwards.
void parseV2Fields(const std::uint8_t* b, LzfseBlockHeader& h) {
    h.nRawBytes = load32(b + 4);
    const std::uint64_t w0 = load64(b + 8);
    const std::uint64_t w1 = load64(b + 16);
    const std::uint64_t w2 = load64(b + 24);
    h.nLiterals = bitsOf(w0, 0, 20);
    h.nLiteralPayloadBytes = bitsOf(w0, 20, 20);
    h.nMatches = bitsOf(w0, 40, 20);
    // Stored with 7 added to stay non-negative: a field of 4 means -3.
    h.literalBits = static_cast<std::int32_t>(bitsOf(w0, 60, 3)) - 7;
    for (int j = 0; j < 4; ++j) h.literalStates[j] = static_cast<std::uint16_t>(bitsOf(w1, 10 * j, 10));
    h.nLmdPayloadBytes = bitsOf(w1, 40, 20);
    h.lmdBits = static_cast<std::int32_t>(bitsOf(w1, 60, 3)) - 7;
    h.headerSize = bitsOf(w2, 0, 32);
    h.lState = static_cast<std::uint16_t>(bitsOf(w2, 32, 10));
    h.mState = static_cast<std::uint16_t>(bitsOf(w2, 42, 10));
    h.dState = static_cast<std::uint16_t>(bitsOf(w2, 52, 10));
}

}  // namespace

// With the whole rest of the stream at hand, `front` and `room` have the same length.
Expected<LzfseBlockHeader, LzfseError> parseLzfseBlockHeader(std::span<const std::uint8_t> block) {
    return parseLzfseBlockHeader(block, block.size());
}

Expected<LzfseBlockHeader, LzfseError> parseLzfseBlockHeader(std::span<const std::uint8_t> front, std::uint64_t room) {
    static_assert(lzfseLongestHeader >= kV1HeaderSize && lzfseLongestHeader >= kV2FixedHeaderSize + 630 + 8);
    LzfseBlockHeader h;
    const std::uint8_t* b = front.data();
    // Both layouts are at least this long, so the magic and the fixed `bvx2` fields can be read
    // after this one test.
    if (front.size() < kV2FixedHeaderSize) return Unexpected{LzfseError::truncated};
    const std::uint32_t magic = load32(b);
    // Any magic other than `bvx1` is read as `bvx2`, so callers tell block types apart beforehand.
    if (magic == kMagicV1) {
        if (front.size() < kV1HeaderSize) return Unexpected{LzfseError::truncated};
        parseV1(b, h);
    } else {
        parseV2Fields(b, h);
        // A smaller size would put the tables' end before their start.
        if (h.headerSize < kV2FixedHeaderSize) return Unexpected{LzfseError::badBlockHeader};
        if (h.headerSize > room) return Unexpected{LzfseError::truncated};
        // A header longer than the front seen holds more than its tables can fill, as the whole would show.
        if (h.headerSize > front.size() || !decodeTables(b + kV2FixedHeaderSize, b + h.headerSize, h)) {
            return Unexpected{LzfseError::badBlockHeader};
        }
    }
    if (!fieldsInRange(h)) return Unexpected{LzfseError::badBlockHeader};
    // The sum is taken in 64 bits, so three large 32-bit sizes cannot wrap round and appear to
    // fit.
    if (h.blockSize() > room) return Unexpected{LzfseError::truncated};
    return h;
}

// Only the frequencies of `header` are used, so it can run before any other field is set. If all
// 360 are zero, the codes take 720 bits, or 90 bytes.
std::uint32_t lzfseV2HeaderSize(const LzfseBlockHeader& header) {
    std::uint32_t bits = 0;
    forEachFrequency(header, [&](std::uint16_t f) { bits += frequencyCode(f).bits; });
    return kV2FixedHeaderSize + (bits + 7) / 8;
}

// Values are not masked, so each must fit its field or it would spill into the next one. The
// layout mirrors parseV2Fields.
void writeLzfseV2Fields(const LzfseBlockHeader& h, std::uint8_t* b) {
    // Widens to 64 bits before shifting; a 32-bit value cannot be shifted by 40 or more.
    const auto u = [](std::uint64_t v) { return v; };
    const std::uint64_t w0 = u(h.nLiterals) | u(h.nLiteralPayloadBytes) << 20 | u(h.nMatches) << 40 |
                             u(static_cast<std::uint32_t>(h.literalBits + 7)) << 60;
    std::uint64_t w1 = u(h.nLmdPayloadBytes) << 40 | u(static_cast<std::uint32_t>(h.lmdBits + 7)) << 60;
    for (int j = 0; j < 4; ++j) w1 |= u(h.literalStates[j]) << (10 * j);
    const std::uint64_t w2 = u(h.headerSize) | u(h.lState) << 32 | u(h.mState) << 42 | u(h.dState) << 52;
    store32(b, kMagicV2);
    store32(b + 4, h.nRawBytes);
    store64(b + 8, w0);
    store64(b + 16, w1);
    store64(b + 24, w2);
}

void writeLzfseV2Tables(const LzfseBlockHeader& header, std::uint8_t* block) {
    ForwardBitWriter out(block + kV2FixedHeaderSize);
    forEachFrequency(header, [&](std::uint16_t f) {
        const FrequencyCode code = frequencyCode(f);
        out.write(code.value, code.bits);
        out.flush();
    });
    // Neither the bit count nor the returned size is kept: lzfseV2HeaderSize derives the size from
    // the same codes, and the reader accepts up to 7 padding bits.
    int bits = 0;
    out.finish(bits);
}

}  // namespace sablemere::lzfse
