#include "SablemereCore/History/SnapshotFileFormat.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

#include "SablemereCore/History/SnapshotHeaderJSON.hpp"
#include "SablemereCore/Maps/ContentCategory.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Platform/HugePages.hpp"
#include "SablemereCore/Platform/Lzfse.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Platform/WorkStop.hpp"
#include "SablemereCore/Scan/ParallelPass.hpp"

namespace sablemere {

namespace {

using DecodingError = Snapshot::DecodingError;
using EncodingError = Snapshot::EncodingError;

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
/// A list count that stands for "the created parts equal the modified parts".
constexpr std::uint64_t kSameAsModified = 127;
constexpr std::size_t kMaximumListParts = 126;
constexpr std::uint8_t kDayFormFlags = 0x15;
constexpr std::uint8_t kHiddenBit = 0x80;
/// Day fields hold zigzag(day - base) + 1 with both days 32-bit, so anything from 2^33 on is damage.
constexpr std::uint64_t kDayFieldLimit = std::uint64_t{1} << 33;
const std::vector<std::int32_t> kNoDays;

[[noreturn]] void failPrecondition(const char* what) {
    std::fprintf(stderr, "SnapshotFileFormat: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// ---------------------------------------------------------------------------------------------------
// Writing

std::uint8_t* putVarint(std::uint8_t* p, std::uint64_t value) {
    while (value >= 0x80) {
        *p++ = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    *p++ = static_cast<std::uint8_t>(value);
    return p;
}

std::uint8_t* putDay(std::uint8_t* p, std::int32_t day, std::int32_t base) {
    if (day == kNoLocalDay) {
        *p++ = 0;
        return p;
    }
    const std::int64_t origin = base == kNoLocalDay ? 0 : base;
    return putVarint(p, SnapshotFileFormat::zigzag(std::int64_t{day} - origin) + 1);
}

/// One rest part as it goes into a record: the key as written, and megabytes.
struct ListPart {
    std::uint64_t key = 0;
    std::uint64_t megabytes = 0;
    friend bool operator==(const ListPart&, const ListPart&) = default;
};

std::uint8_t* putList(std::uint8_t* p, const std::vector<ListPart>& parts) {
    p = putVarint(p, parts.size());
    for (const ListPart& part : parts) {
        p = putVarint(p, part.key);
        p = putVarint(p, part.megabytes);
    }
    return p;
}

/// A list that readers would refuse would make the whole file unreadable: the parts come from
/// `RestBuckets`, which never makes one, so meeting one is a programming error.
void checkList(const std::vector<ListPart>& parts, std::uint64_t keyLimit) {
    if (parts.size() > kMaximumListParts) failPrecondition("a rest list holds at most 126 parts");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].key >= keyLimit) failPrecondition("a rest part has a key out of range");
        for (std::size_t j = 0; j < i; ++j) {
            if (parts[j].key == parts[i].key) failPrecondition("a rest list repeats a key");
        }
    }
}

/// The distinct date keys of all modified and created parts, ascending (what `RestBuckets::dateKeys`
/// gives). A snapshot has a handful of distinct keys among millions of parts, so they are gathered into
/// a small sorted list instead of sorting every key.
std::vector<std::int32_t> distinctDateKeys(const std::vector<RestPart>& values) {
    constexpr std::size_t kSmall = 256;
    std::vector<std::int32_t> keys;
    std::int32_t last = 0;
    bool hasLast = false;
    for (const RestPart& part : values) {
        if (part.mode != RestMode::modified && part.mode != RestMode::created) continue;
        if (hasLast && part.key == last) continue;
        last = part.key;
        hasLast = true;
        const auto at = std::lower_bound(keys.begin(), keys.end(), part.key);
        if (at != keys.end() && *at == part.key) continue;
        if (keys.size() == kSmall) return RestBuckets::dateKeys(values);
        keys.insert(at, part.key);
    }
    return keys;
}

/// Room in the output for what is written next: the buffer grows ahead of the cursor, and the writes
/// between two calls go through a plain pointer. Its whole reserve is taken before it moves: a move copies
/// everything written so far into fresh pages.
class Output {
public:
    explicit Output(std::size_t expected) { reserveFresh(bytes_, expected); }

