/*
 * Checks how the label turns alerts, disks and a style into a symbol, short texts and finally an
 * image. The first test feeds whole disks to MenuBarLabel::content and looks at the symbol it
 * picks. The later ones build MenuBarSegment values by hand, so wording and drawing are tested
 * without the choice of what to show. Image sizes are compared with metrics of the same font
 * measured on the spot, so they do not depend on the fonts installed.
 */
#include "Ferrowind/MenuBar/Views/MenuBarLabel.hpp"
#include "Ferrowind/MenuBar/Views/TrayItem.hpp"

#include <cmath>

#include <QFontMetricsF>
#include <gtest/gtest.h>

#include "Ferrowind/Widgets/Theme.hpp"
#include "tests/Ferrowind/Shell/Views/ShellTestSupport.hpp"

namespace ferrowind {
namespace {

using sablemere::MenuBarDisk;
using sablemere::MenuBarSegment;
using sablemere::MenuBarStyle;
using sablemere::SpaceAlert;
using Condition = SpaceAlert::Condition;

constexpr std::int64_t GB = 1'000'000'000;

// The free share follows from the fixed capacity of 1000 GB: 400 GB available means 40% free, so
// 60% used. The name is built before the id is moved away, as it reads the same string.
MenuBarDisk disk(std::string id, std::int64_t available, std::optional<std::int64_t> change = {}, bool alerted = false) {
    MenuBarDisk made;
    made.name = "Disk " + id;
    made.id = std::move(id);
    made.capacity = 1000 * GB;
    made.available = available;
    made.change = change;
    made.isAlerted = alerted;
    return made;
}

SpaceAlert rule(std::string path, Condition condition) {
    return SpaceAlert{"00000000-0000-0000-0000-000000000001", std::move(path), condition};
}

class MenuBarLabelTest : public ::testing::Test {
protected:
    // Qt needs an application object before fonts can be measured or drawn.
    MenuBarLabelTest() { shelltest::application(); }
};

// The cases run in order of precedence. A running scan beats everything. Next comes the warning
// triangle, for an exceeded rule that no red figure already shows: disk x at 60% used breaks
// diskUsed(50), and with its percentage visible the drive symbol stays, but with the change alone
// the triangle appears. Without alerts, a change of 2 GB replaces the symbol, while one of 2 bytes
// is too small to be shown and keeps the drive.
TEST_F(MenuBarLabelTest, Symbol) {
    const struct {
        const char* what;
        std::vector<SpaceAlert> exceeded;
        std::vector<MenuBarDisk> disks;
        bool showsFreePercent;
        bool scanning;
        std::optional<std::string> symbol;
    } cases[] = {
        {"scanning wins", {rule("/x", Condition::size(1))}, {disk("x", 400 * GB)}, true, true, "arrow.triangle.2.circlepath"},
        {"a size rule warns", {rule("/x", Condition::size(1))}, {disk("x", 400 * GB, 5 * GB)}, true, false,
         "exclamationmark.triangle.fill"},
        {"an alerted disk shown by percentage is red, no warning", {rule("x", Condition::diskUsed(50))},
         {disk("x", 400 * GB, std::nullopt, true)}, true, false, "internaldrive"},
        {"an alerted disk shown only by its change warns", {rule("x", Condition::diskUsed(50))},
         {disk("x", 400 * GB, 5 * GB, true)}, false, false, "exclamationmark.triangle.fill"},
        {"an alert on a disk not shown warns", {rule("/elsewhere", Condition::diskUsed(50))}, {disk("x", 400 * GB)}, true,
         false, "exclamationmark.triangle.fill"},
        {"nothing to show", {}, {}, true, false, "internaldrive"},
        {"a change shows no symbol", {}, {disk("x", 400 * GB, 2 * GB)}, true, false, std::nullopt},
        {"a small change keeps the drive", {}, {disk("x", 400 * GB, 2)}, true, false, "internaldrive"},
    };
    for (const auto& item : cases) {
        MenuBarStyle style;
        style.showsFreePercent = item.showsFreePercent;
        EXPECT_EQ(MenuBarLabel::content(item.exceeded, item.disks, style, item.scanning).symbol, item.symbol)
            << item.what;
    }
}

TEST_F(MenuBarLabelTest, Texts) {
    // Twelve characters fit. Thirteen are cut to eleven plus the ellipsis, so the result is again
    // twelve long.
    EXPECT_EQ(MenuBarLabel::shortName("Twelve chars"), "Twelve chars");
    EXPECT_EQ(MenuBarLabel::shortName("Thirteen char"), "Thirteen ch\u2026");
    // A flag is one character of two code points; it is never split.
    const std::string flags = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    // Thirteen flags are 26 code points, yet they must be cut like thirteen letters, to eleven
    // whole flags and the ellipsis.
    std::string thirteen;
    for (int i = 0; i < 13; ++i) thirteen += flags;
    std::string eleven;
    for (int i = 0; i < 11; ++i) eleven += flags;
    EXPECT_EQ(MenuBarLabel::shortName(thirteen), eleven + "\u2026");

    MenuBarSegment segment;
    segment.name = "Data";
    segment.freeShare = 0.423;
    EXPECT_EQ(MenuBarLabel::valueText(segment), "42%");
    // The exact half, 12.5%, comes out as 12% and not 13%.
    segment.freeShare = 0.125;
    EXPECT_EQ(MenuBarLabel::valueText(segment), "12%");
    segment.freeBytes = 42 * GB;
    EXPECT_EQ(MenuBarLabel::valueText(segment), "12% \u00B7 42.0 GB");
    // With neither share nor bytes there is no text at all, which differs from an empty one.
    segment.freeShare.reset();
    segment.freeBytes.reset();
    EXPECT_EQ(MenuBarLabel::valueText(segment), std::nullopt);

    segment.freeShare = 0.42;
    segment.change = 1'200'000'000;
    segment.isAlerted = true;
    EXPECT_EQ(MenuBarLabel::accessibilityText({segment}).toStdString(),
              "Data: 42% free, \u25B2 1.20 GB since yesterday, alert exceeded");
    MenuBarSegment other;
    other.name = "Backup";
    other.number = 2;
    other.showsName = true;
    // The direction is told by the arrow, so the loss of 3 GB is written without a minus sign. The
    // uncertain change gets its sign in front of the arrow.
    other.change = -3 * GB;
    other.changeIsUncertain = true;
    EXPECT_EQ(MenuBarLabel::accessibilityText({segment, other}).toStdString(),
              "Data: 42% free, \u25B2 1.20 GB since yesterday, alert exceeded; Backup: \u2248 \u25BC 3.00 GB since yesterday");
    // With no segments the application's name is read out, so the item is not silent.
    EXPECT_EQ(MenuBarLabel::accessibilityText({}).toStdString(), "Ferrowind");
}

TEST_F(MenuBarLabelTest, ImageSize) {
    const QPalette palette = Theme::referencePalette(Theme::Appearance::light);
    QFont font = Theme::monospacedDigitFont(Theme::TextStyle::body);
    font.setPixelSize(MenuBarLabel::fontPixelSize);
    const QFontMetricsF metrics(font);

    MenuBarSegment segment;
    segment.name = "Data";
    segment.freeShare = 0.42;
    // The expected width is the text, a square symbol as high as the line, and a gap of 4, rounded
    // up together. The text alone has neither symbol nor gap.
    const qreal textWidth = metrics.horizontalAdvance(QStringLiteral("42%"));
    const qreal side = std::ceil(metrics.height());
    const QImage withSymbol = MenuBarLabel::labelImage("internaldrive", {segment}, palette);
    EXPECT_EQ(withSymbol.width(), int(std::ceil(textWidth + side + 4)));
    EXPECT_EQ(withSymbol.height(), int(std::max(std::ceil(metrics.height()), side)));
    const QImage textAlone = MenuBarLabel::labelImage(std::nullopt, {segment}, palette);
    EXPECT_EQ(textAlone.width(), int(std::ceil(textWidth)));
    const QImage unknownSymbol = MenuBarLabel::labelImage("no.such.symbol", {segment}, palette);
    EXPECT_EQ(unknownSymbol.size(), textAlone.size()) << "an unknown symbol draws the text alone";
    EXPECT_FALSE(MenuBarLabel::labelImage("internaldrive", {}, palette).isNull());
    EXPECT_TRUE(MenuBarLabel::labelImage(std::nullopt, {}, palette).isNull());
    // At a scale of 2 the image has more pixels but the same size in device-independent units, so
    // it takes the same room in the bar.
    const QImage doubled = MenuBarLabel::labelImage("internaldrive", {segment}, palette, 2.0);
    EXPECT_EQ(doubled.deviceIndependentSize().toSize(), withSymbol.size());

    // An alerted figure is drawn in red.
    segment.isAlerted = true;
    const QImage red = MenuBarLabel::labelImage(std::nullopt, {segment}, palette);
    const QColor systemRed = Theme(palette).systemRed();
    bool foundRed = false;
    // One matching pixel is enough and ends both loops. Nearly opaque pixels are asked for because
    // the blended edges of letters are partly transparent, and the tolerance of 40 per channel
    // allows for the smoothing that remains.
    for (int y = 0; y < red.height() && !foundRed; ++y) {
        for (int x = 0; x < red.width() && !foundRed; ++x) {
            const QColor pixel = red.pixelColor(x, y);
            foundRed = pixel.alpha() > 200 && std::abs(pixel.red() - systemRed.red()) < 40 &&
                       std::abs(pixel.green() - systemRed.green()) < 40 && std::abs(pixel.blue() - systemRed.blue()) < 40;
        }
    }
    EXPECT_TRUE(foundRed);
}

}  // namespace
}  // namespace ferrowind
