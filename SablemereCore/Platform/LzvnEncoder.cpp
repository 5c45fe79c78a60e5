/*
 * Compresses an input into one LZVN block, using a hash table that keeps recent positions for each
 * three-byte key. The search walks the input once, picks the best candidate at each position and
 * holds it as pending until a later match shows whether to write it or replace it. A writer turns
 * the chosen matches, and the literals before them, into opcodes. Both sides share the writer's
 * previous distance: the search favours it because repeating it costs no distance bytes. The
 * header is filled in last, when the payload size is known.
 */
#include "SablemereCore/Platform/LzvnEncoder.hpp"

#include "SablemereCore/Platform/LzfseFormat.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <memory>

namespace sablemere::lzfse {

namespace {

constexpr int kHashBits = 14;
constexpr int kBucketSize = 4;
constexpr std::size_t kMaxWaitingLiterals = 400;
// The most a one-byte length can carry: 255 + 16.
constexpr std::size_t kMaxLiteralRun = 271;
// 6 << 8: the distance's high part shares the opcode's low three bits, where 6 and 7 mark other
// forms, so it must stay at 5 or less.
constexpr std::size_t kSmallDistanceLimit = 1536;
constexpr std::size_t kMediumDistanceLimit = 16384;
// Five bits of length plus the minimum of 3.
constexpr std::size_t kMaxMediumMatch = 34;

// The last four positions of a key, newest first. Keeping the four bytes found at each lets most
// mismatches be refused without reading the input there.
struct Bucket {
    std::uint32_t pos[kBucketSize];
    std::uint32_t value[kBucketSize];
};

struct Match {
    std::size_t start = 0;
    std::size_t end = 0;  // one past the last byte
    std::size_t distance = 0;
    // Match length minus the approximate opcode cost; used to compare candidates.
    long gain = 0;
    bool valid() const { return end > start; }
};

// Only the low three bytes take part, so that three-byte matches are found too.
inline std::uint32_t hashOf(std::uint32_t x) { return (((x & 0xFFFFFF) * 4161u) >> 12) & ((1u << kHashBits) - 1); }

inline std::size_t equalLeadingBytes(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t diff = a ^ b;
    // Words are little-endian, so the lowest differing bit lies in the first differing byte: a
    // diff of 0x00010000 has 16 trailing zeros, meaning 2 equal bytes.
    return diff == 0 ? 4 : static_cast<std::size_t>(std::countr_zero(diff)) >> 3;
}

class LzvnWriter {
public:
    LzvnWriter(const std::uint8_t* in, std::vector<std::uint8_t>& out) : in_(in), out_(out) {}

    void literals(std::size_t from, std::size_t count) {
        from = longLiterals(from, count);
        // A count of 0 must be skipped, since 0xE0 + 0 is the opcode of a long run.
        if (count > 0) smallLiterals(from, count);
    }

