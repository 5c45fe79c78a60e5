#pragma once
// A snapshot payload whose header declares far more records than it holds: the records of a real snapshot,
// then zero bytes up to the length that lets the declared count pass the header's check against the
// payload's size. The records end at the first zero byte. Free of GoogleTest, for the benchmarks too.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"

namespace sablemere::testing {

inline std::vector<std::uint8_t> overstatedPayload(const Snapshot& snapshot, std::int64_t declared) {
    const std::vector<std::uint8_t> payload = SnapshotFileFormat::encodePayload(snapshot, false).value();
    std::uint64_t headerLength = 0;
    std::size_t at = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = payload.at(at++);
        headerLength |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) break;
    }
    std::string header(payload.begin() + static_cast<std::ptrdiff_t>(at),
                       payload.begin() + static_cast<std::ptrdiff_t>(at + headerLength));
    const std::string key = "\"nodeCount\":";
    const std::size_t count = header.find(key);
    if (count == std::string::npos) throw std::runtime_error("the header has no node count");
    const std::size_t digits = count + key.size();
    const std::size_t end = header.find_first_not_of("0123456789", digits);
    header.replace(digits, end - digits, std::to_string(declared));

    std::vector<std::uint8_t> overstated;
    SnapshotFileFormat::appendVarint(overstated, header.size());
    overstated.insert(overstated.end(), header.begin(), header.end());
    overstated.insert(overstated.end(), payload.begin() + static_cast<std::ptrdiff_t>(at + headerLength),
                      payload.end());
    overstated.resize(static_cast<std::size_t>(declared) * 8, 0);
    return overstated;
}

}  // namespace sablemere::testing
