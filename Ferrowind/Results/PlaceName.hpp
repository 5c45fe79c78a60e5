#pragma once
#include <optional>
#include <string>

#include <QColor>
#include <QMetaType>
#include <QString>

class QPainter;
class QPalette;
class QRect;
class QFontMetrics;

namespace ferrowind {

/// A name on one line, cut in the middle when too long, with the name of the application it stands for
/// in the secondary colour after it; the name gives way first.
struct PlaceName {
    QString name;
    std::optional<QString> appName;
    bool isGone = false;

    static constexpr int spacing = 6;

    /// Draws into `rect` (vertically centred) and returns the width used.
    int paint(QPainter& painter, const QRect& rect, const QPalette& palette) const;
    int widthHint(const QFontMetrics& metrics) const;

    friend bool operator==(const PlaceName&, const PlaceName&) = default;
};

/// A small bar in a colour: 4 × 14 points with rounded corners, before a name.
struct ContentSwatch {
    QColor color;

    static constexpr int width = 4;
    static constexpr int height = 14;

    void paint(QPainter& painter, const QRect& rect) const;

    friend bool operator==(const ContentSwatch&, const ContentSwatch&) = default;
};

}  // namespace ferrowind

Q_DECLARE_METATYPE(ferrowind::PlaceName)
