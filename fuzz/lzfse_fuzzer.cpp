// Feeds arbitrary bytes to the LZFSE decoder: it must return a value or an error, never crash, read or write
// out of bounds, or allocate without bound.
#include <cstdint>
#include <cstdlib>

#include "SablemereCore/Platform/Lzfse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kMaxOutput = std::size_t{16} << 20;
    const auto decoded = sablemere::lzfseDecode({data, size}, kMaxOutput);
    // Whatever the stream, an accepted one decodes to no more than the cap.
    if (decoded && decoded->size() > kMaxOutput) std::abort();
    return 0;
}
