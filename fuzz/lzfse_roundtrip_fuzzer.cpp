// Encodes arbitrary bytes and decodes them back: the encoder must never write a stream that our decoder
// rejects or reads differently, and never more than a stored copy would take.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "SablemereCore/Platform/Lzfse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto encoded = sablemere::lzfseEncode({data, size});
    if (encoded.size() > size + 12) std::abort();
    const auto decoded = sablemere::lzfseDecode(encoded, size);
    if (!decoded || decoded->size() != size || !std::equal(decoded->begin(), decoded->end(), data)) std::abort();
    return 0;
}
