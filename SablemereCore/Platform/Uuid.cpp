/*
 * Makes a UUID by filling 16 bytes with random data, overwriting the version and variant bits, and
 * writing the bytes as hexadecimal digits.
 */
#include "SablemereCore/Platform/Uuid.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <random>

#include <sys/random.h>

namespace sablemere {
namespace {

void fillRandom(std::array<std::uint8_t, 16>& bytes) {
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from `filled`.
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            break;
        }
    }
    if (filled == bytes.size()) return;
    // Only without getrandom (a very old kernel or a seccomp filter): still random, from the library.
    std::random_device device;
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(device());
}

}  // namespace

std::string randomUUIDString() {
    std::array<std::uint8_t, 16> bytes{};
    fillRandom(bytes);
    // The low four bits stay random: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits: 32 digits and 4
        // hyphens fill the reserved 36.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace sablemere
