// Feeds arbitrary bytes to the LZFSE decoder: it must return a value or an error, never crash, read or write
// out of bounds, or allocate without bound. The stream is also read at offsets, as from a file (its framing
// first, then a block at a time), which must give the same bytes or the same error.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "SablemereCore/Platform/Lzfse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kMaxOutput = std::size_t{16} << 20;
    const auto decoded = sablemere::lzfseDecode({data, size}, kMaxOutput);
    // Whatever the stream, an accepted one decodes to no more than the cap.
    if (decoded && decoded->size() > kMaxOutput) std::abort();

    const sablemere::LzfseReadAt read = [data, size](std::uint64_t offset, std::span<std::uint8_t> into) {
        if (offset > size || into.size() > size - offset) return false;
        std::memcpy(into.data(), data + offset, into.size());
        return true;
    };
    const auto framing = sablemere::lzfseFraming(size, read, kMaxOutput);
    const auto fromReads = framing ? sablemere::lzfseDecode(size, read, *framing)
                                   : sablemere::Expected<std::vector<std::uint8_t>, sablemere::LzfseError>(
                                         sablemere::Unexpected{framing.error()});
    if (fromReads.hasValue() != decoded.hasValue()) std::abort();
    if (decoded ? *fromReads != *decoded : fromReads.error() != decoded.error()) std::abort();
    return 0;
}
