// The flow layout and hatch, and the content bar's legend over a real model.
#include <QLabel>
#include <gtest/gtest.h>

#include "Ferrowind/Map/Views/ContentBar.hpp"
#include "Ferrowind/Map/Views/ContentBarLegend.hpp"
#include "Ferrowind/Widgets/FlowLayout.hpp"
#include "Ferrowind/Widgets/HatchedRectangle.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Maps/NodeColor.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "tests/Ferrowind/Shell/Views/WindowTestSupport.hpp"

namespace ferrowind {
namespace {

using Row = FlowLayout::Row;

TEST(FlowLayout, WrapsWhenTheWidthRunsOut) {
    const std::vector<QSizeF> sizes{{30, 10}, {20, 14}, {50, 8}};
    // Unlimited: one line as wide as its items and gaps.
    EXPECT_EQ(FlowLayout::rows(sizes, -1, 5), (std::vector<Row>{{{0, 1, 2}, 110, 14}}));
    // Exactly filling the width stays on the line; one point less wraps.
    EXPECT_EQ(FlowLayout::rows(sizes, 110, 5), (std::vector<Row>{{{0, 1, 2}, 110, 14}}));
    // 30 + 5 + 20 = 55 fits, and adding 5 + 50 gives 110, one more than 109. A row lists the item
    // indices, its width including the gaps, and the height of its tallest item.
    EXPECT_EQ(FlowLayout::rows(sizes, 109, 5), (std::vector<Row>{{{0, 1}, 55, 14}, {{2}, 50, 8}}));
    // Wider than the width: a line of its own, not shrunk.
    EXPECT_EQ(FlowLayout::rows({{10, 5}, {200, 6}, {10, 5}}, 100, 5),
              (std::vector<Row>{{{0}, 10, 5}, {{1}, 200, 6}, {{2}, 10, 5}}));
    EXPECT_TRUE(FlowLayout::rows({}, 100, 5).empty());
    // No rows give no height, and so no gap either. The gap counts between rows, not after the
    // last.
    EXPECT_EQ(FlowLayout::height({}, 4), 0);
    EXPECT_EQ(FlowLayout::height(FlowLayout::rows(sizes, 109, 5), 4), 14 + 4 + 8);
}

TEST(FlowLayout, CentresItemsVerticallyInTheirLine) {
    // Declared before the widgets, because Qt needs an application object before a widget is made,
    // and destroyed after them.
    windowtest::WidgetApplication app;
    QWidget host;
    auto* layout = new FlowLayout(5, 4, &host);
    auto* tall = new QWidget(&host);
    tall->setFixedSize(20, 20);
    auto* low = new QWidget(&host);
    low->setFixedSize(20, 10);
    layout->addWidget(tall);
    layout->addWidget(low);
    layout->setGeometry(QRect(0, 0, 100, 40));
    EXPECT_EQ(tall->geometry(), QRect(0, 0, 20, 20));
    EXPECT_EQ(low->geometry(), QRect(25, 5, 20, 10));
    // The two items need 20 + 5 + 20 = 45, so at a width of 30 they wrap and the line gap of 4 is
    // added between the heights.
    EXPECT_EQ(layout->heightForWidth(30), 20 + 4 + 10);
}

TEST(HatchedRectangle, StripesStartEveryFivePointsFromMinusTheHeight) {
    EXPECT_EQ(HatchedRectangle::stripeStarts(10, 10), (std::vector<double>{-10, -5, 0, 5}));
    // Starts run from -3 in steps of 5 while they stay below the width: -3, 2, 7, and the next,
    // 12, is past 9. A start equal to the width is left out too, as 10 is in the case above.
    EXPECT_EQ(HatchedRectangle::stripeStarts(9, 3), (std::vector<double>{-3, 2, 7}));
    EXPECT_TRUE(HatchedRectangle::stripeStarts(0, 0).empty());
}

TEST(ContentBarLegend, MarkerSitsAtTheNodesValue) {
    using sablemere::NodeColor;
    struct Case {
        NodeColor color;
        std::optional<double> offset;
    };
    // Ratios lie on a logarithmic scale, 44.5 × (1 + log4 r), held between 0 and 89: a ratio of 2
    // gives 44.5 × 1.5 = 66.75, and 40 stops at 89. Ratios near 1, and 0, which has no logarithm,
    // sit in the middle. Shares are linear, 89 × share, with negative ones held at 0. Mixed and
    // unknown colours have no marker.
    const Case cases[] = {
        {NodeColor::ratio(1), 44.5},   {NodeColor::ratio(1.05), 44.5}, {NodeColor::ratio(4), 89},
        {NodeColor::ratio(40), 89},    {NodeColor::ratio(0.25), 0},    {NodeColor::ratio(0), 44.5},
        {NodeColor::ratio(2), 66.75},  {NodeColor::share(1), 89},      {NodeColor::share(-1), 0},
        {NodeColor::share(0.5), 44.5}, {NodeColor::mixed(), std::nullopt}, {NodeColor::unknown(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto offset = ContentBarLegend::markerOffset(c.color);
        // An assertion, so that neither optional is read below when just one of them holds a
        // value.
        ASSERT_EQ(offset.has_value(), c.offset.has_value());
        if (offset) {
            EXPECT_NEAR(*offset, *c.offset, 1e-9);
        }
    }
}

class Legend : public windowtest::WindowTest {
protected:
    /// A result whose root holds a file of each of `categories` file kinds.
    void showResult(const std::vector<std::string>& extensions) {
        using sablemere::NodeKind;
        sablemere::TreeBuilder builder("ann", NodeKind::directory, 100);
        // Sizes fall by 10,000 a file, so no two files tie and their order by size is that of the
        // list.
        std::int64_t bytes = 1'000'000;
        for (const auto& extension : extensions) {
            builder.append(sablemere::NodeID::root, "file." + extension, NodeKind::file, bytes, bytes, std::nullopt,
                           std::nullopt, std::nullopt, false);
            bytes -= 10'000;
        }
        const auto tree = builder.finish(sablemere::FileURL::directory(path("home/ann")), sablemere::ScanCoverage::whole(), true);
        model().setSource(folderSource(path("home/ann")));
        ResultState state;
        state.tree = tree;
        model().showResult(std::move(state), nullptr, nullptr);
        // The content map is handed over apart from the result, which lets a test take it away
        // again with setContent(nullptr).
        model().setContent(std::make_shared<sablemere::ContentMap>(*tree));
    }
};

TEST_F(Legend, ShowsEveryGroupThatFitsThenSummarisesTheRest) {
    ContentBar bar(model(), {});
    bar.resize(900, 100);
    bar.show();
    showResult({"mp4", "jpg", "mp3"});
    bar.legend().resize(900, ContentBarLegend::regionHeight);
    bar.refresh();
    EXPECT_EQ(bar.legend().shownEntries(), 3);
    EXPECT_EQ(bar.legend().summary(), QString());

    showResult({"mp4", "jpg", "mp3", "pdf", "zip", "cpp", "iso", "ttf", "sqlite", "log", "psd", "epub"});
    bar.refresh();
    // Several extensions may share a group, so the number of parts is read from the bar instead of
    // assumed to be twelve. It has to exceed 7, or the limit below would prove nothing. With 9
    // parts and 7 entries shown the summary would start "2 more · ".
    const int parts = static_cast<int>(bar.figures().parts.size());
    ASSERT_GT(parts, 7);
    EXPECT_LE(bar.legend().shownEntries(), 7);
    EXPECT_TRUE(bar.legend().summary().startsWith(QString::number(parts - bar.legend().shownEntries()) + " more · "));

    // Narrower: fewer entries fit in two lines and the summary grows; with no room at all, none.
    const int wide = bar.legend().shownEntries();
    // No refresh follows these two resizes: the legend has to work out its entries anew from its
    // size alone.
    bar.legend().resize(300, ContentBarLegend::regionHeight);
    EXPECT_LT(bar.legend().shownEntries(), wide);
    bar.legend().resize(20, ContentBarLegend::regionHeight);
    EXPECT_EQ(bar.legend().shownEntries(), 0);
}

TEST_F(Legend, TwoCaptionLinesFitTheRegionAndThreeDoNot) {
    // Two lines have one gap of 4 between them and three have two, hence 4 and 8. The line height
    // comes from the theme's own caption font.
    const int line = QFontMetrics(Theme::font(Theme::TextStyle::caption)).height();
    EXPECT_LE(2 * line + 4, ContentBarLegend::regionHeight);
    EXPECT_GT(3 * line + 8, ContentBarLegend::regionHeight);
}

TEST_F(Legend, SaysWhatIsMissingWhileTheColoursAreWorkedOut) {
    ContentBar bar(model(), {});
    showResult({"mp4", "jpg"});
    model().setContent(nullptr);
    bar.refresh();
    EXPECT_EQ(bar.legend().message(), QStringLiteral("Classifying content…"));
    // There is no refresh after the switch, so the message has to follow the model's colour mode
    // by itself.
    model().setColorMode(sablemere::ColorMode::caches);
    EXPECT_EQ(bar.legend().message(), QStringLiteral("Working out the colors…"));
}

TEST_F(Legend, EntriesDimWhileAnotherGroupIsHoveredAndNeedTheFolderSearch) {
    // Captured by reference, so setting it later changes what the bar is told the next time it
    // asks.
    bool canFind = false;
    ContentBar bar(model(), {[](const sablemere::ColorGroup&) {}, [&] { return canFind; }});
    bar.resize(900, 100);
    showResult({"mp4", "jpg", "mp3"});
    bar.refresh();
    const auto parts = bar.figures().parts;
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_FALSE(bar.legend().isEntryEnabled(0));
    ContentBar::hoverGroup(model(), parts[1].group, true);
    ASSERT_TRUE(model().detailHover().has_value());
    // parts[1] is hovered, so entry 0 dims and entry 1 keeps full strength: entries are in the
    // order of the parts.
    EXPECT_DOUBLE_EQ(bar.legend().entryOpacity(0), 0.45);
    EXPECT_DOUBLE_EQ(bar.legend().entryOpacity(1), 1.0);
    // Leaving another group changes nothing; leaving this one ends the hover.
    ContentBar::hoverGroup(model(), parts[0].group, false);
    EXPECT_TRUE(model().detailHover().has_value());
    ContentBar::hoverGroup(model(), parts[1].group, false);
    EXPECT_FALSE(model().detailHover().has_value());
    // The bar isn't told about the change; the refresh makes it ask again and enables the entry.
    canFind = true;
    bar.refresh();
    EXPECT_TRUE(bar.legend().isEntryEnabled(0));
    EXPECT_EQ(bar.accessibleLabel(), QStringLiteral("Content of this folder"));
    EXPECT_EQ(bar.scopeHelp(), QStringLiteral("Folder"));
    EXPECT_EQ(bar.headerText(), QStringLiteral("Content Type"));
    EXPECT_FALSE(bar.showsWhyTotalsDiffer());
}

}  // namespace
}  // namespace ferrowind
