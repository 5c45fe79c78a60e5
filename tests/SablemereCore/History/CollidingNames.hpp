#pragma once
// Distinct printable names that share the quick 32-bit hash by which the comparison orders the siblings of
// a folder, as anyone could make them in a folder they may write to. Free of GoogleTest, for the
// benchmarks too.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sablemere::testing {

namespace colliding {

constexpr std::uint64_t kWordFactor = 0xFF51AFD7ED558CCDULL;
constexpr std::uint64_t kSeed = 0x9E3779B97F4A7C15ULL;

inline std::uint64_t mixWord(std::uint64_t hash, std::uint64_t word) {
    hash = (hash ^ word) * kWordFactor;
    return hash ^ (hash >> 32);
}

inline bool printableWord(std::uint64_t word) {
    for (int b = 0; b < 8; ++b) {
        const auto c = static_cast<unsigned char>(word >> (8 * b));
        if (c < 0x20 || c > 0x7E || c == '/') return false;
    }
    return true;
}

}  // namespace colliding

/// The comparison's hash of an ASCII name, eight bytes at a time.
inline std::uint32_t siblingNameHash(std::string_view bytes) {
    std::uint64_t hash = colliding::kSeed ^ bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        hash = colliding::mixWord(hash, word);
    }
    std::uint64_t tail = 0;
    if (i < bytes.size()) std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
    hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ULL;
    hash ^= hash >> 29;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

/// `count` distinct printable names of sixteen bytes, in byte order, that share `siblingNameHash`. Each
/// step of the hash can be undone, so for a first word of eight bytes the second word that leads to one
/// chosen state is known; a first word is kept when that second word is printable too (about one in three
/// thousand).
inline std::vector<std::string> collidingNames(std::size_t count) {
    using namespace colliding;
    std::uint64_t inverse = kWordFactor;  // Newton's iteration for the inverse modulo 2^64
    for (int k = 0; k < 6; ++k) inverse *= 2 - kWordFactor * inverse;
    const std::uint64_t target = 0x0123456789ABCDEFULL;
    const std::uint64_t unmixed = (target ^ (target >> 32)) * inverse;  // x ^ (x >> 32) is its own inverse
    const std::uint64_t start = kSeed ^ 16;
    std::vector<std::string> names;
    names.reserve(count);
    std::string name(16, ' ');
    // First words are a counter written in base 64 with the digits '?' to '~', so each is new.
    for (std::uint64_t counter = 0; names.size() < count; ++counter) {
        std::uint64_t first = 0;
        for (int b = 0; b < 8; ++b) first |= (((counter >> (6 * b)) & 63) + 0x3F) << (8 * b);
        const std::uint64_t second = mixWord(start, first) ^ unmixed;
        if (!printableWord(second)) continue;
        std::memcpy(name.data(), &first, 8);
        std::memcpy(name.data() + 8, &second, 8);
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    const std::uint32_t shared = siblingNameHash(names.front());
    const bool allShare = std::all_of(names.begin(), names.end(),
                                      [&](const std::string& n) { return siblingNameHash(n) == shared; });
    if (!allShare || std::adjacent_find(names.begin(), names.end()) != names.end()) {
        throw std::logic_error("the made names are not distinct names of one hash");
    }
    return names;
}

}  // namespace sablemere::testing
