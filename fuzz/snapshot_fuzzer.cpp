// Feeds arbitrary bytes to the snapshot reader, twice: as a whole file, and, so that mutations reach the
// header and the records without first having to make a valid compressed stream, as a decompressed payload
// of version 6 and of version 5. Reading must return a snapshot or an error, never crash, read out of bounds
// or allocate without bound; a snapshot it accepts must write and read back to the same snapshot.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"

namespace {

using sablemere::NodeFlags;
using sablemere::Snapshot;
using sablemere::SnapshotFileFormat;

constexpr std::size_t kPayloadLimit = std::size_t{16} << 20;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "snapshot_fuzzer: %s\n", what);
    std::abort();
}

/// What a file of the snapshot's own form keeps: the day form keeps three flags only.
Snapshot::Fields kept(const Snapshot& snapshot) {
    Snapshot::Fields fields = snapshot.fields();
    if (!fields.hasColors) {
        for (NodeFlags& flags : fields.flags) flags = flags & NodeFlags{0x15};
    }
    return fields;
}

void checkAccepted(const Snapshot& snapshot) {
    auto payload = SnapshotFileFormat::encodePayload(snapshot, snapshot.hasColors());
    if (!payload) fail("an accepted snapshot does not write");
    const auto again = SnapshotFileFormat::decodePayload(*payload, Snapshot::formatVersion);
    if (!again) fail("a written snapshot does not read back");
    if (again->fields() != kept(snapshot)) fail("a written snapshot reads back different");

    // The queries over any accepted snapshot.
    const std::int32_t last = snapshot.nodeCount() - 1;
    if (last >= 0) {
        const std::string relative = snapshot.relativePath(last);
        (void)snapshot.node(relative);
        (void)snapshot.path(last);
        (void)snapshot.isUncertain(last);
        (void)snapshot.subtree(relative);
        (void)snapshot.restricted({relative});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto file = SnapshotFileFormat::decode(bytes, kPayloadLimit)) checkAccepted(*file);
    for (const std::uint8_t version : {std::uint8_t{6}, std::uint8_t{5}}) {
        if (const auto payload = SnapshotFileFormat::decodePayload(bytes, version)) checkAccepted(*payload);
    }
    return 0;
}
