#include "Ferrowind/Shell/PlainLabel.hpp"

#include <QEvent>

#include "Ferrowind/Shell/Theme.hpp"

namespace ferrowind {

PlainLabel::PlainLabel(const QString& text, const QFont& font, Tone tone, QWidget* parent)
    : QLabel(parent), tone_(tone) {
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
    applyTone();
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
    colours.setColor(QPalette::WindowText, tone_ == Tone::red ? theme.systemRed() : theme.secondary());
    setPalette(colours);
    applying_ = false;
}

}  // namespace ferrowind
