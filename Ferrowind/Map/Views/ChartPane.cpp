/*
 * Builds the map column and keeps it in step with the model. The constructor stacks the map area,
 * a slot of fixed height, the content bar and the path row. The colour menu and the scanning
 * notice lie over the map outside any layout, so placeOverlays positions them by hand. Two signals
 * lead to refresh(), which reads the model again, builds the hover card's input and gives the slot
 * to either the card or the rescan notice.
 */
#include "Ferrowind/Map/Views/ChartPane.hpp"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Ferrowind/Map/Views/AppMapModel.hpp"
#include "Ferrowind/Map/Views/ColorModeMenu.hpp"
#include "Ferrowind/Map/Views/HoverCard.hpp"
#include "Ferrowind/Map/Views/SunburstView.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Map/HoverCardContent.hpp"
#include "Ferrowind/Owners/OwnerNames.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Results/Views/PathBar.hpp"
#include "Ferrowind/Results/Views/NoticeBar.hpp"
#include "Ferrowind/Results/Views/RescanNotice.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Sidebar/Views/ChangeBadgeWithCard.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

// The child widgets have to exist before the refresh() at the end, which uses the menu, the
// notices, the card and the badge without checking their pointers.
ChartPane::ChartPane(AppMapModel& map, ContentBar::Actions barActions, QWidget* parent) : QWidget(parent), map_(map) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    mapArea_ = new QWidget(this);
    auto* mapLayout = new QVBoxLayout(mapArea_);
    mapLayout->setContentsMargins(8, 8, 8, 8);
    sunburst_ = new SunburstView(map_, QString(), mapArea_);
    mapLayout->addWidget(sunburst_);
    menu_ = new ColorModeMenu(map_, mapArea_);
    scanning_ = new QFrame(mapArea_);
    scanning_->setObjectName(QStringLiteral("scanningNotice"));
    auto* notice = new QHBoxLayout(scanning_);
    notice->setContentsMargins(8, 4, 8, 4);
    notice->setSpacing(4);
    const QFont caption = Theme::font(Theme::TextStyle::caption);
    auto* hourglass = new QLabel(scanning_);
    const int side = QFontMetrics(caption).height();
    hourglass->setPixmap(SymbolIcons::icon("hourglass").pixmap(side, side));
    auto* text = new QLabel(QString::fromStdString(localized("Scanning: lighter segments are still growing")), scanning_);
    text->setTextFormat(Qt::PlainText);
    text->setFont(caption);
    notice->addWidget(hourglass);
    notice->addWidget(text);
    // Pointer events pass through the notice to the map beneath it.
    scanning_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The radius is half the height the notice asks for, which rounds its ends fully: a height of
    // 24 gives 12. The selector names the object because the labels inside are QFrames too and
    // would otherwise get the same background.
    scanning_->setStyleSheet(QStringLiteral("QFrame#scanningNotice { border-radius: %1px; background: %2; }")
                                 .arg(scanning_->sizeHint().height() / 2)
                                 .arg(Theme::of(this).regularMaterial().name(QColor::HexArgb)));
    // No layout moves the overlays when the map area changes size, so the filter watches for the
    // resize.
    mapArea_->installEventFilter(this);
    layout->addWidget(mapArea_, 1);

    auto* slot = new QWidget(this);
    // The fixed height keeps the map from changing size when the card and the notice swap places.
    slot->setFixedHeight(detailSlotHeight);
    auto* slotLayout = new QHBoxLayout(slot);
    slotLayout->setContentsMargins(8, 0, 8, 0);
    card_ = new HoverCard(slot);
    card_->setAttribute(Qt::WA_TransparentForMouseEvents);
    slotLayout->addWidget(card_);
    rescan_ = new RescanNotice(map_.model(), slot);
    rescan_->bar().setCornerRadius(8);
    rescan_->hide();
    slotLayout->addWidget(rescan_);
    layout->addWidget(slot);

    contentBar_ = new ContentBar(map_.model(), std::move(barActions), this);
    layout->addWidget(contentBar_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    QPalette dividerPalette = divider->palette();
    // Qt draws a plain line frame in the palette's WindowText colour, so the separator's colour is
    // set there.
    dividerPalette.setColor(QPalette::WindowText, Theme::of(this).separator());
    divider->setPalette(dividerPalette);
    layout->addWidget(divider);

    auto* bottomRow = new QHBoxLayout;
    bottomRow->setContentsMargins(0, 0, 0, 0);
    bottomRow->setSpacing(0);
    pathBar_ = new PathBar(map_.model(), this);
    bottomRow->addWidget(pathBar_, 1);
    pathBadge_ = new ChangeBadgeWithCard(map_.model(), this);
    pathBadge_->badge().setTextStyle(Theme::TextStyle::caption);
    pathBadge_->hide();
    bottomRow->addWidget(pathBadge_, 0, Qt::AlignVCenter);
    bottomRow->addSpacing(10);
    layout->addLayout(bottomRow);

    connect(&map_, &MapModel::changed, this, &ChartPane::refresh);
    // Whether the pointer is on the map decides if refresh() passes the hover to the card, so this
    // change needs a refresh as well.
    connect(&map_.model(), &AppModel::pointerOnMapChanged, this, &ChartPane::refresh);
    refresh();
}

