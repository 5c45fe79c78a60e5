/*
 * Checks the colours and text sizes that Theme derives from a palette and from the application
 * font, and the symbols that SymbolIcons takes from an icon theme or draws itself. Palettes are
 * passed in, but the application font and the icon theme are global to the process. The tests that
 * change the font therefore put the saved one back, and those that change the icon theme end with
 * none set. Drawn symbols are judged by counting pixels or probing single ones.
 */
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "Support/TemporaryFolder.hpp"
#include "tests/Ferrowind/Shell/Views/ShellTestSupport.hpp"

using namespace ferrowind;

TEST(Theme, DarkWhenTheWindowIsDarkerThanItsText) {
    shelltest::application();
    EXPECT_FALSE(Theme(Theme::referencePalette(Theme::Appearance::light)).isDark());
    EXPECT_TRUE(Theme(Theme::referencePalette(Theme::Appearance::dark)).isDark());
    QPalette custom;
    // Neither colour is near black or white, so the answer has to come from comparing the two, not
    // from a fixed threshold on the window.
    custom.setColor(QPalette::Window, QColor(30, 60, 30));
    custom.setColor(QPalette::WindowText, QColor(200, 200, 200));
    EXPECT_TRUE(Theme::isDark(custom));

    // A widget's theme follows its palette when the palette changes.
    QWidget widget;
    widget.setPalette(Theme::referencePalette(Theme::Appearance::light));
    EXPECT_FALSE(Theme::of(&widget).isDark());
    widget.setPalette(Theme::referencePalette(Theme::Appearance::dark));
    EXPECT_TRUE(Theme::of(&widget).isDark());
    EXPECT_FALSE(Theme::of(&widget).increasedContrast());
}

TEST(Theme, SecondaryColoursFadeThePrimaryAndSystemColoursFollowTheAppearance) {
    shelltest::application();
    for (auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        const Theme theme(Theme::referencePalette(appearance));
        // rgb() ignores alpha: the three levels share one colour here and are told apart by
        // falling opacity.
        EXPECT_EQ(theme.secondary().rgb(), theme.primary().rgb());
        EXPECT_LT(theme.secondary().alphaF(), theme.primary().alphaF());
        EXPECT_LT(theme.tertiary().alphaF(), theme.secondary().alphaF());
        EXPECT_GT(theme.systemRed().red(), theme.systemRed().green());
        EXPECT_GT(theme.systemGreen().green(), theme.systemGreen().red());
    }
    EXPECT_NE(Theme(Theme::referencePalette(Theme::Appearance::light)).systemRed(),
              Theme(Theme::referencePalette(Theme::Appearance::dark)).systemRed());
}

TEST(Theme, TextStylesScaleWithTheApplicationFont) {
    shelltest::application();
    // The font belongs to the whole application and would leak into later tests. The checks below
    // are EXPECTs, which carry on after a failure, so the line that restores it is reached.
    const QFont saved = QApplication::font();
    QFont font = saved;
    font.setPixelSize(13);
    QApplication::setFont(font);
    EXPECT_EQ(Theme::pixelSize(Theme::TextStyle::body), 13);
    EXPECT_EQ(Theme::pixelSize(Theme::TextStyle::title3), 15);
    // 10 pixels scaled, raised to the 8-point floor (11 pixels at 96 DPI).
    EXPECT_EQ(Theme::pixelSize(Theme::TextStyle::caption), std::max(10, Theme::minimumPixelSize()));
    font.setPixelSize(26);
    QApplication::setFont(font);
    // Twice the body size gives twice the style: 15 pixels at 13 become 30 at 26. The theme reads
    // the application font at each call, so setFont has to come first.
    EXPECT_EQ(Theme::pixelSize(Theme::TextStyle::title3), 30);
    EXPECT_EQ(Theme::font(Theme::TextStyle::headline).weight(), QFont::DemiBold);
    EXPECT_EQ(Theme::font(Theme::TextStyle::body, Theme::Weight::bold).weight(), QFont::Bold);
    QApplication::setFont(saved);
}

