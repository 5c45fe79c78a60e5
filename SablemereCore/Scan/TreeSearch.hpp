#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {

class ScanTree;

/// A search of folder names below a folder that advances in batches of a bounded number of nodes, so a
/// large tree never blocks its caller. A folder matches when its name contains the query ignoring case and
/// diacritics; a match stands for its whole branch. Packages are searched inside but never match.
class TreeSearch {
public:
    enum class Strategy { levels, branches, arrays };

    struct Frame {
        NodeID node;
        std::int32_t child = 0;
    };

    struct Batch {
        std::vector<NodeID> matches;
        std::int64_t visited = 0;
        bool finished = false;
    };

    TreeSearch(std::shared_ptr<const ScanTree> tree, std::string_view query, NodeID start, Strategy strategy);

    /// Examines at most `budget` nodes (at least 1). A finished search answers an empty finished batch.
    Batch nextBatch(std::int64_t budget);

    const std::string& query() const { return query_; }
    Strategy strategy() const { return strategy_; }
    std::int64_t visited() const { return visited_; }
    bool isFinished() const { return isFinished_; }

    static std::string_view rawValue(Strategy strategy);
    static std::optional<Strategy> strategyFromRawValue(std::string_view rawValue);

private:
    std::optional<NodeID> nextNode();
    void examine(NodeID node, std::vector<NodeID>& matches);
    bool nameMatches(std::string_view name) const;

    std::shared_ptr<const ScanTree> tree_;
    std::string query_;
    std::string foldedQuery_;
    bool foldedQueryIsASCII_ = true;
    Strategy strategy_;
    std::vector<Frame> frames_;
    std::vector<std::uint8_t> eligible_;
    std::int32_t index_ = 0;
    std::vector<NodeID> level_;
    std::size_t levelPosition_ = 0;
    std::int32_t childPosition_ = 0;
    std::vector<NodeID> nextLevel_;
    std::int64_t visited_ = 0;
    bool isFinished_ = false;
};

}  // namespace sablemere
