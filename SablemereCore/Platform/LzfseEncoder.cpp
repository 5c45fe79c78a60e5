#include "SablemereCore/Platform/LzfseEncoder.hpp"

#include "SablemereCore/Platform/LzfseFormat.hpp"

#include <algorithm>
#include <bit>

namespace sablemere::lzfse {

namespace {

// Table positions stay below 2^32: from 2^31 on, they are moved down by 2^30.
constexpr std::size_t kRebaseAt = std::size_t{1} << 31;
constexpr std::size_t kRebaseBy = std::size_t{1} << 30;
constexpr std::size_t kMaxMatchFound = 235900;
// A match this long is taken without looking for a longer one at the next byte.
constexpr std::size_t kLongEnough = 32;
// A short match far back costs about as many bits as the bytes it stands for (random digits are cheap as
// literals), so beyond this distance it has to be a little longer to be taken.
constexpr std::size_t kNearDistance = 4096;
constexpr std::size_t kShortMatch = 5;
constexpr std::size_t kFarShortMatch = 7;
// Positions entered in the tables after the start of a match, and before its end.
constexpr std::size_t kEnteredAtEachEnd = 8;
// The last bytes are never searched from, so that every 8-byte load stays inside the input.
constexpr std::size_t kUnsearchedTail = 16;
// Blocks close a little before the format's limits, where the open-source lzfse encoder closes them.
constexpr std::size_t kTripleMargin = 8;
constexpr std::size_t kLiteralMargin = 16;

template <int Bits>
std::uint32_t hashOfEightBytes(std::uint64_t bytes) {
    return static_cast<std::uint32_t>((bytes * 0xCF1BBCDCB7A56463ull) >> (64 - Bits));
}

template <int Bits>
std::uint32_t hashOfFiveBytes(std::uint64_t bytes) {
    return static_cast<std::uint32_t>(((bytes << 24) * 0x9E3779B185EBCA87ull) >> (64 - Bits));
}

}  // namespace

LzfseEncoder::LzfseEncoder()
    : longTable_(std::size_t{1} << kLongHashBits), shortTable_(std::size_t{1} << kShortHashBits) {
    triples_.reserve(kMaxMatchesPerBlock);
    literals_.reserve(kMaxLiteralsPerBlock + 4);
}

void LzfseEncoder::rebase() {
    base_ += kRebaseBy;
    // An entry moved below 0 names the new base, which lies much farther back than any match reaches.
    for (auto* table : {&longTable_, &shortTable_}) {
        for (std::uint64_t& entry : *table) {
            const auto position = static_cast<std::uint32_t>(entry);
            entry = (entry & ~std::uint64_t{0xFFFF'FFFF}) | (position >= kRebaseBy ? position - kRebaseBy : 0);
        }
    }
}

// Compares from `known` bytes on, 8 at a time. Matches stop 8 bytes before the end, give or take the last
// 8-byte step, and at the longest match kept: without that bound, long repeats would be compared to their
// end over and over.
std::size_t LzfseEncoder::extend(std::size_t at, std::size_t src, std::size_t known) const {
    const std::size_t limit = std::min(size_ - at - 8, kMaxMatchFound);
    std::size_t length = known;
    while (length < limit) {
        const std::uint64_t diff = load64(in_ + at + length) ^ load64(in_ + src + length);
        if (diff != 0) return std::min(length + (static_cast<std::size_t>(std::countr_zero(diff)) >> 3), kMaxMatchFound);
        length += 8;
    }
    return std::min(length, kMaxMatchFound);
}

// A table entry: the position relative to the base in the low half, the first four bytes there in the high.
std::uint64_t LzfseEncoder::entryOf(std::size_t at, std::uint64_t bytes) const {
    return static_cast<std::uint32_t>(at - base_) | (bytes << 32);
}

void LzfseEncoder::enter(std::size_t at) {
    const std::uint64_t bytes = load64(in_ + at);
    longTable_[hashOfEightBytes<kLongHashBits>(bytes)] = entryOf(at, bytes);
    shortTable_[hashOfFiveBytes<kShortHashBits>(bytes)] = entryOf(at, bytes);
}

// The longest of: a repeat of the last match's distance, an 8-byte match, or else a 5-byte one. `at` is
// entered in the tables.
LzfseEncoder::Match LzfseEncoder::search(std::size_t at) {
    Match best;
    const std::uint64_t bytes = load64(in_ + at);
    const auto first4 = static_cast<std::uint32_t>(bytes);
    const std::uint32_t longHash = hashOfEightBytes<kLongHashBits>(bytes);
    const std::uint32_t shortHash = hashOfFiveBytes<kShortHashBits>(bytes);
    const std::uint64_t longEntry = longTable_[longHash];
    const std::uint64_t shortEntry = shortTable_[shortHash];
    longTable_[longHash] = entryOf(at, bytes);
    shortTable_[shortHash] = entryOf(at, bytes);

    if (lastDistance_ != 0 && at >= lastDistance_ && load32(in_ + at - lastDistance_) == first4) {
        best = {at - lastDistance_, extend(at, at - lastDistance_, 4)};
    }
    // The entry's own first bytes rule most candidates out before the input is read at them. A distance from
    // 1 to the largest is checked in one comparison (a source at or after `at` wraps around).
    const std::size_t longSrc = base_ + static_cast<std::uint32_t>(longEntry);
    const std::size_t shortSrc = base_ + static_cast<std::uint32_t>(shortEntry);
    if ((longEntry >> 32) == first4 && at - longSrc - 1 < kMaxD && load64(in_ + longSrc) == bytes) {
        const std::size_t length = extend(at, longSrc, 8);
        if (length > best.length) best = {longSrc, length};
    } else if ((shortEntry >> 32) == first4 && at - shortSrc - 1 < kMaxD && load32(in_ + shortSrc) == first4) {
        const std::size_t length = extend(at, shortSrc, 4);
        const std::size_t shortest = at - shortSrc <= kNearDistance ? kShortMatch : kFarShortMatch;
        if (length > best.length && length >= shortest) best = {shortSrc, length};
    }
    return best;
}

// A literal-only triple still has its distance checked by decoders: 1 is always valid after a literal.
void LzfseEncoder::emitLiterals(std::size_t count) { addTriples(count, 0, 1); }

// Splits a literal run and match into triples within the format's limits. The whole group goes into one
// block: if it does not fit, the block is closed first.
void LzfseEncoder::addTriples(std::size_t l, std::size_t m, std::uint32_t d) {
    std::size_t count = 0;
    {
        std::size_t ll = l, mm = m;
        while (ll > kMaxL) ll -= kMaxL, ++count;
        while (mm > kMaxM) ll = 0, mm -= kMaxM, ++count;
        if (ll > 0 || mm > 0) ++count;
    }
    if (triples_.size() + count + kTripleMargin > kMaxMatchesPerBlock ||
        literals_.size() + l + kLiteralMargin > kMaxLiteralsPerBlock) {
        flushBlock();
    }
    while (l > kMaxL) {
        pushTriple(kMaxL, 0, 1);
        l -= kMaxL;
    }
    while (m > kMaxM) {
        pushTriple(static_cast<std::uint32_t>(l), kMaxM, d);
        l = 0;
        m -= kMaxM;
    }
    if (l > 0 || m > 0) pushTriple(static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(m), d);
}

void LzfseEncoder::pushTriple(std::uint32_t l, std::uint32_t m, std::uint32_t d) {
    // A group larger than a whole block (a long literal run) is split over blocks here.
    if (triples_.size() + 1 + kTripleMargin > kMaxMatchesPerBlock ||
        literals_.size() + l + kLiteralMargin > kMaxLiteralsPerBlock) {
        flushBlock();
    }
    literals_.insert(literals_.end(), in_ + literalStart_, in_ + literalStart_ + l);
    literalStart_ += l + m;
    triples_.push_back({l, m, d});
}

void LzfseEncoder::flushBlock() {
    if (triples_.empty()) return;
    const std::size_t rawBytes = literalStart_ - blockStart_;
    const std::size_t blockBegin = out_->size();
    literals_.resize((literals_.size() + 3) & ~std::size_t{3}, 0);
    appendLzfseBlock(literals_, triples_, *out_);
    if (out_->size() - blockBegin >= rawBytes + 8) {
        // Incompressible: the bytes themselves are smaller. Later blocks may still copy from them.
        out_->resize(blockBegin + 8);
        std::uint8_t* header = out_->data() + blockBegin;
        store32(header, kMagicStored);
        store32(header + 4, static_cast<std::uint32_t>(rawBytes));
        out_->insert(out_->end(), in_ + blockStart_, in_ + literalStart_);
    }
    triples_.clear();
    literals_.clear();
    blockStart_ = literalStart_;
}

void LzfseEncoder::encode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
    in_ = input.data();
    size_ = input.size();
    out_ = &out;
    base_ = 0;
    literalStart_ = 0;
    blockStart_ = 0;
    lastDistance_ = 0;
    triples_.clear();
    literals_.clear();
    std::fill(longTable_.begin(), longTable_.end(), 0);
    std::fill(shortTable_.begin(), shortTable_.end(), 0);

    const std::size_t end = size_ > kUnsearchedTail ? size_ - kUnsearchedTail : 0;
    std::size_t i = 0;
    while (i < end) {
        if (i - base_ >= kRebaseAt) rebase();
        Match match = search(i);
        if (match.length == 0) {
            ++i;
            continue;
        }
        // One byte of lookahead: a longer match starting at the next byte wins.
        if (match.length < kLongEnough) {
            const Match next = search(i + 1);
            if (next.length > match.length) {
                ++i;
                match = next;
            }
        }
        std::size_t at = i;
        std::size_t src = match.src;
        std::size_t length = match.length;
        while (at > literalStart_ && src > 0 && in_[at - 1] == in_[src - 1]) {
            --at;
            --src;
            ++length;
        }
        addTriples(at - literalStart_, length, static_cast<std::uint32_t>(at - src));
        lastDistance_ = at - src;
        i = at + length;
        // The bytes near either end of a match are entered, not those in between: a long match was entering
        // every byte, most of the encoder's time, and repeats of its middle are mostly found again from
        // its ends.
        const std::size_t stop = std::min(i, end);
        const std::size_t headEnd = std::min(stop, at + 1 + kEnteredAtEachEnd);
        const std::size_t tailBegin = std::max(headEnd, stop > kEnteredAtEachEnd ? stop - kEnteredAtEachEnd : 0);
        for (std::size_t p = at + 1; p < headEnd; ++p) enter(p);
        for (std::size_t p = tailBegin; p < stop; ++p) enter(p);
    }
    if (literalStart_ < size_) emitLiterals(size_ - literalStart_);
    flushBlock();
    out_ = nullptr;
}

}  // namespace sablemere::lzfse
