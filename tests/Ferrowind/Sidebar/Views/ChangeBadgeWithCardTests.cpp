// The change badge that presents the folder card itself: where the card goes, that it shows while the
// model's card is the badge's own, and that a press elsewhere takes it away.

#include <QEnterEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "Ferrowind/Sidebar/Views/ChangeBadgeWithCard.hpp"
#include "Ferrowind/Sidebar/Views/FolderCard.hpp"
#include "tests/Ferrowind/Shell/Views/WindowTestSupport.hpp"

namespace ferrowind {
namespace {

using Edge = FolderCardPopover::Edge;

// All the expected points follow from one rule: a gap of 10 past the chosen edge, and centring
// along the other axis. Below an anchor at (400, 100) sized 80 by 20, x is 440 less half the
// card's 280, giving 300, and y is 100 + 20 + 10 = 130. A side without room gives way to the
// opposite one, and the result is last pulled back onto the screen.
TEST(FolderCardPopover, TheCardStandsPastTheAnchorsEdgeAndStaysOnTheScreen) {
    const QRect screen(0, 0, 1000, 800);
    const QSize card(280, 200);
    struct Case {
        const char* what;
        QRect anchor;
        Edge edge;
        bool rightToLeft;
        QPoint at;
    };
    // The flips come from these sums: below 720 the card would end at 930, past 800, so it goes to
    // 700 - 10 - 200 = 490. Past 900 it would end at 1190, past 1000, so it goes to 800 - 10 - 280
    // = 510. In the corner, centring gives x = 15 - 140 = -125, which is held at 0.
    const Case cases[] = {
        {"below, centred", QRect(400, 100, 80, 20), Edge::bottom, false, QPoint(300, 130)},
        {"above, centred", QRect(400, 500, 80, 20), Edge::top, false, QPoint(300, 290)},
        {"trailing, centred on the row", QRect(0, 300, 228, 44), Edge::trailing, false, QPoint(238, 222)},
        {"trailing in right to left is on the left", QRect(600, 300, 228, 44), Edge::trailing, true, QPoint(310, 222)},
        {"leading", QRect(600, 300, 100, 40), Edge::leading, false, QPoint(310, 220)},
        {"no room below: above", QRect(400, 700, 80, 20), Edge::bottom, false, QPoint(300, 490)},
        {"no room above: below", QRect(400, 10, 80, 20), Edge::top, false, QPoint(300, 40)},
        {"no room past the trailing edge: before the leading one", QRect(800, 300, 100, 40), Edge::trailing, false,
         QPoint(510, 220)},
        {"kept inside at the screen's corner", QRect(0, 0, 30, 20), Edge::bottom, false, QPoint(0, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FolderCardPopover::placement(card, c.anchor, c.edge, screen, c.rightToLeft), c.at);
    }
    // Widening grows the anchor by 8 on the card's side alone. In right to left the leading edge
    // is the right one, so the width grows from 50 to 58 while x stays at 10.
    EXPECT_EQ(FolderCardPopover::widened(QRect(10, 10, 50, 20), Edge::bottom), QRect(10, 10, 50, 28));
    EXPECT_EQ(FolderCardPopover::widened(QRect(10, 10, 50, 20), Edge::leading, true), QRect(10, 10, 58, 20));
}

class ChangeBadgeWithCardTest : public windowtest::WindowTest {
protected:
    // Builds a fresh host and badge on every call. The previous host is destroyed with its badge,
    // so a reference from an earlier call must not be used after the next one.
    ChangeBadgeWithCard& badge(bool isEnabled, std::optional<FolderItem> shown) {
        host = std::make_unique<QWidget>();
        host->resize(400, 300);
        auto* layout = new QVBoxLayout(host.get());
        made = new ChangeBadgeWithCard(model(), host.get());
        const auto now = model().now();
        const ChangeBadgeCard card{"list-header", isEnabled, true, "/home/ann"};
        // The provider captures the folder by value because it is called on later hovers, long
        // after this parameter is gone.
        made->setContent({{1'500'000'000, false, now.addingSeconds(-3 * 86400), now, true},
                          card,
                          Edge::bottom,
                          [shown] { return shown; }});
        layout->addWidget(made);
        // The stretch holds the badge at the top and leaves the lower part of the host empty,
        // which is where a press elsewhere can land.
        layout->addStretch(1);
        host->show();
        return *made;
    }
    static FolderItem folder() {
        FolderItem item;
        item.path = "/home/ann/Projects";
        item.name = "Projects";
        item.symbol = "folder";
        item.size = 2'000'000'000;
        return item;
    }
    // Sends the event straight to the widget, so the hover is handled before this returns and
    // doesn't depend on where the real pointer is.
    void enter(QWidget& widget) {
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), widget.mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(&widget, &event);
    }
    void leave(QWidget& widget) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&widget, &event);
    }

