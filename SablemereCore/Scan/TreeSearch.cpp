#include "SablemereCore/Scan/TreeSearch.hpp"

#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

#include <algorithm>
#include <cassert>

namespace sablemere {

namespace {

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isTrimmedSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isTrimmedSpace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && isTrimmedSpace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// `needle` is already lower case.
bool containsIgnoringASCIICase(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size()) return false;
    const auto found = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                                   [](char h, char n) { return lowerASCII(h) == n; });
    return found != haystack.end() || needle.empty();
}

// A level fills a folder at a time over many batches. Grown by doubling, a level of hundreds of thousands
// of folders was copied into fresh memory within one batch, the slowest by far; room for every row not
// yet visited, reserved while the level is empty, copies nothing, and room never written is address space
// only. The two levels trade their storage, so a search allocates twice.
void reserveLevel(std::vector<NodeID>& level, std::int64_t unvisited) {
    const auto rows = static_cast<std::size_t>(std::max<std::int64_t>(unvisited, 0));
    if (level.capacity() >= rows) return;
    std::vector<NodeID>().swap(level);
    level.reserve(rows);
}

}  // namespace

TreeSearch::TreeSearch(std::shared_ptr<const ScanTree> tree, std::string_view query, NodeID start, Strategy strategy)
    : tree_(std::move(tree)), query_(trimmed(query)), strategy_(strategy) {
    checkNode(start, tree_->nodeCount(), "TreeSearch::TreeSearch");
    foldedQuery_ = foldedForm(query_);
    foldedQueryIsASCII_ = isASCII(foldedQuery_);
    switch (strategy_) {
    case Strategy::levels:
        level_.push_back(start);
        reserveLevel(nextLevel_, tree_->nodeCount());
        break;
    case Strategy::branches: frames_.push_back(Frame{start, 0}); break;
    case Strategy::arrays:
        eligible_.assign(static_cast<std::size_t>(tree_->nodeCount()), 0);
        eligible_[static_cast<std::size_t>(start.rawValue)] = 1;
        break;
    }
    index_ = start.rawValue + 1;
    isFinished_ = query_.empty();
}

TreeSearch::Batch TreeSearch::nextBatch(std::int64_t budget) {
    assert(budget >= 1 && "TreeSearch::nextBatch needs a budget of at least 1");
    Batch batch;
    if (isFinished_) {
        batch.visited = visited_;
        batch.finished = true;
        return batch;
    }
    std::int64_t examined = 0;
    while (true) {
        const std::optional<NodeID> node = nextNode();
        if (!node) {
            isFinished_ = true;
            batch.finished = true;
            break;
        }
        ++visited_;
        if (*node != NodeID{-1}) examine(*node, batch.matches);
        if (++examined >= budget) {
            if (strategy_ == Strategy::arrays && index_ >= tree_->nodeCount()) {
                isFinished_ = true;
                batch.finished = true;
            }
            break;
        }
    }
    batch.visited = visited_;
    return batch;
}

// Answers NodeID{-1} for a row that counts against the budget but is not examined (`arrays` only).
std::optional<NodeID> TreeSearch::nextNode() {
    const ScanTree& tree = *tree_;
    switch (strategy_) {
    case Strategy::levels:
        while (true) {
            while (levelPosition_ < level_.size()) {
                const auto children = tree.childSlice(level_[levelPosition_]);
                if (static_cast<std::size_t>(childPosition_) < children.size()) {
                    return NodeID{children[static_cast<std::size_t>(childPosition_++)]};
                }
                ++levelPosition_;
                childPosition_ = 0;
            }
            if (nextLevel_.empty()) return std::nullopt;
            level_.swap(nextLevel_);
            nextLevel_.clear();
            reserveLevel(nextLevel_, tree.nodeCount() - visited_);
            levelPosition_ = 0;
            childPosition_ = 0;
        }
    case Strategy::branches:
        while (!frames_.empty()) {
            Frame& top = frames_.back();
            const auto children = tree.childSlice(top.node);
            if (static_cast<std::size_t>(top.child) < children.size()) {
                return NodeID{children[static_cast<std::size_t>(top.child++)]};
            }
            frames_.pop_back();
        }
        return std::nullopt;
    case Strategy::arrays: {
        if (index_ >= tree.nodeCount()) return std::nullopt;
        const NodeID row{index_++};
        const std::int32_t parent = tree.parents()[static_cast<std::size_t>(row.rawValue)];
        if (parent >= 0 && eligible_[static_cast<std::size_t>(parent)] == 0) return NodeID{-1};
        return row;
    }
    }
    return std::nullopt;
}

void TreeSearch::examine(NodeID node, std::vector<NodeID>& matches) {
    const NodeKind kind = tree_->kind(node);
    if (kind == NodeKind::directory) {
        if (nameMatches(tree_->name(node))) {
            matches.push_back(node);
            return;
        }
    } else if (kind != NodeKind::package) {
        return;
    }
    switch (strategy_) {
    case Strategy::levels:
        // Stepping over an empty folder costs no budget: a level of hundreds of thousands of them, all
        // stepped over in one batch, made it the slowest.
        if (tree_->childCountAt(static_cast<std::size_t>(node.rawValue)) > 0) nextLevel_.push_back(node);
        break;
    case Strategy::branches: frames_.push_back(Frame{node, 0}); break;
    case Strategy::arrays: eligible_[static_cast<std::size_t>(node.rawValue)] = 1; break;
    }
}

bool TreeSearch::nameMatches(std::string_view name) const {
    // Most names are ASCII: compare them in place rather than folding a copy of each.
    if (isASCII(name)) {
        return foldedQueryIsASCII_ && containsIgnoringASCIICase(name, foldedQuery_);
    }
    return foldedFormContains(name, foldedQuery_);
}

std::string_view TreeSearch::rawValue(Strategy strategy) {
    switch (strategy) {
    case Strategy::levels: return "levels";
    case Strategy::branches: return "branches";
    case Strategy::arrays: return "arrays";
    }
    return "levels";
}

std::optional<TreeSearch::Strategy> TreeSearch::strategyFromRawValue(std::string_view rawValue) {
    for (Strategy s : {Strategy::levels, Strategy::branches, Strategy::arrays}) {
        if (TreeSearch::rawValue(s) == rawValue) return s;
    }
    return std::nullopt;
}

}  // namespace sablemere
