#include "Ferrowind/Widgets/ChangeLabelView.hpp"

#include <QEvent>
#include <QFontMetrics>

#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

ChangeLabelView::ChangeLabelView(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void ChangeLabelView::setChange(const ChangeLabel& label) {
    if (hasLabel_ && label == label_) return;
    label_ = label;
    hasLabel_ = true;
    render();
}

QString ChangeLabelView::plainText() const { return QString::fromStdString(label_.plainText()); }

QSize ChangeLabelView::sizeHint() const {
    // A wrapped label's own hint is a width Qt picks to make the text roughly square, which breaks even a
    // short label into two lines beside free room.
    if (!wordWrap() || !hasLabel_) return QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    // The arrow may come from a fallback font: a character's width of slack keeps the line whole.
    const int width = fontMetrics().horizontalAdvance(plainText()) + fontMetrics().averageCharWidth() + 2 * margin() +
                      margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

void ChangeLabelView::render() {
    const auto parts = label_.unknownText();
    const Theme theme(palette());
    // A label too wide for its line breaks after the word's separator, never before it nor inside the amount:
    // "under 10 MB now ·" over "▼ 20.0 MB", not a line that starts with the separator.
    const auto unbroken = [](QString text) {
        return text.toHtmlEscaped().replace(QStringLiteral(" \u00B7"), QStringLiteral("&nbsp;\u00B7"));
    };
    QString html = unbroken(QString::fromStdString(parts.lead));
    if (!parts.arrow.empty()) {
        const QColor tint = label_.arrowTint() == ChangeLabel::Tint::grew ? theme.systemRed() : theme.systemGreen();
        html += QStringLiteral("<span style=\"color:%1\">%2</span>")
                    .arg(tint.name(), QString::fromStdString(parts.arrow).toHtmlEscaped());
    }
    html += QString::fromStdString(parts.amount).toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    setText(html);
}

void ChangeLabelView::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    if (hovered) hovered(true);
}

void ChangeLabelView::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    if (hovered) hovered(false);
}

void ChangeLabelView::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && hasLabel_) render();
}

}  // namespace ferrowind
