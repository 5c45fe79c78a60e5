/*
 * Draws one folder of the rail as a button: the symbol alone when closed; name, size and change
 * badge as well when open. setItem takes in the folder and the open state, and model signals call
 * refresh, which renews the tooltip and repaints. Hover, openability and the current folder are
 * asked of the model each time instead of being kept here. The captions are painted while the
 * badge is a child widget, so placeBadge and paintEvent must compute the same text positions.
 * Clicks, drags and menu actions work on the folder held in item_.
 */
#include "Ferrowind/Sidebar/Views/FolderRailRow.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include "SablemereCore/Platform/Text.hpp"
#include "Ferrowind/Platform/FileManagerReveal.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Sidebar/Views/ChangeBadgeWithCard.hpp"
#include "Ferrowind/Widgets/DiskNumberBadge.hpp"
#include "Ferrowind/Widgets/FolderChangeBadge.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {
namespace {

// Texts here hold folder names: a name's bytes that are not UTF-8 read as "\xff".
QString qs(const std::string& text) { return QString::fromStdString(sablemere::readableName(text)); }

std::string canonical(const std::string& path) {
    return sablemere::ScopeResolver::canonicalPath(sablemere::withoutTrailingSlashes(path));
}

// An empty string means that there is no size; placeBadge and accessibleValue test for that to
// leave out the gap or the part.
std::string sizeText(const FolderItem& item) {
    return item.size ? ferrowind::sizeText(*item.size, item.sizeStatus, sablemere::NodeKind::directory) : std::string();
}

// Also the full width of a closed row in sizeHint, so the symbol keeps its place when the rail
// opens.
constexpr int symbolSlot = 44;
constexpr int spacing = 8;

}  // namespace

FolderRailRow::FolderRailRow(AppModel& model, QWidget* parent) : QAbstractButton(parent), model_(model) {
    setAttribute(Qt::WA_Hover);
    badge_ = new ChangeBadgeWithCard(model_, this);
    badge_->hide();
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isOpenable()) model_.openFolderItem(item_);
    });
    // Each of these signals may change what the model answers for hover, openability or the
    // current folder, none of which the row stores.
    for (auto signal : {&AppModel::hoveredFolderChanged, &AppModel::folderItemsChanged, &AppModel::sourceChanged,
                        &AppModel::scanChanged, &AppModel::sessionChanged}) {
        connect(&model_, signal, this, [this] { refresh(); });
    }
}

void FolderRailRow::setItem(FolderItem item, bool isOpen) {
    item_ = std::move(item);
    isOpen_ = isOpen;
    // front() and back() below need at least one point, so they rely on hasHistory() being tested
    // first.
    if (hasHistory() && isOpen_) {
        // The sidebar places the card beside the whole row itself.
        badge_->setContent({{item_.change.value_or(0), item_.isUncertain, item_.points.front().date,
                             item_.points.back().date, false},
                            {item_.path, false, false, item_.path},
                            FolderCardPopover::Edge::trailing,
                            {}});
        badge_->show();
    } else {
        badge_->hide();
    }
    setAccessibleName(qs(item_.name));
    setAccessibleDescription(qs(accessibleValue()));
    refresh();
    updateGeometry();
    // Comes after the badge has its new content, because its place and size follow from the size
    // text and the badge's size hint.
    placeBadge();
}

FolderChangeBadge* FolderRailRow::badge() const { return &badge_->badge(); }

bool FolderRailRow::isHovered() const { return model_.hoveredFolder() == item_.path; }

// The item's path is made canonical before comparing, so a trailing slash does not keep the row
// from matching. isHovered compares the path as it is, the same form that enterEvent hands to the
// model.
bool FolderRailRow::isCurrent() const { return model_.openFavoritePath() == canonical(item_.path); }

bool FolderRailRow::isOpenable() const { return model_.canOpenDuringScan(item_.path); }

std::string FolderRailRow::toolTipText() const {
    const std::string shown = displayPath(item_.path);
    if (isOpenable()) return shown;
    // For a folder that cannot be opened during the scan, the model's title is shown if it has
    // one, else the path.
    return model_.stopScanTitle(item_.name).value_or(shown);
}

std::string FolderRailRow::accessibleValue() const {
    std::vector<std::string> parts;
    if (auto size = sizeText(item_); !size.empty()) parts.push_back(std::move(size));
    if (hasHistory()) {
        parts.push_back(localized("%1 since %2", {signedSizeText(item_.change.value_or(0)),
                                                  shortDateText(item_.points.front().date)}));
    }
    std::string value;
    for (const auto& part : parts) value += (value.empty() ? "" : ", ") + part;
    return value;
}

std::unique_ptr<QMenu> FolderRailRow::makeContextMenu() {
    auto menu = std::make_unique<QMenu>();
    // The actions below that capture this copy keep to the folder the menu was made for, even if
    // setItem gives the row another one while the menu is open.
    const auto path = item_.path;
    auto* open = menu->addAction(ItemStyle::literalTitle(localized("Open")));
    open->setEnabled(isOpenable());
    connect(open, &QAction::triggered, this, [this] { model_.openFolderItem(item_); });
    connect(menu->addAction(ItemStyle::literalTitle(localized("Show in Finder"))), &QAction::triggered, this,
            [this, path] { model_.copyOrReveal({path}, AppModel::HandOut::reveal); });
    connect(menu->addAction(ItemStyle::literalTitle(localized("Copy Path"))), &QAction::triggered, this,
            [this, path] { model_.copyPath(path); });
    menu->addSeparator();
    connect(menu->addAction(ItemStyle::literalTitle(localized("Remove from Favorites"))), &QAction::triggered, this,
            [this, path] { model_.removeFavorite(path); });
    connect(menu->addAction(ItemStyle::literalTitle(localized("Alert…"))), &QAction::triggered, this,
            [this, path] { model_.spaceWatch().draft(path, false); });
    // The lookup uses the canonical path, while the action passes on the item's own path.
    if (model_.disks().rememberedFolders().contains(canonical(path))) {
        menu->addSeparator();
        connect(menu->addAction(ItemStyle::literalTitle(localized("Forget Access"))), &QAction::triggered, this,
                [this, path] { model_.forgetFolderAccess(path); });
    }
    return menu;
}

