#pragma once
#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace ferrowind {

/// The semantic colours and text styles of the views, read from a palette, so a view that paints with them
/// follows light and dark and every palette change (it receives QEvent::PaletteChange and repaints).
/// Increased contrast is always off: Qt offers no source for it.
class Theme {
public:
    enum class Appearance { light, dark };
    enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };
    enum class Weight { regular, medium, semibold, bold };

    explicit Theme(const QPalette& palette);
    /// The theme of a widget's palette (the application's when null).
    static Theme of(const QWidget* widget);

    /// Dark when the window colour is darker than the text colour.
    static bool isDark(const QPalette& palette);
    bool isDark() const { return dark_; }
    Appearance appearance() const { return dark_ ? Appearance::dark : Appearance::light; }
    bool increasedContrast() const { return false; }

    QColor primary() const;
    QColor secondary() const;
    QColor tertiary() const;
    QColor quaternary() const;
    QColor accent() const;
    QColor controlBackground() const;
    QColor windowBackground() const;
    /// The translucent backdrop of overlays (no blur in widgets, so a mostly opaque window colour).
    QColor regularMaterial() const;
    QColor separator() const;
    QColor systemRed() const;
    QColor systemGreen() const;
    QColor systemOrange() const;
    QColor systemYellow() const;
    QColor systemBlue() const;
    QColor systemGray() const;

    /// A font of the style, sized relative to the application font (body is the application font's size).
    static QFont font(TextStyle style, Weight weight = Weight::regular);
    /// The same, with digits of equal width where the font can give them.
    static QFont monospacedDigitFont(TextStyle style, Weight weight = Weight::regular);
    /// The style's size in pixels at the application font's size, never below `minimumPixelSize()`.
    static int pixelSize(TextStyle style);
    /// The smallest text any view draws: `minimumPointSize` in pixels at the application's resolution.
    static int minimumPixelSize();
    static constexpr double minimumPointSize = 8;

    /// The fixed palettes of the gallery and the view tests, so that their pictures do not depend on the
    /// desktop they are made on.
    static QPalette referencePalette(Appearance appearance);

private:
    QPalette palette_;
    bool dark_;
};

}  // namespace ferrowind
