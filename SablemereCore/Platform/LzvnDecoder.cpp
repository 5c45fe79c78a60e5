/*
 * Decodes an LZVN payload by looking up the kind of each opcode in a table of 256 entries, then
 * copying the literals and the match it describes. Each pass of the loop first works out three
 * lengths and perhaps a new distance, next checks them against the payload and the output still to
 * fill, and copies last. The distance outlives the pass, since several opcodes reuse the one set
 * before them. Success is reported at the end instruction alone.
 */
#include "SablemereCore/Platform/LzvnDecoder.hpp"

#include "SablemereCore/Platform/LzfseFormat.hpp"

#include <array>
#include <cstring>

namespace sablemere::lzfse {

namespace {

enum class Op : std::uint8_t {
    smallDistance,
    mediumDistance,
    largeDistance,
    previousDistance,
    smallLiteral,
    largeLiteral,
    smallMatch,
    largeMatch,
    end,
    nop,
    invalid,
};

constexpr std::array<Op, 256> makeOpTable() {
    std::array<Op, 256> t{};
    for (int b = 0; b < 256; ++b) {
        Op op = Op::invalid;
        const int low = b & 7;
        // The top two bits give the literal count L, the next three the match length minus 3.
        // Ranges stop where the match would exceed 10 - 2L: 0x70 would mean L = 1 with 9 match
        // bytes, so it is not of this form.
        const bool literalMatchForm = b < 0x70 || (b >= 0x80 && b < 0xA0) || (b >= 0xC0 && b < 0xD0);
        if (literalMatchForm) {
            if (low <= 5) {
                op = Op::smallDistance;
            } else if (low == 7) {
                op = Op::largeDistance;
            } else if (b >= 0x40) {
                // Without literals (b below 0x40) this low pattern does not mean a match; three of
                // those codes are the end and no-operation instructions, and the others stay
                // invalid.
                op = Op::previousDistance;
            } else if (b == 0x06) {
                op = Op::end;
            } else if (b == 0x0E || b == 0x16) {
                op = Op::nop;
            }
        } else if (b >= 0xA0 && b < 0xC0) {
            op = Op::mediumDistance;
        } else if (b == 0xE0) {
            op = Op::largeLiteral;
        } else if (b > 0xE0 && b < 0xF0) {
            op = Op::smallLiteral;
        } else if (b == 0xF0) {
            op = Op::largeMatch;
        } else if (b > 0xF0) {
            op = Op::smallMatch;
        }
        t[static_cast<std::size_t>(b)] = op;
    }
    return t;
}

constexpr std::array<Op, 256> kOps = makeOpTable();

}  // namespace

// On an error the bytes decoded so far stay in `out`.
Expected<void, LzfseError> decodeLzvnBlock(std::span<const std::uint8_t> payload, std::uint8_t* out,
                                           std::size_t outPos, std::size_t nRawBytes) {
    const std::uint8_t* ip = payload.data();
    const std::uint8_t* const ipEnd = ip + payload.size();
    std::uint8_t* dst = out + outPos;
    std::uint8_t* const dstEnd = dst + nRawBytes;
    std::size_t distance = 0;  // unset until an instruction writes one

    for (;;) {
        if (ip >= ipEnd) return Unexpected{LzfseError::badPayload};  // no end instruction
        const std::size_t available = static_cast<std::size_t>(ipEnd - ip);
        const unsigned op = ip[0];
        std::size_t operandBytes = 0;
        std::size_t literals = 0;
        std::size_t match = 0;
        switch (kOps[op]) {
        case Op::smallDistance:
            if (available < 2) return Unexpected{LzfseError::badPayload};
            operandBytes = 1;
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            // Opcode 0x49 followed by 0x2C gives 1 literal, a match of 4 and distance 0x12C = 300.
            distance = ((op & 7u) << 8) | ip[1];
            break;
        case Op::mediumDistance: {
            if (available < 3) return Unexpected{LzfseError::badPayload};
            // The match length is split: its high three bits are in the opcode, its low two at the
            // bottom of w. Opcode 0xB4 with w = 8001 gives 2 literals, match (4 << 2 | 1) + 3 = 20
            // and distance 2000.
            const unsigned w = load16(ip + 1);
            operandBytes = 2;
            literals = (op >> 3) & 3;
            match = (((op & 7u) << 2) | (w & 3)) + 3;
            distance = w >> 2;
            break;
        }
        case Op::largeDistance:
            if (available < 3) return Unexpected{LzfseError::badPayload};
            operandBytes = 2;
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            distance = load16(ip + 1);
            break;
        case Op::previousDistance:
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            break;
        case Op::smallLiteral:
            literals = op & 15;
            break;
        case Op::largeLiteral:
            if (available < 2) return Unexpected{LzfseError::badPayload};
            operandBytes = 1;
            // Lengths from 16 to 271; shorter runs have their own one-byte opcodes.
            literals = ip[1] + 16u;
            break;
        case Op::smallMatch:
            match = op & 15;
            break;
        case Op::largeMatch:
            if (available < 2) return Unexpected{LzfseError::badPayload};
            operandBytes = 1;
            match = ip[1] + 16u;
            break;
        case Op::end:
            // The end instruction is 8 bytes and must be the last thing in the payload.
            if (available != 8) return Unexpected{LzfseError::badPayload};
            if (dst != dstEnd) return Unexpected{LzfseError::badPayload};
            return {};
        case Op::nop:
            ++ip;
            continue;
        case Op::invalid:
            return Unexpected{LzfseError::badPayload};
        }
        const std::size_t length = 1 + operandBytes + literals;
        if (length > available) return Unexpected{LzfseError::badPayload};
        // Checked before anything is copied, so `dst` cannot pass `dstEnd` and this difference
        // stays non-negative.
        if (literals + match > static_cast<std::size_t>(dstEnd - dst)) return Unexpected{LzfseError::badPayload};
        const std::uint8_t* src = ip + 1 + operandBytes;
        // The first condition keeps the 16-byte read inside the payload. The write may run past
        // the literals; those bytes are overwritten later or fall in the slack after the block.
        if (available - length >= 16 && literals <= 16) {
            copy16(dst, src);  // the common short run, read from inside the payload
        } else {
            std::memcpy(dst, src, literals);
        }
        dst += literals;
        ip += length;
        if (match > 0) {
            // Tested after the literals are copied, because a match may start within them.
            // Measuring from `out` lets it reach into earlier blocks; 0 also catches a match that
            // comes before any distance was set.
            if (distance == 0 || distance > static_cast<std::size_t>(dst - out)) {
                return Unexpected{LzfseError::badDistance};
            }
            copyMatch(dst, distance, match);
            dst += match;
        }
    }
}

}  // namespace sablemere::lzfse
