#pragma once
// A scanner that reads nothing: the test publishes its progress and previews and ends it with the outcome
// it chooses, from another thread as the real scanner does.

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Scan/FileScanner.hpp"
#include "SablemereCore/Scan/ScanPreview.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind::testing {

class ScriptedScanner final : public sablemere::FileScanner {
public:
    ScriptedScanner(sablemere::FileURL root, sablemere::ScanCoverage coverage, bool makesPreviews)
        : FileScanner(std::move(root), std::move(coverage), sablemere::ScanWorkers::fixed(1), makesPreviews,
                      sablemere::ScanPriority::userInitiated, {}) {}

    void start(std::function<void(sablemere::ScanOutcome)> completion) override {
        ++starts;
        completion_ = std::move(completion);
    }
    void cancel() override { ++cancels; }

    bool isStarted() const { return static_cast<bool>(completion_); }

    void publish(std::int64_t itemCount) { progress().setItemCount(itemCount); }
    /// A new preview object of `tree`, `itemCount` items and the given unreadable items.
    std::shared_ptr<const sablemere::ScanPreview> publishPreview(std::shared_ptr<const sablemere::ScanTree> tree,
                                                                 std::int64_t itemCount,
                                                                 std::vector<sablemere::InaccessibleItem> inaccessible = {}) {
        const auto nodes = static_cast<std::size_t>(tree->nodeCount());
        auto preview = std::make_shared<const sablemere::ScanPreview>(std::move(tree), itemCount, std::move(inaccessible),
                                                                      std::vector<bool>(nodes, false));
        progress().setLatestPreview(preview);
        progress().setItemCount(itemCount);
        return preview;
    }

    /// Ends the scan with `outcome`, delivered from another thread.
    void finish(sablemere::ScanOutcome outcome) {
        auto completion = std::move(completion_);
        completion_ = nullptr;
        std::thread([completion = std::move(completion), outcome = std::move(outcome)] { completion(outcome); }).join();
    }

    int starts = 0;
    int cancels = 0;

private:
    std::function<void(sablemere::ScanOutcome)> completion_;
};

/// Makes scripted scanners and keeps them, newest last.
struct ScriptedScanners {
    std::shared_ptr<std::vector<std::shared_ptr<ScriptedScanner>>> made =
        std::make_shared<std::vector<std::shared_ptr<ScriptedScanner>>>();

    auto factory() const {
        return [made = made](const sablemere::FileURL& root, const sablemere::ScanCoverage& coverage,
                             bool makesPreviews) -> std::shared_ptr<sablemere::FileScanner> {
            auto scanner = std::make_shared<ScriptedScanner>(root, coverage, makesPreviews);
            made->push_back(scanner);
            return scanner;
        };
    }
    ScriptedScanner& last() const { return *made->back(); }
    std::size_t count() const { return made->size(); }
};

/// A completed outcome of `tree` with its item count.
inline sablemere::ScanOutcome completed(std::shared_ptr<const sablemere::ScanTree> tree, std::int64_t itemCount,
                                        sablemere::Date started = {}, sablemere::Date finished = {}) {
    return sablemere::ScanOutcome(sablemere::ScanOutcome::Completed{}, std::move(tree), started, finished, itemCount);
}

}  // namespace ferrowind::testing
