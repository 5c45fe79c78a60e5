#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

#include <algorithm>
#include <cmath>

#include <QLabel>
#include <QTextDocument>

namespace ferrowind {

QColor ItemStyle::color(const HSBColor& color) {
    const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    // Hue 1 is hue 0 again; QColor wants it below 1.
    const double hue = color.hue - std::floor(color.hue);
    return QColor::fromHsvF(static_cast<float>(hue), static_cast<float>(unit(color.saturation)),
                            static_cast<float>(unit(color.brightness)), static_cast<float>(unit(color.opacity)));
}

QColor ItemStyle::secondaryColor(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.6);
    return color;
}

QColor ItemStyle::changeTint(ChangeLabel::Tint tint) {
    return tint == ChangeLabel::Tint::grew ? QColor(255, 59, 48) : QColor(52, 199, 89);
}

QColor ItemStyle::separatorColor(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.12);
    return color;
}

void ItemStyle::setSecondary(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryColor(palette));
    palette.setColor(QPalette::Text, secondaryColor(palette));
    label->setPalette(palette);
}

QFont ItemStyle::captionFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(std::max(Theme::minimumPointSize, base.pointSizeF() - 2));
    return font;
}

QFont ItemStyle::calloutFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(std::max(Theme::minimumPointSize, base.pointSizeF() - 1));
    return font;
}

QFont ItemStyle::monospacedDigits(const QFont& base) {
    // Qt 6.4 has no switch for tabular figures; DejaVu Sans and most UI fonts draw digits of one width
    // already, so the font is kept as it is.
    return base;
}

QString ItemStyle::plainToolTip(const std::string& text) { return plainToolTip(QString::fromStdString(text)); }

QString ItemStyle::plainToolTip(const QString& text) {
    if (text.isEmpty()) return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString ItemStyle::literalTitle(const QString& text) {
    QString title = text;
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return title;
}

QString ItemStyle::literalTitle(const std::string& text) { return literalTitle(QString::fromStdString(text)); }

}  // namespace ferrowind
