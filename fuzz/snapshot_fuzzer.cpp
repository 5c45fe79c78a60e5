// Feeds arbitrary bytes to the snapshot reader, twice: as a whole file, and, so that mutations reach the
// header and the records without first having to make a valid compressed stream, as a decompressed payload
// of version 6 and of version 5. Reading must return a snapshot or an error, never crash, read out of bounds
// or allocate without bound; a snapshot it accepts must write and read back to the same snapshot. A whole file
// is also read in parts, as from disk, which must take it or refuse it alike. Inputs are
// read within a reading budget that the run's memory limit holds several times over, and what a whole file
// gives also goes through the steps that the history's queries take (a comparison, the rebuilt tree and its
// content breakdown), so that an input whose reading costs more than the reader counted crosses that limit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"
#include "SablemereCore/History/SnapshotTree.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace {

using sablemere::NodeFlags;
using sablemere::Snapshot;
using sablemere::SnapshotComparison;
using sablemere::SnapshotFileFormat;

/// A quarter of the run's 512 MB allocation limit: what the reader counts must hold what it and the
/// queries take.
constexpr std::uint64_t kBudget = std::uint64_t{128} << 20;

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

/// What the history's queries build from a snapshot they read.
void checkQueries(const Snapshot& snapshot) {
    const SnapshotComparison comparison(snapshot, snapshot);
    if (comparison.totalBefore() != comparison.totalAfter()) fail("a snapshot compared with itself changed");
    const auto tree = sablemere::scanTree(snapshot, sablemere::Calendar::utc());
    if (tree->nodeCount() < snapshot.nodeCount()) fail("a rebuilt tree lost nodes");
    const sablemere::ContentMap content(*tree, snapshot.restContent());
    (void)content;
}

/// The file read in parts, as from disk, must read or be refused as the file read whole was.
void checkReadInParts(std::span<const std::uint8_t> bytes,
                      const sablemere::Expected<Snapshot, Snapshot::DecodingError>& whole) {
    const auto inParts = SnapshotFileFormat::decode(
        bytes.size(),
        [bytes](std::uint64_t offset, std::span<std::uint8_t> into) {
            if (offset > bytes.size() || into.size() > bytes.size() - offset) return false;
            std::memcpy(into.data(), bytes.data() + offset, into.size());
            return true;
        },
        SnapshotFileFormat::maximumPayloadBytes, Snapshot::Columns::all, kBudget);
    if (inParts.hasValue() != whole.hasValue()) fail("a file read in parts is taken otherwise than read whole");
    if (whole ? !(*inParts == *whole) : !(inParts.error() == whole.error())) {
        fail("a file read in parts reads otherwise than read whole");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto file =
        SnapshotFileFormat::decode(bytes, SnapshotFileFormat::maximumPayloadBytes, Snapshot::Columns::all, kBudget);
    checkReadInParts(bytes, file);
    if (file) {
        checkAccepted(*file);
        checkQueries(*file);
    }
    for (const std::uint8_t version : {std::uint8_t{6}, std::uint8_t{5}}) {
        if (const auto payload = SnapshotFileFormat::decodePayload(bytes, version, Snapshot::Columns::all, kBudget)) {
            checkAccepted(*payload);
        }
    }
    return 0;
}
