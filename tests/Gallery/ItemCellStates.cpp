/*
 * Draws the small parts of an item's row as gallery pictures: name and share cells in a table,
 * context menus, the explanations for closed folders and the copy glyph. Cells, menus and the
 * popup take their items from one fixture tree, and both access views show the same made-up
 * summary. The gallery's own fixtures go unused, so these states depend on neither its clock nor
 * its scan tree. Registration happens at start-up, while trees and widgets are made when a state
 * is drawn.
 */
#include "Gallery/GalleryState.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "Ferrowind/Results/StatusText.hpp"
#include "Ferrowind/Widgets/AccessFixView.hpp"
#include "Ferrowind/Widgets/CopyPathSymbol.hpp"
#include "Ferrowind/Widgets/InaccessibleHelp.hpp"
#include "Ferrowind/Results/Views/ItemDelegate.hpp"
#include "Ferrowind/Results/Views/ItemMenu.hpp"
#include "Ferrowind/Results/Views/NameCell.hpp"
#include "Ferrowind/Results/Views/ShareCell.hpp"
#include "Support/ItemFixtureTree.hpp"

namespace ferrowind::gallery {

namespace {

// Built on first use and kept until the program ends, so the light and dark pictures share one
// tree and its node ids.
const sablemere::testing::ItemFixtureTree& fixtureTree() {
    static const sablemere::testing::ItemFixtureTree tree("/home/ann");
    return tree;
}

// Counts and examples are set apart from each other: the third group has five items but one
// example path, and the first two have none.
sablemere::InaccessibleSummary everyGroup() {
    sablemere::InaccessibleSummary summary;
    summary.groups = {{sablemere::InaccessibleArea::documents, 3, {}},
                      {sablemere::InaccessibleArea::downloads, 1, {}},
                      {sablemere::InaccessibleArea::otherApps, 5, {"~/.var/app/org.example.Maps"}},
                      {sablemere::InaccessibleArea::protectedByMacOS, 2, {}},
                      {sablemere::InaccessibleArea::system, 2, {"/root"}},
                      {sablemere::InaccessibleArea::noPermission, 1234,
                       {std::string(sablemere::testing::hostileName)}}};
    return summary;
}

// Every state of a name cell and a share cell, one row each, the hostile name among them.
class ItemCellTable final : public QWidget {
public:
    ItemCellTable() {
        const auto& f = fixtureTree();
        // The order matters, since the row number below decides swatch, share and composition, and
        // row 3 is the one selected. A node put in the middle shifts all of these for the rows
        // after it.
        const sablemere::NodeID nodes[] = {f.documents, f.report, f.privateFolder, f.package, f.link, f.alias,
                                           f.mount, f.locked, f.app, f.hostile, f.socket, f.scanning};
        int row = 0;
        for (const auto node : nodes) {
            NameCell cell;
            cell.row = ChildRow::make(node, *f.tree);
            if (node == f.app) cell.row.appName = "Maps";
            cell.showsStatus = true;
            cell.isHovered = node == f.report;
            cell.canReveal = true;
            cell.containsSelection = node == f.documents;
            cell.isGone = node == f.alias;
            if (node == f.privateFolder) cell.accessFix = AccessFix{f.tree, node, f.home, {}};
            // Rows 0, 3, 6 and 9 get a swatch, with hues 0, 0.24, 0.48 and 0.72; the others show
            // the cell without one. The hue must stay at or below 1, which limits this to 13 rows.
            if (row % 3 == 0) cell.swatch = QColor::fromHsvF(0.08f * static_cast<float>(row), 0.6f, 0.85f);
            model_.insertRow(row);
            model_.setData(model_.index(row, 0), QVariant::fromValue(cell), ItemDelegate::NameCellRole);
            // Row 0 reads 40.0%, row 1 20.0% and row 2 13.3%. The second value is false for row 4
            // alone, so that both cases are drawn.
            ShareCell share{QString::number(40.0 / (row + 1), 'f', 1) + "%", row != 4, {}};
            // Rows 0, 5 and 10 have no parts; row 4 has four, weighing 100, 80, 60 and 40.
            for (int k = 0; k < row % 5; ++k) {
                share.composition.push_back(
                    {sablemere::ColorGroup{}, 100 - 20 * k, HSBColor{0.15 * k + 0.05, 0.7, 0.9, 1}});
            }
            model_.setData(model_.index(row, 1), QVariant::fromValue(share), ItemDelegate::ShareCellRole);
            ++row;
        }
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new QTableView(this);
        // A view takes ownership of neither its delegate nor its model, so both are members of
        // this widget.
        view->setItemDelegate(&delegate_);
        view->setModel(&model_);
        view->verticalHeader()->hide();
        view->horizontalHeader()->hide();
        view->setShowGrid(false);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        // The columns take 355 + 130 = 485 of the state's 520 pixels, leaving room for the frame
        // and a scroll bar.
        view->setColumnWidth(0, 355);
        view->setColumnWidth(1, 130);
        view->selectRow(3);
        layout->addWidget(view);
    }

private:
    QStandardItemModel model_{0, 2};
    ItemDelegate delegate_;
};

// The three menus side by side: a folder (a favourite), a package and a file.
class ItemMenus final : public QWidget {
public:
    ItemMenus() {
        const auto& f = fixtureTree();
        ItemMenu::Model model;
        model.currentRoot = [] { return sablemere::NodeID::root; };
        // Of the three items only the Documents folder is a favourite.
        model.isFavorite = [](const std::string& path) { return path == "/home/ann/Documents"; };
        auto* layout = new QHBoxLayout(this);
        for (const auto node : {f.documents, f.package, f.hostile}) {
            auto menu = ItemMenu::make(model, f.tree, node);
            // The menu is never shown, so it is given its size here before it is painted into a
            // pixmap. It can go at the end of each turn, as the label keeps only the picture.
            menu->adjustSize();
            auto* picture = new QLabel(this);
            picture->setPixmap(menu->grab());
            layout->addWidget(picture, 0, Qt::AlignTop);
        }
        layout->addStretch(1);
    }
};

class CopyGlyphs final : public QWidget {
public:
    CopyGlyphs() {
        auto* layout = new QHBoxLayout(this);
        // Three of the four combinations; both at once is left out. The caption tests copied
        // first.
        for (const auto& [copied, revealed] : {std::pair{false, false}, {false, true}, {true, false}}) {
            auto* glyph = new CopyPathSymbol(this);
            glyph->setCopied(copied);
            glyph->setRevealed(revealed);
            auto* label = new QLabel(copied ? "copied" : revealed ? "revealed" : "hidden", this);
            layout->addWidget(label);
            layout->addWidget(glyph);
        }
        layout->addStretch(1);
    }
};

const bool cells = addInBothAppearances("item-cells", QSize(520, 340), [](Fixtures&) {
    return std::make_unique<ItemCellTable>();
});

const bool help = addInBothAppearances("item-access-help", QSize(360, 310), [](Fixtures&) {
    auto widget = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(widget.get());
    auto* list = new InaccessibleHelp(widget.get());
    list->setSummary(everyGroup());
    layout->addWidget(list);
    layout->addStretch(1);
    return widget;
});

const bool popup = addInBothAppearances("item-access-popup", QSize(320, 380), [](Fixtures&) {
    const auto& f = fixtureTree();
    const std::string explanation = statusExplanation(f.privateFolder, *f.tree, f.home).value_or("");
    auto view = std::make_unique<AccessFixView>(explanation, everyGroup(), [] {});
    // Replaces any window flags the view sets itself, so it is drawn as a plain widget like the
    // other states.
    view->setWindowFlags(Qt::Widget);
    return std::unique_ptr<QWidget>(std::move(view));
});

const bool menus = addInBothAppearances("item-menus", QSize(640, 200), [](Fixtures&) {
    return std::make_unique<ItemMenus>();
});

const bool glyphs = addInBothAppearances("item-copy-glyph", QSize(300, 44), [](Fixtures&) {
    return std::make_unique<CopyGlyphs>();
});

}  // namespace

}  // namespace ferrowind::gallery
