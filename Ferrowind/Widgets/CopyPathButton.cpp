/*
 * Ties a glyph button to the model in both directions: a click passes the path to the model, and
 * the check mark follows only from the model's last copied path, read again at each change signal.
 */
#include "Ferrowind/Widgets/CopyPathButton.hpp"

#include <QHBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Widgets/CopyPathSymbol.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

CopyPathButton::CopyPathButton(AppModel& model, std::string path, bool isSelectedItem, QWidget* parent)
    : QWidget(parent), model_(&model) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    symbol_ = new CopyPathSymbol(this);
    symbol_->setShowsShortcut(isSelectedItem);
    symbol_->setAction([this] {
        if (model_) model_->copyPath(path_);
    });
    layout->addWidget(symbol_);
    connect(&model, &AppModel::lastCopiedPathChanged, this, &CopyPathButton::refresh);
    // Comes last because setPath ends in refresh, which needs symbol_.
    setPath(std::move(path));
}

void CopyPathButton::setPath(std::string path) {
    path_ = std::move(path);
    canonical_ = sablemere::ScopeResolver::canonicalPath(path_);
    refresh();
}

void CopyPathButton::setRevealed(bool revealed) { symbol_->setRevealed(revealed); }

void CopyPathButton::refresh() {
    // Compares canonical forms, though copyPath gets the path as it was given.
    symbol_->setCopied(model_ && model_->lastCopiedPath() == canonical_);
}

}  // namespace ferrowind
