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

void NameColumn::append(std::string_view name) {
    if (isValidUTF8(name)) [[likely]] {
        bytes_.append(name);
    } else {
        bytes_.append(decodeUTF8(name));
    }
    ends_.push_back(bytes_.size());
}

std::size_t NameColumn::memoryBytes() const {
    return bytes_.capacity() + ends_.capacity() * sizeof(std::uint64_t);
}

void NameColumn::shrinkToFit() {
    bytes_.shrink_to_fit();
    ends_.shrink_to_fit();
}

void NameColumn::clear() {
    std::string().swap(bytes_);
    std::vector<std::uint64_t>().swap(ends_);
}

}  // namespace sablemere
