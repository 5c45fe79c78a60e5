/*
 * Draws a folder's change and its age on a faintly tinted rounded background and tells the model
 * when the pointer enters or leaves. Content and hover target are replaced together, and the texts
 * are derived from the content each time they are needed, so measuring, painting and the
 * accessible name agree. The size hint and the painting code repeat the same font and paddings, so
 * a change to one needs the same change in the other.
 */
#include "Ferrowind/Sidebar/FolderChangeBadge.hpp"

#include <algorithm>

#include <QEnterEvent>
#include <QPainter>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/ChangeFocus.hpp"
#include "Ferrowind/Model/ChangeLabel.hpp"
#include "Ferrowind/Model/PeriodAgeText.hpp"
#include "Ferrowind/Results/ItemStyle.hpp"
#include "Ferrowind/Shell/Theme.hpp"
#include "SablemereCore/Platform/Calendar.hpp"

namespace ferrowind {
namespace {

QFont badgeFont(bool stacked) {
    QFont font = Theme::monospacedDigitFont(Theme::TextStyle::caption2);
    // Multiplying before dividing keeps the integer result close to nine tenths: 11 becomes 99 /
    // 10 = 9. The lower bound of 1 is there because setPixelSize needs a positive size.
    if (stacked) font.setPixelSize(std::max(1, Theme::pixelSize(Theme::TextStyle::caption2) * 9 / 10));
    return font;
}

ChangeLabel labelOf(const FolderChangeBadge::Content& content) {
    return ChangeLabel(content.change, content.isUncertain,
                       content.isStacked ? ChangeLabel::Style::compact : ChangeLabel::Style::arrow);
}

}  // namespace

FolderChangeBadge::FolderChangeBadge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    // With a fixed policy the layout gives the badge exactly its size hint, which is why
    // setContent has to call updateGeometry when the texts change.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FolderChangeBadge::setContent(Content content, std::optional<Hover> hover) {
    content_ = content;
    hover_ = std::move(hover);
    setAccessibleName(changeText() + QLatin1Char(' ') + ageText());
    updateGeometry();
    update();
}

QString FolderChangeBadge::changeText() const {
    return QString::fromStdString(labelOf(content_).plainText());
}

QString FolderChangeBadge::ageText() const {
    return QString::fromStdString(periodAgeText(content_.since, content_.until, sablemere::Calendar::current()));
}

QSize FolderChangeBadge::sizeHint() const {
    const QFontMetrics metrics(badgeFont(content_.isStacked));
    const int change = metrics.horizontalAdvance(changeText());
    const int age = metrics.horizontalAdvance(ageText());
    // Stacked, the height is two lines, 1 pixel between them and 2 above and below. In a row, the
    // 14 extra pixels are 5 at each end and 4 between the texts.
    if (content_.isStacked) return {std::max(change, age) + 6, 2 * metrics.height() + 1 + 4};
    return {change + 4 + age + 10, metrics.height()};
}

void FolderChangeBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::of(this);
    QColor fill = theme.primary();
    fill.setAlphaF(0.07);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);

    const QFont font = badgeFont(content_.isStacked);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const auto parts = labelOf(content_).unknownText();
    const QString lead = QString::fromStdString(parts.lead), arrow = QString::fromStdString(parts.arrow),
                  amount = QString::fromStdString(parts.amount);
    const int changeWidth = metrics.horizontalAdvance(lead + arrow + amount);
    QRect changeRect, ageRect;
    if (content_.isStacked) {
        changeRect = QRect((width() - changeWidth) / 2, 2, changeWidth, metrics.height());
        const int ageWidth = metrics.horizontalAdvance(ageText());
        ageRect = QRect((width() - ageWidth) / 2, 2 + metrics.height() + 1, ageWidth, metrics.height());
    } else {
        changeRect = QRect(5, 0, changeWidth, height());
        // QRect::right() is the last pixel inside, hence the added 1. With a change 40 wide and an
        // age 15 wide the badge is 69 wide: the change covers 5 to 44, and the age starts at 49
        // with 15 left for it.
        ageRect = QRect(changeRect.right() + 1 + 4, 0, width() - changeRect.right() - 1 - 4 - 5, height());
    }
    int x = changeRect.left();
    // Each call moves x past the text it drew, so the order of the calls is the order on screen.
    const auto draw = [&](const QString& text, const QColor& color) {
        painter.setPen(color);
        painter.drawText(QRect(x, changeRect.top(), metrics.horizontalAdvance(text), changeRect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        x += metrics.horizontalAdvance(text);
    };
    draw(lead, theme.primary());
    const auto tint = labelOf(content_).arrowTint();
    draw(arrow, tint == ChangeLabel::Tint::none ? theme.primary() : ItemStyle::changeTint(tint));
    draw(amount, theme.primary());
    painter.setPen(theme.secondary());
    painter.drawText(ageRect, Qt::AlignLeft | Qt::AlignVCenter, ageText());
}

void FolderChangeBadge::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered(true);
}

void FolderChangeBadge::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered(false);
}

void FolderChangeBadge::hovered(bool isHovering) {
    // Without a hover target or a model the badge is only a label.
    if (!hover_ || !hover_->model) return;
    hover_->model->toggleFolderCard(hover_->cardID, isHovering, hover_->isInDetail);
    hover_->model->changeFocus().focusChange(hover_->mapPath, isHovering, hover_->isInDetail);
}

}  // namespace ferrowind
