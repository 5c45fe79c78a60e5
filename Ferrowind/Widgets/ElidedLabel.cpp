/*
 * Keeps the whole text apart from the one QLabel shows, and cuts it anew whenever the text, the
 * width or the font changes.
 */
#include "Ferrowind/Widgets/ElidedLabel.hpp"

#include <QEvent>

namespace ferrowind {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored lets a layout make the label narrower than its hint, which is when the cutting
    // starts.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    if (text == full_ && !text.isEmpty()) return;
    full_ = text;
    updateGeometry();
    fit();
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QSize ElidedLabel::sizeHint() const {
    // Measured on the whole text: taken from the cut one, the hint would shrink along with the
    // label.
    return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) fit();
}

void ElidedLabel::fit() {
    // Qt cuts a text that fits exactly, so only a text wider than the room is elided.
    const int room = contentsRect().width();
    const bool fits = fontMetrics().horizontalAdvance(full_) <= room;
    const QString shown = fits ? full_ : fontMetrics().elidedText(full_, mode_, room);
    // Setting a text makes QLabel update its geometry, so an unchanged one is left alone.
    if (text() != shown) setText(shown);
    if (tipWhenCut_) setToolTip(fits ? QString() : full_);
}

void ElidedLabel::setFullTextTipWhenCut(bool on) {
    tipWhenCut_ = on;
    fit();
}

}  // namespace ferrowind
