/*
 * Arranges a symbol, the content and an optional action in one row and paints the tinted
 * background behind them. The radius chooses between a full-width strip with a divider and a
 * rounded card.
 */
#include "Ferrowind/Results/Views/NoticeBar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

NoticeBar::NoticeBar(const QString& symbol, const QColor& tint, QWidget* content, QWidget* action, QWidget* parent)
    : QFrame(parent), symbol_(symbol), tint_(tint) {
    setFont(Theme::font(Theme::TextStyle::callout));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 7, 12, 8);
    layout->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIcons::tinted(symbol.toStdString(), tint, 16));
    icon->setFixedSize(16, 16);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    // The content must not be null, unlike the action; it gets the stretch, so spare width goes to
    // it.
    content->setParent(this);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    layout->addWidget(content, 1, Qt::AlignVCenter);
    if (action) {
        action->setParent(this);
        layout->addWidget(action, 0, Qt::AlignVCenter);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void NoticeBar::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void NoticeBar::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QColor wash = tint_;
    // Replaces the tint's own alpha; the stored tint stays as given, for tint().
    wash.setAlphaF(tintOpacity);
    if (cornerRadius_ > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        painter.fillPath(card, wash);
    } else {
        painter.fillRect(rect(), wash);
        // Drawn after the wash, on the bar's last pixel row, so that the wash does not cover it.
        painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::of(this).separator());
    }
    QFrame::paintEvent(event);
}

}  // namespace ferrowind
