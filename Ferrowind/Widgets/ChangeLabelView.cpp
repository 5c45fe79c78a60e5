#include "Ferrowind/Widgets/ChangeLabelView.hpp"

#include <QEvent>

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

void ChangeLabelView::render() {
    const auto parts = label_.unknownText();
    const Theme theme(palette());
    QString html = QString::fromStdString(parts.lead).toHtmlEscaped();
    if (!parts.arrow.empty()) {
        const QColor tint = label_.arrowTint() == ChangeLabel::Tint::grew ? theme.systemRed() : theme.systemGreen();
        html += QStringLiteral("<span style=\"color:%1\">%2</span>")
                    .arg(tint.name(), QString::fromStdString(parts.arrow).toHtmlEscaped());
    }
    html += QString::fromStdString(parts.amount).toHtmlEscaped();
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
