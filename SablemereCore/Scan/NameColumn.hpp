#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sablemere {

/// The names of a tree's rows, kept in one byte arena with the end offset of each name, so that a row
/// costs four bytes plus its characters instead of a string object each. An end is kept as its low 32 bits;
/// the rare rows whose end passes another 4 GiB of characters are listed, which gives every end its high
/// bits back (a name itself is far shorter than 4 GiB, so its length is the difference of the low bits).
///
/// Names are in the stored form (see `storedForm`), which is UTF-8 and keeps every byte of a Linux name:
/// the scanner appends names in that form, and bytes that are not UTF-8 are taken as a name's bytes.
class NameColumn {
public:
    void reserve(std::size_t rows, std::size_t bytes = 0);
    /// Makes room for `rows` more names of `bytes` characters together, growing as `reserveAhead` for
    /// columns does, so that appending them copies nothing.
    void reserveAhead(std::size_t rows, std::size_t bytes);
    /// Makes room for `bytes` more characters, growing twofold as appending would, but to no more than
    /// `atMost` characters in all where that holds them: a column read out of a buffer of known size never
    /// takes more room than the buffer can fill, so one very long name does not leave it twice that long
    /// (and three times, while the old room is copied into the new).
    void reserveWithin(std::size_t bytes, std::size_t atMost);
    void append(std::string_view name);
    /// `append` for a name known to be valid UTF-8 already.
    void appendValid(std::string_view name) {
        bytes_.append(name);
        pushEnd();
    }

    std::string_view operator[](std::size_t row) const {
        const std::uint32_t endLow = ends_[row];
        // Modulo 2^32, as the low bits wrap.
        const std::uint32_t length = endLow - (row == 0 ? std::uint32_t{0} : ends_[row - 1]);
        std::uint64_t end = endLow;
        if (!wrapRows_.empty()) [[unlikely]] end |= highBits(row);
        return std::string_view(bytes_).substr(end - length, length);
    }
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }

    /// The characters of all names together.
    std::size_t characterBytes() const { return bytes_.size(); }
    /// Bytes held on the heap, reserved space included.
    std::size_t memoryBytes() const;
    void shrinkToFit();
    /// Hands back the pages of the room past the names, for a column that takes no more (see
    /// `releasePagesPast`).
    void releaseSpareRoom();
    void clear();

    friend bool operator==(const NameColumn&, const NameColumn&) = default;

private:
    void pushEnd() {
        const std::uint64_t end = bytes_.size();
        if ((end >> 32) != wrapRows_.size()) [[unlikely]] wrapRows_.push_back(ends_.size());
        ends_.push_back(static_cast<std::uint32_t>(end));
    }
    /// The high 32 bits of the row's end: how many listed rows come at or before it.
    std::uint64_t highBits(std::size_t row) const;

    std::string bytes_;
    /// The low 32 bits of each name's end.
    std::vector<std::uint32_t> ends_;
    /// The rows whose end lies in the next 4 GiB of characters from the row before, in order.
    std::vector<std::size_t> wrapRows_;
};

}  // namespace sablemere
