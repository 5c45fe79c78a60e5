/*
 * Turns a palette and the application font into the colours and fonts that views paint with. The
 * colour side works on a palette copied at construction: text, accent and background shades are
 * read or faded from it, while the system hues are fixed pairs chosen by one dark flag computed at
 * the same time. The font side is static and reads the application font at each call, going from a
 * design size to a scaled pixel size with a floor, then to a weighted font. A separate builder
 * makes complete fixed palettes that depend on no desktop setting.
 */
#include "Ferrowind/Widgets/Theme.hpp"

#include <QApplication>
#include <QFontInfo>
#include <QWidget>

#include <cmath>

namespace ferrowind {

namespace {

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * alpha));
    return colour;
}

QColor pick(bool dark, QRgb light, QRgb darkValue) {
    return QColor::fromRgb(dark ? darkValue : light);
}

/// The sizes the layouts were drawn at, where body text is 13.
double designSize(Theme::TextStyle style) {
    using S = Theme::TextStyle;
    switch (style) {
    case S::largeTitle: return 26;
    case S::title: return 22;
    case S::title2: return 17;
    case S::title3: return 15;
    case S::headline: return 13;
    case S::body: return 13;
    case S::callout: return 12;
    case S::subheadline: return 11;
    case S::footnote: return 10;
    case S::caption: return 10;
    case S::caption2: return 9;
    }
    // Reached only by a value outside the enumerators; it then counts as body text.
    return 13;
}

QFont::Weight qtWeight(Theme::Weight weight) {
    switch (weight) {
    case Theme::Weight::regular: return QFont::Normal;
    case Theme::Weight::medium: return QFont::Medium;
    case Theme::Weight::semibold: return QFont::DemiBold;
    case Theme::Weight::bold: return QFont::Bold;
    }
    return QFont::Normal;
}

}  // namespace

// The flag is taken once, with the palette copy, so a Theme kept across a palette change still
// gives the old colours; make a new one instead.
Theme::Theme(const QPalette& palette) : palette_(palette), dark_(isDark(palette)) {}

Theme Theme::of(const QWidget* widget) {
    return Theme(widget != nullptr ? widget->palette() : QApplication::palette());
}

bool Theme::isDark(const QPalette& palette) {
    // Equal lightness counts as light. With the dark reference palette the window is about 0.16
    // and the text about 0.90, so the result is dark.
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

QColor Theme::primary() const { return palette_.color(QPalette::WindowText); }
QColor Theme::secondary() const { return withAlpha(primary(), 0.55); }
QColor Theme::tertiary() const { return withAlpha(primary(), 0.30); }
QColor Theme::quaternary() const { return withAlpha(primary(), 0.12); }
QColor Theme::accent() const { return palette_.color(QPalette::Highlight); }
QColor Theme::controlBackground() const { return palette_.color(QPalette::Base); }
QColor Theme::windowBackground() const { return palette_.color(QPalette::Window); }
QColor Theme::regularMaterial() const { return withAlpha(windowBackground(), 0.92); }
QColor Theme::separator() const { return withAlpha(primary(), dark_ ? 0.18 : 0.12); }
// The system hues ignore the palette's own colours; the palette only decides, through the flag,
// which of the two values is used.
QColor Theme::systemRed() const { return pick(dark_, qRgb(255, 59, 48), qRgb(255, 69, 58)); }
QColor Theme::systemGreen() const { return pick(dark_, qRgb(40, 167, 69), qRgb(48, 209, 88)); }
QColor Theme::systemOrange() const { return pick(dark_, qRgb(255, 149, 0), qRgb(255, 159, 10)); }
QColor Theme::systemYellow() const { return pick(dark_, qRgb(230, 184, 0), qRgb(255, 214, 10)); }
QColor Theme::systemBlue() const { return pick(dark_, qRgb(0, 122, 255), qRgb(10, 132, 255)); }
QColor Theme::systemGray() const { return pick(dark_, qRgb(142, 142, 147), qRgb(152, 152, 157)); }

int Theme::minimumPixelSize() {
    // Eight points is the small font of the common desktops. Where no desktop setting reaches Qt its fallback
    // body font is 9 points, and the caption styles scaled from it would come out at 7 to 9 pixels.
    QFont smallest = QApplication::font();
    smallest.setPointSizeF(minimumPointSize);
    // QFontInfo gives the pixels of the font actually matched: 8 points at 96 dpi is about 11. The
    // lower bound of 1 keeps the result valid for setPixelSize, which rejects zero and less.
    return std::max(1, QFontInfo(smallest).pixelSize());
}

// Scales the design size by the application font's pixels over 13, or by 1 if that font reports no
// size. With a 12-pixel font, title gives 22 * 12 / 13 = 20.3, so 20, while caption gives 9 and is
// raised to the floor.
int Theme::pixelSize(TextStyle style) {
    const QFontInfo body(QApplication::font());
    const double scale = body.pixelSize() > 0 ? body.pixelSize() / 13.0 : 1.0;
    // Only the styles that would fall below the floor are raised; those above keep their ratios.
    return std::max(minimumPixelSize(), static_cast<int>(std::lround(designSize(style) * scale)));
}

// Family and other traits stay those of the application font; only size and weight change. Regular
// is also the default argument, so a headline explicitly asked for as regular still comes out
// semibold.
QFont Theme::font(TextStyle style, Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize(style));
    // A headline is semibold unless a heavier weight is asked for.
    if (style == TextStyle::headline && weight == Weight::regular) weight = Weight::semibold;
    font.setWeight(qtWeight(weight));
    return font;
}

