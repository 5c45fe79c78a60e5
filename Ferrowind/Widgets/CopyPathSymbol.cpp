/*
 * A tool button that paints its own glyph and leaves what a copy means to a stored callback. The
 * setters change one flag each and go through refresh, which derives the texts from the flags and
 * asks for a repaint; paintEvent then picks the glyph from the same flags.
 */
#include "Ferrowind/Widgets/CopyPathSymbol.hpp"

#include <QPainter>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"

namespace ferrowind {

CopyPathSymbol::CopyPathSymbol(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setFixedSize(22, 22);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QString::fromStdString(localized("Copy Path")));
    connect(this, &QToolButton::clicked, this, [this] {
        // Read at the time of the click, so the action may be set or replaced later; without one a
        // click does nothing.
        if (copy_) copy_();
    });
    // The setters return early for the flags' initial values, so the first texts have to be set
    // here.
    refresh();
}

void CopyPathSymbol::setCopied(bool copied) {
    if (copied_ == copied) return;
    copied_ = copied;
    refresh();
}

void CopyPathSymbol::setRevealed(bool revealed) {
    if (revealed_ == revealed) return;
    revealed_ = revealed;
    refresh();
}

void CopyPathSymbol::setShowsShortcut(bool showsShortcut) {
    if (showsShortcut_ == showsShortcut) return;
    showsShortcut_ = showsShortcut;
    refresh();
}

void CopyPathSymbol::setAction(std::function<void()> copy) { copy_ = std::move(copy); }

void CopyPathSymbol::refresh() {
    // Never drawn, as paintEvent doesn't call the base class.
    setText(QString::fromStdString(copied_ ? localized("Copied") : localized("Copy Path")));
    setAccessibleDescription(copied_ ? QString::fromStdString(localized("Copied")) : QString());
    setToolTip(QString::fromStdString(showsShortcut_ ? localized("Copy the path to the clipboard (\u2325\u2318C)")
                                                     : localized("Copy the path to the clipboard")));
    update();
}

void CopyPathSymbol::paintEvent(QPaintEvent*) {
    // Only the glyph: no frame, and nothing at all while it is neither copied nor revealed.
    if (!isGlyphVisible()) return;
    QPainter painter(this);
    const QRectF glyph(QPointF(3, 3), QSizeF(16, 16));
    SymbolIcons::paint(painter, copied_ ? "checkmark" : "doc.on.doc", glyph,
                ItemStyle::secondaryColor(palette()));
}

}  // namespace ferrowind
