#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/History/Snapshot.hpp"

namespace sablemere {

/// The compact JSON form of a snapshot file's header.
///
/// A current-form header carries one timestamp object per node, tens of megabytes for a large snapshot,
/// so both directions are written by hand for speed instead of going through a JSON document. Reading
/// accepts any valid JSON text (keys in any order, unknown keys of any type skipped, escapes, numbers
/// in any form that holds an integer where one is needed) and refuses everything else, invalid UTF-8
/// inside strings included.
struct SnapshotHeaderJSON {
    /// None when the date is not finite, which JSON cannot hold.
    static std::optional<std::string> encode(const Snapshot::Header& header);
    /// Appends the header to `out`; false (and nothing appended) when the date is not finite. The
    /// "timestamps" key is written from `timestamps` when given, and the header's own field is not read,
    /// so that a snapshot's column need not be copied into a header first.
    static bool append(const Snapshot::Header& header, std::optional<std::span<const Snapshot::Timestamps>> timestamps,
                       std::vector<std::uint8_t>& out);
    /// None for text that is not JSON, or a missing, mistyped or out-of-range key, or a "detail" other than 1.
    /// Null counts as absent.
    ///
    /// Before a list is built, `mayTake` is asked with what the header's strings and lists will then take
    /// in memory in all (counted as `memoryBytes` counts them, the list's text read through once first);
    /// when it answers false the header is refused before the memory is taken.
    static std::optional<Snapshot::Header> decode(std::string_view text,
                                                  const std::function<bool(std::uint64_t)>& mayTake = {});
    /// What the header's strings and lists take in memory once read: each string an object and the bytes
    /// it holds beyond the object's own room, each number of a list its size. A string that is not valid
    /// UTF-8 counts as it is written, each invalid sequence replaced.
    static std::uint64_t memoryBytes(const Snapshot::Header& header);
    static std::uint64_t memoryBytes(std::string_view rootPath, std::span<const std::string> coverage,
                                     std::size_t restDays, std::size_t timestamps);
};

}  // namespace sablemere
