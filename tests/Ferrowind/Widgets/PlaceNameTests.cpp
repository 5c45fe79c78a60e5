/*
 * Checks how a place's name and its application's name share one row, first through the
 * rectangles, texts and fonts that layout() returns, then through pixels that paint() leaves in an
 * image. Both paths use the same font, so a rectangle from the layout can be used to search the
 * picture. The last test narrows the row step by step to see which of the two texts is cut first.
 */
#include "Ferrowind/Widgets/PlaceName.hpp"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

#include "Support/TestApplication.hpp"

using namespace ferrowind;

namespace {

// A size in pixels keeps the text widths independent of the screen's DPI.
QFont testFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    return font;
}

QPalette blackOnWhite() {
    QPalette palette;
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    return palette;
}

/// The longest run of dark pixels on one row inside `rect` of the picture.
int longestDarkRun(const QImage& image, const QRect& rect) {
    int longest = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        int run = 0;
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // A light pixel sets the run back to 0, so the strokes of letters give short runs
            // while a strike-out line gives one about as long as the text.
            run = qGray(image.pixel(x, y)) < 128 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

QImage painted(const PlaceName& place, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    // The opaque white ground matters: translucent text blends with it into grey, which the
    // darkness checks can then measure.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(testFont());
    place.paint(painter, image.rect(), blackOnWhite());
    return image;
}

}  // namespace

TEST(PlaceName, AGonePlaceIsStruckThroughAndItsApplicationNameIsSecondaryAndNeverStruck) {
    sablemere::testing::testApplication();
    const QRect cell(0, 0, 400, 24);
    const PlaceName present{QStringLiteral("com.example.Editor"), QStringLiteral("Editor"), false};
    const PlaceName gone{QStringLiteral("com.example.Editor"), QStringLiteral("Editor"), true};

    const auto shown = present.layout(testFont(), cell);
    const auto struck = gone.layout(testFont(), cell);
    EXPECT_FALSE(shown.nameFont.strikeOut());
    EXPECT_TRUE(struck.nameFont.strikeOut());
    EXPECT_FALSE(struck.appFont.strikeOut());
    // The application's name is a label of its own after the name, not part of the name's text.
    EXPECT_EQ(struck.nameText, QStringLiteral("com.example.Editor"));
    EXPECT_EQ(struck.appText, QStringLiteral("Editor"));
    // QRect::right() is the last pixel inside, left + width - 1, hence the + 1 here and in the
    // width below.
    EXPECT_EQ(struck.appRect.left(), struck.nameRect.right() + 1 + PlaceName::spacing);
    EXPECT_EQ(struck.width, struck.appRect.right() + 1);

    // The name in the text colour, the application's name in the secondary one.
    const QPalette palette = blackOnWhite();
    EXPECT_EQ(PlaceName::nameColor(palette), QColor(Qt::black));
    const QColor secondary = PlaceName::appColor(palette);
    // rgb() leaves the alpha out, so this says the hue is the same and only the opacity checked
    // next makes the colour secondary.
    EXPECT_EQ(secondary.rgb(), QColor(Qt::black).rgb());
    EXPECT_LT(secondary.alphaF(), 0.8F);
    EXPECT_GT(secondary.alphaF(), 0.3F);

    // As drawn: a line runs through the whole name only when it is gone, and the application's name is lighter.
    const QImage plain = painted(present, cell.size());
    const QImage crossed = painted(gone, cell.size());
    const int nameWidth = struck.nameRect.width();
    // The bounds lie far apart, a third against eight tenths of the width, so small differences in
    // how glyphs are drawn don't tip the result.
    EXPECT_LT(longestDarkRun(plain, struck.nameRect), nameWidth / 3);
    EXPECT_GT(longestDarkRun(crossed, struck.nameRect), nameWidth * 8 / 10);
    EXPECT_LT(longestDarkRun(crossed, struck.appRect), struck.appRect.width() / 3);
    int darkest = 255;
    for (int y = 0; y < crossed.height(); ++y) {
        for (int x = struck.appRect.left(); x <= struck.appRect.right(); ++x) darkest = std::min(darkest, qGray(crossed.pixel(x, y)));
    }
    // Black at opacity a over white gives a grey of 255 * (1 - a). At the upper limit of 0.8
    // allowed above that is 51, still over 40, while full black text would reach about 0.
    EXPECT_GT(darkest, 40) << "the application's name is drawn lighter than the name";
}

TEST(PlaceName, TheNameGivesWayBeforeTheApplicationName) {
    sablemere::testing::testApplication();
    const QFontMetrics metrics(testFont());
    const PlaceName place{QStringLiteral("com.example.a-rather-long-identifier-of-an-application"),
                          QStringLiteral("Editor"), false};
    const int appWidth = metrics.horizontalAdvance(QStringLiteral("Editor"));
    struct Case {
        int width;
        bool appWhole;
    };
    // At 120 pixels the long identifier has to shrink while "Editor" keeps its full width. At 50
    // only the total width is held to the limit, as the application's name may be cut there too.
    for (const Case c : {Case{600, true}, Case{200, true}, Case{120, true}, Case{50, false}}) {
        const auto made = place.layout(testFont(), QRect(0, 0, c.width, 20));
        EXPECT_LE(made.width, c.width) << c.width;
        if (c.appWhole) {
            EXPECT_EQ(made.appText, QStringLiteral("Editor")) << c.width;
            EXPECT_EQ(made.appRect.width(), appWidth) << c.width;
        }
        // A rectangle narrower than the full text is the sign that the name was cut; where it
        // fits, no ellipsis is asked for.
        if (made.nameRect.width() < metrics.horizontalAdvance(place.name)) {
            EXPECT_TRUE(made.nameText.contains(QChar(0x2026))) << c.width << ": a cut name shows the ellipsis";
        }
    }
    // No application: the name alone, whole when it fits.
    const auto alone = PlaceName{QStringLiteral("Photos"), std::nullopt, true}.layout(testFont(), QRect(0, 0, 300, 20));
    EXPECT_TRUE(alone.appRect.isEmpty());
    EXPECT_EQ(alone.nameText, QStringLiteral("Photos"));
    EXPECT_EQ(alone.width, metrics.horizontalAdvance(QStringLiteral("Photos")));
}
