#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sablemere {

/// The classifier's keys are all ASCII. A name from the disk can still be canonically equivalent
/// to one without being ASCII itself: exactly three code points decompose to plain ASCII
/// (U+212A KELVIN SIGN to "K", U+037E GREEK QUESTION MARK to ";", U+1FEF GREEK VARIA to "`").
/// Mapping those is all it takes to compare names with keys by canonical equivalence, without
/// composing (and allocating) per name.

/// True when every byte is below 0x80.
bool isASCII(std::string_view text);

/// The ASCII text canonically equivalent to `text`: `text` itself when it is ASCII, otherwise its
/// mapping written into `buffer`. None when no ASCII text is equivalent, or when the mapping does
/// not fit into `buffer` (longer than any key, so it could not match anyway).
std::optional<std::string_view> asciiEquivalent(std::string_view text, std::span<char> buffer);

/// Whether `text` is canonically equivalent to the ASCII text `key`.
bool equalsASCIIKey(std::string_view text, std::string_view key);

/// A read-only hash table from short ASCII keys to values, filled once from literal data.
/// Lookups take any text and match it by canonical equivalence; they never allocate.
/// Keys are views: the texts they point to must outlive the table.
template <class Value> class TextKeyTable {
public:
    static constexpr std::size_t kLongestKey = 63;

    explicit TextKeyTable(std::size_t expectedKeys = 16) { rehash(expectedKeys); }

    /// The value of `key`, added default-constructed when the key is new. `key` must be ASCII and
    /// at most `kLongestKey` bytes long.
    Value& operator[](std::string_view key) {
        if (auto* found = findASCII(key))
            return *const_cast<Value*>(found);
        if ((keys_.size() + 1) * 2 > slots_.size())
            rehash(keys_.size() + 1);
        keys_.push_back(key);
        values_.emplace_back();
        place(static_cast<std::int32_t>(keys_.size() - 1));
        lengthMask_ |= std::uint64_t{1} << key.size();
        return values_.back();
    }

    const Value* find(std::string_view text) const {
        if (isASCII(text))
            return findASCII(text);
        char buffer[kLongestKey];
        const auto equivalent = asciiEquivalent(text, buffer);
        return equivalent ? findASCII(*equivalent) : nullptr;
    }

    std::size_t size() const { return keys_.size(); }
    std::span<const std::string_view> keys() const { return keys_; }

private:
    static std::uint64_t hash(std::string_view key) {
        std::uint64_t h = 14695981039346656037ull;
        for (const unsigned char c : key) {
            h ^= c;
            h *= 1099511628211ull;
        }
        return h ^ (h >> 29);
    }

    const Value* findASCII(std::string_view key) const {
        // Most names have a length that no key has; they cost one bit test.
        if (key.size() > kLongestKey || !((lengthMask_ >> key.size()) & 1))
            return nullptr;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash(key) & mask;; slot = (slot + 1) & mask) {
            const std::int32_t index = slots_[slot];
            if (index < 0)
                return nullptr;
            const std::string_view candidate = keys_[static_cast<std::size_t>(index)];
            if (candidate.size() == key.size() &&
                std::memcmp(candidate.data(), key.data(), key.size()) == 0) {
                return &values_[static_cast<std::size_t>(index)];
            }
        }
    }

    void place(std::int32_t index) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = hash(keys_[static_cast<std::size_t>(index)]) & mask;
        while (slots_[slot] >= 0)
            slot = (slot + 1) & mask;
        slots_[slot] = index;
    }

    void rehash(std::size_t keyCount) {
        std::size_t capacity = 16;
        while (capacity < keyCount * 4)
            capacity *= 2;
        slots_.assign(capacity, -1);
        for (std::size_t i = 0; i < keys_.size(); ++i)
            place(static_cast<std::int32_t>(i));
    }

    std::vector<std::string_view> keys_;
    std::vector<Value> values_;
    std::vector<std::int32_t> slots_;
    std::uint64_t lengthMask_ = 0;
};

} // namespace sablemere
