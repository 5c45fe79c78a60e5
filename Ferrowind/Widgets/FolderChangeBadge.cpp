/*
 * Shows a signed change and the age of its period on a faint rounded ground, either side by side
 * or stacked. Measuring and painting are static functions of content and font, so other views can
 * draw the same badge without a widget; the widget itself only stores the content and style and
 * passes them on. A caller must give both functions the same font, and their margins and gaps have
 * to be changed together.
 */
#include "Ferrowind/Widgets/FolderChangeBadge.hpp"

#include <algorithm>

#include <QEnterEvent>
#include <QPainter>

#include "Ferrowind/HistoryViews/ChangeLabel.hpp"
#include "Ferrowind/HistoryViews/PeriodAgeText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"

namespace ferrowind {
namespace {

// Both measure and paint get their label here, so they agree on its style.
ChangeLabel labelOf(const FolderChangeBadge::Content& content) {
    return ChangeLabel(content.change, content.isUncertain,
                       content.isStacked ? ChangeLabel::Style::compact : ChangeLabel::Style::arrow);
}

QString changeTextOf(const FolderChangeBadge::Content& content) {
    return QString::fromStdString(labelOf(content).plainText());
}

QString ageTextOf(const FolderChangeBadge::Content& content) {
    return QString::fromStdString(periodAgeText(content.since, content.until, TextLocale::current().calendar));
}

}  // namespace

FolderChangeBadge::FolderChangeBadge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FolderChangeBadge::setContent(Content content) {
    content_ = content;
    // Reads content_ through the two text getters, so it has to follow the assignment.
    setAccessibleName(changeText() + QLatin1Char(' ') + ageText());
    updateGeometry();
    update();
}

void FolderChangeBadge::setTextStyle(Theme::TextStyle style) {
    textStyle_ = style;
    updateGeometry();
    update();
}

QString FolderChangeBadge::changeText() const { return changeTextOf(content_); }

QString FolderChangeBadge::ageText() const { return ageTextOf(content_); }

QFont FolderChangeBadge::fontOf(Theme::TextStyle style, bool isStacked) {
    QFont font = Theme::monospacedDigitFont(style);
    // Nine tenths in whole pixels, so 11 becomes 9, unless the smallest readable size is larger.
    if (isStacked) font.setPixelSize(std::max(Theme::minimumPixelSize(), Theme::pixelSize(style) * 9 / 10));
    return font;
}

QSize FolderChangeBadge::measure(const Content& content, const QFont& font) {
    const QFontMetrics metrics(font);
    const int change = metrics.horizontalAdvance(changeTextOf(content));
    const int age = metrics.horizontalAdvance(ageTextOf(content));
    // Stacked: 3 pixels at either side of the wider line; 2 above, 2 below and 1 between the
    // lines.
    if (content.isStacked) return {std::max(change, age) + 6, 2 * metrics.height() + 1 + 4};
    // Side by side: 5 pixels at either end and 4 between the texts, so a change of 40 and an age
    // of 20 need 74.
    return {change + 4 + age + 10, metrics.height()};
}

void FolderChangeBadge::paint(QPainter& painter, QRect box, const Content& content, const QFont& font,
                              const Theme& theme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = theme.primary();
    fill.setAlphaF(0.07);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(box), 4, 4);

    painter.setFont(font);
    const QFontMetrics metrics(font);
    const ChangeLabel label = labelOf(content);
    const auto parts = label.unknownText();
    const QString lead = QString::fromStdString(parts.lead), arrow = QString::fromStdString(parts.arrow),
                  amount = QString::fromStdString(parts.amount), age = ageTextOf(content);
    // The change is drawn in three pieces but measured as one string; measure uses the label's
    // plain text instead, so the joined pieces must be as wide as that.
    const int changeWidth = metrics.horizontalAdvance(lead + arrow + amount);
    QRect changeRect, ageRect;
    if (content.isStacked) {
        changeRect = QRect(box.left() + (box.width() - changeWidth) / 2, box.top() + 2, changeWidth, metrics.height());
        const int ageWidth = metrics.horizontalAdvance(age);
        // QRect's bottom() is the last row inside the rectangle: the first 1 steps past it, the
        // second is the gap between the lines.
        ageRect = QRect(box.left() + (box.width() - ageWidth) / 2, changeRect.bottom() + 1 + 1, ageWidth,
                        metrics.height());
    } else {
        changeRect = QRect(box.left() + 5, box.top(), changeWidth, box.height());
        // right() is likewise the last column inside. The age takes what is left up to the 5 pixel
        // margin: in a box 74 wide starting at 0, a change of 40 ends at column 44, so the age
        // starts at 49 and gets 20.
        ageRect = QRect(changeRect.right() + 1 + 4, box.top(), box.right() + 1 - 5 - changeRect.right() - 1 - 4,
                        box.height());
    }
    int x = changeRect.left();
    // Each call moves x on by the width of its text, so the pieces must be drawn in reading order.
    const auto draw = [&](const QString& text, const QColor& color) {
        const int width = metrics.horizontalAdvance(text);
        painter.setPen(color);
        painter.drawText(QRect(x, changeRect.top(), width, changeRect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += width;
    };
    draw(lead, theme.primary());
    const auto tint = label.arrowTint();
    // Only the arrow carries the tint; a label without one falls back to the text colour.
    draw(arrow, tint == ChangeLabel::Tint::none ? theme.primary() : ItemStyle::changeTint(tint));
    draw(amount, theme.primary());
    painter.setPen(theme.secondary());
    painter.drawText(ageRect, Qt::AlignLeft | Qt::AlignVCenter, age);
    painter.restore();
}

// Uses the same font as paintEvent, or the text would not fill the box measured for it.
QSize FolderChangeBadge::sizeHint() const { return measure(content_, fontOf(textStyle_, content_.isStacked)); }

void FolderChangeBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), content_, fontOf(textStyle_, content_.isStacked), Theme::of(this));
}

void FolderChangeBadge::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (hovered) hovered(true);
}

void FolderChangeBadge::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (hovered) hovered(false);
}

}  // namespace ferrowind
