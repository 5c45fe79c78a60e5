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

// What a coded block may take for what it outputs. Any writer spends at most this much, so a block that
// claims more is damage, found from its header before its payload is read.
// LZVN: every instruction but the no-ops outputs a byte for every two it takes at most (a one-byte literal
// behind its opcode), and the payload ends with an 8-byte instruction. Twice that, and a kilobyte, leave room
// for a writer that pads with no-ops.
constexpr std::uint64_t kLzvnPayloadPerByte = 4;
constexpr std::uint64_t kLzvnPayloadSlack = 1024;
// LZFSE: a header of at most 772 bytes; a literal costs at most 10 bits and a triple at most 54 bits, and a
// writer codes no more literals than it outputs (padded to four) and no triple that outputs nothing: 8 bytes
// for every byte output. Twice that, and a few kilobytes.
constexpr std::uint64_t kLzfseBlockPerByte = 16;
constexpr std::uint64_t kLzfseBlockSlack = 4096;

// Block headers are read this many bytes at a time from a stream kept elsewhere: any header whole, and little
// more of a large block than its header before the block itself is read.
constexpr std::size_t kHeaderWindow = lzfseLongestHeader;
// After a small block, headers are read this many bytes at a time, so that a run of small blocks takes few
// reads.
constexpr std::size_t kSmallBlocksWindow = std::size_t{64} << 10;

/// A stream held in memory: its bytes are seen where they are.
class StreamInMemory {
public:
    explicit StreamInMemory(std::span<const std::uint8_t> stream) : stream_(stream) {}
    std::uint64_t size() const { return stream_.size(); }
    /// The `count` bytes from `offset` on, which lie inside the stream.
    const std::uint8_t* view(std::uint64_t offset, std::size_t, std::size_t = 0) const { return stream_.data() + offset; }
    bool copy(std::uint64_t offset, std::size_t count, std::uint8_t* to) const {
        std::memcpy(to, stream_.data() + offset, count);
        return true;
    }

private:
    std::span<const std::uint8_t> stream_;
};

/// A stream kept elsewhere, read into one buffer of a fixed capacity: a window of block headers, or a block.
class StreamReadAt {
public:
    StreamReadAt(std::uint64_t size, const LzfseReadAt& read, std::size_t capacity)
        : size_(size), read_(read), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)),
          capacity_(capacity) {}
    std::uint64_t size() const { return size_; }
    /// The `count` bytes from `offset` on, which lie inside the stream, reading `ahead` bytes at least when it
    /// reads; none when they cannot be read or would not fit the buffer (a block larger than the framing
    /// stated).
    const std::uint8_t* view(std::uint64_t offset, std::size_t count, std::size_t ahead = 0) {
        if (offset >= start_ && offset - start_ <= filled_) {
            const auto at = static_cast<std::size_t>(offset - start_);
            if (at + count <= filled_) return buffer_.get() + at;
            // The rest of a block whose front the window holds, or the next headers: only what is missing is
            // read, and what is asked to be read ahead.
            if (at + count <= capacity_) {
                const std::uint64_t end = start_ + filled_;
                const std::size_t more = static_cast<std::size_t>(std::min<std::uint64_t>(
                    std::max(at + count - filled_, std::min(ahead, capacity_ - filled_)), size_ - end));
                if (!read_(end, {buffer_.get() + filled_, more})) {
                    filled_ = 0;
                    return nullptr;
                }
                filled_ += more;
                return buffer_.get() + at;
            }
        }
        const auto want = std::max(count, static_cast<std::size_t>(std::min<std::uint64_t>(std::min(ahead, capacity_), size_ - offset)));
        filled_ = 0;
        if (want > capacity_ || !read_(offset, {buffer_.get(), want})) return nullptr;
        start_ = offset;
        filled_ = want;
        return buffer_.get();
    }
    /// Copies the `count` bytes from `offset` on: from the window when it holds them (a run of small stored
    /// blocks), else read straight to `to`.
    bool copy(std::uint64_t offset, std::size_t count, std::uint8_t* to) const {
        if (offset >= start_ && offset - start_ <= filled_ && count <= filled_ - (offset - start_)) {
            std::memcpy(to, buffer_.get() + (offset - start_), count);
            return true;
        }
        return read_(offset, {to, count});
    }

