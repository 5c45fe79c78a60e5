/*
 * Turns disks and alerts into a small picture and a spoken text. content() settles the segments
 * and the symbol; labelImage() then breaks the segments into coloured runs, measures them and
 * paints them from left to right. One width function serves both measuring and painting, so the
 * image fits its runs. valueText() is shared by the drawing, the spoken text and the choice of
 * symbol, which keeps them agreed on whether a disk has a figure.
 */
#include "Ferrowind/MenuBar/Views/MenuBarLabel.hpp"

#include "Ferrowind/Alerts/AlertRuleText.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/HistoryViews/ChangeLabel.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "SablemereCore/MenuBar/MenuBarItem.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <set>

namespace ferrowind {
namespace {

using sablemere::MenuBarSegment;

// Twelve characters stay whole, while thirteen become eleven and an ellipsis, which is twelve
// again, so a cut name is never wider in characters than a whole one may be.
constexpr std::size_t longestWholeName = 12;
constexpr std::size_t shortenedNameLength = 11;

/// One run of the label's text, drawn in one colour; a disk number is drawn as a badge.
struct Run {
    QString text;
    QColor colour;
    // When set, the run's text is empty and its width comes from the badge instead.
    std::optional<int> badge;
};

QFont labelFont() {
    QFont font = Theme::monospacedDigitFont(Theme::TextStyle::body);
    // Set in pixels because drawBadge() reads pixelSize() back, which is -1 for a font sized in
    // points.
    font.setPixelSize(MenuBarLabel::fontPixelSize);
    return font;
}

// Three spaces part two disks and one space parts the pieces of a disk. A numbered disk with a
// value and a change gives badge, space, value, space, then lead, arrow and amount with nothing
// between them.
std::vector<Run> runsOf(const std::vector<MenuBarSegment>& segments, const QPalette& palette) {
    const Theme theme(palette);
    const QColor label = theme.primary();
    std::vector<Run> runs;
    for (std::size_t index = 0; index < segments.size(); ++index) {
        const MenuBarSegment& segment = segments[index];
        if (index > 0) runs.push_back({QStringLiteral("   "), label, std::nullopt});
        bool first = true;
        auto piece = [&](std::vector<Run> parts) {
            if (!first) runs.push_back({QStringLiteral(" "), label, std::nullopt});
            first = false;
            runs.insert(runs.end(), parts.begin(), parts.end());
        };
        if (segment.showsName) {
            // Numbers from 1 to 50 become a badge; a missing number or one outside that range
            // falls back to the shortened name.
            if (segment.number && *segment.number >= 1 && *segment.number <= 50) {
                piece({{QString(), theme.secondary(), *segment.number}});
            } else {
                piece({{QString::fromStdString(MenuBarLabel::shortName(sablemere::readableName(segment.name))), theme.secondary(), std::nullopt}});
            }
        }
        // Only the value turns red, never the name or the change. An alerted disk without a value
        // therefore shows no red here, which content() takes into account when it chooses the
        // symbol.
        if (auto value = MenuBarLabel::valueText(segment)) {
            piece({{QString::fromStdString(*value), segment.isAlerted ? theme.systemRed() : label, std::nullopt}});
        }
        if (segment.change) {
            const ChangeLabel change(*segment.change, segment.changeIsUncertain, ChangeLabel::Style::compact);
            const auto parts = change.unknownText();
            const QColor arrow = change.arrowTint() == ChangeLabel::Tint::grew ? theme.systemRed() : theme.systemGreen();
            piece({{QString::fromStdString(parts.lead), label, std::nullopt},
                   {QString::fromStdString(parts.arrow), arrow, std::nullopt},
                   {QString::fromStdString(parts.amount), label, std::nullopt}});
        }
    }
    return runs;
}

/// The badge of a disk number: the number in a circle as tall as the text.
qreal badgeWidth(const QFontMetricsF& metrics) { return std::ceil(metrics.height()); }

void drawBadge(QPainter& painter, const QRectF& box, int number, const QColor& colour, const QFont& font) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour);
    pen.setWidthF(1.0);
    painter.setPen(pen);
    // One less than the box, because the pen is 1 wide and lies half outside the circle: in a box
    // of 16 the circle is 15 and its outer edge just fits.
    const qreal side = std::min(box.width(), box.height()) - 1;
    const QRectF circle(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.drawEllipse(circle);
    QFont small = font;
    // Two digits need a smaller font to stay inside the circle. At 13 pixels one digit gets 9.75,
    // rounded to 10, and two get 8.06, rounded to 8; 6 is the least.
    small.setPixelSize(std::max(6, int(std::lround(font.pixelSize() * (number >= 10 ? 0.62 : 0.75)))));
    painter.setFont(small);
    painter.drawText(circle, Qt::AlignCenter, QString::number(number));
    painter.restore();
}

qreal runWidth(const Run& run, const QFontMetricsF& metrics) {
    return run.badge ? badgeWidth(metrics) : metrics.horizontalAdvance(run.text);
}

}  // namespace

