/*
 * Paints one of several kinds of content, held as a variant, onto a widget that lets the mouse
 * through. setContent() stores the content and schedules a repaint; the layout work happens in
 * paintEvent(). A hint is plain centred text, while the other kinds go through one drawing routine
 * that runs twice, first to find the height and then onto the card's background. That routine
 * moves a line position down after each row, so the order of its calls is the order on the card.
 */
#include "Ferrowind/Map/Views/HoverCard.hpp"

#include <algorithm>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "Ferrowind/Map/Views/SunburstRenderer.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Widgets/FolderChangeBadge.hpp"

namespace ferrowind {

namespace {

constexpr double padding = 10;
constexpr double lineGap = 4;

QString qt(const std::string& text) { return QString::fromStdString(text); }

const char* symbolName(HoverCardContent::Symbol symbol) {
    switch (symbol) {
        case HoverCardContent::Symbol::squareGrid: return "square.grid.3x3";
        case HoverCardContent::Symbol::questionCircle: return "questionmark.circle";
        case HoverCardContent::Symbol::lockCircle: return "lock.circle";
        case HoverCardContent::Symbol::circleDashed: return "circle.dashed";
        case HoverCardContent::Symbol::arrowUpCircle: return "arrow.up.circle";
        case HoverCardContent::Symbol::none: break;
    }
    return "";
}

/// Draws lines of text one below the other, each cut to the width in its own way.
class Lines {
public:
    Lines(QPainter& painter, QRectF area) : painter_(painter), area_(area), y_(area.top()) {}

    double y() const { return y_; }
    double width() const { return area_.width(); }
    double left() const { return area_.left(); }
    // Each row adds the gap after itself, so y() is where the next row starts and one gap too many
    // is left after the last row.
    void advance(double height) { y_ += height + lineGap; }

    /// A text that wraps to at most four lines.
    void wrapped(const QString& text, const QFont& font, const QColor& color) {
        // Four lines at a line spacing of 15 allow a height of 60. Shorter text takes the height
        // it needs, longer text is cut off at the limit without an ellipsis.
        const QFontMetricsF metrics(font);
        const double maxHeight = metrics.lineSpacing() * 4;
        QRectF box = metrics.boundingRect(QRectF(left(), y_, width(), maxHeight), Qt::TextWordWrap, text);
        box.setHeight(std::min(box.height(), maxHeight));
        painter_.setFont(font);
        painter_.setPen(color);
        painter_.drawText(QRectF(left(), y_, width(), box.height()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        advance(box.height());
    }
    /// An icon and a title on one line.
    void titled(const QIcon& icon, double iconSize, const QString& text, const QFont& font, const QColor& color) {
        const QFontMetricsF metrics(font);
        // The taller of text and icon sets the row's height, and the other is centred in it. With
        // a null icon the title starts at the left edge, otherwise the icon's width plus 6 further
        // right.
        const double height = std::max(metrics.height(), iconSize);
        double x = left();
        if (!icon.isNull()) {
            icon.paint(&painter_, QRectF(x, y_ + (height - iconSize) / 2, iconSize, iconSize).toRect());
            x += iconSize + 6;
        }
        painter_.setFont(font);
        painter_.setPen(color);
        painter_.drawText(QRectF(x, y_, area_.right() - x, height), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideRight, area_.right() - x));
        advance(height);
    }

private:
    QPainter& painter_;
    QRectF area_;
    double y_;
};

// Restoring the painter keeps the missing outline and the fill from leaking into what the caller
// draws next.
void swatch(QPainter& painter, QRectF box, double radius, const HSBColor& color) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(SunburstRenderer::qColor(color));
    painter.drawRoundedRect(box, radius, radius);
    painter.restore();
}

}  // namespace

HoverCard::HoverCard(QWidget* parent) : QWidget(parent) {
    // Mouse events pass through to what lies beneath, so the card does not take the pointer away
    // from it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setContent({HoverCardContent::Hint{}});
}

void HoverCard::setContent(HoverCardContent content) {
    if (content == content_) return;
    content_ = std::move(content);
    update();
}

void HoverCard::paintEvent(QPaintEvent*) {
    const Theme theme = Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // A hint is centred in the whole widget with no card behind it, so it needs no measuring pass.
    if (const auto* hint = std::get_if<HoverCardContent::Hint>(&content_.value)) {
        painter.setFont(Theme::font(Theme::TextStyle::caption));
        painter.setPen(theme.tertiary());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, qt(hint->text));
        return;
    }