// Qt's fallback font, where no desktop setting reaches it, is 9 points: scaled from it the captions would be
// 7 to 9 pixels at 96 DPI. No style goes below 8 points; the larger styles keep their ratios to the body.
TEST(Theme, NoTextStyleFallsBelowEightPoints) {
    shelltest::application();
    const QFont saved = QApplication::font();
    QFont eight = saved;
    eight.setPointSizeF(8);
    // QFontInfo turns points into the pixels really used on this screen, so the test holds at
    // other resolutions too; at 96 DPI, 8 points are 8 * 96 / 72 = 10.67, about 11 pixels.
    const int floor = QFontInfo(eight).pixelSize();
    EXPECT_EQ(Theme::minimumPixelSize(), floor);
    using S = Theme::TextStyle;
    const S styles[] = {S::largeTitle, S::title,    S::title2,      S::title3,   S::headline, S::body,
                        S::callout,    S::subheadline, S::footnote, S::caption, S::caption2};
    // The 6-point body is itself below the floor, so there even the body style has to be raised; 9
    // and 11 points start above it.
    for (double points : {6.0, 9.0, 11.0}) {
        QFont font = saved;
        font.setPointSizeF(points);
        QApplication::setFont(font);
        const int body = QFontInfo(font).pixelSize();
        for (S style : styles) {
            EXPECT_GE(Theme::pixelSize(style), floor) << points << " pt, style " << int(style);
            EXPECT_GE(Theme::font(style).pixelSize(), floor) << points << " pt, style " << int(style);
        }
        // Above the floor the hierarchy is the body's.
        const int title = Theme::pixelSize(S::title);
        // At the floor the size no longer follows the ratio, so the ratio is checked only above
        // it. With a 12-pixel body the title is 22 * 12 / 13 = 20.3, rounded to 20.
        if (title > floor) {
            EXPECT_EQ(title, int(std::lround(22 * body / 13.0))) << points;
        }
    }
    QFont small = saved;
    small.setPointSizeF(7);
    // ItemStyle derives its caption from the font it is given, not from the application's, and
    // must keep to the same floor.
    EXPECT_GE(QFontInfo(ItemStyle::captionFont(small)).pixelSize(), floor);
    QApplication::setFont(saved);
}

TEST(SymbolIcons, EverySymbolDrawsSomethingWithoutAnIconTheme) {
    shelltest::application();
    // With no search path and no theme name, what appears has to be drawn by SymbolIcons itself.
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QString());
    auto symbols = SymbolIcons::symbols();
    // An unknown name must still give a visible icon, though knows() answers false for it.
    symbols.push_back("no.such.symbol");
    for (const auto symbol : symbols) {
        const QIcon icon = SymbolIcons::icon(symbol);
        ASSERT_FALSE(icon.isNull()) << symbol;
        const QImage image = icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
        EXPECT_GT(inked, 10) << symbol;
        EXPECT_EQ(SymbolIcons::knows(symbol), symbol != "no.such.symbol");
    }
    EXPECT_EQ(SymbolIcons::themeName("externaldrive.fill"), "drive-removable-media");
}

