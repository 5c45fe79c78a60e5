#include "Ferrowind/Widgets/PlainLabel.hpp"

#include <algorithm>

#include <QEvent>

#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

PlainLabel::PlainLabel(const QString& text, const QFont& font, Tone tone, QWidget* parent)
    : QLabel(parent), tone_(tone) {
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
    applyTone();
}

int PlainLabel::heightForWidth(int width) const { return QLabel::heightForWidth(std::min(width, maximumWidth())); }

QSize PlainLabel::sizeHint() const {
    const QSize guess = QLabel::sizeHint();
    if (!wordWrap() || maximumWidth() >= QWIDGETSIZE_MAX || text().isEmpty()) return guess;
    const QMargins margins = contentsMargins();
    const int extra = margins.left() + margins.right() + 2 * margin();
    const int room = std::max(1, maximumWidth() - extra);
    const int needed = fontMetrics().boundingRect(QRect(0, 0, room, 1'000'000), Qt::TextWordWrap, text()).width();
    const int width = std::min(maximumWidth(), needed + extra);
    return {width, heightForWidth(width)};
}

void PlainLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !applying_) applyTone();
}

void PlainLabel::applyTone() {
    if (tone_ == Tone::primary) return;
    // Setting the colour is itself a palette change; the flag keeps it from answering itself.
    applying_ = true;
    QPalette colours = palette();
    const Theme theme(colours);
    const QColor colour = tone_ == Tone::red ? theme.systemRed() : theme.secondary();
    // The role a label draws with follows its container (button text inside a button, text on a base), so
    // every text role takes the tone.
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) colours.setColor(role, colour);
    setPalette(colours);
    applying_ = false;
}

}  // namespace ferrowind