std::string MenuBarLabel::shortName(const std::string& name) {
    // Counts and cuts by grapheme, not by byte, so an accented letter or an emoji is never split.
    if (sablemere::graphemeCount(name) <= longestWholeName) return name;
    return sablemere::graphemePrefix(name, shortenedNameLength) + "\u2026";
}

std::optional<std::string> MenuBarLabel::valueText(const MenuBarSegment& segment) {
    std::vector<std::string> parts;
    // The share is a fraction and is passed on as a percentage, 0.25 as 25. The order matters:
    // with both parts present the share comes first.
    if (segment.freeShare) parts.push_back(alertPercentText(*segment.freeShare * 100));
    if (segment.freeBytes) parts.push_back(sablemere::ByteFormat::string(*segment.freeBytes, TextLocale::current().numbers));
    if (parts.empty()) return std::nullopt;
    return parts.size() == 1 ? parts[0] : parts[0] + " \u00B7 " + parts[1];
}

MenuBarLabel::Content MenuBarLabel::content(const DailyScans& daily, const SpaceWatch& watch) {
    // Read once and used for both the disks and the symbol, so the two judge the same set of
    // rules.
    const auto exceeded = watch.exceededRules();
    return content(exceeded, daily.menuBarDisks(exceeded), daily.menuBarStyle(), daily.scanningName().has_value());
}

MenuBarLabel::Content MenuBarLabel::content(const std::vector<sablemere::SpaceAlert>& exceeded,
                                            const std::vector<sablemere::MenuBarDisk>& disks,
                                            const sablemere::MenuBarStyle& style, bool isScanning) {
    Content result;
    result.segments = sablemere::MenuBarItem::segments(disks, style, changeThreshold);
    // The first case that applies wins: a running scan, an alert of another kind, a fullness alert
    // without a red figure, then the drive or nothing.
    const auto symbol = [&]() -> std::optional<std::string> {
        if (isScanning) return "arrow.triangle.2.circlepath";
        const bool otherKind = std::any_of(exceeded.begin(), exceeded.end(),
                                           [](const sablemere::SpaceAlert& rule) { return !rule.condition.isDiskUsed(); });
        if (otherKind) return "exclamationmark.triangle.fill";
        // Only fullness rules get this far. Collecting paths in a set counts a disk with two
        // exceeded rules once; two alerted paths with one red figure give 2 > 1 and so the
        // triangle.
        std::set<std::string> alertedPaths;
        for (const auto& rule : exceeded) alertedPaths.insert(rule.path);
        const auto shownRed = std::count_if(result.segments.begin(), result.segments.end(), [](const MenuBarSegment& segment) {
            return segment.isAlerted && valueText(segment).has_value();
        });
        // An exceeded fullness alert that no red figure shows.
        if (alertedPaths.size() > std::size_t(shownRed)) return "exclamationmark.triangle.fill";
        if (result.segments.empty()) return "internaldrive";
        const bool anyChange = std::any_of(result.segments.begin(), result.segments.end(),
                                           [](const MenuBarSegment& segment) { return segment.change.has_value(); });
        // A change already fills the label, so it goes without a symbol; figures alone keep the
        // drive beside them.
        if (anyChange) return std::nullopt;
        return "internaldrive";
    }();
    result.symbol = symbol;
    return result;
}

