#include "SablemereCore/History/SnapshotReadingCost.hpp"

#include <unistd.h>

namespace sablemere {

namespace {

std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

auto SnapshotReadingCost::rates(Use use) -> Rates {
    constexpr std::uint64_t room = 256 << 10;
    switch (use) {
        case Use::decode: return {9, 192, 64, 0, 8, 68, room};
        case Use::compare: return {8, 220, 64, 0, 8, 88, room};
        case Use::rebuild: return {8, 587, 64, 0, 8, 68, room};
        case Use::compareAndRebuild: return {8, 462, 107, 0, 8, 68, room};
        case Use::shown: return {8, 484, 64, 0, 8, 68, room};
        // The held reading is counted at what it holds once read and cut, so the turn's count is one reading at
        // its decode's peak (or as cut out of the whole, both standing) beside what the other holds: names weigh
        // more here, and nodes less, than in a comparison of two held days.
        case Use::history: return {11, 112, 64, 0, 8, 88, room};
        case Use::everything: break;
    }
    return {4 * perPayloadByte, 4 * perNode, 4 * perRestPart, 4 * perPathByte, 4 * perHeaderByte, 0, 0};
}

std::uint64_t SnapshotReadingCost::bytes() const {
    const Rates r = rates(use);
    std::uint64_t total = saturatingProduct(payloadBytes, r.payloadByte);
    total = saturatingSum(total, saturatingProduct(nodes, r.node));
    total = saturatingSum(total, saturatingProduct(restParts, r.restPart));
    total = saturatingSum(total, saturatingProduct(pathBytes, r.pathByte));
    total = saturatingSum(total, saturatingProduct(headerBytes, r.headerByte));
    total = saturatingSum(total, saturatingProduct(colorNodes, r.colorNode));
    if (total == UINT64_MAX) return total;
    return saturatingSum(total / 4 + (total % 4 != 0 ? 1 : 0), r.reading);
}

std::uint64_t SnapshotReadingCost::budget() {
    static const std::uint64_t half = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        // Without a figure, the machine class's own: 24 GiB.
        if (pages <= 0 || pageSize <= 0) return std::uint64_t{12} << 30;
        return saturatingProduct(static_cast<std::uint64_t>(pages), static_cast<std::uint64_t>(pageSize)) / 2;
    }();
    return half;
}

}  // namespace sablemere
