#pragma once
// Snapshot files that hold millions of records in a few hundred kilobytes: after the root, one short record
// repeated. An LZFSE stream is a run of blocks that may each start afresh, so one compressed piece of
// repeated records is written once and its blocks repeated, instead of compressing the whole payload.
// Free of GoogleTest, for the benchmarks too.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"
#include "SablemereCore/History/SnapshotHeaderJSON.hpp"
#include "SablemereCore/Platform/Lzfse.hpp"

namespace sablemere::testing {

/// The day-form record of a folder whose parent is the record before it: parent distance 1, kind, flags,
/// size 0, the name, no days and no content parts. Eight bytes with an empty name.
inline std::vector<std::uint8_t> chainRecord(std::string_view name = {}) {
    std::vector<std::uint8_t> record{1, 0, 0, 0};
    SnapshotFileFormat::appendVarint(record, name.size());
    record.insert(record.end(), name.begin(), name.end());
    record.insert(record.end(), {0, 0, 0});
    return record;
}

/// Letters that LZFSE cannot shorten much: they make a file larger without adding nodes.
inline std::string incompressibleName(std::size_t length) {
    std::mt19937 random(11);
    std::string name(length, 'a');
    for (char& c : name) c = static_cast<char>('a' + random() % 26);
    return name;
}

struct AmplifiedSnapshot {
    std::string rootPath = "/Volumes/Disk";
    std::string rootName = "Disk";
    /// Every node after the root.
    std::vector<std::uint8_t> record = chainRecord();
    std::int64_t repeats = 0;

    /// The header length, the day-form header and the root's record.
    std::vector<std::uint8_t> head() const {
        Snapshot::Header header;
        header.date = Date{757'382'400};
        header.rootPath = rootPath;
        header.nodeCount = repeats + 1;
        header.hasColors = false;
        std::vector<std::uint8_t> json;
        SnapshotHeaderJSON::append(header, std::nullopt, json);
        std::vector<std::uint8_t> out;
        SnapshotFileFormat::appendVarint(out, json.size());
        out.insert(out.end(), json.begin(), json.end());
        out.insert(out.end(), {0, 0, 0, 0});
        SnapshotFileFormat::appendVarint(out, rootName.size());
        out.insert(out.end(), rootName.begin(), rootName.end());
        out.insert(out.end(), {0, 0, 0});
        return out;
    }

    /// The whole payload; for the smaller ones.
    std::vector<std::uint8_t> payload() const {
        std::vector<std::uint8_t> out = head();
        for (std::int64_t i = 0; i < repeats; ++i) out.insert(out.end(), record.begin(), record.end());
        return out;
    }

    /// The file, version 6.
    std::vector<std::uint8_t> file() const {
        std::vector<std::uint8_t> out(SnapshotFileFormat::magic.begin(), SnapshotFileFormat::magic.end());
        out.push_back(Snapshot::formatVersion);
        // Blocks of a stream without its end block.
        const auto appendBlocks = [&out](const std::vector<std::uint8_t>& bytes, std::int64_t times) {
            if (bytes.empty() || times == 0) return;
            const std::vector<std::uint8_t> stream = lzfseEncode(bytes);
            for (std::int64_t i = 0; i < times; ++i) out.insert(out.end(), stream.begin(), stream.end() - 4);
        };
        appendBlocks(head(), 1);
        const auto perPiece =
            std::max<std::int64_t>(1, static_cast<std::int64_t>(lzfsePieceBytes / record.size()));
        const auto records = [this](std::int64_t count) {
            std::vector<std::uint8_t> bytes;
            bytes.reserve(static_cast<std::size_t>(count) * record.size());
            for (std::int64_t i = 0; i < count; ++i) bytes.insert(bytes.end(), record.begin(), record.end());
            return bytes;
        };
        appendBlocks(records(std::min(perPiece, repeats)), repeats / perPiece);
        appendBlocks(records(repeats % perPiece), 1);
        out.insert(out.end(), {'b', 'v', 'x', '$'});
        return out;
    }
};

}  // namespace sablemere::testing
