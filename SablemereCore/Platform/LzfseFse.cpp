/*
 * Turns symbol frequencies into the state tables of the LZFSE entropy coder and scales raw counts
 * to such frequencies. The two decoder builders share one walk that hands out states in symbol
 * order. The encoder builder adds up offsets in that same order with the same bit counts, so a
 * change to the walk has to be made there too, or streams stop decoding. On the encoding side the
 * counts are scaled first, because the tables need frequencies that sum to the number of states.
 */
#include "SablemereCore/Platform/LzfseFse.hpp"

#include <algorithm>
#include <bit>

namespace sablemere::lzfse {

namespace {

int floorLog2(std::uint32_t x) { return std::bit_width(x) - 1; }

// Walks the states symbol by symbol, calling visit(state, symbol, nbits, base) for each owned state;
// returns the number of states handed out.
template <class Visit> std::uint32_t forEachState(std::span<const std::uint16_t> freq, int statesLog, Visit visit) {
    const std::uint32_t n = 1u << statesLog;
    std::uint32_t state = 0;
    for (std::size_t symbol = 0; symbol < freq.size(); ++symbol) {
        const std::uint32_t f = freq[symbol];
        if (f == 0) continue;
        if (f > n - state) break;  // damaged table: never hand out states past the end
        // A symbol with frequency f owns f states, and their target ranges together cover all n
        // states once. With n = 64 and f = 5, k is 4 and j0 is 3: the first three states read 4
        // bits from bases 16, 32 and 48, the last two read 3 bits from bases 0 and 8.
        const int k = statesLog - floorLog2(f);
        const std::uint32_t j0 = ((2 * n) >> k) - f;
        for (std::uint32_t j = 0; j < f; ++j, ++state) {
            if (j < j0) {
                visit(state, symbol, k, ((f + j) << k) - n);
            } else {
                visit(state, symbol, k - 1, (j - j0) << (k - 1));
            }
        }
    }
    return state;
}

}  // namespace

void buildLiteralDecoderTable(std::span<const std::uint16_t> freq, int statesLog, FseLiteralEntry* table) {
    const std::uint32_t used = forEachState(freq, statesLog, [&](std::uint32_t state, std::size_t symbol, int nbits,
                                                                 std::uint32_t base) {
        table[state] = {static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(nbits),
                        static_cast<std::uint16_t>(base)};
    });
    for (std::uint32_t state = used; state < (1u << statesLog); ++state) table[state] = {0, 0, 0};
}

void buildValueDecoderTable(std::span<const std::uint16_t> freq, int statesLog, const std::uint8_t* extraBits,
                            const std::uint32_t* valueBase, FseValueEntry* table) {
    const std::uint32_t used = forEachState(freq, statesLog, [&](std::uint32_t state, std::size_t symbol, int nbits,
                                                                 std::uint32_t base) {
        table[state] = {static_cast<std::uint8_t>(nbits + extraBits[symbol]), extraBits[symbol],
                        static_cast<std::uint16_t>(base), valueBase[symbol]};
    });
    for (std::uint32_t state = used; state < (1u << statesLog); ++state) table[state] = {0, 0, 0, 0};
}

void buildEncoderTable(std::span<const std::uint16_t> freq, int statesLog, FseEncoderSymbol* symbols) {
    const std::uint32_t n = 1u << statesLog;
    std::uint32_t offset = 0;
    for (std::size_t symbol = 0; symbol < freq.size(); ++symbol) {
        const std::uint32_t f = freq[symbol];
        if (f == 0) {
            symbols[symbol] = {0, 0, 0};
            continue;
        }
        // Mirrors the decoder's split. With n = 64 and f = 5 the threshold is 80 - 64 = 16: from
        // state 20 the encoder writes 4 bits (value 4) and moves to offset + (84 >> 4) - 5 =
        // offset, whose decoder base 16 plus 4 gives 20 again.
        const int k = statesLog - floorLog2(f);
        symbols[symbol] = {static_cast<std::int16_t>(static_cast<int>(offset) - static_cast<int>(f)),
                           static_cast<std::uint16_t>((f << k) - n), static_cast<std::uint8_t>(k)};
        offset += f;
    }
}

void normaliseCounts(std::span<const std::uint32_t> counts, int statesLog, std::span<std::uint16_t> freq) {
    const std::uint32_t n = 1u << statesLog;
    std::uint32_t total = 0;
    for (std::uint32_t c : counts) total += c;
    // 2^31 / total as a 32-bit reciprocal: c * q < 2^32 for every c <= total, and ((c * q) >> shift + 1) >> 1
    // rounds c * n / total.
    const std::uint32_t q = total > 0 ? static_cast<std::uint32_t>((std::uint64_t{1} << 31) / total) : 0;
    const int shift = 30 - statesLog;
    int sum = 0;
    for (std::size_t s = 0; s < counts.size(); ++s) {
        // With counts 3 and 1 and 64 states, q is 2^29 and shift 24, so the frequencies come out
        // as 48 and 16.
        std::uint32_t f = (((counts[s] * q) >> shift) + 1) >> 1;
        // A used symbol with frequency 0 would own no state and could not be encoded.
        if (f == 0 && counts[s] > 0) f = 1;
        freq[s] = static_cast<std::uint16_t>(f);
        sum += static_cast<int>(f);
    }
    const int remaining = static_cast<int>(n) - sum;
    std::size_t largest = 0;
    for (std::size_t s = 1; s < counts.size(); ++s) {
        if (freq[s] > freq[largest]) largest = s;
    }
    // Leftover states (remaining > 0) pass this test whatever their number. If all counts are 0,
    // symbol 0 therefore receives every state.
    if (-remaining < (freq[largest] >> 2)) {
        // A small miss is absorbed by the most frequent symbol.
        freq[largest] = static_cast<std::uint16_t>(freq[largest] + remaining);
        return;
    }
    // Rounding many rare symbols up to 1 overshot: shave every symbol, gently first.
    int excess = -remaining;
    // The passes take an eighth, a quarter, a half and then all of what each symbol has above 1,
    // so no used symbol drops to 0.
    for (int s = 3; excess > 0 && s >= 0; --s) {
        for (std::size_t i = 0; i < counts.size() && excess > 0; ++i) {
            // Unused symbols must be skipped as well: (0 - 1) >> s is -1, which would give them a
            // state.
            if (freq[i] <= 1) continue;
            const int take = std::min((freq[i] - 1) >> s, excess);
            freq[i] = static_cast<std::uint16_t>(freq[i] - take);
            excess -= take;
        }
    }
}

}  // namespace sablemere::lzfse