private:
    std::uint64_t size_;
    const LzfseReadAt& read_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t capacity_;
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

struct Block {
    std::uint32_t magic = 0;
    std::uint32_t rawBytes = 0;
    /// Header included; 4 for the end block.
    std::uint64_t size = 0;
    /// For `bvx1` and `bvx2` blocks.
    LzfseBlockHeader header;
};

/// What a walk over the blocks knows of the block before the next one.
struct Previous {
    std::uint64_t size = kHeaderWindow;
    bool empty = false;
};

// The block at `pos`, from its header alone: checks that it lies inside the stream, that it takes no more
// than any writer spends on what it outputs, that it does not follow an empty block if it is empty too (a
// writer has no reason to write one empty block, let alone two in a row, and a run of them would cost a
// walk over the whole stream for nothing) and, for the end block, that nothing follows it.
template <class Stream>
Expected<Block, LzfseError> blockAt(Stream& stream, std::uint64_t pos, Previous previous) {
    const std::uint64_t left = stream.size() - pos;
    if (left < 4) return Unexpected{LzfseError::truncated};
    const auto seen = static_cast<std::size_t>(std::min<std::uint64_t>(left, kHeaderWindow));
    const std::uint8_t* b = stream.view(pos, seen, previous.size < kHeaderWindow ? kSmallBlocksWindow : kHeaderWindow);
    if (!b) return Unexpected{LzfseError::unreadable};
    Block block;
    block.magic = load32(b);
    switch (block.magic) {
    case kMagicEnd:
        if (left != 4) return Unexpected{LzfseError::trailingBytes};
        block.size = 4;
        return block;
    case kMagicStored:
        if (left < 8) return Unexpected{LzfseError::truncated};
        block.rawBytes = load32(b + 4);
        block.size = kStoredOverhead + std::uint64_t{block.rawBytes};
        break;
    case kMagicLzvn: {
        if (left < 12) return Unexpected{LzfseError::truncated};
        block.rawBytes = load32(b + 4);
        const std::uint32_t payload = load32(b + 8);
        if (std::uint64_t{block.rawBytes} > std::uint64_t{payload} * kMaxLzvnExpansion ||
            std::uint64_t{payload} > kLzvnPayloadSlack + kLzvnPayloadPerByte * block.rawBytes) {
            return Unexpected{LzfseError::badBlockHeader};
        }
        block.size = 12 + std::uint64_t{payload};
        break;
    }
    case kMagicV1:
    case kMagicV2: {
        auto header = parseLzfseBlockHeader({b, seen}, left);
        if (!header) return Unexpected{header.error()};
        block.header = *header;
        block.rawBytes = header->nRawBytes;
        block.size = header->blockSize();
        if (block.size > kLzfseBlockSlack + kLzfseBlockPerByte * block.rawBytes) {
            return Unexpected{LzfseError::badBlockHeader};
        }
        break;
    }
    default:
        return Unexpected{LzfseError::unknownBlock};
    }
    if (block.rawBytes == 0 && previous.empty) return Unexpected{LzfseError::badBlockHeader};
    if (block.size > left) return Unexpected{LzfseError::truncated};
    return block;
}

// Walks the block headers: checks that the blocks tile the stream up to its end block and adds up their
// output, so that damage in the framing or an oversized output is found before any decoding. Nothing is
// kept per block: a stream of countless tiny blocks costs no memory to walk.
template <class Stream>
Expected<LzfseFraming, LzfseError> frameBlocks(Stream& stream, std::size_t maxOutputSize) {
    LzfseFraming framing;
    std::uint64_t pos = 0;
    Previous previous;
    for (;;) {
        const auto block = blockAt(stream, pos, previous);
        if (!block) return Unexpected{block.error()};
        if (block->magic == kMagicEnd) return framing;
        ++framing.blocks;
        previous = {block->size, block->rawBytes == 0};
        framing.decodedBytes += block->rawBytes;
        if (framing.decodedBytes > maxOutputSize) return Unexpected{LzfseError::outputTooLarge};
        if (block->magic != kMagicStored) framing.largestCodedBlock = std::max(framing.largestCodedBlock, block->size);
        pos += block->size;
    }
}

