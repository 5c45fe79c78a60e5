#include "SablemereCore/Scan/NameColumn.hpp"

#include <algorithm>

#include "SablemereCore/Platform/HugePages.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {

void NameColumn::reserve(std::size_t rows, std::size_t bytes) {
    reserveGrowing(ends_, rows);
    if (bytes > 0) reserveGrowing(bytes_, bytes);
}

void NameColumn::reserveAhead(std::size_t rows, std::size_t bytes) {
    sablemere::reserveAhead(ends_, rows);
    const std::size_t needed = bytes_.size() + bytes;
    if (needed <= bytes_.capacity()) return;
    const std::size_t capacity =
        hugePageCapacity<char>(std::max(needed, grownCapacity(bytes_.capacity(), bytes_.capacity())));
    std::string bigger;
    bigger.reserve(capacity);
    if (capacity >= hugePageAdviceFrom) adviseHugePages(bigger.data(), capacity);
    bigger.append(bytes_);
    bytes_.swap(bigger);
}

void NameColumn::reserveWithin(std::size_t bytes, std::size_t atMost) {
    const std::size_t needed = bytes_.size() + bytes;
    if (needed <= bytes_.capacity()) return;
    // Twice what is needed rather than twice the room: a long name then takes the rest of the bound at once,
    // not room of its own length that the next name outgrows.
    const std::size_t capacity = std::max(needed, std::min(2 * needed, atMost));
    std::string bigger;
    bigger.reserve(capacity);
    bigger.append(bytes_);
    bytes_.swap(bigger);
}

void NameColumn::append(std::string_view name) {
    if (isValidUTF8(name)) [[likely]] {
        bytes_.append(name);
    } else {
        bytes_.append(storedForm(name));
    }
    pushEnd();
}

std::uint64_t NameColumn::highBits(std::size_t row) const {
    const auto wraps = std::upper_bound(wrapRows_.begin(), wrapRows_.end(), row) - wrapRows_.begin();
    return static_cast<std::uint64_t>(wraps) << 32;
}

std::size_t NameColumn::memoryBytes() const {
    return bytes_.capacity() + ends_.capacity() * sizeof(std::uint32_t) + wrapRows_.capacity() * sizeof(std::size_t);
}

void NameColumn::shrinkToFit() {
    bytes_.shrink_to_fit();
    ends_.shrink_to_fit();
    wrapRows_.shrink_to_fit();
}

void NameColumn::releaseSpareRoom() {
    sablemere::releaseSpareRoom(ends_);
    // The character after the last name is the string's terminator.
    if (bytes_.capacity() >= hugePageAdviceFrom) releasePagesPast(bytes_.data(), bytes_.size() + 1, bytes_.capacity() + 1);
}

void NameColumn::clear() {
    std::string().swap(bytes_);
    std::vector<std::uint32_t>().swap(ends_);
    std::vector<std::size_t>().swap(wrapRows_);
}

}  // namespace sablemere