// The theme's answer is kept, and asked for again once the theme or its folders change: a theme set after the
// first ask gives its own icon, and going back to none gives the drawn symbol again.
TEST(SymbolIcons, AThemeIconIsAskedForAgainWhenTheThemeChanges) {
    shelltest::application();
    const sablemere::testing::TemporaryFolder themes("symbol-themes");
    const auto folder = themes.path() / "fixture";
    std::filesystem::create_directories(folder / "24x24");
    {
        // The inner block closes the stream, which writes the index out to disk before Qt looks
        // for the theme.
        std::ofstream index(folder / "index.theme");
        index << "[Icon Theme]\nName=fixture\nDirectories=24x24\n\n[24x24]\nSize=24\nType=Fixed\n";
    }
    // The picture has exactly the size asked for below, so it isn't scaled and keeps its pure red:
    // 24 * 24 = 576 matching pixels mean the theme's icon, 0 means a drawn one.
    QImage red(24, 24, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString((folder / "24x24" / "drive-removable-media.png").string())));
    const auto redPixels = [](const QIcon& icon) {
        const QImage image = icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
        }
        return count;
    };

    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QString());
    EXPECT_EQ(redPixels(SymbolIcons::icon("externaldrive.fill")), 0) << "drawn, without a theme";
    // Asking twice makes sure an answer is already kept when the theme is set below, so a stale
    // one would show there.
    EXPECT_EQ(redPixels(SymbolIcons::icon("externaldrive.fill")), 0);

    QIcon::setThemeSearchPaths({QString::fromStdString(themes.path().string())});
    QIcon::setThemeName("fixture");
    EXPECT_EQ(redPixels(SymbolIcons::icon("externaldrive.fill")), 24 * 24) << "the theme's own icon";
    EXPECT_EQ(redPixels(SymbolIcons::icon("folder")), 0) << "a name the theme lacks is drawn";

    // This also takes the search path off the temporary folder before the test ends and leaves no
    // theme for later tests.
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QString());
    EXPECT_EQ(redPixels(SymbolIcons::icon("externaldrive.fill")), 0) << "drawn again";
}

namespace {

/// How many opaque pixels of the image are close to `colour`, and how many opaque pixels there are.
std::pair<int, int> pixelsNear(const QImage& image, const QColor& colour) {
    int near = 0, opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Antialiased edges are partly transparent and are left out, so only solid ink is
            // compared.
            if (qAlpha(pixel) < 250) continue;
            ++opaque;
            // The three channel differences are added and the sum is compared with 24: against
            // (200, 30, 30), a pixel of (205, 35, 30) differs by 10 and counts as near.
            near += std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
                            std::abs(qBlue(pixel) - colour.blue()) < 24 ? 1 : 0;
        }
    }
    return {near, opaque};
}

// The default fill is an invalid QColor, which stands for no fill; the outlined pictures below
// rely on that.
QImage painted(std::string_view symbol, const QColor& tint, const QColor& fill = {}) {
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SymbolIcons::paint(painter, symbol, QRectF(0, 0, 48, 48), tint, fill);
    return image;
}

}  // namespace

TEST(SymbolIcons, DrawsInTheTintAndFillsOutlinesOnlyWhenAsked) {
    shelltest::application();
    const QColor tint(200, 30, 30), fill(40, 90, 220);
    struct Case {
        std::string_view symbol;
        bool fillsCentre;
    };
    for (const Case& c : {Case{"folder", true}, Case{"doc", true}, Case{"circle", true}, Case{"checkmark", false},
                          Case{"doc.on.doc", false}}) {
        const QImage outlined = painted(c.symbol, tint);
        const auto [tinted, opaque] = pixelsNear(outlined, tint);
        EXPECT_GT(opaque, 20) << c.symbol;
        EXPECT_EQ(tinted, opaque) << c.symbol << ": every solid pixel is the tint's";
        // For a symbol that can be filled, the point just below the middle must be empty when no
        // fill is given. For the others this passes whatever is there, since their own strokes may
        // cross it.
        EXPECT_EQ(qAlpha(outlined.pixel(24, 26)) == 0 || !c.fillsCentre, true) << c.symbol;
        const QImage filled = painted(c.symbol, tint, fill);
        // The comparison has to match the flag both ways, so a fill that reaches the centre of
        // "checkmark" or "doc.on.doc" fails as well.
        EXPECT_EQ(QColor(filled.pixel(24, 26)) == fill, c.fillsCentre) << c.symbol;
    }
    // A filled warning keeps its mark cut out of the tint, instead of turning into a solid triangle.
    const QImage warning = SymbolIcons::tinted("exclamationmark.triangle.fill", tint, 48).toImage();
    // The first point lies on the mark, where the tint must be missing, the second in the
    // triangle's lower left, where it must be present. Without the second, an empty picture would
    // pass.
    EXPECT_NE(QColor(warning.pixel(24, 23)).rgb(), tint.rgb());
    EXPECT_EQ(QColor(warning.pixel(14, 38)).rgb(), tint.rgb());
}