// The name is kept here besides being passed on, because refresh() puts it into each new input for
// the card.
void ChartPane::setRootName(QString rootName) {
    rootName_ = rootName;
    sunburst_->setRootName(rootName);
    pathBar_->setRootName(rootName);
    refresh();
}

void ChartPane::refresh() {
    ++refreshCount_;
    AppModel& model = map_.model();
    menu_->setVisible(!model.showsChanges());
    const auto tree = model.tree();
    const auto root = model.inspectedNode();
    // A node outside the tree counts as not growing and does not reach flags(). In a tree of 10
    // nodes, the values 0 to 9 pass.
    const bool growing = tree && root.rawValue >= 0 && root.rawValue < tree->nodeCount() &&
                         tree->flags(root).contains(sablemere::NodeFlags::stillScanning);
    scanning_->setVisible(growing);

    HoverCardContent::Input input;
    input.tree = tree;
    input.root = root;
    input.rootName = rootName_.toStdString();
    const auto& hover = model.detailHover();
    // A hover left in the model after the pointer has gone is not shown. A category is the
    // exception: the content bar sets it while the pointer is over the bar and not over the map.
    if (model.pointerOnMap() || (hover && hover->as<HoverTarget::Category>())) input.hover = hover;
    input.isScanning = model.currentResultState().has_value();
    input.isDark = Theme::isDark(palette());
    input.paint = model.mapPaint(tree, input.isDark);
    if (const auto& changes = model.historyChanges()) input.comparison = changes->comparison;
    input.inaccessible = model.inaccessibleSummary();
    input.now = model.now();
    // The capture shares ownership of the tree, so the function stays usable for as long as the
    // card's content may hold it.
    input.ownerText = [tree](sablemere::NodeID node) -> std::optional<std::string> {
        if (!tree) return std::nullopt;
        return OwnerNames::ownerText(node, *tree);
    };
    card_->setContent(HoverCardContent::make(input));
    const ResultState* result = model.resultState();
    // This tests the hover passed to the card, not the one in the model, so a hover that was
    // filtered out above does not hold the notice back.
    const bool rescanning = model.isCompactLayout() && !input.hover && result && result->notice &&
                            result->notice->kind == ResultState::Notice::Kind::rescanning;
    // The notice is brought up to date before it becomes visible; while it stays hidden, nothing
    // here refreshes it.
    if (rescanning) rescan_->refresh();
    rescan_->setVisible(rescanning);
    card_->setVisible(!rescanning);
    refreshPathBadge();
    placeOverlays();
}

// Outside the compact layout there is no content and the badge is hidden. It keeps its last
// content then, as setContent is called only with a value.
void ChartPane::refreshPathBadge() {
    AppModel& model = map_.model();
    auto content = model.isCompactLayout()
                       ? ChangeBadgeWithCard::ofShownFolder(model, "compact-path", FolderCardPopover::Edge::top)
                       : std::nullopt;
    if (content) pathBadge_->setContent(std::move(*content));
    pathBadge_->setVisible(content.has_value());
}

// Sizes come first because the menu's position depends on its new width: in an area 400 wide, a
// menu of 120 goes to x = 270. refresh() calls this too, since a new colour mode changes the label
// and with it the menu's size. Raising keeps both above the map, their sibling.
void ChartPane::placeOverlays() {
    menu_->resize(menu_->sizeHint());
    menu_->move(mapArea_->width() - menu_->width() - 10, 10);
    menu_->raise();
    scanning_->resize(scanning_->sizeHint());
    scanning_->move(10, 10);
    scanning_->raise();
}

// The filter only observes: the resize goes on to the map area, whose own layout still needs it.
bool ChartPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mapArea_ && event->type() == QEvent::Resize) placeOverlays();
    return QWidget::eventFilter(watched, event);
}

}  // namespace ferrowind
