// Handing items out of the application: revealing them in the file manager, copying their paths and
// giving a row's item to a drag, each checked against the disk first where an item is acted on, and the
// ledger of what was handed out, which tells at the next activation what was moved away.

#include <sys/stat.h>

#include <QPointer>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Results/ItemCheck.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Platform/FileManagerReveal.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {
namespace {

bool holds(const sablemere::ScanTree& tree, sablemere::NodeID node) {
    return node.rawValue >= 0 && node.rawValue < tree.nodeCount();
}

bool fileExists(const std::string& path) {
    struct stat status {};
    return ::stat(sablemere::diskBytes(path).c_str(), &status) == 0;
}

}  // namespace

void AppModel::showInFinder(std::optional<sablemere::NodeID> node) {
    sablemere::assertMainThread("AppModel::showInFinder");
    if (!node) {
        auto nodes = selectedNodes();
        if (nodes.size() >= 2) {
            revealInFinder(nodes);
            return;
        }
    }
    const sablemere::NodeID shown = node ? *node : commandSelection().value_or(navigator_->currentRoot());
    revealInFinder({shown});
}

void AppModel::revealInFinder(const std::vector<sablemere::NodeID>& nodes) {
    sablemere::assertMainThread("AppModel::revealInFinder");
    const auto tree = this->tree();
    if (!tree) return;
    std::vector<std::string> paths;
    for (const auto node : nodes) {
        if (!holds(*tree, node)) return;
        auto checked = checkItem(*tree, node);
        if (!checked) {
            const std::string name =
                node == sablemere::NodeID::root && source_ ? source_->displayName() : std::string(tree->name(node));
            setAlert(AppAlert::staleItem(name, checked.error()));
            return;
        }
        paths.push_back(std::move(*checked));
    }
    (void)copyOrReveal(paths, HandOut::reveal);
}

void AppModel::copyPath(const std::string& path) {
    sablemere::assertMainThread("AppModel::copyPath");
    (void)copyOrReveal({path}, HandOut::copy);
    setLastCopiedPath(sablemere::ScopeResolver::canonicalPath(path));
    // Each copy starts the interval again: only the newest copy's delay may clear the mark.
    const std::int64_t generation = ++copyGeneration_;
    const QPointer<AppModel> self(this);
    delay(this, copiedMarkInterval, [self, generation] {
        if (self && self->copyGeneration_ == generation) self->setLastCopiedPath(std::nullopt);
    });
}

std::optional<QUrl> AppModel::copyPath(sablemere::NodeID node) {
    sablemere::assertMainThread("AppModel::copyPath");
    const auto tree = this->tree();
    if (!tree || !holds(*tree, node)) return std::nullopt;
    auto checked = checkItem(*tree, node);
    if (!checked) return std::nullopt;
    return copyOrReveal({std::move(*checked)}, HandOut::drag);
}

std::optional<QUrl> AppModel::copyOrReveal(const std::vector<std::string>& paths, HandOut mode) {
    sablemere::assertMainThread("AppModel::copyOrReveal");
    if (const auto tree = this->tree()) {
        for (const auto& path : paths) {
            // A checked item's path is its bytes on disk, which the tree's stored form names.
            const std::string given = sablemere::storedForm(path);
            // A tree read from a snapshot written before names kept their bytes finds the bytes under U+FFFD.
            auto node = tree->node(given);
            if (!node) node = tree->node(path);
            if (!node) node = tree->node(sablemere::decodeUTF8(path));
            if (!node) continue;
            std::string recorded = tree->path(*node);
            // Such a tree's path holds U+FFFD in the bytes' place; the path handed out reaches the item.
            if (recorded.find("\xEF\xBF\xBD") != std::string::npos) recorded = given;
            handedOutItems[std::move(recorded)] = tree->allocated(*node);
            if (!availableBeforeMove && source_) availableBeforeMove = availableBytesOfSource();
        }
    }
    switch (mode) {
    case HandOut::reveal:
        if (fileManager) fileManager->reveal(paths);
        return std::nullopt;
    case HandOut::copy: {
        std::string text;
        for (const auto& path : paths) {
            if (!text.empty()) text += '\n';
            text += sablemere::ScopeResolver::canonicalPath(path);
        }
        if (copyToClipboard) copyToClipboard(text);
        return std::nullopt;
    }
    case HandOut::drag:
        if (paths.empty()) return std::nullopt;
        return QUrl::fromEncoded(QByteArray::fromStdString(FileManagerReveal::fileURI(paths.front())));
    }
    return std::nullopt;
}

std::optional<std::int64_t> AppModel::availableBytesOfSource() const {
    if (!source_ || !environment_.sources.statistics) return std::nullopt;
    const auto statistics = environment_.sources.statistics(source_->scope().scanRoot.path);
    if (!statistics) return std::nullopt;
    return statistics->availableBytes;
}

void AppModel::checkHandedOutItems() {
    sablemere::assertMainThread("AppModel::checkHandedOutItems");
    if (handedOutItems.empty()) return;
    std::vector<std::string> gone;
    for (const auto& [path, bytes] : handedOutItems) {
        if (!fileExists(path)) gone.push_back(path);
    }
    if (gone.empty()) return;
    auto moved = movedOut_;
    std::int64_t goneNow = 0;
    for (const auto& path : gone) {
        const auto bytes = handedOutItems[path];
        handedOutItems.erase(path);
        moved[path] = bytes;
        goneNow += bytes;
    }
    setMovedOut(std::move(moved));
    const auto availableNow = availableBytesOfSource();
    std::int64_t total = 0;
    for (const auto& [path, bytes] : movedOut_) total += bytes;
    const bool inTrash = availableBeforeMove && availableNow && total >= 1 &&
                         *availableNow - *availableBeforeMove < total / 2;
    setMovedOutIsInTrash(inTrash);
    // Linux has no review prompt to credit `goneNow` to.
    (void)goneNow;
}

std::unordered_set<sablemere::NodeID> AppModel::movedOutNodes(const sablemere::ScanTree& tree) const {
    sablemere::assertMainThread("AppModel::movedOutNodes");
    std::unordered_set<sablemere::NodeID> nodes;
    for (const auto& [path, bytes] : movedOut_) {
        if (auto node = tree.node(path)) nodes.insert(*node);
    }
    return nodes;
}

}  // namespace ferrowind