QFont Theme::monospacedDigitFont(TextStyle style, Weight weight) {
    // Qt 6.4 cannot ask a font for tabular figures; the sans fonts we ship with (DejaVu) have equal-width
    // digits already, so the plain font serves.
    return font(style, weight);
}

QPalette Theme::referencePalette(Appearance appearance) {
    // Filled by position below, and all fields share one type: a changed order here compiles but
    // silently swaps colours unless both lists change with it.
    struct Colours {
        QRgb window, text, base, alternateBase, button, highlight, highlightedText, light, mid, dark, shadow,
            placeholder, disabledText, link, toolTipBase;
    };
    const Colours c = appearance == Appearance::dark
                          ? Colours{qRgb(40, 40, 42),    qRgb(229, 229, 231), qRgb(30, 30, 30),  qRgb(44, 44, 46),
                                    qRgb(58, 58, 60),    qRgb(10, 132, 255),  qRgb(255, 255, 255), qRgb(80, 80, 84),
                                    qRgb(50, 50, 52),    qRgb(20, 20, 20),    qRgb(0, 0, 0),     qRgb(120, 120, 124),
                                    qRgb(110, 110, 114), qRgb(64, 156, 255),  qRgb(58, 58, 60)}
                          : Colours{qRgb(236, 236, 236), qRgb(29, 29, 31),    qRgb(255, 255, 255), qRgb(245, 245, 245),
                                    qRgb(246, 246, 246), qRgb(0, 100, 214),   qRgb(255, 255, 255), qRgb(255, 255, 255),
                                    qRgb(200, 200, 200), qRgb(160, 160, 160), qRgb(110, 110, 110), qRgb(142, 142, 147),
                                    qRgb(160, 160, 164), qRgb(0, 100, 214),   qRgb(255, 255, 225)};
    QPalette p;
    // Each role is set in all three groups, since widgets read the group matching their state.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = QColor::fromRgb(disabled ? c.disabledText : c.text);
        p.setColor(group, QPalette::Window, QColor::fromRgb(c.window));
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, QColor::fromRgb(c.base));
        p.setColor(group, QPalette::AlternateBase, QColor::fromRgb(c.alternateBase));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, QColor::fromRgb(c.button));
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, QColor::fromRgb(appearance == Appearance::dark ? qRgb(255, 255, 255) : qRgb(0, 0, 0)));
        // A disabled selection loses the accent and takes the neutral mid tone.
        p.setColor(group, QPalette::Highlight, QColor::fromRgb(disabled ? c.mid : c.highlight));
        p.setColor(group, QPalette::HighlightedText, QColor::fromRgb(c.highlightedText));
        p.setColor(group, QPalette::Light, QColor::fromRgb(c.light));
        // A factor of 110 divides the brightness by 1.1, so the light palette's 255 becomes about
        // 232.
        p.setColor(group, QPalette::Midlight, QColor::fromRgb(c.light).darker(110));
        p.setColor(group, QPalette::Mid, QColor::fromRgb(c.mid));
        p.setColor(group, QPalette::Dark, QColor::fromRgb(c.dark));
        p.setColor(group, QPalette::Shadow, QColor::fromRgb(c.shadow));
        p.setColor(group, QPalette::PlaceholderText, QColor::fromRgb(c.placeholder));
        p.setColor(group, QPalette::Link, QColor::fromRgb(c.link));
        p.setColor(group, QPalette::LinkVisited, QColor::fromRgb(c.link).darker(120));
        p.setColor(group, QPalette::ToolTipBase, QColor::fromRgb(c.toolTipBase));
        // Takes the normal text colour even in the disabled group, unlike the window, field and
        // button text above.
        p.setColor(group, QPalette::ToolTipText, QColor::fromRgb(c.text));
    }
    return p;
}

}  // namespace ferrowind
