#include "SablemereCore/Platform/Lzfse.hpp"

#include "SablemereCore/Platform/HugePages.hpp"
#include "SablemereCore/Platform/LzfseBlockDecoder.hpp"
#include "SablemereCore/Platform/LzfseBlockHeader.hpp"
#include "SablemereCore/Platform/LzfseEncoder.hpp"
#include "SablemereCore/Platform/LzfseFormat.hpp"
#include "SablemereCore/Platform/LzvnDecoder.hpp"
#include "SablemereCore/Platform/LzvnEncoder.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

namespace sablemere {

using namespace lzfse;

namespace {

constexpr std::size_t kStoredOverhead = 8;
constexpr std::size_t kSmallestLzvnInput = 8;
constexpr std::size_t kSmallestLzfseInput = 4096;
// The output buffer is reserved at once for the size the block headers state, within these bounds (beyond
// them it grows as the blocks prove themselves), so that a small damaged stream cannot reserve much.
// Real streams stay well under the ratio: only degenerate repeats come near it.
constexpr std::uint64_t kTrustedRatio = 4096;
constexpr std::uint64_t kMaxReserved = std::uint64_t{1} << 30;
// From this size the output asks for huge pages: faulting in 4 KB pages costs as much as decoding repeats.
constexpr std::size_t kHugePageOutput = std::size_t{8} << 20;
// An LZVN instruction of two bytes outputs at most 271 bytes.
constexpr std::uint64_t kMaxLzvnExpansion = 136;

struct BlockRef {
    std::size_t offset;
    std::uint32_t magic;
    std::uint32_t rawBytes;
};

// Walks the block headers: checks that the blocks tile the stream up to its end block and adds up their
// output, so that damage in the framing or an oversized output is found before any decoding.
Expected<std::uint64_t, LzfseError> frameBlocks(std::span<const std::uint8_t> stream, std::size_t maxOutputSize,
                                                std::vector<BlockRef>& blocks) {
    std::size_t pos = 0;
    std::uint64_t total = 0;
    for (;;) {
        const std::size_t left = stream.size() - pos;
        if (left < 4) return Unexpected{LzfseError::truncated};
        const std::uint8_t* b = stream.data() + pos;
        const std::uint32_t magic = load32(b);
        std::uint64_t size = 0;
        std::uint32_t raw = 0;
        switch (magic) {
        case kMagicEnd:
            if (left != 4) return Unexpected{LzfseError::trailingBytes};
            return total;
        case kMagicStored:
            if (left < 8) return Unexpected{LzfseError::truncated};
            raw = load32(b + 4);
            size = kStoredOverhead + std::uint64_t{raw};
            break;
        case kMagicLzvn: {
            if (left < 12) return Unexpected{LzfseError::truncated};
            raw = load32(b + 4);
            const std::uint32_t payload = load32(b + 8);
            if (std::uint64_t{raw} > std::uint64_t{payload} * kMaxLzvnExpansion) {
                return Unexpected{LzfseError::badBlockHeader};
            }
            size = 12 + std::uint64_t{payload};
            break;
        }
        case kMagicV1:
        case kMagicV2: {
            auto header = parseLzfseBlockHeader(stream.subspan(pos));
            if (!header) return Unexpected{header.error()};
            raw = header->nRawBytes;
            size = header->blockSize();
            break;
        }
        default:
            return Unexpected{LzfseError::unknownBlock};
        }
        if (size > left) return Unexpected{LzfseError::truncated};
        total += raw;
        if (total > maxOutputSize) return Unexpected{LzfseError::outputTooLarge};
        blocks.push_back({pos, magic, raw});
        pos += static_cast<std::size_t>(size);
    }
}

void appendStored(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
    // A stored block counts its bytes in 32 bits.
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    do {
        const std::size_t n = std::min(bytes.size(), kChunk);
        const std::size_t at = out.size();
        out.resize(at + kStoredOverhead);
        store32(out.data() + at, kMagicStored);
        store32(out.data() + at + 4, static_cast<std::uint32_t>(n));
        out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        bytes = bytes.subspan(n);
    } while (!bytes.empty());
}

void appendEnd(std::vector<std::uint8_t>& out) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    store32(out.data() + at, kMagicEnd);
}

}  // namespace

