#pragma once
#include "SablemereCore/Platform/Expected.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace sablemere {

/// Why an LZFSE stream could not be decoded.
enum class LzfseError {
    truncated,       ///< the stream ends inside a block or before its end-of-stream block
    unknownBlock,    ///< a block starts with a magic that names no block kind
    badBlockHeader,  ///< a count, state, bit count or frequency table out of range
    badPayload,      ///< an invalid opcode or bit stream, or a block that does not produce its stated size
    badDistance,     ///< a match reaching before the start of the output, or one without a distance
    outputTooLarge,  ///< the stream decodes to more bytes than the caller accepts
    trailingBytes,   ///< bytes follow the end-of-stream block
};

std::string_view lzfseErrorText(LzfseError error);

/// Decodes a whole LZFSE stream (stored, LZVN and LZFSE blocks ended by the end-of-stream block, with
/// nothing after it). Fails without allocating for it when the stream states more than `maxOutputSize`
/// decoded bytes.
Expected<std::vector<std::uint8_t>, LzfseError> lzfseDecode(std::span<const std::uint8_t> stream,
                                                            std::size_t maxOutputSize);

/// What `lzfseDecode` would give, in bytes, as the stream's block headers state it, found without decoding;
/// fails as `lzfseDecode` would for damage in the framing or a size above `maxOutputSize`.
Expected<std::uint64_t, LzfseError> lzfseDecodedSize(std::span<const std::uint8_t> stream, std::size_t maxOutputSize);

/// Inputs larger than this are encoded in pieces of this size, each found matches in on its own (the stream
/// format lets a block start afresh), so that the pieces can be encoded at the same time. Where they are
/// encoded changes nothing in the stream.
inline constexpr std::size_t lzfsePieceBytes = std::size_t{1} << 21;

/// Runs `task(0)` to `task(count - 1)`, each once, on any threads, and returns when all have ended.
using LzfseTaskRunner = std::function<void(std::size_t count, const std::function<void(std::size_t)>& task)>;

/// Encodes `input` as one LZFSE stream: LZFSE blocks for large inputs, an LZVN block for small ones, stored
/// bytes wherever those come out smaller.
std::vector<std::uint8_t> lzfseEncode(std::span<const std::uint8_t> input);
/// `lzfseEncode`, appending the stream to `out`.
void lzfseEncode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out);
/// `lzfseEncode`, appending the stream to `out`, with the pieces of a large input encoded through `run`.
void lzfseEncode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out, const LzfseTaskRunner& run);

}  // namespace sablemere
