#pragma once
#include "SablemereCore/Platform/LzfseBlockWriter.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sablemere::lzfse {

/// Finds matches in an input and writes them as `bvx2` blocks (a block that would come out larger than its
/// bytes is stored instead). Meant for inputs of a few KB and more; one encoder may be reused.
class LzfseEncoder {
public:
    LzfseEncoder();

    /// Appends the blocks for `input` to `out`, without the end-of-stream block.
    void encode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out);

private:
    static constexpr int kHashBits = 14;
    static constexpr int kBucketSize = 4;

    /// The newest positions whose first four bytes hash alike, newest first, with those bytes.
    struct Bucket {
        std::int32_t pos[kBucketSize];
        std::uint32_t value[kBucketSize];
    };
    struct Match {
        std::size_t pos = 0;
        std::size_t src = 0;
        std::size_t length = 0;  // 0: none
    };

    void resetTable();
    void rebase();
    Match findMatch(const Bucket& bucket, std::uint32_t value, std::size_t i) const;
    void consider(const Match& candidate, std::size_t i);
    void emit(const Match& match);
    void emitLiterals(std::size_t count);
    void addTriples(std::size_t l, std::size_t m, std::uint32_t d);
    void pushTriple(std::uint32_t l, std::uint32_t m, std::uint32_t d);
    void flushBlock();

    std::vector<Bucket> table_;
    std::vector<LzfseTriple> triples_;
    std::vector<std::uint8_t> literals_;
    const std::uint8_t* in_ = nullptr;
    std::size_t size_ = 0;
    std::size_t base_ = 0;           // input position that table positions are relative to
    std::size_t literalStart_ = 0;   // first input byte not yet given to a triple
    std::size_t blockStart_ = 0;     // first input byte of the block being built
    Match pending_;
    std::vector<std::uint8_t>* out_ = nullptr;
};

}  // namespace sablemere::lzfse