QImage MenuBarLabel::labelImage(const std::optional<std::string>& symbol, const std::vector<MenuBarSegment>& segments,
                                const QPalette& palette, qreal devicePixelRatio) {
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    // A symbol the icon set doesn't know is treated as none, so no empty space is kept for it.
    const bool hasSymbol = symbol && SymbolIcons::knows(*symbol);
    const qreal symbolSide = hasSymbol ? std::ceil(metrics.height()) : 0;
    QPixmap symbolImage;
    if (hasSymbol) {
        // Drawn in device pixels and then marked with the ratio: a side of 16 at ratio 2 gives 32
        // pixels that still paint as 16.
        const int side = int(std::lround(symbolSide * devicePixelRatio));
        symbolImage = SymbolIcons::drawn(*symbol).pixmap(QSize(side, side));
        symbolImage.setDevicePixelRatio(devicePixelRatio);
    }

    const std::vector<Run> runs = runsOf(segments, palette);
    qreal textWidth = 0;
    for (const auto& run : runs) textWidth += runWidth(run, metrics);
    const qreal textHeight = segments.empty() ? 0 : metrics.height();

    qreal width = 0;
    qreal height = 0;
    if (segments.empty()) {
        width = symbolSide;
        height = symbolSide;
    } else if (hasSymbol) {
        // The 4 is the gap between symbol and text; the starting x below uses the same figure, so
        // the two must change together.
        width = std::ceil(textWidth + symbolSide + 4);
        height = std::max(std::ceil(textHeight), symbolSide);
    } else {
        width = std::ceil(textWidth);
        height = std::ceil(textHeight);
    }
    // With neither symbol nor segments the result is a null image, which callers must expect.
    if (width < 1 || height < 1) return QImage();

    // Rounded up so that the last column isn't cut: a width of 41 at ratio 1.25 is 51.25 and takes
    // 52 pixels.
    QImage image(QSize(int(std::ceil(width * devicePixelRatio)), int(std::ceil(height * devicePixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so that everything below is placed in logical units.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (hasSymbol) painter.drawPixmap(QPointF(0, (height - symbolSide) / 2), symbolImage);
    qreal x = hasSymbol ? symbolSide + 4 : 0;
    const qreal top = (height - textHeight) / 2;
    painter.setFont(font);
    for (const auto& run : runs) {
        const qreal runW = runWidth(run, metrics);
        if (run.badge) {
            drawBadge(painter, QRectF(x, top, runW, textHeight), *run.badge, run.colour, font);
        } else {
            painter.setPen(run.colour);
            // Text drawn at a point stands on its baseline, hence the ascent added to the top.
            painter.drawText(QPointF(x, top + metrics.ascent()), run.text);
        }
        x += runW;
    }
    return image;
}

// Disks are joined by semicolons and a disk's parts by commas, after its full name rather than the
// shortened one.
QString MenuBarLabel::accessibilityText(const std::vector<MenuBarSegment>& segments) {
    if (segments.empty()) return QStringLiteral("Ferrowind");
    QStringList descriptions;
    for (const auto& segment : segments) {
        std::vector<std::string> parts;
        if (auto value = valueText(segment)) parts.push_back(localized("%1 free", {*value}));
        if (segment.change) {
            const ChangeLabel change(*segment.change, segment.changeIsUncertain, ChangeLabel::Style::arrow);
            parts.push_back(localized("%1 since yesterday", {change.plainText()}));
        }
        // Said in words, since the red of the picture can't be heard.
        if (segment.isAlerted) parts.push_back(localized("alert exceeded"));
        std::string joined;
        for (const auto& part : parts) joined += (joined.empty() ? "" : ", ") + part;
        descriptions << QString::fromStdString(segment.name + ": " + joined);
    }
    return descriptions.join(QStringLiteral("; "));
}

}  // namespace ferrowind
