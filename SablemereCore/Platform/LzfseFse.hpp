#pragma once
#include "SablemereCore/Platform/LzfseFormat.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The finite-state entropy coder of LZFSE blocks: normalised frequencies, the tables of both directions
// and the two bit streams. Internal to the codec.

namespace sablemere::lzfse {

/// One decoder state of the literal table: emit `symbol`, read `nbits` bits b, go to state base + b.
struct FseLiteralEntry {
    std::uint8_t symbol;
    std::uint8_t nbits;
    std::uint16_t base;
};

/// One decoder state of an L, M or D table, with the symbol's extra bits folded in: read `totalBits`; the
/// high `totalBits - extraBits` of them advance the state, the low `extraBits` add to `valueBase`.
struct FseValueEntry {
    std::uint8_t totalBits;
    std::uint8_t extraBits;
    std::uint16_t stateBase;
    std::uint32_t valueBase;
};

/// Per symbol: how the encoder leaves a state (see fseEncode).
struct FseEncoderSymbol {
    std::int16_t stateDelta;  // first state of the symbol minus its frequency
    std::uint16_t threshold;  // states at or above it write `k` bits, the others k - 1
    std::uint8_t k;
};

/// Fills `table` (1 << statesLog entries). States are handed out in symbol order; states beyond the sum of
/// the frequencies (only in damaged input) read nothing and return to state 0. The sum must not exceed the
/// table size.
void buildLiteralDecoderTable(std::span<const std::uint16_t> freq, int statesLog, FseLiteralEntry* table);
void buildValueDecoderTable(std::span<const std::uint16_t> freq, int statesLog, const std::uint8_t* extraBits,
                            const std::uint32_t* valueBase, FseValueEntry* table);
void buildEncoderTable(std::span<const std::uint16_t> freq, int statesLog, FseEncoderSymbol* symbols);

/// Scales `counts` to frequencies that sum to 1 << statesLog, keeping every used symbol at 1 or more.
void normaliseCounts(std::span<const std::uint32_t> counts, int statesLog, std::span<std::uint16_t> freq);

/// The low `n` bits set, for n from 0 to 63: a load instead of a variable shift in the decoders' loops.
inline constexpr std::array<std::uint64_t, 64> kMasks = [] {
    std::array<std::uint64_t, 64> masks{};
    for (unsigned n = 0; n < masks.size(); ++n) masks[n] = (std::uint64_t{1} << n) - 1;
    return masks;
}();

/// Reads a bit stream from its end toward its start: the last field written is the first read.
/// Holds the unread bits in the low `count` bits of `acc`, a copy of the 8 bytes at `ptr`.
class BackwardBitReader {
public:
    /// `bits` (-7 ... 0) is minus the number of padding bits at the top of the last byte. Needs 8 readable
    /// bytes at `end - 8` and one at `end` (the caller guarantees both). False if the padding is not zero.
    bool init(const std::uint8_t* end, int bits) {
        if (bits < 0) {
            ptr_ = end - 8;
            count_ = 64 + bits;
        } else {
            ptr_ = end - 7;
            count_ = 56;
        }
        acc_ = load64(ptr_);
        // With bits == 0 the top byte of acc_ lies past the payload and is not looked at.
        return bits == 0 || (acc_ >> count_) == 0;
    }

    /// Tops the reader up to at least 56 bits; false if that would load bytes before `limit`.
    bool refill(const std::uint8_t* limit) {
        const int k = (63 - count_) >> 3;
        const std::uint8_t* p = ptr_ - k;
        if (p < limit) return false;
        ptr_ = p;
        count_ += 8 * k;
        acc_ = load64(ptr_);
        return true;
    }

    /// Takes `n` bits (n <= count). The caller refills often enough.
    std::uint64_t read(unsigned n) {
        count_ -= static_cast<int>(n);
        return (acc_ >> count_) & kMasks[n];
    }

    /// Takes four fields at once, `n[0]` first (their sum <= count): the shifts do not wait on each other.
    void read4(const unsigned (&n)[4], std::uint64_t (&out)[4]) {
        const int c0 = count_ - static_cast<int>(n[0]);
        const int c1 = c0 - static_cast<int>(n[1]);
        const int c2 = c1 - static_cast<int>(n[2]);
        const int c3 = c2 - static_cast<int>(n[3]);
        out[0] = (acc_ >> c0) & kMasks[n[0]];
        out[1] = (acc_ >> c1) & kMasks[n[1]];
        out[2] = (acc_ >> c2) & kMasks[n[2]];
        out[3] = (acc_ >> c3) & kMasks[n[3]];
        count_ = c3;
    }

    /// Valid bits not yet read, measured from `start` (negative once reads went before it).
    std::ptrdiff_t remainingBits(const std::uint8_t* start) const { return (ptr_ - start) * 8 + count_; }

private:
    const std::uint8_t* ptr_ = nullptr;
    std::uint64_t acc_ = 0;
    int count_ = 0;
};

/// Writes fields forward, least significant bit first.
class ForwardBitWriter {
public:
    explicit ForwardBitWriter(std::uint8_t* out) : start_(out), ptr_(out) {}

    /// `value` < 2^n; at most 64 - 7 bits between flushes.
    void write(std::uint64_t value, unsigned n) {
        acc_ |= value << count_;
        count_ += n;
    }
    /// Moves whole bytes out; writes 8 bytes at the current position.
    void flush() {
        store64(ptr_, acc_);
        const unsigned bytes = count_ >> 3;  // at most 7: count_ stays below 64
        ptr_ += bytes;
        acc_ >>= 8 * bytes;
        count_ &= 7;
    }
    /// Pads the last byte with zeros; returns the stream's size and sets `bits` to minus the padding.
    std::size_t finish(int& bits) {
        flush();
        if (count_ > 0) {
            store64(ptr_, acc_);
            ++ptr_;
            bits = static_cast<int>(count_) - 8;
        } else {
            bits = 0;
        }
        acc_ = 0;
        count_ = 0;
        return static_cast<std::size_t>(ptr_ - start_);
    }

private:
    std::uint8_t* start_;
    std::uint8_t* ptr_;
    std::uint64_t acc_ = 0;
    unsigned count_ = 0;
};

/// Encodes one symbol from `state` (0 <= state < N = 1 << statesLog), writing the state's low bits.
inline void fseEncode(std::uint32_t& state, const FseEncoderSymbol& s, int statesLog, ForwardBitWriter& out) {
    const unsigned n = s.k - (state < s.threshold ? 1u : 0u);
    out.write(state & lowMask(n), n);
    state = static_cast<std::uint32_t>(s.stateDelta + static_cast<int>(((1u << statesLog) + state) >> n));
}

}  // namespace sablemere::lzfse