// Decodes the blocks that `frameBlocks` walked, walking them again: a stream kept elsewhere may have changed
// in between, so a block beyond what the framing stated fails rather than outgrowing what was set aside.
template <class Stream>
Expected<std::vector<std::uint8_t>, LzfseError> decodeBlocks(Stream& stream, const LzfseFraming& framing,
                                                             const LzfseStop& stop) {
    const std::uint64_t total = framing.decodedBytes;
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(std::min({total, kTrustedRatio * stream.size() + (1 << 20), kMaxReserved})) +
                kCopySlack);
    if (out.capacity() >= kHugePageOutput) adviseHugePages(out.data(), out.capacity());
    std::unique_ptr<LzfseBlockDecoder> lzfseDecoder;
    std::size_t size = 0;
    std::uint64_t pos = 0;
    Previous previous;
    for (;;) {
        // Hundreds of megabytes take the better part of a second: a caller that no longer wants them need not wait.
        if (stop && stop()) return Unexpected{LzfseError::stopped};
        const auto block = blockAt(stream, pos, previous);
        if (!block) return Unexpected{block.error()};
        if (block->magic == kMagicEnd) {
            if (size != total) return Unexpected{LzfseError::badBlockHeader};
            break;
        }
        if (size + std::uint64_t{block->rawBytes} > total ||
            (block->magic != kMagicStored && block->size > framing.largestCodedBlock)) {
            return Unexpected{LzfseError::badBlockHeader};
        }
        // Every block is followed by at least the 4-byte end block, which the bit readers rely on.
        if (block->size + 4 > stream.size() - pos) return Unexpected{LzfseError::truncated};
        out.resize(size + block->rawBytes + kCopySlack);
        if (block->magic == kMagicStored) {
            if (!stream.copy(pos + kStoredOverhead, block->rawBytes, out.data() + size)) {
                return Unexpected{LzfseError::unreadable};
            }
        } else {
            const std::uint8_t* b = stream.view(pos, static_cast<std::size_t>(block->size) + 4);
            if (!b) return Unexpected{LzfseError::unreadable};
            if (block->magic == kMagicLzvn) {
                const auto done = decodeLzvnBlock({b + 12, load32(b + 8)}, out.data(), size, block->rawBytes);
                if (!done) return Unexpected{done.error()};
            } else {
                if (!lzfseDecoder) lzfseDecoder = std::make_unique<LzfseBlockDecoder>();
                const auto done = lzfseDecoder->decode(block->header, b, out.data(), size);
                if (!done) return Unexpected{done.error()};
            }
        }
        size += block->rawBytes;
        pos += block->size;
        previous = {block->size, block->rawBytes == 0};
    }
    out.resize(size);
    return out;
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
    case LzfseError::unreadable: return "the compressed stream could not be read";
    case LzfseError::stopped: return "the decode was told to stop";
    }
    return "the compressed stream is invalid";
}

std::uint64_t LzfseFraming::heldStreamBytes() const {
    return std::max<std::uint64_t>(kSmallBlocksWindow, largestCodedBlock == 0 ? 0 : largestCodedBlock + 4);
}

Expected<LzfseFraming, LzfseError> lzfseFraming(std::span<const std::uint8_t> stream, std::size_t maxOutputSize) {
    StreamInMemory bytes(stream);
    return frameBlocks(bytes, maxOutputSize);
}

Expected<LzfseFraming, LzfseError> lzfseFraming(std::uint64_t streamSize, const LzfseReadAt& read,
                                               std::size_t maxOutputSize) {
    StreamReadAt bytes(streamSize, read, kSmallBlocksWindow);
    return frameBlocks(bytes, maxOutputSize);
}

Expected<std::vector<std::uint8_t>, LzfseError> lzfseDecode(std::span<const std::uint8_t> stream,
                                                            std::size_t maxOutputSize, const LzfseStop& stop) {
    StreamInMemory bytes(stream);
    const auto framing = frameBlocks(bytes, maxOutputSize);
    if (!framing) return Unexpected{framing.error()};
    return decodeBlocks(bytes, *framing, stop);
}

Expected<std::vector<std::uint8_t>, LzfseError> lzfseDecode(std::uint64_t streamSize, const LzfseReadAt& read,
                                                            const LzfseFraming& framing, const LzfseStop& stop) {
    StreamReadAt bytes(streamSize, read, static_cast<std::size_t>(framing.heldStreamBytes()));
    return decodeBlocks(bytes, framing, stop);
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
