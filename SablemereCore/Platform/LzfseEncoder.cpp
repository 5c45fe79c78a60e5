#include "SablemereCore/Platform/LzfseEncoder.hpp"

#include "SablemereCore/Platform/LzfseFormat.hpp"

#include <algorithm>
#include <bit>

namespace sablemere::lzfse {

namespace {

constexpr std::int32_t kFarAway = -(1 << 30);           // a table position no distance test accepts
constexpr std::size_t kRebaseAt = std::size_t{1} << 30;  // table positions stay well inside int32
constexpr std::size_t kRebaseBy = std::size_t{1} << 29;
constexpr std::size_t kLongEnough = 40;  // a match this long is taken without waiting for a longer one
constexpr std::size_t kMaxMatchFound = 235900;
constexpr std::size_t kMaxWaitingLiterals = 8 * kMaxL;
// Blocks close a little before the format's limits, exactly where the open-source lzfse encoder closes
// them: with the same choices everywhere, our streams are byte for byte the same as its own.
constexpr std::size_t kTripleMargin = 8;
constexpr std::size_t kLiteralMargin = 16;

// Multiplicative hash of the four bytes at a position, to the table's 14 bits.
inline std::uint32_t hashOf(std::uint32_t x) { return (x * 2654435761u) >> (32 - 14); }

}  // namespace

LzfseEncoder::LzfseEncoder() : table_(std::size_t{1} << kHashBits) {
    triples_.reserve(kMaxMatchesPerBlock);
    literals_.reserve(kMaxLiteralsPerBlock + 4);
}

void LzfseEncoder::resetTable() {
    for (Bucket& b : table_) {
        for (int k = 0; k < kBucketSize; ++k) {
            b.pos[k] = kFarAway;
            b.value[k] = 0;
        }
    }
}

void LzfseEncoder::rebase() {
    base_ += kRebaseBy;
    for (Bucket& b : table_) {
        for (auto& p : b.pos) {
            p = static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t{p} - std::int64_t{kRebaseBy}, kFarAway));
        }
    }
}

LzfseEncoder::Match LzfseEncoder::findMatch(const Bucket& bucket, std::uint32_t value, std::size_t i) const {
    Match best;
    const std::int32_t here = static_cast<std::int32_t>(i - base_);
    // Matches stop 8 bytes before the end, give or take the last 8-byte step. Extending stops at the
    // longest match kept: without that bound, long repeats would be compared to their end over and over.
    const std::size_t limit = std::min(size_ - i - 8, kMaxMatchFound);
    for (int k = 0; k < kBucketSize; ++k) {
        if (bucket.value[k] != value || std::int64_t{here} - bucket.pos[k] > std::int64_t{kMaxD}) continue;
        const std::size_t src = base_ + static_cast<std::size_t>(bucket.pos[k]);
        std::size_t length = 4;
        while (length < limit) {
            const std::uint64_t diff = load64(in_ + i + length) ^ load64(in_ + src + length);
            if (diff != 0) {
                length += static_cast<std::size_t>(std::countr_zero(diff)) >> 3;
                break;
            }
            length += 8;
        }
        if (length > best.length) best = {i, src, length};
    }
    if (best.length == 0) return best;
    best.length = std::min(best.length, kMaxMatchFound);
    while (best.pos > literalStart_ && best.src > 0 && in_[best.pos - 1] == in_[best.src - 1]) {
        --best.pos;
        --best.src;
        ++best.length;
    }
    return best;
}

// One pending match is kept so that a longer match starting a little later can replace it.
void LzfseEncoder::consider(const Match& candidate, std::size_t i) {
    if (candidate.length == 0) {
        if (i - literalStart_ > kMaxWaitingLiterals) {
            if (pending_.length > 0) {
                emit(pending_);
                pending_ = {};
            } else {
                emitLiterals(kMaxL);
            }
        }
        return;
    }
    if (candidate.length >= kLongEnough) {
        emit(candidate);
        pending_ = {};
        return;
    }
    if (pending_.length == 0) {
        pending_ = candidate;
        return;
    }
    if (pending_.pos + pending_.length <= candidate.pos) {
        emit(pending_);
        pending_ = candidate;
        return;
    }
    emit(candidate.length > pending_.length ? candidate : pending_);
    pending_ = {};
}

void LzfseEncoder::emit(const Match& match) {
    addTriples(match.pos - literalStart_, match.length, static_cast<std::uint32_t>(match.pos - match.src));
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
    // Only a group larger than a whole block (never made by the match finder) can get here without room.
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
    pending_ = {};
    triples_.clear();
    literals_.clear();
    resetTable();

    // The last 8 bytes are never searched from, so every 8-byte load stays inside the input.
    for (std::size_t i = 0; i + 8 < size_; ++i) {
        if (i - base_ >= kRebaseAt) rebase();
        const std::uint32_t value = load32(in_ + i);
        Bucket& bucket = table_[hashOf(value)];
        if (i >= literalStart_) consider(findMatch(bucket, value, i), i);
        for (int k = kBucketSize - 1; k > 0; --k) {
            bucket.pos[k] = bucket.pos[k - 1];
            bucket.value[k] = bucket.value[k - 1];
        }
        bucket.pos[0] = static_cast<std::int32_t>(i - base_);
        bucket.value[0] = value;
    }
    if (pending_.length > 0) emit(pending_);
    pending_ = {};
    if (literalStart_ < size_) emitLiterals(size_ - literalStart_);
    flushBlock();
    out_ = nullptr;
}

}  // namespace sablemere::lzfse
