/*
 * A hand-painted button that shows an arrow, ".." and the parent folder's name, and runs the goUp_
 * callback when clicked. sizeHint() and paintEvent() add up the same paddings, symbol width and
 * gaps, so a change to one must be made in the other. setName() supplies the text for painting,
 * tooltip and accessibility together.
 */
#include "Ferrowind/Results/Views/ParentRow.hpp"

#include <QPainter>

#include "Ferrowind/Results/ListPaneTexts.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"

namespace ferrowind {

namespace {

constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 4;
constexpr int symbolWidth = 16;
constexpr int spacing = 6;
const QString upName = QStringLiteral("..");

QFont semibold(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

ParentRow::ParentRow(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // An empty callback makes the click do nothing.
        if (goUp_) goUp_();
    });
}

void ParentRow::setName(const QString& name) {
    name_ = name;
    const QString help = QString::fromStdString(ListPaneTexts::goUpText(name.toStdString()));
    setToolTip(ItemStyle::plainToolTip(help));
    // The row paints its text itself and sets no button text, so a screen reader needs the name
    // from here.
    setAccessibleName(help);
    update();
}

// With ".." 8 wide, a name 100 wide and a font 16 high, this gives 24 + 16 + 12 + 8 + 100 = 160 by
// 16 + 8 = 24.
QSize ParentRow::sizeHint() const {
    const QFontMetrics metrics(font());
    return {2 * horizontalPadding + symbolWidth + 2 * spacing + QFontMetrics(semibold(font())).horizontalAdvance(upName) +
                metrics.horizontalAdvance(name_),
            std::max(symbolWidth, metrics.height()) + 2 * verticalPadding};
}

// A width of 0 lets a layout make the row narrower than its name, which is then elided; the height
// is kept.
QSize ParentRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

void ParentRow::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ParentRow::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ParentRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isDown() || hovered_) {
        QColor shade = palette().color(QPalette::Highlight);
        // A press is shaded more strongly than hovering and wins when both hold.
        shade.setAlphaF(isDown() ? 0.18 : 0.08);
        painter.fillRect(rect(), shade);
    }
    const QRect inner = rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const QColor secondary = ItemStyle::secondaryColor(palette());
    int x = inner.left();
    const QIcon symbol = SymbolIcons::icon("arrow.turn.left.up");
    const int side = std::min(symbolWidth, inner.height());
    symbol.paint(&painter, QRect(x, inner.center().y() - side / 2, symbolWidth, side), Qt::AlignCenter);
    x += symbolWidth + spacing;

    const QFont upFont = semibold(font());
    painter.setFont(upFont);
    painter.setPen(palette().color(QPalette::WindowText));
    const int upWidth = QFontMetrics(upFont).horizontalAdvance(upName);
    painter.drawText(QRect(x, inner.top(), upWidth, inner.height()), Qt::AlignVCenter | Qt::AlignLeft, upName);
    x += upWidth + spacing;

    painter.setFont(font());
    painter.setPen(secondary);
    // At a width of 160, with ".." 8 wide, x is 48 here and the room is 147 + 1 - 48 = 100, just
    // what sizeHint() allowed for the name. In a very narrow row it stops at 0 instead of going
    // negative.
    const int room = std::max(0, inner.right() + 1 - x);
    const QFontMetrics metrics(font());
    const QString shown = metrics.horizontalAdvance(name_) <= room ? name_ : metrics.elidedText(name_, Qt::ElideMiddle, room);
    painter.drawText(QRect(x, inner.top(), room, inner.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

}  // namespace ferrowind
