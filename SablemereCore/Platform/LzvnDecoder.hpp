#pragma once
#include "SablemereCore/Platform/Expected.hpp"
#include "SablemereCore/Platform/Lzfse.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace sablemere::lzfse {

/// Runs the instructions of an LZVN block's `payload` into out[outPos, outPos + nRawBytes); matches may
/// reach back to out[0]. The payload must end with the end instruction as its last 8 bytes and produce
/// exactly nRawBytes. `out` needs kCopySlack writable bytes past the block's output.
Expected<void, LzfseError> decodeLzvnBlock(std::span<const std::uint8_t> payload, std::uint8_t* out,
                                           std::size_t outPos, std::size_t nRawBytes);

}  // namespace sablemere::lzfse