    const QFont callout = Theme::font(Theme::TextStyle::callout);
    const QFont calloutBold = Theme::font(Theme::TextStyle::callout, Theme::Weight::semibold);
    const QFont caption = Theme::font(Theme::TextStyle::caption);
    const QFont digits = Theme::monospacedDigitFont(Theme::TextStyle::caption);

    // The card's height follows its lines: draw them once into nothing to measure, then for real.
    const auto drawLines = [&](QPainter& p, QRectF area) {
        // Both passes must take the same steps. The sizes come from the fonts, the content and the
        // area, not from the painter, so the height measured on one painter holds for the other.
        Lines lines(p, area);
        if (const auto* node = std::get_if<HoverCardContent::Node>(&content_.value)) {
            const QFontMetricsF bold(calloutBold);
            const QFontMetricsF sizeMetrics(Theme::monospacedDigitFont(Theme::TextStyle::callout, Theme::Weight::semibold));
            const QString size = qt(node->size);
            const double sizeWidth = sizeMetrics.horizontalAdvance(size);
            const double rowHeight = std::max(18.0, bold.height());
            const QIcon icon = style()->standardIcon(sablemere::isFolderLike(node->kind) ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
            icon.paint(&p, QRectF(lines.left(), lines.y() + (rowHeight - 18) / 2, 18, 18).toRect());
            const double nameLeft = lines.left() + 18 + 6;
            // The size keeps its full width and the name gets what is left after the icon and two
            // gaps. With a width of 240 and a size 60 wide that is 240 - 18 - 6 - 8 - 60 = 148. It
            // stops at 0 when the size needs the whole row.
            const double nameWidth = std::max(0.0, lines.width() - 18 - 6 - 8 - sizeWidth);
            p.setFont(calloutBold);
            p.setPen(theme.primary());
            // The name is cut in the middle, which keeps its beginning and end; the path further
            // down is cut at the left, which keeps its last folders.
            p.drawText(QRectF(nameLeft, lines.y(), nameWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       bold.elidedText(qt(node->name), Qt::ElideMiddle, nameWidth));
            p.setFont(Theme::monospacedDigitFont(Theme::TextStyle::callout, Theme::Weight::semibold));
            p.drawText(QRectF(lines.left() + lines.width() - sizeWidth - 1, lines.y(), sizeWidth + 1, rowHeight),
                       Qt::AlignRight | Qt::AlignVCenter, size);
            lines.advance(rowHeight);

            const QFontMetricsF small(caption);
            const double row2 = small.height();
            const QString share = qt(node->share);
            const double shareWidth = QFontMetricsF(digits).horizontalAdvance(share);
            p.setFont(digits);
            p.setPen(theme.secondary());
            p.drawText(QRectF(lines.left(), lines.y(), shareWidth + 1, row2), Qt::AlignLeft | Qt::AlignVCenter, share);
            if (node->detail) {
                const double x = lines.left() + shareWidth + 8;
                swatch(p, QRectF(x, lines.y() + (row2 - 9) / 2, 9, 9), 2, node->swatch);
                const double textLeft = x + 9 + 5;
                p.setFont(caption);
                p.setPen(theme.primary());
                p.drawText(QRectF(textLeft, lines.y(), lines.left() + lines.width() - textLeft, row2),
                           Qt::AlignLeft | Qt::AlignVCenter,
                           small.elidedText(qt(*node->detail), Qt::ElideRight, lines.left() + lines.width() - textLeft));
            }
            lines.advance(row2);

            p.setFont(caption);
            p.setPen(theme.secondary());
            p.drawText(QRectF(lines.left(), lines.y(), lines.width(), row2), Qt::AlignLeft | Qt::AlignVCenter,
                       small.elidedText(qt(node->path), Qt::ElideLeft, lines.width()));
            lines.advance(row2);

            if (node->change) {
                const auto& change = *node->change;
                const FolderChangeBadge::Content badge{change.bytes, change.isUncertain, change.since, change.until, false};
                const QFont badgeFont = FolderChangeBadge::fontOf(Theme::TextStyle::caption, false);
                const QSize size = FolderChangeBadge::measure(badge, badgeFont);
                // The badge may be taller than a caption line, so the row takes the larger height
                // and the badge is centred in it. In a line of 14, a badge 18 high makes the row
                // 18, and one 10 high starts 2 lower.
                const double height = std::max<double>(row2, size.height());
                const QRect box(QPointF(lines.left(), lines.y() + (height - size.height()) / 2).toPoint(), size);
                FolderChangeBadge::paint(p, box, badge, badgeFont, theme);
                lines.advance(height);
            }
            p.setFont(caption);
            p.setPen(theme.tertiary());
            p.drawText(QRectF(lines.left(), lines.y(), lines.width(), row2), Qt::AlignLeft | Qt::AlignVCenter,
                       qt(node->action));
            lines.advance(row2);
        } else if (const auto* labelled = std::get_if<HoverCardContent::Labelled>(&content_.value)) {
            const QFontMetricsF bold(calloutBold);
            lines.titled(SymbolIcons::icon(symbolName(labelled->symbol)), bold.height() * 0.9, qt(labelled->title),
                         calloutBold, labelled->titleIsSecondary ? theme.secondary() : theme.primary());
            if (labelled->explanation) lines.wrapped(qt(*labelled->explanation), caption, theme.secondary());
        } else if (const auto* category = std::get_if<HoverCardContent::Category>(&content_.value)) {
            const QFontMetricsF bold(calloutBold);
            const double rowHeight = std::max(12.0, bold.height());
            swatch(p, QRectF(lines.left(), lines.y() + (rowHeight - 12) / 2, 12, 12), 3, category->swatch);
            p.setFont(calloutBold);
            p.setPen(theme.primary());
            p.drawText(QRectF(lines.left() + 18, lines.y(), lines.width() - 18, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       bold.elidedText(qt(category->title), Qt::ElideRight, lines.width() - 18));
            lines.advance(rowHeight);
            const QFont big = Theme::monospacedDigitFont(Theme::TextStyle::title3, Theme::Weight::semibold);
            const QFontMetricsF bigMetrics(big);
            const QString size = qt(category->size);
            const double sizeWidth = bigMetrics.horizontalAdvance(size);
            p.setFont(big);
            // The pen is still the title's primary colour; it turns secondary for the share that
            // follows.
            p.drawText(QRectF(lines.left(), lines.y(), sizeWidth + 1, bigMetrics.height()), Qt::AlignLeft | Qt::AlignBottom, size);
            p.setFont(Theme::monospacedDigitFont(Theme::TextStyle::callout));
            p.setPen(theme.secondary());
            // On the size's baseline.
            const double baseline = lines.y() + bigMetrics.ascent();
            // Given a point instead of a rectangle, drawText() takes y as the baseline, so the
            // smaller share lines up with the foot of the larger digits.
            p.drawText(QPointF(lines.left() + sizeWidth + 8, baseline), qt(category->share));
            lines.advance(bigMetrics.height());
            lines.wrapped(qt(category->explanation), caption, theme.secondary());
        }
        // The gap after the last row is taken off: rows of 16 and 14 move y by 16 + 4 + 14 + 4 =
        // 38, and 34 is returned.
        return lines.y() - lineGap - area.top();
    };

    // A single pixel is enough, because this pass is run for its return value and what lands
    // outside the image is dropped.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter measuring(&scratch);
    const QRectF inner = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    // The height has to be known before the background is filled, and the background has to be
    // there before the text goes on top.
    const double contentHeight = drawLines(measuring, inner);
    measuring.end();

    // The half-point offset lines the 1-point border up with the pixels. The card is as tall as
    // its content plus padding but stays within the widget: content of 70 gives 90, while content
    // of 130 in a widget 120 high gives 119 instead of 150.
    const QRectF card(0.5, 0.5, width() - 1, std::min<double>(height() - 1, contentHeight + 2 * padding));
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    painter.fillPath(shape, theme.regularMaterial());
    QColor border = theme.primary();
    border.setAlphaF(0.1f);
    painter.strokePath(shape, QPen(border, 1));
    painter.save();
    // When the height was limited, rows may run past the card; the clip cuts them at its rounded
    // edge.
    painter.setClipPath(shape);
    drawLines(painter, inner);
    painter.restore();
}

}  // namespace ferrowind