std::string_view lzfseErrorText(LzfseError error) {
    switch (error) {
    case LzfseError::truncated: return "the compressed stream is truncated";
    case LzfseError::unknownBlock: return "the compressed stream holds a block of unknown kind";
    case LzfseError::badBlockHeader: return "a block header of the compressed stream is invalid";
    case LzfseError::badPayload: return "a block of the compressed stream is damaged";
    case LzfseError::badDistance: return "a match of the compressed stream reaches outside its data";
    case LzfseError::outputTooLarge: return "the compressed stream decodes to more data than allowed";
    case LzfseError::trailingBytes: return "bytes follow the end of the compressed stream";
    }
    return "the compressed stream is invalid";
}

Expected<std::uint64_t, LzfseError> lzfseDecodedSize(std::span<const std::uint8_t> stream,
                                                     std::size_t maxOutputSize) {
    std::vector<BlockRef> blocks;
    return frameBlocks(stream, maxOutputSize, blocks);
}

Expected<std::vector<std::uint8_t>, LzfseError> lzfseDecode(std::span<const std::uint8_t> stream,
                                                            std::size_t maxOutputSize) {
    std::vector<BlockRef> blocks;
    const auto total = frameBlocks(stream, maxOutputSize, blocks);
    if (!total) return Unexpected{total.error()};

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(std::min({*total, kTrustedRatio * stream.size() + (1 << 20), kMaxReserved})) +
                kCopySlack);
    if (out.capacity() >= kHugePageOutput) adviseHugePages(out.data(), out.capacity());
    std::unique_ptr<LzfseBlockDecoder> lzfseDecoder;
    std::size_t size = 0;
    for (const BlockRef& block : blocks) {
        // Every block is followed by at least the 4-byte end block, which the bit readers rely on.
        const std::uint8_t* b = stream.data() + block.offset;
        out.resize(size + block.rawBytes + kCopySlack);
        switch (block.magic) {
        case kMagicStored:
            std::memcpy(out.data() + size, b + kStoredOverhead, block.rawBytes);
            break;
        case kMagicLzvn: {
            const auto done = decodeLzvnBlock({b + 12, load32(b + 8)}, out.data(), size, block.rawBytes);
            if (!done) return Unexpected{done.error()};
            break;
        }
        default: {
            const auto header = parseLzfseBlockHeader(stream.subspan(block.offset));
            if (!header) return Unexpected{header.error()};
            if (!lzfseDecoder) lzfseDecoder = std::make_unique<LzfseBlockDecoder>();
            const auto done = lzfseDecoder->decode(*header, b, out.data(), size);
            if (!done) return Unexpected{done.error()};
            break;
        }
        }
        size += block.rawBytes;
    }
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> lzfseEncode(std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> out;
    lzfseEncode(input, out);
    return out;
}

void lzfseEncode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
    lzfseEncode(input, out, [](std::size_t count, const std::function<void(std::size_t)>& task) {
        for (std::size_t i = 0; i < count; ++i) task(i);
    });
}

void lzfseEncode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out, const LzfseTaskRunner& run) {
    const std::size_t n = input.size();
    const std::size_t start = out.size();
    if (n > lzfsePieceBytes) {
        // Each piece into a buffer of its own, then all of them after each other.
        const std::size_t count = (n + lzfsePieceBytes - 1) / lzfsePieceBytes;
        std::vector<std::vector<std::uint8_t>> pieces(count);
        run(count, [&](std::size_t i) {
            const std::span<const std::uint8_t> piece = input.subspan(i * lzfsePieceBytes, std::min(lzfsePieceBytes, n - i * lzfsePieceBytes));
            pieces[i].reserve(piece.size() / 2 + 1024);
            LzfseEncoder().encode(piece, pieces[i]);
        });
        std::size_t total = 0;
        for (const auto& piece : pieces) total += piece.size();
        if (total < n + kStoredOverhead) {
            reserveFresh(out, start + total + 4);
            for (const auto& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
        }
    } else if (n >= kSmallestLzfseInput) {
        reserveFresh(out, start + n / 2 + 1024);
        LzfseEncoder().encode(input, out);
    } else if (n >= kSmallestLzvnInput) {
        appendLzvnBlock(input, out);
    }
    // The bytes themselves, whenever nothing else is smaller.
    if (out.size() == start || out.size() - start >= n + kStoredOverhead) {
        out.resize(start);
        appendStored(input, out);
    }
    appendEnd(out);
}

}  // namespace sablemere
