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

std::uint64_t SnapshotReadingCost::bytes() const {
    std::uint64_t total = saturatingProduct(payloadBytes, perPayloadByte);
    total = saturatingSum(total, saturatingProduct(nodes, perNode));
    total = saturatingSum(total, saturatingProduct(restParts, perRestPart));
    total = saturatingSum(total, saturatingProduct(pathBytes, perPathByte));
    return saturatingSum(total, saturatingProduct(headerBytes, perHeaderByte));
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