    // The literal run before the match, then the match; the opcode that carries both takes at most three
    // literals and 10 - 2L match bytes, the rest go into literal-only and match-only opcodes.
    void match(std::size_t literalStart, std::size_t start, std::size_t length, std::size_t distance) {
        std::size_t l = start - literalStart;
        std::size_t from = longLiterals(literalStart, l);
        if (l > 3) from = smallLiterals(from, l);
        std::size_t m = length;
        // With 1 literal and 20 match bytes, x is 8 and 12 remain for match-only opcodes. The
        // length must be at least 3, or x - 3 below would wrap.
        std::size_t x = std::min(m, 10 - 2 * l);
        m -= x;
        const auto lm = static_cast<std::uint8_t>((l << 6) | ((x - 3) << 3));
        if (distance == previousDistance_) {
            // Without literals, lm | 6 would collide with the end and no-operation codes (0x06,
            // 0x0E, 0x16), so the match-only opcode is used instead.
            if (l == 0) {
                out_.push_back(static_cast<std::uint8_t>(0xF0 + x));
            } else {
                out_.push_back(static_cast<std::uint8_t>(lm | 6));
                bytes(from, l);
            }
        } else if (distance < kSmallDistanceLimit) {
            out_.push_back(static_cast<std::uint8_t>(lm | (distance >> 8)));
            out_.push_back(static_cast<std::uint8_t>(distance & 0xFF));
            // The medium form costs the same three bytes as the large one, and is chosen just when
            // it takes in the whole match and so saves a further opcode.
            bytes(from, l);
        } else if (distance >= kMediumDistanceLimit || m == 0 || x + m > kMaxMediumMatch) {
            out_.push_back(static_cast<std::uint8_t>(lm | 7));
            out_.push_back(static_cast<std::uint8_t>(distance & 0xFF));
            out_.push_back(static_cast<std::uint8_t>(distance >> 8));
            bytes(from, l);
        } else {
            x += m;
            m = 0;
            // Distance 2000, 2 literals and length 20 give w = 8000 | 1 = 8001 and opcode 0xA0 |
            // 16 | 4 = 0xB4.
            const std::size_t w = (distance << 2) | ((x - 3) & 3);
            out_.push_back(static_cast<std::uint8_t>(0xA0 | (l << 3) | ((x - 3) >> 2)));
            out_.push_back(static_cast<std::uint8_t>(w & 0xFF));
            out_.push_back(static_cast<std::uint8_t>(w >> 8));
            bytes(from, l);
        }
        // These opcodes carry no distance; the decoder reuses the one from the opcode just
        // written.
        while (m > 15) {
            const std::size_t c = std::min(m, kMaxLiteralRun);
            out_.push_back(0xF0);
            out_.push_back(static_cast<std::uint8_t>(c - 16));
            m -= c;
        }
        if (m > 0) out_.push_back(static_cast<std::uint8_t>(0xF0 + m));
        previousDistance_ = distance;
    }

    void end() {
        static constexpr std::uint8_t kEnd[8] = {0x06, 0, 0, 0, 0, 0, 0, 0};
        out_.insert(out_.end(), kEnd, kEnd + 8);
    }

    std::size_t previousDistance() const { return previousDistance_; }

private:
    // Runs of more than 15 literals, 271 at most each; leaves `count` at 15 or less.
    std::size_t longLiterals(std::size_t from, std::size_t& count) {
        while (count > 15) {
            const std::size_t c = std::min(count, kMaxLiteralRun);
            out_.push_back(0xE0);
            out_.push_back(static_cast<std::uint8_t>(c - 16));
            bytes(from, c);
            from += c;
            count -= c;
        }
        return from;
    }
    std::size_t smallLiterals(std::size_t from, std::size_t& count) {
        out_.push_back(static_cast<std::uint8_t>(0xE0 + count));
        bytes(from, count);
        from += count;
        count = 0;
        return from;
    }

    void bytes(std::size_t from, std::size_t count) { out_.insert(out_.end(), in_ + from, in_ + from + count); }

