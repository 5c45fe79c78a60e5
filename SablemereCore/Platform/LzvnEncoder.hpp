#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace sablemere::lzfse {

/// Appends one `bvxn` block holding all of `input` (at least 8 bytes; meant for small inputs) to `out`.
void appendLzvnBlock(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out);

}  // namespace sablemere::lzfse
