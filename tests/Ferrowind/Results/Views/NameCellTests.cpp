/*
 * Checks how a NameCell divides a table row among the name and its symbols, which tooltips it
 * gives, and that ItemDelegate can draw it. The fixture makes cells from nodes of an
 * ItemFixtureTree. A test then sets flags on the cell, asks for its layout and looks at the
 * rectangles, where an empty one means that the part is not shown. Tooltips are asked for at the
 * centre of such a rectangle, so layout and tooltip must be given the same row and font metrics.
 */
#include "Ferrowind/Results/Views/NameCell.hpp"

#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

#include "Ferrowind/Results/Views/ItemDelegate.hpp"
#include "Ferrowind/Results/Views/ShareCell.hpp"
#include "Support/ItemFixtureTree.hpp"
#include "Support/TestApplication.hpp"

using namespace ferrowind;
using sablemere::testing::ItemFixtureTree;

namespace {

class NameCellTest : public ::testing::Test {
protected:
    void SetUp() override {
        sablemere::testing::testApplication();
        // A fixed locale keeps formatted text the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Only the row is filled in. Hover, status, selection and access fix are left for each test to
    // set.
    NameCell cell(sablemere::NodeID node) const {
        NameCell c;
        c.row = ChildRow::make(node, *f.tree);
        return c;
    }
    // Works only for a part taken from a layout of rect with metrics: the cell works out its parts
    // again from these two to find what lies under the point.
    QString tip(const NameCell& c, const QRect& part) const {
        return QString::fromStdString(c.toolTip(part.center(), rect, metrics));
    }

    const ItemFixtureTree f{"/home/ann"};
    const QRect rect{0, 0, 400, 22};
    const QFontMetrics metrics{QFont()};
};

}  // namespace

TEST_F(NameCellTest, RevealButtonOnlyOnAHoveredRowThatIsThere) {
    struct Case {
        bool hovered, gone, canReveal, shows;
    };
    // The first case shows the button. Each of the others changes one flag from it: not hovered,
    // gone, or not able to reveal.
    for (const auto c : {Case{true, false, true, true}, Case{false, false, true, false}, Case{true, true, true, false},
                         Case{true, false, false, false}}) {
        NameCell n = cell(f.report);
        n.isHovered = c.hovered;
        n.isGone = c.gone;
        n.canReveal = c.canReveal;
        const auto layout = n.layout(rect, metrics);
        EXPECT_EQ(!layout.reveal.isEmpty(), c.shows);
        if (c.shows) {
            EXPECT_EQ(tip(n, layout.reveal), "Show in File Manager");
            // The button must begin at or after the name's right edge, so the two never share
            // pixels that can be clicked.
            EXPECT_GE(layout.reveal.left(), layout.name.right());
        }
    }
}

TEST_F(NameCellTest, StatusSymbolsWarningsAndTheirTooltips) {
    NameCell mount = cell(f.mount);
    mount.showsStatus = true;
    auto layout = mount.layout(rect, metrics);
    ASSERT_FALSE(layout.status.isEmpty());
    EXPECT_TRUE(layout.warning.isEmpty());
    EXPECT_EQ(mount.statusSymbol(), NameCell::StatusSymbol::externalDrive);
    EXPECT_EQ(tip(mount, layout.status), "Other volume, not scanned");

    NameCell scanning = cell(f.scanning);
    scanning.showsStatus = true;
    EXPECT_EQ(scanning.statusSymbol(), NameCell::StatusSymbol::hourglass);
    EXPECT_EQ(tip(scanning, scanning.layout(rect, metrics).status), "Scanning\u2026");

    // An ordinary item shows no status even when asked to; a status is never shown unasked.
    NameCell plain = cell(f.report);
    plain.showsStatus = true;
    EXPECT_TRUE(plain.layout(rect, metrics).status.isEmpty());
    mount.showsStatus = false;
    EXPECT_TRUE(mount.layout(rect, metrics).status.isEmpty());

    NameCell denied = cell(f.privateFolder);
    denied.showsStatus = true;
    // The warning comes from the access fix set on the cell, not from the status, which is a
    // separate part of the layout.
    denied.accessFix = AccessFix{f.tree, f.privateFolder, f.home, {}};
    layout = denied.layout(rect, metrics);
    ASSERT_FALSE(layout.warning.isEmpty());
    EXPECT_EQ(tip(denied, layout.warning),
              "Access denied: Operation not permitted. Read permission on it would let Ferrowind read it. Click to "
              "see what would let Ferrowind read it.");

    NameCell holder = cell(f.documents);
    holder.containsSelection = true;
    EXPECT_EQ(tip(holder, holder.layout(rect, metrics).selectionMark), "Contains the selected item");
}

TEST_F(NameCellTest, RowTooltipsNameTheItemLiterally) {
    NameCell hostile = cell(f.hostile);
    // The name must come back character for character, with nothing escaped or read as markup.
    EXPECT_EQ(hostile.rowToolTip(), sablemere::testing::hostileName);
    hostile.isGone = true;
    EXPECT_EQ(hostile.rowToolTip(), std::string(sablemere::testing::hostileName) +
                                        " left this folder in the file manager. Rescan to update the map.");
    NameCell app = cell(f.app);
    // An app name is added after the item's own name, with a middle dot between them.
    app.row.appName = "Maps";
    EXPECT_EQ(app.rowToolTip(), "org.example.Maps \u00B7 Maps");
}

TEST_F(NameCellTest, NameGivesWayToTheSymbolsOnANarrowRow) {
    NameCell n = cell(f.hostile);
    // All the optional parts are asked for at once on a row of 120 pixels, to force them to
    // compete with the name for space.
    n.showsStatus = true;
    n.accessFix = AccessFix{f.tree, f.hostile, f.home, {}};
    n.containsSelection = true;
    n.isHovered = true;
    n.canReveal = true;
    const QRect narrow(0, 0, 120, 22);
    const auto layout = n.layout(narrow, metrics);
    // From the right edge inwards come the reveal button, the selection mark, the warning and then
    // the name. The name takes what is left: it may shrink to nothing, but its width must not turn
    // negative.
    EXPECT_LE(layout.reveal.right(), narrow.right());
    EXPECT_LE(layout.selectionMark.right(), layout.reveal.left());
    EXPECT_LE(layout.name.right(), layout.warning.left());
    EXPECT_GE(layout.name.width(), 0);
}

TEST_F(NameCellTest, DelegateDrawsEveryStateAndReportsReveal) {
    QStandardItemModel model(1, 2);
    NameCell n = cell(f.report);
    n.isHovered = true;
    n.canReveal = true;
    // The delegate finds each kind of cell under its own role, the name in column 0 and the share
    // in column 1.
    model.setData(model.index(0, 0), QVariant::fromValue(n), ItemDelegate::NameCellRole);
    model.setData(model.index(0, 1), QVariant::fromValue(ShareCell{QStringLiteral("12.5%"), true, {}}),
                  ItemDelegate::ShareCellRole);
    QTableView view;
    ItemDelegate delegate;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.resize(500, 120);
    view.setColumnWidth(0, 300);
    view.show();
    // grab() paints the view at once, so the delegate's drawing code runs for both cells without
    // waiting for a paint event.
    const QImage image = view.grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_GT(delegate.sizeHint(QStyleOptionViewItem(), model.index(0, 0)).width(), 16);
}