    const std::uint8_t* in_;
    std::vector<std::uint8_t>& out_;
    // Has to follow the decoder's distance exactly. The starting 0 equals no real distance, so the
    // first match writes its own.
    std::size_t previousDistance_ = 0;
};

}  // namespace

// Positions and both header sizes are held in 32 bits, which bounds the input size.
void appendLzvnBlock(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
    assert(input.size() >= 8);
    const std::uint8_t* const in = input.data();
    const std::size_t n = input.size();
    const std::size_t blockBegin = out.size();
    out.resize(blockBegin + 12);

    // On the heap because of its size: 16384 buckets of 32 bytes are 512 KB.
    auto table = std::make_unique<std::array<Bucket, 1u << kHashBits>>();
    const std::uint32_t first = load32(in);
    for (Bucket& b : *table) {
        for (int k = 0; k < kBucketSize; ++k) {
            b.pos[k] = 0;
            // Unwritten slots name position 0 with its real bytes, so they need no special case:
            // they either match truly or fail the comparison.
            b.value[k] = first;
        }
    }

    LzvnWriter writer(in, out);
    std::size_t literalStart = 0;
    Match pending;

    const auto emit = [&](const Match& m) {
        writer.match(literalStart, m.start, m.end - m.start, m.distance);
        // The end may lie beyond `i`; the loop then skips the search up to it but still enters
        // those positions in the table.
        literalStart = m.end;
    };

    // The last eight positions are not searched, which keeps the 4-byte loads in range. An input
    // of 8 bytes goes out wholly as literals.
    for (std::size_t i = 0; i + 8 < n; ++i) {
        const std::uint32_t x = load32(in + i);
        Bucket& bucket = (*table)[hashOf(x)];
        if (i >= literalStart) {
            Match best;
            const auto tryCandidate = [&](std::size_t src, std::uint32_t srcValue) {
                const std::size_t distance = i - src;
                if (src >= i || distance > kMaxLzvnD) return;
                const std::size_t equal = equalLeadingBytes(x, srcValue);
                if (equal < 3) return;
                std::size_t end = i + equal;
                bool allEqual = equal == 4;
                // The bound leaves at least the last input byte outside any match.
                while (allEqual && end + 4 < n) {
                    const std::size_t k = equalLeadingBytes(load32(in + end), load32(in + end - distance));
                    end += k;
                    allEqual = k == 4;
                }
                std::size_t start = i;
                // Grows the match backwards over literals still waiting, but not into bytes
                // already written or before the start of the input.
                while (start > literalStart && start - distance > 0 && in[start - 1] == in[start - distance - 1]) {
                    --start;
                }
                const long length = static_cast<long>(end - start);
                // The cost is the opcode plus 0, 1 or 2 distance bytes. Seven bytes at the
                // previous distance gain 6 and so beat eight bytes at distance 2000, which gain 5.
                const long gain = distance == writer.previousDistance() ? length - 1
                                  : distance < kSmallDistanceLimit     ? length - 2
                                                                        : length - 3;
                if (!best.valid() || gain > best.gain || (gain == best.gain && end > best.end + 1)) {
                    best = {start, end, distance, gain};
                }
            };
            for (int k = 0; k < kBucketSize; ++k) tryCandidate(bucket.pos[k], bucket.value[k]);
            const std::size_t previous = writer.previousDistance();
            // The buckets may no longer hold this position, yet it is the cheapest to encode, so
            // it is tried each time.
            if (previous != 0 && previous <= i) tryCandidate(i - previous, load32(in + i - previous));

            if (!best.valid()) {
                if (i - literalStart >= kMaxWaitingLiterals) {
                    if (pending.valid()) {
                        emit(pending);
                        pending = {};
                    } else {
                        // One full opcode's worth goes out; of 400 waiting literals 129 stay,
                        // within reach of a later match's backward growth.
                        writer.literals(literalStart, kMaxLiteralRun);
                        literalStart += kMaxLiteralRun;
                    }
                }
            } else if (!pending.valid()) {
                pending = best;
            } else if (pending.end <= best.start) {
                // No overlap, so both can be kept: the older is written and the newer waits in its
                // place.
                emit(pending);
                pending = best;
            } else {
                // Overlapping matches exclude each other. The larger gain is written, the pending
                // one on a tie, and the other is dropped.
                emit(best.gain > pending.gain ? best : pending);
                pending = {};
            }
        }
        // Shifts from the oldest slot down so that no entry is overwritten before it has moved.
        for (int k = kBucketSize - 1; k > 0; --k) {
            bucket.pos[k] = bucket.pos[k - 1];
            bucket.value[k] = bucket.value[k - 1];
        }
        bucket.pos[0] = static_cast<std::uint32_t>(i);
        bucket.value[0] = x;
    }
    // A match still pending at the end is dropped: its bytes go out as literals.
    writer.literals(literalStart, n - literalStart);
    writer.end();

    // Fetched only now, because appending the payload may have moved the vector's storage.
    std::uint8_t* header = out.data() + blockBegin;
    store32(header, kMagicLzvn);
    store32(header + 4, static_cast<std::uint32_t>(n));
    // The payload size includes the end instruction but not the 12 header bytes.
    store32(header + 8, static_cast<std::uint32_t>(out.size() - blockBegin - 12));
}

}  // namespace sablemere::lzfse
