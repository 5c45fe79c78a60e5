/*
 * Turns one block's literals and triples into a finished `bvx2` block at the end of `out`. Symbol
 * counts become frequencies, which feed both the header and the encoder tables. The output is
 * grown once to the worst case, so the pointers into it stay valid, and trimmed at the end.
 * Writing goes tables, literal payload, triple payload, then fixed fields, since each payload
 * starts where the previous part ends and the fields need the resulting sizes and states.
 */
#include "SablemereCore/Platform/LzfseBlockWriter.hpp"

#include "SablemereCore/Platform/LzfseBlockHeader.hpp"
#include "SablemereCore/Platform/LzfseFormat.hpp"
#include "SablemereCore/Platform/LzfseFse.hpp"

#include <array>
#include <cassert>

namespace sablemere::lzfse {

namespace {

// Worst cases: every literal at 10 bits; every triple at 6 + 8 + 6 + 11 + 8 + 15 bits after the 8-byte
// prefix; plus the 8 bytes a flush may store past the end.
constexpr std::size_t kMaxLiteralPayload = kMaxLiteralsPerBlock * 10 / 8 + 8;
constexpr std::size_t kMaxLmdPayload = 8 + kMaxMatchesPerBlock * 54 / 8 + 8;
constexpr std::size_t kMaxHeader = kV2FixedHeaderSize + (360 * 14 + 7) / 8 + 8;

// The symbols of one triple, kept from the counting pass for the encoding pass.
struct TripleSymbols {
    std::uint8_t l;
    std::uint8_t m;
    std::uint8_t d;
};

}  // namespace

void appendLzfseBlock(std::span<const std::uint8_t> literals, std::span<LzfseTriple> triples,
                      std::vector<std::uint8_t>& out) {
    assert(literals.size() % 4 == 0 && literals.size() <= kMaxLiteralsPerBlock);
    assert(triples.size() <= kMaxMatchesPerBlock);

    std::array<std::uint32_t, kLSymbols> lCounts{};
    std::array<std::uint32_t, kMSymbols> mCounts{};
    std::array<std::uint32_t, kDSymbols> dCounts{};
    std::array<std::uint32_t, kLiteralSymbols> literalCounts{};
    std::array<TripleSymbols, kMaxMatchesPerBlock> symbols;

    LzfseBlockHeader h;
    std::uint64_t rawBytes = 0;
    std::uint32_t previousD = 0;
    for (std::size_t i = 0; i < triples.size(); ++i) {
        LzfseTriple& t = triples[i];
        rawBytes += t.l + t.m;
        // Zero stands for the distance used before, so 5, 5, 9, 9 becomes 5, 0, 9, 0. This changes
        // the caller's triples, and must come before the symbols are taken so that the zeros are
        // what gets counted.
        if (t.d == previousD) {
            t.d = 0;
        } else {
            previousD = t.d;
        }
        symbols[i] = {static_cast<std::uint8_t>(lSymbol(t.l)), static_cast<std::uint8_t>(mSymbol(t.m)),
                      static_cast<std::uint8_t>(dSymbol(t.d))};
        ++lCounts[symbols[i].l];
        ++mCounts[symbols[i].m];
        ++dCounts[symbols[i].d];
    }
    {
        // Four counts per byte value, so that runs of one byte do not wait on their own increments.
        std::array<std::array<std::uint32_t, kLiteralSymbols>, 4> partial{};
        for (std::size_t i = 0; i < literals.size(); i += 4) {  // a multiple of 4
            ++partial[0][literals[i]];
            ++partial[1][literals[i + 1]];
            ++partial[2][literals[i + 2]];
            ++partial[3][literals[i + 3]];
        }
        for (std::size_t b = 0; b < kLiteralSymbols; ++b) {
            literalCounts[b] = partial[0][b] + partial[1][b] + partial[2][b] + partial[3][b];
        }
    }

    // The same frequencies go into the header and the encoder tables, so the decoder can rebuild
    // matching tables.
    normaliseCounts(lCounts, kLStatesLog, h.lFreq);
    normaliseCounts(mCounts, kMStatesLog, h.mFreq);
    normaliseCounts(dCounts, kDStatesLog, h.dFreq);
    normaliseCounts(literalCounts, kLiteralStatesLog, h.literalFreq);

    std::array<FseEncoderSymbol, kLSymbols> lEnc;
    std::array<FseEncoderSymbol, kMSymbols> mEnc;
    std::array<FseEncoderSymbol, kDSymbols> dEnc;
    std::array<FseEncoderSymbol, kLiteralSymbols> literalEnc;
    buildEncoderTable(h.lFreq, kLStatesLog, lEnc.data());
    buildEncoderTable(h.mFreq, kMStatesLog, mEnc.data());
    buildEncoderTable(h.dFreq, kDStatesLog, dEnc.data());
    buildEncoderTable(h.literalFreq, kLiteralStatesLog, literalEnc.data());

    // Needs the final frequencies, and fixes where the literal payload begins.
    h.headerSize = lzfseV2HeaderSize(h);
    const std::size_t blockStart = out.size();
    out.resize(blockStart + kMaxHeader + kMaxLiteralPayload + kMaxLmdPayload);
    // Taken after the resize, which may move the buffer.
    std::uint8_t* const block = out.data() + blockStart;
    writeLzfseV2Tables(h, block);

    // The decoder reads both streams from their ends, so they are written from the data's end: the literal
    // groups last to first, each group's literals last to first, then the triples last to first.
    std::uint8_t* const literalPayload = block + h.headerSize;
    ForwardBitWriter literalOut(literalPayload);
    // Four interleaved states: the literal at index k is coded with state k % 4. That is why the
    // count must be a multiple of 4. With 8 literals, indexes 7 to 4 are written first, then 3 to
    // 0.
    std::array<std::uint32_t, 4> state{};
    for (std::size_t i = literals.size(); i > 0; i -= 4) {
        for (int j = 3; j >= 0; --j) {
            fseEncode(state[j], literalEnc[literals[i - 4 + j]], kLiteralStatesLog, literalOut);
        }
        // One flush per group is enough, as four literals add at most 40 bits.
        literalOut.flush();
    }
    h.nLiteralPayloadBytes = static_cast<std::uint32_t>(literalOut.finish(h.literalBits));
    // The encoder's last states are the decoder's first, because it reads in the opposite
    // direction.
    for (int j = 0; j < 4; ++j) h.literalStates[j] = static_cast<std::uint16_t>(state[j]);

    std::uint8_t* const lmdPayload = literalPayload + h.nLiteralPayloadBytes;
    ForwardBitWriter lmdOut(lmdPayload);
    // Eight zero bytes first: the decoder's last refill may load them without the stream being short.
    lmdOut.write(0, 32);
    lmdOut.flush();
    lmdOut.write(0, 32);
    lmdOut.flush();
    std::uint32_t l = 0, m = 0, d = 0;
    for (std::size_t i = triples.size(); i-- > 0;) {
        const LzfseTriple& t = triples[i];
        const TripleSymbols& s = symbols[i];
        // Within a triple the order is reversed as well: D, M, L, each with its extra bits before
        // its state bits. Read from the end, L comes first and each state is followed by its extra
        // bits. The extra bits hold the distance from the symbol's base value.
        lmdOut.write(t.d - dBase(s.d), dExtraBits(s.d));
        fseEncode(d, dEnc[s.d], kDStatesLog, lmdOut);
        lmdOut.write(t.m - kMBase[s.m], kMExtraBits[s.m]);
        fseEncode(m, mEnc[s.m], kMStatesLog, lmdOut);
        lmdOut.write(t.l - kLBase[s.l], kLExtraBits[s.l]);
        fseEncode(l, lEnc[s.l], kLStatesLog, lmdOut);
        // A triple adds at most 54 bits, so they can all gather before a single flush.
        lmdOut.flush();
    }
    // The size includes the eight leading zero bytes, so even a block without triples meets the
    // parser's minimum of 8.
    h.nLmdPayloadBytes = static_cast<std::uint32_t>(lmdOut.finish(h.lmdBits));
    h.lState = static_cast<std::uint16_t>(l);
    h.mState = static_cast<std::uint16_t>(m);
    h.dState = static_cast<std::uint16_t>(d);

    // Counts the padding too, while `rawBytes` sums only the run and match lengths: 5 literals
    // padded to 8 give 8 here but add 5 there.
    h.nLiterals = static_cast<std::uint32_t>(literals.size());
    h.nMatches = static_cast<std::uint32_t>(triples.size());
    h.nRawBytes = static_cast<std::uint32_t>(rawBytes);
    writeLzfseV2Fields(h, block);
    // Drops the unused worst-case room, along with anything a flush stored past the last payload.
    out.resize(blockStart + h.headerSize + h.nLiteralPayloadBytes + h.nLmdPayloadBytes);
}

}  // namespace sablemere::lzfse
