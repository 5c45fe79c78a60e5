#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {

/// The classifier's keys are all ASCII. A name from the disk can still be canonically equivalent
/// to one without being ASCII itself: exactly three code points decompose to plain ASCII
/// (U+212A KELVIN SIGN to "K", U+037E GREEK QUESTION MARK to ";", U+1FEF GREEK VARIA to "`").
/// Mapping those is all it takes to compare names with keys by canonical equivalence, without
/// composing (and allocating) per name.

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

    /// The value of `key`, added default-constructed when the key is new. `key` must be ASCII,
    /// not empty, and at most `kLongestKey` bytes long.
    Value& operator[](std::string_view key) {
        if (auto* found = findASCII(key))
            return *const_cast<Value*>(found);
        if ((keys_.size() + 1) * 2 > slots_.size())
            rehash(keys_.size() + 1);
        keys_.push_back(key);
        values_.emplace_back();
        place(static_cast<std::int32_t>(keys_.size() - 1));
        lengthMask_ |= std::uint64_t{1} << key.size();
        setBit(firstBytes_, key.front());
        setBit(lastBytes_, key.back());
        return values_.back();
    }

    const Value* find(std::string_view text) const {
        if (text.empty())
            return nullptr;
        // An ASCII byte stays itself in the equivalent form, so an ASCII first or last character
        // that no key has rules the text out before anything else is looked at.
        const char first = text.front();
        const char last = text.back();
        if ((isASCIIByte(first) && !hasBit(firstBytes_, first)) ||
            (isASCIIByte(last) && !hasBit(lastBytes_, last))) {
            return nullptr;
        }
        if (isASCII(text))
            return findASCII(text);
        char buffer[kLongestKey];
        const auto equivalent = asciiEquivalent(text, buffer);
        return equivalent ? findASCII(*equivalent) : nullptr;
    }

    std::size_t size() const { return keys_.size(); }
    std::span<const std::string_view> keys() const { return keys_; }

private:
    static std::uint64_t read64(const char* p) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        return word;
    }
    static std::uint64_t read32(const char* p) {
        std::uint32_t word = 0;
        std::memcpy(&word, p, 4);
        return word;
    }
    static std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
        const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
        return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
    }

    /// Keys are short: two overlapping reads cover most of them without a loop or a byte copy.
    static std::uint64_t hash(std::string_view key) {
        const char* p = key.data();
        const std::size_t n = key.size();
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        if (n >= 8) {
            a = read64(p);
            for (std::size_t i = 8; i + 8 < n; i += 8)
                a = mix(a ^ 0xA0761D6478BD642Full, read64(p + i));
            b = read64(p + n - 8);
        } else if (n >= 4) {
            a = read32(p);
            b = read32(p + n - 4);
        } else if (n > 0) {
            a = static_cast<unsigned char>(p[0]) |
                (static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8) |
                (static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16);
        }
        return mix(a ^ 0xE7037ED1A0B428DBull, b ^ 0x8EBC6AF09C88C6E3ull ^ n);
    }

    static bool isASCIIByte(char c) { return static_cast<unsigned char>(c) < 128; }
    static bool hasBit(const std::array<std::uint64_t, 2>& set, char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 128 && ((set[byte / 64] >> (byte % 64)) & 1);
    }
    static void setBit(std::array<std::uint64_t, 2>& set, char c) {
        const auto byte = static_cast<unsigned char>(c);
        set[byte / 64] |= std::uint64_t{1} << (byte % 64);
    }

    const Value* findASCII(std::string_view key) const {
        // Most names have a length, a first or a last character that no key has: they cost a
        // few bit tests and no hash.
        if (key.empty() || key.size() > kLongestKey || !((lengthMask_ >> key.size()) & 1) ||
            !hasBit(firstBytes_, key.front()) || !hasBit(lastBytes_, key.back())) {
            return nullptr;
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash(key) & mask;; slot = (slot + 1) & mask) {
            const std::int32_t index = slots_[slot];
            if (index < 0)
                return nullptr;
            const std::string_view candidate = keys_[static_cast<std::size_t>(index)];
            if (candidate.size() == key.size() && equalBytes(candidate, key)) {
                return &values_[static_cast<std::size_t>(index)];
            }
        }
    }

    static bool equalBytes(std::string_view a, std::string_view b) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i])
                return false;
        }
        return true;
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
    std::array<std::uint64_t, 2> firstBytes_{};
    std::array<std::uint64_t, 2> lastBytes_{};
};

} // namespace sablemere
