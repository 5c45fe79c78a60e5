#pragma once
#include "SablemereCore/Platform/LzfseBlockWriter.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sablemere::lzfse {

/// Finds matches in an input and writes them as `bvx2` blocks (a block that would come out larger than its
/// bytes is stored instead). Meant for inputs of a few KB and more; one encoder may be reused.
///
/// Matches come from two small tables of the latest position per key, one keyed by the next eight bytes and
/// one by the next five, and from the distance of the last match; a match found at one byte is given up for
/// a longer one at the next. The bytes near both ends of a match are entered in the tables, so that repeats
/// that begin or end inside it are found. The tables fit the processor's cache, which matters more to speed
/// than their reach.
class LzfseEncoder {
public:
    LzfseEncoder();

    /// Appends the blocks for `input` to `out`, without the end-of-stream block.
    void encode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out);

private:
    static constexpr int kLongHashBits = 15;
    static constexpr int kShortHashBits = 13;

    struct Match {
        std::size_t src = 0;
        std::size_t length = 0;  // 0: none
    };

    Match search(std::size_t at);
    std::size_t extend(std::size_t at, std::size_t src, std::size_t known) const;
    std::uint64_t entryOf(std::size_t at, std::uint64_t bytes) const;
    void enter(std::size_t at);
    void rebase();
    void emitLiterals(std::size_t count);
    void addTriples(std::size_t l, std::size_t m, std::uint32_t d);
    void pushTriple(std::uint32_t l, std::uint32_t m, std::uint32_t d);
    void flushBlock();

    // Entries as `entryOf` makes them. One never written names `base_` with the bytes 0, which the data
    // check then accepts or refuses like any other candidate.
    std::vector<std::uint64_t> longTable_;
    std::vector<std::uint64_t> shortTable_;
    std::vector<LzfseTriple> triples_;
    std::vector<std::uint8_t> literals_;
    const std::uint8_t* in_ = nullptr;
    std::size_t size_ = 0;
    std::size_t base_ = 0;           // input position that table positions are relative to
    std::size_t literalStart_ = 0;   // first input byte not yet given to a triple
    std::size_t blockStart_ = 0;     // first input byte of the block being built
    std::size_t lastDistance_ = 0;   // of the last match, 0 before the first
    std::vector<std::uint8_t>* out_ = nullptr;
};

}  // namespace sablemere::lzfse
