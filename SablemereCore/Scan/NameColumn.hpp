#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sablemere {

/// The names of a tree's rows, kept in one byte arena with the end offset of each name, so that a row
/// costs eight bytes plus its characters instead of a string object each.
///
/// Names are UTF-8: bytes that are not (Linux names are any bytes) are stored with each invalid
/// sequence replaced by U+FFFD.
class NameColumn {
public:
    void reserve(std::size_t rows, std::size_t bytes = 0);
    /// Makes room for `rows` more names of `bytes` characters together, growing as `reserveAhead` for
    /// columns does, so that appending them copies nothing.
    void reserveAhead(std::size_t rows, std::size_t bytes);
    void append(std::string_view name);
    /// `append` for a name known to be valid UTF-8 already.
    void appendValid(std::string_view name) {
        bytes_.append(name);
        ends_.push_back(bytes_.size());
    }

    std::string_view operator[](std::size_t row) const {
        const std::uint64_t start = row == 0 ? 0 : ends_[row - 1];
        return std::string_view(bytes_).substr(start, ends_[row] - start);
    }
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }

    /// The characters of all names together.
    std::size_t characterBytes() const { return bytes_.size(); }
    /// Bytes held on the heap, reserved space included.
    std::size_t memoryBytes() const;
    void shrinkToFit();
    void clear();

    friend bool operator==(const NameColumn&, const NameColumn&) = default;

private:
    std::string bytes_;
    std::vector<std::uint64_t> ends_;
};

}  // namespace sablemere
