#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace sablemere::lzfse {

/// A literal run, a match length and a match distance: what one step of an LZFSE block outputs.
struct LzfseTriple {
    std::uint32_t l;
    std::uint32_t m;
    std::uint32_t d;
};

/// Appends one `bvx2` block to `out`. `literals` are the block's literal bytes, zero-padded to a multiple of
/// 4 (at most 40000); `triples` (at most 10000, each within the format's L, M and D limits, the first with a
/// distance) have their repeated distances replaced by 0 on the way.
void appendLzfseBlock(std::span<const std::uint8_t> literals, std::span<LzfseTriple> triples,
                      std::vector<std::uint8_t>& out);

}  // namespace sablemere::lzfse
