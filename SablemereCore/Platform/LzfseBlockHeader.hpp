#pragma once
#include "SablemereCore/Platform/Expected.hpp"
#include "SablemereCore/Platform/Lzfse.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sablemere::lzfse {

/// The fields of an LZFSE block header, the same for both header versions.
struct LzfseBlockHeader {
    std::uint32_t nRawBytes = 0;
    std::uint32_t nLiterals = 0;
    std::uint32_t nMatches = 0;
    std::uint32_t nLiteralPayloadBytes = 0;
    std::uint32_t nLmdPayloadBytes = 0;
    std::int32_t literalBits = 0;  // -7 ... 0
    std::int32_t lmdBits = 0;
    std::array<std::uint16_t, 4> literalStates{};
    std::uint16_t lState = 0;
    std::uint16_t mState = 0;
    std::uint16_t dState = 0;
    std::uint32_t headerSize = 0;  // from the magic to the literal payload
    std::array<std::uint16_t, 20> lFreq{};
    std::array<std::uint16_t, 20> mFreq{};
    std::array<std::uint16_t, 64> dFreq{};
    std::array<std::uint16_t, 256> literalFreq{};

    std::uint64_t blockSize() const {
        return std::uint64_t{headerSize} + nLiteralPayloadBytes + nLmdPayloadBytes;
    }
};

/// Reads a `bvx1` or `bvx2` header at the start of `block` (which runs to the end of the stream) and checks
/// every field against its range, and that the whole block lies inside `block`.
Expected<LzfseBlockHeader, LzfseError> parseLzfseBlockHeader(std::span<const std::uint8_t> block);
/// The same from the first bytes of the block alone: `front` holds at least `lzfseLongestHeader` bytes, or
/// everything up to the end of the stream, and `room` counts the bytes from the block's start to that end.
/// Fails as the whole block would.
Expected<LzfseBlockHeader, LzfseError> parseLzfseBlockHeader(std::span<const std::uint8_t> front, std::uint64_t room);

/// More than any header that can be valid: a `bvx1` header is 772 bytes, and a `bvx2` header's tables of
/// 360 frequencies take at most 630 bytes after its 32 fixed ones.
inline constexpr std::size_t lzfseLongestHeader = 1024;

/// The size of a `bvx2` header holding `header`'s frequency tables.
std::uint32_t lzfseV2HeaderSize(const LzfseBlockHeader& header);
/// Writes the 32 fixed bytes of a `bvx2` header: magic, sizes, bit counts, states and header size.
void writeLzfseV2Fields(const LzfseBlockHeader& header, std::uint8_t* block);
/// Writes the coded frequency tables after the fixed bytes; may store up to 8 bytes past the header's end,
/// so it goes before the payloads.
void writeLzfseV2Tables(const LzfseBlockHeader& header, std::uint8_t* block);

}  // namespace sablemere::lzfse
