#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "SablemereCore/Scan/NodeKind.hpp"

namespace sablemere {

class NameColumn;
class ScanTree;

/// What the names of a tree say about its content, one byte per row in each of two columns: a file's
/// category, after its folders' rules, and a folder's state, the rule that its folders pass down to what
/// lies inside. A row depends only on its own name and kind and on its ancestors', so the rows are
/// classified in row order, which visits every parent before its children: while a tree is still being
/// read (the scan thread classifies each listing's rows beside the workers), or all at once.
class ContentColumns {
public:
    /// A folder state of no rule, and the file category byte of a folder.
    static constexpr std::uint8_t noState = 255;
    static constexpr std::uint8_t noFileCategory = 255;

    /// The columns of every row of a finished tree; a large tree is classified in slices on several threads.
    static ContentColumns of(const ScanTree& tree);

    void reserve(std::size_t rows);
    /// Classifies the rows from `size()` to the end of the columns given, which are those of a tree whose
    /// rows up to `size()` were classified already (every parent a smaller row).
    void extend(const NameColumn& names, std::span<const std::int32_t> parents,
                std::span<const NodeKind> kinds);

    std::size_t size() const { return states_.size(); }

    /// The category byte of every file, `noFileCategory` for a folder; the column is empty afterwards.
    std::vector<std::uint8_t> takeFileCategories();
    /// The bucket of every row's own bytes: a folder's state's category, `other` for a folder without
    /// rule and for a file. The column is empty afterwards, and no row can be added after it.
    std::vector<std::uint8_t> takeOwnBuckets();

private:
    std::vector<std::uint8_t> fileCategories_;
    std::vector<std::uint8_t> states_;
};

} // namespace sablemere
