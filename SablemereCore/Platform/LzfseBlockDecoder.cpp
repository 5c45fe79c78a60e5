/*
 * Decodes one LZFSE block into the output at a given position. The decoder tables are rebuilt from
 * the block's own frequencies, then all literals are unpacked into a buffer, and then the L, M, D
 * triples are replayed: L bytes from that buffer, then M bytes from D back in the output. Both bit
 * streams are read backward from their ends. Tables and literals live in the decoder object, so it
 * can serve block after block, but not two at once.
 */
#include "SablemereCore/Platform/LzfseBlockDecoder.hpp"

#include "SablemereCore/Platform/LzfseFormat.hpp"

namespace sablemere::lzfse {

namespace {

struct DTables {
    std::uint8_t extraBits[kDSymbols];
    std::uint32_t base[kDSymbols];
};

// Tabulates the D symbols at compile time, so that D can use the same table builder as L and M,
// which takes arrays.
constexpr DTables makeDTables() {
    DTables t{};
    for (int s = 0; s < kDSymbols; ++s) {
        t.extraBits[s] = dExtraBits(s);
        t.base[s] = dBase(s);
    }
    return t;
}

constexpr DTables kD = makeDTables();

// One read fetches the bits of both the next state and the value. The upper bits advance the state
// and the low `extraBits` bits add to the value: with 2 extra bits, a read of 22 (binary 10110)
// adds 5 to `stateBase` and 2 to `valueBase`.
inline std::uint32_t valueStep(const FseValueEntry* table, std::uint32_t& state, BackwardBitReader& in) {
    const FseValueEntry e = table[state];
    const std::uint64_t bits = in.read(e.totalBits);
    state = e.stateBase + static_cast<std::uint32_t>(bits >> e.extraBits);
    return e.valueBase + static_cast<std::uint32_t>(bits & kMasks[e.extraBits]);
}

}  // namespace

bool LzfseBlockDecoder::decodeLiterals(const LzfseBlockHeader& h, const std::uint8_t* block) {
    const std::uint8_t* const start = block + h.headerSize;
    const std::uint8_t* const end = start + h.nLiteralPayloadBytes;
    BackwardBitReader in;
    if (!in.init(end, h.literalBits)) return false;
    // The stream has no leading padding: near its start the reader loads header bytes, which it may hold
    // but never consume (checked once at the end).
    const std::uint8_t* const limit = start - 8;
    const FseLiteralEntry* const table = literalTable_.data();
    // Four interleaved states each yield every fourth literal: `s0` gives indices 0, 4, 8. A pass
    // writes four bytes at once, so the buffer needs room for the count rounded up to four.
    std::uint32_t s0 = h.literalStates[0], s1 = h.literalStates[1], s2 = h.literalStates[2],
                  s3 = h.literalStates[3];
    std::uint8_t* lit = literals_.data();
    for (std::uint32_t i = 0; i < h.nLiterals; i += 4) {
        if (!in.refill(limit)) return false;
        // The four states' entries are looked up together and their bits taken in one step.
        const FseLiteralEntry e[4] = {table[s0], table[s1], table[s2], table[s3]};
        const unsigned n[4] = {e[0].nbits, e[1].nbits, e[2].nbits, e[3].nbits};
        std::uint64_t bits[4];
        in.read4(n, bits);
        lit[i + 0] = e[0].symbol;
        lit[i + 1] = e[1].symbol;
        lit[i + 2] = e[2].symbol;
        lit[i + 3] = e[3].symbol;
        s0 = e[0].base + static_cast<std::uint32_t>(bits[0]);
        s1 = e[1].base + static_cast<std::uint32_t>(bits[1]);
        s2 = e[2].base + static_cast<std::uint32_t>(bits[2]);
        s3 = e[3].base + static_cast<std::uint32_t>(bits[3]);
    }
    return in.remainingBits(start) >= 0;
}

Expected<void, LzfseError> LzfseBlockDecoder::decode(const LzfseBlockHeader& h, const std::uint8_t* block,
                                                     std::uint8_t* out, std::size_t outPos) {
    buildLiteralDecoderTable(h.literalFreq, kLiteralStatesLog, literalTable_.data());
    buildValueDecoderTable(h.lFreq, kLStatesLog, kLExtraBits, kLBase, lTable_.data());
    buildValueDecoderTable(h.mFreq, kMStatesLog, kMExtraBits, kMBase, mTable_.data());
    buildValueDecoderTable(h.dFreq, kDStatesLog, kD.extraBits, kD.base, dTable_.data());

    if (!decodeLiterals(h, block)) return Unexpected{LzfseError::badPayload};

    const std::uint8_t* const start = block + h.headerSize + h.nLiteralPayloadBytes;
    const std::uint8_t* const end = start + h.nLmdPayloadBytes;
    BackwardBitReader in;
    if (!in.init(end, h.lmdBits)) return Unexpected{LzfseError::badPayload};

    std::uint32_t l = h.lState, m = h.mState, d = h.dState;
    // Zero until a triple states a distance, so a block whose first triple asks for a repeat fails
    // the distance check below.
    std::uint32_t previousD = 0;
    const std::uint8_t* lit = literals_.data();
    const std::uint8_t* const litEnd = lit + h.nLiterals;
    // `out` is the start of the whole output, not of this block, so matches may reach back into
    // earlier blocks.
    std::uint8_t* dst = out + outPos;
    std::uint8_t* const dstEnd = dst + h.nRawBytes;
    const FseValueEntry* const lTable = lTable_.data();
    const FseValueEntry* const mTable = mTable_.data();
    const FseValueEntry* const dTable = dTable_.data();

    for (std::uint32_t i = 0; i < h.nMatches; ++i) {
        // One refill covers a whole triple: at most 14 + 17 + 23 bits.
        if (!in.refill(start)) return Unexpected{LzfseError::badPayload};
        // The three reads must stay in the order L, M, D, as each takes its bits from where the
        // last one stopped.
        const std::size_t lValue = valueStep(lTable, l, in);
        const std::size_t mValue = valueStep(mTable, m, in);
        std::size_t dValue = valueStep(dTable, d, in);
        if (dValue == 0) {
            dValue = previousD;  // zero repeats the distance of the block's previous triple
        } else {
            previousD = static_cast<std::uint32_t>(dValue);
        }
        // Compared with the room left before anything is copied: with 10 bytes to go, L = 4 and M
        // = 7 are refused.
        if (lValue > static_cast<std::size_t>(litEnd - lit) ||
            lValue + mValue > static_cast<std::size_t>(dstEnd - dst)) {
            return Unexpected{LzfseError::badPayload};
        }
        wildCopy16(dst, lit, lValue);
        dst += lValue;
        lit += lValue;
        // Checked even for a triple without match bytes, as every reader of the format does.
        if (dValue == 0 || dValue > static_cast<std::size_t>(dst - out)) return Unexpected{LzfseError::badDistance};
        // `dst` is already past the literals, so a distance may reach them: at the very start of
        // the output, L = 3 allows distances 1 to 3.
        copyMatch(dst, dValue, mValue);
        dst += mValue;
    }
    // The triples must fill the stated size exactly. Literals left over are no error, since
    // writers pad their number to four.
    if (dst != dstEnd) return Unexpected{LzfseError::badPayload};
    return {};
}

}  // namespace sablemere::lzfse