    std::unique_ptr<QWidget> host;
    // Not owned: the host deletes it as its child.
    ChangeBadgeWithCard* made = nullptr;
};

TEST_F(ChangeBadgeWithCardTest, HoveringPresentsTheCardUnderTheBadgeAndAPressElsewhereTakesItAway) {
    auto& shown = badge(true, folder());
    EXPECT_FALSE(shown.badge().content().isStacked) << "the badge with a card is never stacked";
    enter(shown.badge());
    ASSERT_EQ(model().folderCard(), "list-header");
    ASSERT_TRUE(shown.popover() && shown.popover()->isShown());
    // This reference is used again after the card was hidden and shown, so the test also relies on
    // the popover keeping one card object throughout.
    const FolderCard& card = shown.popover()->card();
    EXPECT_EQ(card.item().path, "/home/ann/Projects");
    EXPECT_FALSE(card.isActiveWindow()) << "the card takes no focus";
    const QRect bounds(shown.mapToGlobal(QPoint(0, 0)), shown.size());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a badge from y = 100
    // with height 20 has bottom() 119, and the space below starts at 120.
    EXPECT_GE(card.geometry().top(), bounds.bottom() + 1 + FolderCardPopover::anchorWidening);

    // The point (300, 250) lies in the empty part of the 400 by 300 host, away from the badge.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 250), host->mapToGlobal(QPointF(300, 250)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(host.get(), &press);
    EXPECT_FALSE(model().folderCard());
    // Hiding keeps the popover object: popover() is still dereferenced here.
    EXPECT_FALSE(shown.popover()->isShown());

    // A press on the card itself keeps it.
    enter(shown.badge());
    ASSERT_TRUE(shown.popover()->isShown());
    QMouseEvent onCard(QEvent::MouseButtonPress, QPointF(5, 5), card.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&shown.popover()->card(), &onCard);
    EXPECT_EQ(model().folderCard(), "list-header");
    leave(shown.badge());
    EXPECT_FALSE(shown.popover()->isShown());
}

// The shown folder's card comes first without its size history, which a worker decodes: the open card takes
// the folder again when the model says it has more.
TEST_F(ChangeBadgeWithCardTest, TheOpenCardTakesTheShownFolderAgainWhenItsHistoryCame) {
    // Shared with the provider so that the test can change the folder after the content was set.
    // Each call hands out a copy, so the open card doesn't see a change until it asks again.
    auto current = std::make_shared<FolderItem>(folder());
    auto& shown = badge(true, std::nullopt);
    // Keeps the badge's own content and card description and swaps only the provider, which was
    // made to return nothing.
    auto content = ChangeBadgeWithCard::Content{shown.badge().content(), shown.card(), Edge::bottom,
                                                [current] { return std::optional<FolderItem>(*current); }};
    shown.setContent(std::move(content));
    enter(shown.badge());
    ASSERT_TRUE(shown.popover() && shown.popover()->isShown());
    EXPECT_TRUE(shown.popover()->card().item().points.empty());

    const auto now = model().now();
    current->points = {{now.addingSeconds(-3 * 86400), 500'000'000}, {now, 2'000'000'000}};
    // The signal is what makes the card ask its provider again. The check follows at once, so the
    // update has to happen within the emit.
    emit model().shownFolderItemChanged();
    EXPECT_EQ(shown.popover()->card().item().points, current->points);
    leave(shown.badge());
}

TEST_F(ChangeBadgeWithCardTest, WhatKeepsTheCardAway) {
    struct Case {
        const char* what;
        bool isEnabled;
        std::optional<FolderItem> shown;
        bool hideWhileHovered;
    };
    // The first two cases withhold only the popover while the model still gets the card's id. In
    // the third the card was allowed, and hiding the badge has to clear the id as well.
    const Case cases[] = {
        {"not enabled: the container presents it", false, folder(), false},
        {"no folder to show", true, std::nullopt, false},
        {"the badge went away under the pointer", true, folder(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& shown = badge(c.isEnabled, c.shown);
        enter(shown.badge());
        if (c.hideWhileHovered) {
            shown.hide();
            EXPECT_FALSE(model().folderCard()) << "the card and the focus go with the badge";
        } else {
            EXPECT_EQ(model().folderCard(), "list-header") << "hovering sets the card all the same";
        }
        // The popover may never have been created in these cases, so a null one counts as not
        // shown.
        EXPECT_FALSE(shown.popover() && shown.popover()->isShown());
        // The model outlives each case's badge, so the hover is ended before the next badge is
        // built.
        leave(shown.badge());
    }
}

}  // namespace
}  // namespace ferrowind
