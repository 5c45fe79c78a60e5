#pragma once
#include <optional>
#include <string>

#include <QColor>
#include <QFont>
#include <QRect>
#include <QMetaType>
#include <QString>

class QPainter;
class QPalette;
class QFontMetrics;

namespace ferrowind {

/// A name on one line, cut in the middle when too long, with the name of the application it stands for
/// in the secondary colour after it; the name gives way first.
struct PlaceName {
    QString name;
    std::optional<QString> appName;
    /// The place has gone since the scan: its name is struck through.
    bool isGone = false;

    static constexpr int spacing = 6;

    /// Where the two texts stand in a rect, as drawn and in which font. The name is struck through when the
    /// place is gone; the application's name never is.
    struct Layout {
        QRect nameRect;
        QString nameText;
        QFont nameFont;
        /// Empty without an application's name, or when no room is left for it.
        QRect appRect;
        QString appText;
        QFont appFont;
        /// From the rect's left edge to the end of the last text.
        int width = 0;
    };
    Layout layout(const QFont& font, const QRect& rect) const;

    /// The name in the palette's text colour, the application's name in the secondary colour.
    static QColor nameColor(const QPalette& palette);
    static QColor appColor(const QPalette& palette);

    /// Draws into `rect` (vertically centred) with the painter's font and returns the width used.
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
