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
    unreadable,      ///< the stream's bytes could not be read from where they are kept
    stopped,         ///< the caller told the decode to stop between two blocks: nothing is known of the stream
};

std::string_view lzfseErrorText(LzfseError error);

/// Asked before each block of a decode: true ends it with `LzfseError::stopped`. Empty: the decode runs whole.
using LzfseStop = std::function<bool()>;

/// Decodes a whole LZFSE stream (stored, LZVN and LZFSE blocks ended by the end-of-stream block, with
/// nothing after it). Fails without allocating for it when the stream states more than `maxOutputSize`
/// decoded bytes.
Expected<std::vector<std::uint8_t>, LzfseError> lzfseDecode(std::span<const std::uint8_t> stream,
                                                            std::size_t maxOutputSize, const LzfseStop& stop = {});

/// What a stream's block headers state, found from them alone before anything is decoded.
struct LzfseFraming {
    /// What the stream decodes to.
    std::uint64_t decodedBytes = 0;
    /// The largest block that is not stored, header included: what a decode from a `LzfseReadAt` reads
    /// into memory at once.
    std::uint64_t largestCodedBlock = 0;
    /// The blocks before the end block.
    std::uint64_t blocks = 0;

    /// The bytes of the stream that a decode from a `LzfseReadAt` holds at once.
    std::uint64_t heldStreamBytes() const;
};

/// Reads `into.size()` bytes of a stream from `offset` on; false when they cannot all be read.
using LzfseReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> into)>;

/// The stream's framing, from its block headers; fails as `lzfseDecode` would for damage in the framing or a
/// size above `maxOutputSize`.
Expected<LzfseFraming, LzfseError> lzfseFraming(std::span<const std::uint8_t> stream, std::size_t maxOutputSize);
/// The framing of a stream of `streamSize` bytes kept elsewhere (a file), found by reading its block headers
/// alone: a stream that claims too much or is damaged in its framing is refused before its blocks are read.
Expected<LzfseFraming, LzfseError> lzfseFraming(std::uint64_t streamSize, const LzfseReadAt& read,
                                               std::size_t maxOutputSize);
/// Decodes a stream kept elsewhere, whose framing `lzfseFraming` gave: its blocks are read one at a time, a
/// stored one straight into the output, so that the stream is never held whole. A stream whose blocks no
/// longer match `framing` (it changed in between) fails as damaged.
Expected<std::vector<std::uint8_t>, LzfseError> lzfseDecode(std::uint64_t streamSize, const LzfseReadAt& read,
                                                            const LzfseFraming& framing, const LzfseStop& stop = {});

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