    std::uint8_t* room(std::size_t count) {
        if (size_ + count > bytes_.size()) [[unlikely]] grow(size_ + count);
        return bytes_.data() + size_;
    }
    void advance(std::uint8_t* end) { size_ = static_cast<std::size_t>(end - bytes_.data()); }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    std::size_t size() const { return size_; }
    void setSize(std::size_t size) { size_ = size; }
    std::vector<std::uint8_t> finish() {
        bytes_.resize(size_);
        return std::move(bytes_);
    }

private:
    void grow(std::size_t needed) {
        if (needed > bytes_.capacity()) {
            bytes_.resize(size_);
            reserveAhead(bytes_, needed - size_);
        }
        bytes_.resize(bytes_.capacity());
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t size_ = 0;
};

// ---------------------------------------------------------------------------------------------------
// Reading

/// A cursor over the payload; every read checks the end.
class PayloadReader {
public:
    explicit PayloadReader(std::span<const std::uint8_t> bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
    const std::uint8_t* position() const { return p_; }
    void skip(std::size_t count) { p_ += count; }

    bool byte(std::uint8_t& out) {
        if (p_ == end_) return false;
        out = *p_++;
        return true;
    }

    /// At most ten bytes; the tenth gives only bit 63 and must end the varint.
    bool varint(std::uint64_t& out) {
        // Most values are below 128.
        if (p_ != end_ && *p_ < 0x80) {
            out = *p_++;
            return true;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < 10; ++i) {
            if (p_ == end_) return false;
            const std::uint8_t b = *p_++;
            if (i == 9) {
                if (b & 0x80) return false;
                value |= std::uint64_t{b & 1u} << 63;
                out = value;
                return true;
            }
            value |= std::uint64_t{b & 0x7Fu} << (7 * i);
            if (!(b & 0x80)) {
                out = value;
                return true;
            }
        }
        return false;
    }

    /// A varint used as a count, length or size: at most 2^63 - 1.
    bool count(std::uint64_t& out) { return varint(out) && out <= static_cast<std::uint64_t>(kInt64Max); }

    bool day(std::int32_t base, std::int32_t& out) {
        std::uint64_t v = 0;
        if (!varint(v) || v >= kDayFieldLimit) return false;
        if (v == 0) {
            out = kNoLocalDay;
            return true;
        }
        const std::int64_t origin = base == kNoLocalDay ? 0 : base;
        const std::int64_t value = origin + SnapshotFileFormat::unzigzag(v - 1);
        if (value < -std::int64_t{INT32_MAX} || value > INT32_MAX) return false;
        out = static_cast<std::int32_t>(value);
        return true;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

/// The reading's counted cost against what one reading may cost, reserved from the process's budget as it
/// grows. A cost the reservation cannot grow to now leaves the reading to start again once it can.
class Allowance {
public:
    /// `stop`: whether the reading is to give up (`SnapshotReadingBudget::workHereStopsCheck`); empty where it
    /// never does.
    Allowance(std::uint64_t limit, SnapshotReadingBudget::Reservation& reservation, const std::function<bool()>& stop,
              SnapshotReadingCost::Use use)
        : limit_(limit), reservation_(reservation), stop_(stop), use_(use) {}

    /// What the reading is put to, which its cost is counted for.
    SnapshotReadingCost::Use use() const { return use_; }

    /// False when the cost passes the limit (`beyondLimit`), which the file never reads within, or when the
    /// budget cannot grow to it now (`outgrown`).
    bool allows(std::uint64_t cost) {
        counted_ = std::max(counted_, cost);
        if (cost <= reservation_.bytes()) [[likely]] return true;
        if (cost > limit_) {
            beyondLimit_ = std::max(beyondLimit_, cost);
            return false;
        }
        // A quarter ahead, so that a reading whose paths add up record by record seldom asks again.
        const std::uint64_t ahead = std::min(limit_, std::max(cost, reservation_.bytes() + reservation_.bytes() / 4));
        if (reservation_.tryGrowTo(ahead) || reservation_.tryGrowTo(cost)) return true;
        outgrown_ = ahead;
        return false;
    }
    /// The most the reading was counted at; 0 before its first count.
    std::uint64_t counted() const { return counted_; }
    /// What the reading must reserve before it starts again; 0 unless it outgrew the budget's room.
    std::uint64_t outgrown() const { return outgrown_; }
    /// The cost that passed the limit; 0 unless one did.
    std::uint64_t beyondLimit() const { return beyondLimit_; }
    /// Whether the reading is to give up now: the process quits, and its last wait waits for this reading, or
    /// whoever asked for it has gone. Relaxed loads, so that a decode asks it every block of records.
    bool stopRequested() {
        stopped_ = stopped_ || (stop_ && stop_());
        return stopped_;
    }
    /// Whether the reading gave up because of that, whatever it returned.
    bool stopped() const { return stopped_; }

private:
    std::uint64_t limit_;
    SnapshotReadingBudget::Reservation& reservation_;
    const std::function<bool()>& stop_;
    SnapshotReadingCost::Use use_;
    bool stopped_ = false;
    std::uint64_t counted_ = 0;
    std::uint64_t outgrown_ = 0;
    std::uint64_t beyondLimit_ = 0;
};

/// What unpacking a stream holds at once: its payload, counted as a reading counts it, and the part of the
/// file read to unpack it.
std::uint64_t unpackingCost(const LzfseFraming& framing, SnapshotReadingCost::Use use) {
    SnapshotReadingCost cost{framing.decodedBytes};
    cost.use = use;
    const std::uint64_t payload = cost.bytes();
    const std::uint64_t held = framing.heldStreamBytes();
    return payload > UINT64_MAX - held ? UINT64_MAX : payload + held;
}

bool headerPassesChecks(const Snapshot::Header& header, std::size_t payloadSize, Allowance& allowance) {
    if (header.nodeCount < 0 || static_cast<std::uint64_t>(header.nodeCount) > payloadSize / 8) return false;
    if (header.rootPath.size() > SnapshotFileFormat::maximumRootPathBytes) return false;
    // Every node's path holds the root path: what the declared nodes cost at the least, before any column.
    const auto nodes = static_cast<std::uint64_t>(header.nodeCount);
    const SnapshotReadingCost least{payloadSize, nodes, 0, nodes * header.rootPath.size(),
                                    SnapshotHeaderJSON::memoryBytes(header), header.hasColors ? nodes : 0,
                                    allowance.use()};
    if (!allowance.allows(least.bytes())) return false;
    if (header.threshold < 1) return false;
    if (header.hasColors != header.restDays.has_value()) return false;
    if (header.timestamps) {
        if (!header.hasColors) return false;
        if (header.timestamps->size() != static_cast<std::size_t>(header.nodeCount)) return false;
    }
    return true;
}

/// Reads one rest list, appending its parts to `values`. `modifiedStart` and `modifiedEnd` bound the node's
/// modified parts in `values`, which a `created` list may repeat with the count 127.
bool readList(PayloadReader& reader, RestMode mode, const std::vector<std::int32_t>& restDays, std::size_t modifiedStart,
              std::size_t modifiedEnd, std::vector<RestPart>& values) {
    std::uint64_t count = 0;
    if (!reader.varint(count) || count > kSameAsModified) return false;
    if (count == kSameAsModified) {
        if (mode != RestMode::created) return false;
        for (std::size_t k = modifiedStart; k < modifiedEnd; ++k) {
            RestPart part = values[k];
            part.mode = RestMode::created;
            values.push_back(part);
        }
        return true;
    }
    const std::size_t listStart = values.size();
    for (std::uint64_t n = 0; n < count; ++n) {
        std::uint64_t key = 0, megabytes = 0;
        if (!reader.count(key) || !reader.count(megabytes)) return false;
        if (megabytes < 1 || megabytes > static_cast<std::uint64_t>(kInt64Max / SnapshotFileFormat::megabyte)) return false;
        std::int32_t partKey = 0;
        switch (mode) {
            case RestMode::content:
                if (key >= kContentCategoryCount) return false;
                partKey = static_cast<std::int32_t>(key);
                break;
            case RestMode::hidden:
                if (key >= 2) return false;
                partKey = static_cast<std::int32_t>(key);
                break;
            case RestMode::modified:
            case RestMode::created:
                if (key >= restDays.size()) return false;
                partKey = restDays[static_cast<std::size_t>(key)];
                break;
        }
        for (std::size_t k = listStart; k < values.size(); ++k) {
            if (values[k].key == partKey) return false;
        }
        values.push_back(RestPart{mode, partKey, static_cast<std::int64_t>(megabytes) * SnapshotFileFormat::megabyte});
    }
    return true;
}

}  // namespace

SnapshotReadingCost SnapshotFileFormat::readingCost(const Snapshot& snapshot, bool withColors,
                                                    std::size_t payloadBytes, std::size_t restParts) {
    const auto n = static_cast<std::size_t>(snapshot.nodeCount());
    SnapshotReadingCost cost{payloadBytes, n, restParts, 0, 0, withColors ? n : 0};
    // The header's lists as the writer writes them.
    static const std::vector<std::string> wholeSource;
    const std::span<const std::string> coverage =
        snapshot.coverage().isComplete() ? std::span(wholeSource) : std::span(snapshot.coverage().roots);
    cost.headerBytes = SnapshotHeaderJSON::memoryBytes(
        snapshot.rootPath(), coverage, withColors ? distinctDateKeys(snapshot.restContent().values).size() : 0,
        withColors ? snapshot.timestamps().size() : 0);
    // Summed as the reader sums them, so that both sides agree to the byte.
    std::vector<std::uint64_t> pathLengths(n);
    const std::string& rootPath = snapshot.rootPath();
    const std::size_t rootPathLength = isValidUTF8(rootPath) ? rootPath.size() : decodeUTF8(rootPath).size();
    const auto& parents = snapshot.parents();
    for (std::size_t i = 0; i < n; ++i) {
        pathLengths[i] = i == 0 ? rootPathLength
                                : pathLengths[static_cast<std::size_t>(parents[i])] + 1 + snapshot.names()[i].size();
        cost.pathBytes += pathLengths[i];
    }
    return cost;
}

std::uint64_t SnapshotFileFormat::heldCost(const Snapshot& snapshot) {
    const auto nodes = static_cast<std::size_t>(snapshot.nodeCount());
    return readingCost(snapshot, snapshot.hasColors(), snapshot.names().characterBytes() + nodes * 16,
                       snapshot.restContent().values.size())
        .bytes();
}

void SnapshotFileFormat::appendVarint(std::vector<std::uint8_t>& out, std::uint64_t value) {
    std::uint8_t bytes[10];
    out.insert(out.end(), bytes, putVarint(bytes, value));
}

namespace {

/// A payload written into `bytes` from `start` on: the header's length varint goes just before the header,
/// which is written first, so that nothing has to move once its length is known.
struct WrittenPayload {
    std::vector<std::uint8_t> bytes;
    std::size_t start = 0;

    std::span<const std::uint8_t> payload() const { return std::span(bytes).subspan(start); }
};

Expected<WrittenPayload, EncodingError> writePayload(const Snapshot& snapshot, bool withColors, std::uint64_t budget) {
    using F = SnapshotFileFormat;
    // What readers would refuse is not written: a tree that could not be read back is an error now, not a
    // history that silently goes missing later. The root path is measured as the header holds it: each
    // invalid byte becomes a replacement character of three.
    const std::string& rootPath = snapshot.rootPath();
    if ((isValidUTF8(rootPath) ? rootPath.size() : decodeUTF8(rootPath).size()) > F::maximumRootPathBytes) {
        return Unexpected{EncodingError::tooLarge};
    }
    if (withColors && !snapshot.hasColors()) failPrecondition("the current form needs a snapshot with colours");
    if (!withColors && snapshot.threshold() < 1) failPrecondition("the day form needs a threshold of at least 1");

    const auto n = static_cast<std::size_t>(snapshot.nodeCount());
    const RestBuckets& rests = snapshot.restContent();

    Snapshot::Header header;
    header.date = snapshot.date();
    header.detail = snapshot.detail();
    header.threshold = snapshot.threshold();
    header.rootPath = snapshot.rootPath();
    if (snapshot.volume()) {
        header.volumeTotal = snapshot.volume()->total;
        header.volumeAvailable = snapshot.volume()->available;
    }
    header.nodeCount = static_cast<std::int64_t>(n);
    header.dayOrigin = 0;
    for (const std::int32_t day : snapshot.lastChangeDays()) {
        if (day != kNoLocalDay) {
            header.dayOrigin = day;
            break;
        }
    }
    header.hasColors = withColors;
    header.countsFolderBlocks = snapshot.countsFolderBlocks();
    if (withColors) header.restDays = distinctDateKeys(rests.values);
    if (!snapshot.coverage().isComplete()) header.coverage = snapshot.coverage().roots;
    std::optional<std::span<const Snapshot::Timestamps>> timestamps;
    if (withColors && !snapshot.timestamps().empty()) timestamps = std::span(snapshot.timestamps());

    // The header goes in after room for the longest length varint.
    constexpr std::size_t lengthRoom = 10;
    // Enough for the usual payload, so that it is written in place: a buffer grown on the way is copied,
    // and the copy faulted in afresh.
    Output out(lengthRoom + 256 + header.rootPath.size() + (timestamps ? 64 * n : 0) + 24 * n +
               snapshot.names().characterBytes() + 4 * rests.values.size());
    out.bytes().resize(lengthRoom);
    if (!SnapshotHeaderJSON::append(header, timestamps, out.bytes())) return Unexpected{EncodingError::dateNotFinite};
    const std::size_t headerLength = out.bytes().size() - lengthRoom;
    std::uint8_t lengthBytes[lengthRoom];
    const auto lengthSize = static_cast<std::size_t>(putVarint(lengthBytes, headerLength) - lengthBytes);
    const std::size_t start = lengthRoom - lengthSize;
    std::memcpy(out.bytes().data() + start, lengthBytes, lengthSize);
    out.setSize(lengthRoom + headerLength);

    const std::vector<std::int32_t>& restDays = *(header.restDays ? &*header.restDays : &kNoDays);
    const auto positionOfDay = [&](std::int32_t key) {
        return static_cast<std::uint64_t>(std::lower_bound(restDays.begin(), restDays.end(), key) - restDays.begin());
    };

    const auto& parents = snapshot.parents();
    const auto& kinds = snapshot.kinds();
    const auto& flags = snapshot.flags();
    const auto& sizes = withColors ? snapshot.preciseAllocated() : snapshot.allocated();
    const auto& logical = snapshot.logical();
    const auto& hidden = snapshot.hidden();
    const auto& lastChange = snapshot.lastChangeDays();
    const auto& oldest = snapshot.oldestItemDays();
    const auto& ownCreation = snapshot.ownCreationDays();
    auto nextOwnCreation = ownCreation.begin();
    std::array<std::vector<ListPart>, 4> lists;
    // The parts a reader makes of the lists, repeated created parts included.
    std::size_t restParts = 0;

    for (std::size_t i = 0; i < n; ++i) {
        const std::span<const RestPart> parts = rests.parts(static_cast<std::int64_t>(i));
        for (auto& list : lists) list.clear();
        for (const RestPart& part : parts) {
            // A part below a megabyte would be written as 0, which readers refuse.
            if (part.bytes < F::megabyte) continue;
            const auto megabytes = static_cast<std::uint64_t>(part.bytes / F::megabyte);
            const bool isDate = part.mode == RestMode::modified || part.mode == RestMode::created;
            const std::uint64_t key = isDate ? positionOfDay(part.key) : static_cast<std::uint64_t>(part.key);
            lists[rawValue(part.mode)].push_back(ListPart{key, megabytes});
        }
        checkList(lists[0], kContentCategoryCount);
        if (withColors) {
            checkList(lists[1], restDays.size());
            checkList(lists[2], restDays.size());
            checkList(lists[3], 2);
        }

        const std::string_view name = snapshot.names()[i];
        // Fixed fields take at most 5 + 1 + 1 + 10 + 10 + 10 + 3 * 5 bytes, each part at most 20, each count 1.
        std::uint8_t* p = out.room(64 + name.size() + 20 * parts.size());
        p = putVarint(p, i == 0 ? 0 : i - static_cast<std::size_t>(parents[i]));
        const NodeKind kind = kinds[i];
        *p++ = rawValue(kind);
        if (withColors) {
            *p++ = static_cast<std::uint8_t>((flags[i].rawValue & 0x7F) | (hidden[i] ? kHiddenBit : 0));
        } else {
            *p++ = static_cast<std::uint8_t>(flags[i].rawValue & kDayFormFlags);
        }
        const std::int64_t unit = withColors ? (i == 0 ? 1 : F::preciseUnit) : snapshot.threshold();
        const std::int64_t units = std::max<std::int64_t>(sizes[i], 0) / unit;
        p = putVarint(p, static_cast<std::uint64_t>(units));
        if (withColors) {
            // The reader adds the delta to the stored size; a negative logical size counts as 0, as a
            // negative allocated one does.
            p = putVarint(p, F::zigzag(std::max<std::int64_t>(logical[i], 0) - units * unit));
        }
        p = putVarint(p, name.size());
        p = std::copy(name.begin(), name.end(), p);
        p = putDay(p, lastChange[i], header.dayOrigin);
        p = putDay(p, oldest[i], lastChange[i]);
        if (withColors && (kind == NodeKind::package || (kind == NodeKind::directory && units == 0))) {
            while (nextOwnCreation != ownCreation.end() && nextOwnCreation->first < static_cast<std::int32_t>(i)) {
                ++nextOwnCreation;
            }
            const bool has = nextOwnCreation != ownCreation.end() && nextOwnCreation->first == static_cast<std::int32_t>(i);
            p = putDay(p, has ? nextOwnCreation->second : kNoLocalDay, oldest[i]);
        }
        p = putList(p, lists[0]);
        if (withColors) {
            p = putList(p, lists[1]);
            if (!lists[2].empty() && lists[2] == lists[1]) {
                *p++ = static_cast<std::uint8_t>(kSameAsModified);
            } else {
                p = putList(p, lists[2]);
            }
            p = putList(p, lists[3]);
        }
        restParts += withColors ? lists[0].size() + lists[1].size() + lists[2].size() + lists[3].size() : lists[0].size();
        out.advance(p);
    }
    const std::size_t payloadBytes = out.size() - start;
    if (payloadBytes > F::maximumPayloadBytes || !F::readingCost(snapshot, withColors, payloadBytes, restParts).fits(budget)) {
        return Unexpected{EncodingError::tooLarge};
    }
    return WrittenPayload{out.finish(), start};
}

}  // namespace

Expected<std::vector<std::uint8_t>, EncodingError> SnapshotFileFormat::encodePayload(const Snapshot& snapshot,
                                                                                     bool withColors,
                                                                                     std::uint64_t budget) {
    auto written = writePayload(snapshot, withColors, budget);
    if (!written) return Unexpected{written.error()};
    std::vector<std::uint8_t>& bytes = written->bytes;
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(written->start));
    return std::move(bytes);
}

std::vector<std::uint8_t> SnapshotFileFormat::fileFromPayload(std::span<const std::uint8_t> payload,
                                                              std::uint8_t version) {
    std::vector<std::uint8_t> file(magic.begin(), magic.end());
    file.push_back(version);
    // The stream goes straight after the magic. A large payload's pieces are compressed on several threads:
    // a snapshot is written in the background, and the stream is the same whichever thread made a piece.
    ParallelPass pass(payload.size() > lzfsePieceBytes ? ParallelPass::defaultThreads() : 1);
    lzfseEncode(payload, file, [&pass](std::size_t count, const std::function<void(std::size_t)>& task) {
        pass.run(count, task);
    });
    return file;
}

Expected<std::vector<std::uint8_t>, EncodingError> SnapshotFileFormat::encode(const Snapshot& snapshot,
                                                                              bool withColors, std::uint64_t budget) {
    auto written = writePayload(snapshot, withColors, budget);
    if (!written) return Unexpected{written.error()};
    std::vector<std::uint8_t> file = fileFromPayload(written->payload(), Snapshot::formatVersion);
    // Unpacking holds a block of the file beside the payload, which readers reserve too.
    const auto framing = lzfseFraming(std::span<const std::uint8_t>(file).subspan(magic.size() + 1), SIZE_MAX);
    if (!framing || unpackingCost(*framing, SnapshotReadingCost::Use::everything) > budget) {
        return Unexpected{EncodingError::tooLarge};
    }
    return file;
}

namespace {

/// The coverage roots of a snapshot with each name as the nodes hold it. Files written while names compared
/// by canonical equivalence hold their roots composed, and their nodes' names as read from the disk: a root
/// whose name is no node's bytes, but differs from exactly one sibling's only in normalisation, stands for that
/// node, as it did when the file was written. Roots of plain ASCII cannot have been changed so and are kept.
std::vector<std::string> rootsAsNamed(std::vector<std::string> roots, const NameColumn& names,
                                      const std::vector<std::int32_t>& parents) {
    const auto count = static_cast<std::int32_t>(parents.size());
    for (std::string& root : roots) {
        if (isASCII(root) || count == 0) continue;
        std::string named;
        std::int32_t current = 0;
        std::size_t start = 0;
        while (start <= root.size()) {
            std::size_t end = root.find('/', start);
            if (end == std::string::npos) end = root.size();
            const std::string_view piece = std::string_view(root).substr(start, end - start);
            start = end + 1;
            if (piece.empty()) continue;
            std::optional<std::int32_t> exact, equivalent;
            bool several = false;
            // Children follow their parent.
            for (std::int32_t j = current + 1; current >= 0 && j < count && !exact; ++j) {
                if (parents[static_cast<std::size_t>(j)] != current) continue;
                const std::string_view name = names[static_cast<std::size_t>(j)];
                if (name == piece) {
                    exact = j;
                } else if (!isASCII(piece) && equalComposed(name, piece)) {
                    several = several || equivalent.has_value();
                    equivalent = j;
                }
            }
            const std::optional<std::int32_t> found = exact ? exact : (several ? std::nullopt : equivalent);
            if (!named.empty()) named.push_back('/');
            named.append(found ? names[static_cast<std::size_t>(*found)] : piece);
            current = found ? *found : -1;
        }
        root = std::move(named);
    }
    return roots;
}

Expected<Snapshot, DecodingError> readPayload(std::span<const std::uint8_t> payload, std::uint8_t version,
                                              Snapshot::Columns columns, Allowance& allowance);

/// Reads with `read` within a reservation of the shared budget, starting with `first` bytes reserved; a reading
/// that outgrows what the budget can give it now gives everything back, waits in its place in line for its cost
/// as now known, and starts again. What a reading within a turn reserved stays with the turn.
/// A file that costs more than the limit is not known to be damaged: it may read with more memory.
Unexpected<DecodingError> beyondLimit(std::uint64_t cost, SnapshotReadingBudget& shared) {
    shared.refuseBeyondTotal(cost);
    return Unexpected{DecodingError::noRoom()};
}

template <class Read>
Expected<Snapshot, DecodingError> readWithin(std::uint64_t limit, std::uint64_t first, SnapshotReadingCost::Use use,
                                             SnapshotReadingBudget& shared, const Read& read) {
    if (first > limit) return beyondLimit(first, shared);
    // Past the close, or once whoever asked has gone, a worker reads nothing: the work is not wanted any more.
    const std::function<bool()> stop = shared.workHereStopsCheck();
    const auto stopped = [&] { return stop && stop(); };
    const auto stoppedNow = [] { return Unexpected{DecodingError::stopped()}; };
    if (stopped()) return stoppedNow();
    // Refused within the limit, it does not fit beside what is held now: the file is not known to be damaged.
    std::optional<SnapshotReadingBudget::Reservation> reservation = shared.reserve(first);
    if (!reservation) return stopped() ? stoppedNow() : Unexpected{DecodingError::noRoom()};
    while (true) {
        Allowance allowance(limit, *reservation, stop, use);
        auto result = read(allowance);
        // A reading given up midway returns what it was at, which tells nothing of the file.
        if (allowance.stopped()) return stoppedNow();
        if (result) {
            // Room taken ahead of a cost that stopped short of it, and the packed file read beside the payload,
            // go back: what the work holds from now on is what the reading counts.
            if (allowance.counted() > 0) reservation->shrinkTo(allowance.counted());
            if (auto* turn = SnapshotReadingBudget::Turn::current(shared)) turn->hold(std::move(*reservation));
            return result;
        }
        if (allowance.beyondLimit() != 0) return beyondLimit(allowance.beyondLimit(), shared);
        if (allowance.outgrown() == 0) return result;
        if (allowance.outgrown() > limit) return beyondLimit(allowance.outgrown(), shared);
        if (!reservation->waitToGrowTo(allowance.outgrown())) {
            return stopped() ? stoppedNow() : Unexpected{DecodingError::noRoom()};
        }
    }
}

/// Reads a stream of the given version: `frame(limit)` gives its framing, refusing more than `limit` unpacked
/// bytes, and `unpack(framing, stop)` its payload. Its first reservation holds what unpacking holds at once.
template <class Frame, class Unpack>
Expected<Snapshot, DecodingError> decodeStream(std::uint8_t version, const Frame& frame, const Unpack& unpack,
                                               std::size_t payloadLimit, Snapshot::Columns columns,
                                               std::uint64_t budget, SnapshotReadingBudget& shared) {
    using F = SnapshotFileFormat;
    if (version != 5 && version != 6) return Unexpected{DecodingError::unsupportedVersion(version)};
    // The stream's block headers state what it unpacks to, so a file whose payload alone would cost more
    // than the budget is refused before anything is unpacked, and the payload is reserved before it is. The
    // framing is checked against what any writer makes, not against the budget: sound framing that unpacks to
    // more than the budget lets is a file too large for this budget, not a damaged one.
    const std::uint64_t limit = std::min(budget, shared.total());
    const auto framing = frame(std::min(payloadLimit, F::maximumPayloadBytes));
    if (!framing) return Unexpected{DecodingError::damaged()};
    const SnapshotReadingCost::Use use = shared.useHere();
    return readWithin(limit, unpackingCost(*framing, use), use, shared,
                      [&](Allowance& allowance) -> Expected<Snapshot, DecodingError> {
                          // Unpacking is the first long step of a reading: it gives up between blocks as well.
                          auto payload = unpack(*framing, [&allowance] { return allowance.stopRequested(); });
                          if (!payload) return Unexpected{DecodingError::damaged()};
                          return readPayload(*payload, version, columns, allowance);
                      });
}

constexpr std::size_t kPrefixBytes = SnapshotFileFormat::magic.size() + 1;

}  // namespace

Expected<Snapshot, DecodingError> SnapshotFileFormat::decode(std::span<const std::uint8_t> file,
                                                             std::size_t payloadLimit, Snapshot::Columns columns,
                                                             std::uint64_t budget, SnapshotReadingBudget& shared) {
    if (file.size() <= magic.size() || !std::equal(magic.begin(), magic.end(), file.begin())) {
        return Unexpected{DecodingError::notASnapshot()};
    }
    const std::span<const std::uint8_t> stream = file.subspan(kPrefixBytes);
    return decodeStream(
        file[magic.size()], [&](std::size_t limit) { return lzfseFraming(stream, limit); },
        [&](const LzfseFraming& framing, const LzfseStop& stop) { return lzfseDecode(stream, framing.decodedBytes, stop); },
        payloadLimit, columns,
        budget, shared);
}

Expected<Snapshot, DecodingError> SnapshotFileFormat::decode(std::uint64_t fileSize, const ReadAt& read,
                                                             std::size_t payloadLimit, Snapshot::Columns columns,
                                                             std::uint64_t budget, SnapshotReadingBudget& shared) {
    if (fileSize <= magic.size()) return Unexpected{DecodingError::notASnapshot()};
    std::array<std::uint8_t, kPrefixBytes> prefix{};
    const std::size_t prefixBytes = std::min<std::uint64_t>(fileSize, kPrefixBytes);
    if (!read(0, std::span(prefix).first(prefixBytes))) return Unexpected{DecodingError::damaged()};
    if (!std::equal(magic.begin(), magic.end(), prefix.begin())) return Unexpected{DecodingError::notASnapshot()};
    const std::uint64_t streamSize = fileSize - kPrefixBytes;
    const ReadAt readStream = [&read](std::uint64_t offset, std::span<std::uint8_t> into) {
        return read(offset + kPrefixBytes, into);
    };
    return decodeStream(
        prefix[magic.size()], [&](std::size_t limit) { return lzfseFraming(streamSize, readStream, limit); },
        [&](const LzfseFraming& framing, const LzfseStop& stop) { return lzfseDecode(streamSize, readStream, framing, stop); },
        payloadLimit,
        columns, budget, shared);
}

Expected<Snapshot, DecodingError> SnapshotFileFormat::decodePayload(std::span<const std::uint8_t> payload,
                                                                    std::uint8_t version, Snapshot::Columns columns,
                                                                    std::uint64_t budget, SnapshotReadingBudget& shared) {
    const SnapshotReadingCost::Use use = shared.useHere();
    SnapshotReadingCost first{payload.size()};
    first.use = use;
    return readWithin(std::min(budget, shared.total()), first.bytes(), use, shared,
                      [&](Allowance& allowance) { return readPayload(payload, version, columns, allowance); });
}

namespace {

/// How many records a decode reads between two looks at whether it is to give up, as every long step's looks
/// are spaced.
constexpr std::size_t kRecordsBetweenStopChecks = WorkStop::rowsBetweenLooks;

Expected<Snapshot, DecodingError> readPayload(std::span<const std::uint8_t> payload, std::uint8_t version,
                                              Snapshot::Columns columns, Allowance& allowance) {
    using F = SnapshotFileFormat;
    const auto damaged = [] { return Unexpected{DecodingError::damaged()}; };
    PayloadReader reader(payload);
    std::uint64_t headerLength = 0;
    if (!reader.count(headerLength) || headerLength > reader.remaining()) return damaged();
    // The header's lists are counted before they are built, beside the payload that is already taken.
    std::optional<Snapshot::Header> header = SnapshotHeaderJSON::decode(
        std::string_view(reinterpret_cast<const char*>(reader.position()), static_cast<std::size_t>(headerLength)),
        [&](std::uint64_t listBytes) {
            return allowance.allows(SnapshotReadingCost{payload.size(), 0, 0, 0, listBytes, 0, allowance.use()}.bytes());
        });
    reader.skip(static_cast<std::size_t>(headerLength));
    // A large header (the current form's timestamps) takes a while to parse.
    if (allowance.stopRequested()) return damaged();
    if (!header || !headerPassesChecks(*header, payload.size(), allowance)) return damaged();

    const auto n = static_cast<std::size_t>(header->nodeCount);
    const bool colors = header->hasColors;
    const std::int64_t threshold = header->threshold;
    const std::vector<std::int32_t>& restDays = header->restDays ? *header->restDays : kNoDays;
    // Only the sizes: every record is read and checked as for the whole snapshot, but the columns that sizes
    // and comparisons never read are not kept, which spares most of the memory the decode would write.
    const bool keepsAll = columns == Snapshot::Columns::all;
    const bool keepsColors = colors && keepsAll;

    Snapshot::Fields f;
    f.date = header->date;
    f.detail = header->detail;
    f.threshold = threshold;
    f.rootPath = std::move(header->rootPath);
    if (header->volumeTotal && header->volumeAvailable) {
        f.volume = VolumeCapacity{*header->volumeTotal, *header->volumeAvailable};
    }
    f.hasColors = keepsColors;
    f.countsFolderBlocks = header->countsFolderBlocks;
    // Room grows with the records actually read, four times over up to the declared count: a short file
    // that declares millions of records then costs what it holds, and one that holds them all moves its
    // columns only a few times (each move writes fresh memory, which is most of what a large decode costs).
    std::size_t roomFor = 0;
    // The length of every node's path, root path included, summed as the records are read: a deep chain of
    // short records spells out paths whose total grows with the square of its depth.
    std::vector<std::uint32_t> pathLengths;
    SnapshotReadingCost cost{payload.size(), n, 0, 0, SnapshotHeaderJSON::memoryBytes(*header), colors ? n : 0,
                             allowance.use()};
    const auto makeRoom = [&](std::size_t read) {
        roomFor = std::min(n, std::max<std::size_t>(std::size_t{1} << 14, read * 4));
        // The names still to come lie in what is left of the payload: one long name among the first records
        // read tells nothing of the rest's.
        const std::size_t namesAtMost = f.names.characterBytes() + reader.remaining();
        f.names.reserve(roomFor, read == 0 ? 0 : std::min(f.names.characterBytes() * roomFor / read, namesAtMost));
        f.parents.reserve(roomFor);
        f.kinds.reserve(roomFor);
        f.flags.reserve(roomFor);
        f.allocated.reserve(roomFor);
        if (keepsAll) {
            f.lastChangeDays.reserve(roomFor);
            f.oldestItemDays.reserve(roomFor);
            f.restContent.starts.reserve(roomFor + 1);
            if (read > 0) f.restContent.values.reserve(f.restContent.values.size() * roomFor / read);
        }
        if (keepsColors) {
            f.preciseAllocated.reserve(roomFor);
            f.logical.reserve(roomFor);
            f.hidden.reserve(roomFor);
        }
        pathLengths.reserve(roomFor);
    };

    const std::size_t modeCount = colors ? 4 : 1;
    std::size_t partCount = 0;
    std::vector<RestPart> nodeParts;

    for (std::size_t i = 0; i < n; ++i) {
        if (i == roomFor) makeRoom(i);
        // A block of records takes well under a millisecond: a quit waits no longer than that for the reading.
        if (i % kRecordsBetweenStopChecks == 0 && allowance.stopRequested()) return damaged();
        std::uint64_t distance = 0;
        if (!reader.count(distance)) return damaged();
        if (i == 0) {
            if (distance != 0) return damaged();
            f.parents.push_back(-1);
        } else {
            if (distance < 1 || distance > i) return damaged();
            f.parents.push_back(static_cast<std::int32_t>(i - distance));
        }

        std::uint8_t kindByte = 0, flagsByte = 0;
        if (!reader.byte(kindByte) || !reader.byte(flagsByte)) return damaged();
        const std::optional<NodeKind> kind = nodeKindFromRawValue(kindByte);
        if (!kind) return damaged();
        f.kinds.push_back(*kind);
        f.flags.push_back(NodeFlags{static_cast<std::uint8_t>(flagsByte & 0x7F)});

        const std::int64_t unit = colors ? (i == 0 ? 1 : F::preciseUnit) : threshold;
        std::uint64_t units = 0;
        if (!reader.count(units) || units > static_cast<std::uint64_t>(kInt64Max / unit)) return damaged();
        const auto s = static_cast<std::int64_t>(units);
        const std::int64_t size = s * unit;
        f.allocated.push_back(size / threshold * threshold);

        if (colors) {
            std::uint64_t zigzagged = 0;
            if (!reader.varint(zigzagged)) return damaged();
            const std::int64_t delta = F::unzigzag(zigzagged);
            std::int64_t logicalSize = 0;
            if (version >= 6) {
                if (__builtin_add_overflow(size, delta, &logicalSize) || logicalSize < 0) return damaged();
            } else {
                std::int64_t logicalUnits = 0;
                if (__builtin_add_overflow(s, delta, &logicalUnits) || logicalUnits < 0 ||
                    logicalUnits > kInt64Max / unit) {
                    return damaged();
                }
                logicalSize = logicalUnits * unit;
            }
            if (keepsColors) {
                f.preciseAllocated.push_back(size);
                f.logical.push_back(logicalSize);
                f.hidden.push_back((flagsByte & kHiddenBit) != 0);
            }
        }

        std::uint64_t nameLength = 0;
        if (!reader.count(nameLength) || nameLength > reader.remaining()) return damaged();
        // The names still to come lie in what is left of the payload, which bounds the room they take.
        f.names.reserveWithin(static_cast<std::size_t>(nameLength), f.names.characterBytes() + reader.remaining());
        f.names.append(std::string_view(reinterpret_cast<const char*>(reader.position()),
                                        static_cast<std::size_t>(nameLength)));
        reader.skip(static_cast<std::size_t>(nameLength));
        // The root's path is the root path; every other node adds "/" and its name (as stored, invalid
        // UTF-8 replaced) to its parent's.
        const std::uint64_t pathLength =
            i == 0 ? f.rootPath.size()
                   : pathLengths[static_cast<std::size_t>(f.parents.back())] + std::uint64_t{1} + f.names[i].size();
        cost.pathBytes += pathLength;
        if (pathLength > UINT32_MAX || !allowance.allows(cost.bytes())) return damaged();
        pathLengths.push_back(static_cast<std::uint32_t>(pathLength));

        std::int32_t lastChange = kNoLocalDay, oldest = kNoLocalDay;
        if (!reader.day(header->dayOrigin, lastChange) || !reader.day(lastChange, oldest)) return damaged();
        if (keepsAll) {
            f.lastChangeDays.push_back(lastChange);
            f.oldestItemDays.push_back(oldest);
        }
        if (colors && (*kind == NodeKind::package || (*kind == NodeKind::directory && s == 0))) {
            std::int32_t ownCreation = kNoLocalDay;
            if (!reader.day(oldest, ownCreation)) return damaged();
            if (keepsColors && ownCreation != kNoLocalDay) {
                f.ownCreationDays.emplace_hint(f.ownCreationDays.end(), static_cast<std::int32_t>(i), ownCreation);
            }
        }

        // Parts of at least a megabyte go straight into the rests: what `RestBuckets::append` would keep.
        // Without the rests, one node's parts at a time, counted as the whole column would be.
        std::vector<RestPart>& values = keepsAll ? f.restContent.values : nodeParts;
        if (!keepsAll) values.clear();
        const std::size_t valuesBefore = values.size();
        std::size_t modifiedStart = 0, modifiedEnd = 0;
        for (std::size_t m = 0; m < modeCount; ++m) {
            const auto mode = static_cast<RestMode>(m);
            if (mode == RestMode::modified) modifiedStart = values.size();
            if (!readList(reader, mode, restDays, modifiedStart, modifiedEnd, values)) return damaged();
            if (mode == RestMode::modified) modifiedEnd = values.size();
        }
        partCount += values.size() - valuesBefore;
        cost.restParts = partCount;
        if (partCount > static_cast<std::size_t>(INT32_MAX) || !allowance.allows(cost.bytes())) return damaged();
        if (keepsAll) f.restContent.starts.push_back(static_cast<std::int32_t>(partCount));
    }
    if (reader.remaining() != 0) return damaged();

    f.coverage = header->coverage ? ScanCoverage{ScanCoverage::normalizedRoots(
                                        rootsAsNamed(std::move(*header->coverage), f.names, f.parents))}
                                  : ScanCoverage::defaultCoverage();
    if (!keepsAll) {
        f.lastChangeDays.assign(n, kNoLocalDay);
        f.oldestItemDays.assign(n, kNoLocalDay);
        f.restContent.starts.assign(n + 1, 0);
        return Snapshot(std::move(f));
    }
    if (header->timestamps) f.timestamps = std::move(*header->timestamps);
    return Snapshot(std::move(f));
}

}  // namespace

}  // namespace sablemere
