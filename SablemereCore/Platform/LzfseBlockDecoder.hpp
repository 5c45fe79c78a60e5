#pragma once
#include "SablemereCore/Platform/Expected.hpp"
#include "SablemereCore/Platform/Lzfse.hpp"
#include "SablemereCore/Platform/LzfseBlockHeader.hpp"
#include "SablemereCore/Platform/LzfseFse.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace sablemere::lzfse {

/// Decodes `bvx1` and `bvx2` blocks. Holds the tables and the literal buffer, reused from block to block.
class LzfseBlockDecoder {
public:
    /// Decodes the block whose header is `header` and whose bytes start at `block` into
    /// out[outPos, outPos + header.nRawBytes). Matches may reach back to out[0].
    /// The caller guarantees: the whole block is readable plus one byte after it, and `out` has kCopySlack
    /// writable bytes past outPos + nRawBytes.
    Expected<void, LzfseError> decode(const LzfseBlockHeader& header, const std::uint8_t* block, std::uint8_t* out,
                                      std::size_t outPos);

private:
    bool decodeLiterals(const LzfseBlockHeader& header, const std::uint8_t* block);

    std::array<FseLiteralEntry, 1 << kLiteralStatesLog> literalTable_;
    std::array<FseValueEntry, 1 << kLStatesLog> lTable_;
    std::array<FseValueEntry, 1 << kMStatesLog> mTable_;
    std::array<FseValueEntry, 1 << kDStatesLog> dTable_;
    std::array<std::uint8_t, kMaxLiteralsPerBlock + kCopySlack> literals_;
};

}  // namespace sablemere::lzfse