QSize FolderRailRow::sizeHint() const { return {isOpen_ ? 228 : 44, rowHeight}; }

void FolderRailRow::refresh() {
    setToolTip(ItemStyle::plainToolTip(toolTipText()));
    update();
}

void FolderRailRow::placeBadge() {
    // isHidden() tells whether the badge itself was hidden. isVisible() would also be false while
    // the row is not yet on screen, and the badge would miss its placement.
    if (badge_->isHidden()) return;
    const QFontMetrics caption(Theme::monospacedDigitFont(Theme::TextStyle::caption2));
    const QFontMetrics name(Theme::font(Theme::TextStyle::body));
    // The caption line's top, by the same sum as in paintEvent: with height 44, name 17 and
    // caption 13 it is (44 - 17 - 1 - 13) / 2 + 17 + 1 = 24. Change both together.
    const int top = (height() - name.height() - 1 - caption.height()) / 2 + name.height() + 1;
    int x = symbolSlot + spacing;
    // Starts at 44 + 8 = 52; a size text 40 pixels wide moves the badge to 52 + 40 + 6 = 98.
    if (const auto size = sizeText(item_); !size.empty()) x += caption.horizontalAdvance(qs(size)) + 6;
    const QSize hint = badge_->sizeHint();
    // Centred on the caption line; a badge taller than the text reaches over it evenly above and
    // below.
    badge_->setGeometry(x, top + (caption.height() - hint.height()) / 2, hint.width(), hint.height());
}

void FolderRailRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::of(this);
    // The current folder wins over hover, so pointing at it does not lighten its background.
    const double fill = isCurrent() ? 0.10 : isHovered() ? 0.06 : 0;
    if (fill > 0) {
        QColor color = theme.primary();
        color.setAlphaF(fill);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(rect()), 9, 9);
    }
    // Set after the background is drawn, so a row that cannot be opened fades its symbol and texts
    // but not the fill.
    if (!isOpenable()) painter.setOpacity(0.45);
    const QRect symbol((symbolSlot - 18) / 2, (height() - 18) / 2, 18, 18);
    QPixmap icon = SymbolIcons::icon(item_.symbol).pixmap(symbol.size());
    {
        QPainter tint(&icon);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(icon.rect(), theme.accent());
    }
    painter.drawPixmap(symbol, icon);
    if (!isOpen_) return;

    const QFont nameFont = Theme::font(Theme::TextStyle::body);
    const QFont captionFont = Theme::monospacedDigitFont(Theme::TextStyle::caption2);
    const QFontMetrics nameMetrics(nameFont), captionMetrics(captionFont);
    const int left = symbolSlot + spacing;
    const int right = width() - 4;
    int y = (height() - nameMetrics.height() - 1 - captionMetrics.height()) / 2;
    int x = left;
    if (item_.diskNumber) {
        DiskNumberBadge::paint(painter, QPointF(x + 6, y + nameMetrics.height() / 2.0), 12, *item_.diskNumber,
                               theme.secondary());
        // Moves the name alone, from 52 to 69. The caption still starts at left, where placeBadge
        // expects it.
        x += 12 + 5;
    }
    painter.setFont(nameFont);
    painter.setPen(theme.primary());
    painter.drawText(QRect(x, y, right - x, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(qs(item_.name), Qt::ElideMiddle, right - x));
    y += nameMetrics.height() + 1;
    painter.setFont(captionFont);
    painter.setPen(theme.secondary());
    painter.drawText(QRect(left, y, right - left, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     qs(sizeText(item_)));
}

void FolderRailRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    model_.hoverFolder(item_.path, true);
}

void FolderRailRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    model_.hoverFolder(item_.path, false);
}

void FolderRailRow::mousePressEvent(QMouseEvent* event) {
    // Kept for mouseMoveEvent, which measures the drag distance from here.
    pressPosition_ = event->position().toPoint();
    QAbstractButton::mousePressEvent(event);
}

void FolderRailRow::mouseMoveEvent(QMouseEvent* event) {
    // Small movements stay with the button, so a slightly shaky click still opens the folder.
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressPosition_).manhattanLength() < QApplication::startDragDistance()) {
        QAbstractButton::mouseMoveEvent(event);
        return;
    }
    // The drag takes over the mouse, so the button would not see the release and would stay
    // pressed. Raising it first also means that no click follows the drag.
    setDown(false);
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    // The closing slash marks the URL as a folder. fromEncoded takes the string as already
    // percent-encoded, so an escape such as %20 is not encoded twice.
    data->setUrls({QUrl::fromEncoded(
        QByteArray::fromStdString(FileManagerReveal::fileURI(sablemere::diskBytes(item_.path) + '/')))});
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
}

void FolderRailRow::contextMenuEvent(QContextMenuEvent* event) {
    auto menu = makeContextMenu();
    // exec blocks until the menu closes, so the local owner keeps it alive for long enough.
    menu->exec(event->globalPos());
}

void FolderRailRow::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The caption line is centred in the row's height, so the badge has to move when that changes.
    placeBadge();
}

}  // namespace ferrowind
