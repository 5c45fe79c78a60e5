#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Constants and small inline helpers shared by the LZFSE and LZVN block codecs. Internal to the codec.

namespace sablemere::lzfse {

static_assert(std::endian::native == std::endian::little, "the codec loads little-endian words directly");

inline constexpr std::uint32_t kMagicStored = 0x2D787662;  // "bvx-"
inline constexpr std::uint32_t kMagicV1 = 0x31787662;      // "bvx1"
inline constexpr std::uint32_t kMagicV2 = 0x32787662;      // "bvx2"
inline constexpr std::uint32_t kMagicLzvn = 0x6E787662;    // "bvxn"
inline constexpr std::uint32_t kMagicEnd = 0x24787662;     // "bvx$"

inline constexpr std::uint32_t kMaxLiteralsPerBlock = 40000;
inline constexpr std::uint32_t kMaxMatchesPerBlock = 10000;
inline constexpr std::uint32_t kMaxL = 315;
inline constexpr std::uint32_t kMaxM = 2359;
inline constexpr std::uint32_t kMaxD = 262139;
inline constexpr std::uint32_t kMaxLzvnD = 65535;

inline constexpr int kLiteralStatesLog = 10;  // 1024 states
inline constexpr int kLStatesLog = 6;
inline constexpr int kMStatesLog = 6;
inline constexpr int kDStatesLog = 8;
inline constexpr int kLSymbols = 20;
inline constexpr int kMSymbols = 20;
inline constexpr int kDSymbols = 64;
inline constexpr int kLiteralSymbols = 256;

inline constexpr std::uint32_t kV1HeaderSize = 772;
inline constexpr std::uint32_t kV2FixedHeaderSize = 32;

/// Bytes past the logical end of an output or literal buffer that the wide copies may write.
inline constexpr std::size_t kCopySlack = 32;

inline std::uint16_t load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, sizeof v); }
inline void store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }
inline void store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

inline std::uint64_t lowMask(unsigned bits) { return (std::uint64_t{1} << bits) - 1; }  // bits < 64

// L, M and D values travel as a symbol plus raw extra bits: value = base[symbol] + extra.
inline constexpr std::uint8_t kLExtraBits[kLSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                         0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
inline constexpr std::uint32_t kLBase[kLSymbols] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                     10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
inline constexpr std::uint8_t kMExtraBits[kMSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                         0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
inline constexpr std::uint32_t kMBase[kMSymbols] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                     10, 11, 12, 13, 14, 15, 16, 24, 56, 312};

inline constexpr std::uint8_t dExtraBits(int symbol) { return static_cast<std::uint8_t>(symbol >> 2); }
inline constexpr std::uint32_t dBase(int symbol) {
    return ((4u + static_cast<std::uint32_t>(symbol & 3)) << (symbol >> 2)) - 4u;
}

inline int lSymbol(std::uint32_t l) {
    if (l < 16) return static_cast<int>(l);
    if (l < 20) return 16;
    if (l < 28) return 17;
    if (l < 60) return 18;
    return 19;
}
inline int mSymbol(std::uint32_t m) {
    if (m < 16) return static_cast<int>(m);
    if (m < 24) return 16;
    if (m < 56) return 17;
    if (m < 312) return 18;
    return 19;
}
inline int dSymbol(std::uint32_t d) {
    const std::uint32_t x = d + 4;
    const int g = std::bit_width(x) - 3;  // floor(log2(x)) - 2
    return 4 * g + static_cast<int>((x >> g) - 4);
}

inline void copy8(std::uint8_t* dst, const std::uint8_t* src) { std::memcpy(dst, src, 8); }
inline void copy16(std::uint8_t* dst, const std::uint8_t* src) { std::memcpy(dst, src, 16); }

/// Copies `length` bytes 16 at a time; may read and write up to 15 bytes past the end. The ranges must not
/// overlap closer than 16 bytes.
inline void wildCopy16(std::uint8_t* dst, const std::uint8_t* src, std::size_t length) {
    std::uint8_t* const end = dst + length;
    do {
        copy16(dst, src);
        dst += 16;
        src += 16;
    } while (dst < end);
}

/// Appends `length` bytes copied from `distance` bytes back, with the meaning of a byte-by-byte forward
/// copy (a distance shorter than the length repeats the pattern). May write up to 16 bytes past the end.
inline void copyMatch(std::uint8_t* dst, std::size_t distance, std::size_t length) {
    const std::uint8_t* src = dst - distance;
    if (distance >= 16) {
        wildCopy16(dst, src, length);
        return;
    }
    std::uint8_t* const end = dst + length;
    if (distance >= 8) {
        do {
            copy8(dst, src);
            dst += 8;
            src += 8;
        } while (dst < end);
        return;
    }
    if (distance == 1) {
        std::memset(dst, *src, length);
        return;
    }
    // Eight bytes one at a time; after them a whole multiple of the period that is at least 8 lies within
    // the repeated part, so the rest can go 8 bytes at a time from that far back.
    for (int i = 0; i < 8; ++i) dst[i] = src[i];
    std::size_t period = distance;
    while (period < 8) period += distance;
    dst += 8;
    while (dst < end) {
        copy8(dst, dst - period);
        dst += 8;
    }
}

}  // namespace sablemere::lzfse
