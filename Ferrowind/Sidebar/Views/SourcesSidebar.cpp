/*
 * Builds the column once and afterwards keeps it in step with the model. Model and disk signals
 * lead to a rebuild, which adds or retires row widgets until their number fits and then refills
 * them by position; panel signals only switch the existing widgets between expanded and folded. A
 * drag is turned into a drop index that is written to the model, and the model's change signal
 * moves the insertion mark. Pointer entry and exit are likewise reported to the panels, whose
 * signals bring the new width back.
 */
#include "Ferrowind/Sidebar/Views/SourcesSidebar.hpp"

#include <algorithm>

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Shell/PanelLayout.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Sidebar/Views/FolderCard.hpp"
#include "Ferrowind/Sidebar/Views/FolderCardPopover.hpp"
#include "Ferrowind/Sidebar/Views/FolderRailRow.hpp"
#include "Ferrowind/Sidebar/Views/VolumeRailRow.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"

namespace ferrowind {
namespace {

using Side = PanelLayout::Side;

QString qs(const std::string& text) { return QString::fromStdString(text); }

QString shortcut(QKeyCombination keys) { return QKeySequence(keys).toString(QKeySequence::NativeText); }

/// A heading of the sidebar: its text when expanded, else a blank line of the same height, over which the
/// folded favourites heading draws a divider.
class SectionTitle final : public QWidget {
public:
    SectionTitle(QString text, bool dividerWhenFolded, QWidget* parent)
        : QWidget(parent), text_(std::move(text)), divider_(dividerWhenFolded) {
        setFixedHeight(22);
        // The name stays set while the title is folded, so assistive tools can still read a
        // heading whose text is not painted.
        setAccessibleName(text_);
    }
    void setOpen(bool open) {
        open_ = open;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Theme theme = Theme::of(this);
        if (open_) {
            painter.setFont(Theme::font(Theme::TextStyle::caption, Theme::Weight::semibold));
            painter.setPen(theme.tertiary());
            painter.drawText(rect().adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text_);
        } else if (divider_) {
            painter.setPen(QPen(theme.separator(), 1));
            painter.drawLine(QPointF(8, height() / 2.0), QPointF(width() - 8, height() / 2.0));
        }
    }

private:
    QString text_;
    bool divider_;
    bool open_ = true;
};

/// The insertion mark of the favourites: an accent capsule that never takes the pointer.
class DropMark final : public QWidget {
public:
    explicit DropMark(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(2);
        // A child widget would otherwise appear together with its parent; refreshDropMark shows it
        // once there is an index to mark.
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::of(this).accent());
        painter.drawRoundedRect(QRectF(rect()), 1, 1);
    }
};

QLabel* footerIcon(const char* symbol, QWidget* parent) {
    auto* label = new QLabel(parent);
    // 44 is what foldedWidth, 64, leaves between the column's side margins of 10, so the icon
    // keeps its place when the text beside it is hidden.
    label->setFixedWidth(44);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setPixmap(SymbolIcons::icon(symbol).pixmap(16, 16));
    return label;
}

QLabel* footerText(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(qs(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Theme::font(Theme::TextStyle::caption));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// One local file among the URLs is enough. Missing mime data counts as no files.
bool hasLocalFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    const auto urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

}  // namespace

SourcesSidebar::SourcesSidebar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(qs(localized("Sources")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 4 + 10);
    column->setSpacing(2);

    // refreshLayout finds the Locations title as the first item of the column's first layout and
    // casts it unchecked, so the header must stay first in the column and the title first in the
    // header.
    auto* header = new QHBoxLayout;
    auto* locationsTitle = new SectionTitle(qs(localized("Locations")), false, this);
    header->addWidget(locationsTitle, 1);
    pin_ = new QToolButton(this);
    pin_->setAutoRaise(true);
    pin_->setIcon(SymbolIcons::icon("sidebar.leading"));
    connect(pin_, &QToolButton::clicked, this, [this] {
        model_.panels().toggleKeptOpen(Side::sidebar, !model_.isCompactLayout() && model_.source() != nullptr);
    });
    header->addWidget(pin_);
    column->addLayout(header);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    // Created without a parent because the scroll area takes ownership in setWidget below.
    list_ = new QWidget;
    list_->setAutoFillBackground(false);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(2);
    auto* favoritesTitle = new SectionTitle(qs(localized("Favorites")), true, list_);
    // rebuild, refreshLayout and dropTarget look the heading up by this name and use the result
    // without a null check, so the name must match in all of them. SectionTitle has no Q_OBJECT,
    // which is why they search for a plain QWidget.
    favoritesTitle->setObjectName(QStringLiteral("favoritesHeading"));
    listLayout_->addSpacing(8);
    listLayout_->addWidget(favoritesTitle);
    endStrip_ = new QWidget(list_);
    endStrip_->setFixedHeight(24);
    listLayout_->addWidget(endStrip_);
    listLayout_->addStretch(1);
    // The mark is a child of the list but not part of its layout: refreshDropMark places it by
    // hand, so showing it does not push the rows apart.
    dropMark_ = new DropMark(list_);
    scroll_->setWidget(list_);
    column->addWidget(scroll_, 1);
    column->addSpacing(8);

    const std::string addSentence =
        localized("Drag folders here from Finder, or Control-click a folder and choose Add to Favorites.");
    const std::string addToolTip = localized(
        "Drag folders here from Finder, or Control-click a folder on the map, in the list or in search results and "
        "choose Add to Favorites (%1).",
        {shortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_T).toStdString()});
    const std::string shieldSentence = localized("Only reads. Nothing is deleted, nothing leaves this Mac.");
    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    addIcon_ = footerIcon("folder.badge.plus", this);
    addText_ = footerText(addSentence, this);
    // Room for three lines at most; the tool tip carries the longer wording with the shortcut.
    addText_->setMaximumHeight(QFontMetrics(addText_->font()).lineSpacing() * 3);
    addRow->addWidget(addIcon_);
    addRow->addWidget(addText_, 1);
    addIcon_->setToolTip(ItemStyle::plainToolTip(addToolTip));
    addText_->setToolTip(ItemStyle::plainToolTip(addToolTip));
    column->addLayout(addRow);
    auto* shieldRow = new QHBoxLayout;
    shieldRow->setSpacing(8);
    shieldIcon_ = footerIcon("checkmark.shield", this);
    shieldText_ = footerText(shieldSentence, this);
    shieldRow->addWidget(shieldIcon_);
    shieldRow->addWidget(shieldText_, 1);
    shieldIcon_->setToolTip(ItemStyle::plainToolTip(shieldSentence));
    shieldText_->setToolTip(ItemStyle::plainToolTip(shieldSentence));
    column->addLayout(shieldRow);

    card_ = std::make_unique<FolderCardPopover>();
    // Which card is open is the model's state, so a dismissal is passed on to the model instead of
    // being remembered here. Without an open card there is nothing to toggle.
    card_->dismissed = [this] {
        if (const auto id = model_.folderCard()) model_.toggleFolderCard(*id, false, false);
    };

    // The selected disk follows the source and the blocked disks follow the running scan, so these
    // signals refill the rows even when the number of rows stays the same.
    for (auto signal : {&AppModel::folderItemsChanged, &AppModel::scanChanged, &AppModel::sourceChanged,
                        &AppModel::sessionChanged}) {
        connect(&model_, signal, this, [this] { rebuild(); });
    }
    connect(&model_, &AppModel::favoriteDropIndexChanged, this, [this] { refreshDropMark(); });
    connect(&model_, &AppModel::folderCardChanged, this, [this] { refreshCard(); });
    for (auto signal : {&Disks::volumesChanged, &Disks::rememberedVolumeUUIDsChanged, &Disks::numbersChanged}) {
        connect(&model_.disks(), signal, this, [this] { rebuild(); });
    }
    connect(&model_.panels(), &PanelLayout::statesChanged, this, [this] { refreshLayout(); });
    connect(&model_.panels(), &PanelLayout::windowContentWidthChanged, this, [this] { refreshLayout(); });
    // Both calls touch the widgets created above and must stay at the end. rebuild makes the rows,
    // and refreshLayout then sets the widths and the open state.
    rebuild();
    refreshLayout();
}

// Defined here, where FolderCardPopover is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
SourcesSidebar::~SourcesSidebar() = default;

FolderCard* SourcesSidebar::card() const { return &card_->card(); }

bool SourcesSidebar::isExpanded() const { return model_.panels().isVisible(Side::sidebar); }

bool SourcesSidebar::isFloating() const { return isExpanded() && !model_.panels().fitsPinned(Side::sidebar); }

// Row widgets are reused by position, not tied to one disk or folder. With 3 disk rows and 5
// volumes two rows are added; with 2 volumes the last row is retired; then row i takes the content
// of entry i. After a reordering the same widget can therefore show another entry.
void SourcesSidebar::rebuild() {
    const bool open = isExpanded();
    const auto& volumes = model_.disks().volumes();
    // A row may still be on the stack when the list shrinks: its menu and its drag run event loops of their
    // own, in which the disks and the favourites can change. It leaves the list now and goes once control is
    // back in the main loop.
    const auto retire = [this](QWidget* row) {
        row->hide();
        listLayout_->removeWidget(row);
        row->deleteLater();
    };
    while (diskRows_.size() > volumes.size()) {
        retire(diskRows_.back());
        diskRows_.pop_back();
    }
    while (diskRows_.size() < volumes.size()) {
        auto* row = new VolumeRailRow(list_);
        // Disk rows take the first places of the list, ahead of the spacing and the Favorites
        // heading, so the position in diskRows_ is also the layout index.
        listLayout_->insertWidget(static_cast<int>(diskRows_.size()), row);
        diskRows_.push_back(row);
    }
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const VolumeEntry& volume = volumes[i];
        VolumeRailRow::Content content;
        content.volume = volume;
        content.isSelected = model_.isSourceVolume(volume);
        content.isAccessRemembered = model_.disks().hasWholeDiskAccess(volume);
        content.sandboxed = model_.disks().isSandboxed();
        content.isOpen = open;
        content.number = model_.disks().number(volume);
        if (!content.isSelected) content.blockedHelp = model_.stopScanTitle(volume.name);
        // While a scan runs, the disks other than the selected one are blocked; without a scan
        // none is.
        content.isBlocked = model_.scan() != nullptr && !content.isSelected;
        // The callbacks hold their own copy of the volume: they run on a later click, when the
        // list that the reference points into may have changed.
        content.scan = [this, volume] { model_.showVolume(volume); };
        content.forgetAccess = [this, volume] { model_.forgetVolumeAccess(volume); };
        diskRows_[i]->setContent(std::move(content));
    }

    const auto& items = model_.folderItems();
    while (folderRows_.size() > items.size()) {
        retire(folderRows_.back());
        folderRows_.pop_back();
    }
    // Looked up only after the disk rows are settled, since they shift the heading. With 2 disk
    // rows the spacing is at 2 and the heading at 3, so the first folder goes in at 4.
    const int firstFolderIndex = listLayout_->indexOf(list_->findChild<QWidget*>(QStringLiteral("favoritesHeading"))) + 1;
    while (folderRows_.size() < items.size()) {
        auto* row = new FolderRailRow(model_, list_);
        listLayout_->insertWidget(firstFolderIndex + static_cast<int>(folderRows_.size()), row);
        folderRows_.push_back(row);
    }
    for (std::size_t i = 0; i < items.size(); ++i) folderRows_[i]->setItem(items[i], open);
    // The mark and the card are both attached to folder rows, so they are placed again once the
    // rows hold their new items.
    refreshDropMark();
    refreshCard();
}

// Applies the expanded or folded state to the existing widgets without adding or removing rows.
// rebuild also hands the open state to the rows, so new rows start out right between two panel
// signals.
void SourcesSidebar::refreshLayout() {
    const bool open = isExpanded();
    setFixedWidth(open ? expandedWidth : foldedWidth);
    static_cast<SectionTitle*>(layout()->itemAt(0)->layout()->itemAt(0)->widget())->setOpen(open);
    static_cast<SectionTitle*>(list_->findChild<QWidget*>(QStringLiteral("favoritesHeading")))->setOpen(open);
    pin_->setVisible(open);
    // The sidebar counts as kept open when it fits pinned or is held open. The tool tip then names
    // what a click would undo, and the icon takes the accent colour.
    const bool keptOpen = model_.panels().fitsPinned(Side::sidebar) || model_.panels().state(Side::sidebar).isHeldOpen;
    const QString keys = shortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    pin_->setToolTip(keptOpen ? qs(localized("Let the sidebar fold (%1)", {keys.toStdString()}))
                              : qs(localized("Keep the sidebar open (%1)", {keys.toStdString()})));
    QPalette palette = pin_->palette();
    const Theme theme = Theme::of(this);
    palette.setColor(QPalette::ButtonText, keptOpen ? theme.accent() : theme.secondary());
    pin_->setPalette(palette);
    addText_->setVisible(open);
    shieldText_->setVisible(open);
    for (auto* row : diskRows_) {
        // Works on a copy in which only the open state changes, so the callbacks and the disk's
        // data go back into the row as they were.
        auto content = row->content();
        content.isOpen = open;
        row->setContent(std::move(content));
    }
    // setItem takes its item by value, so the row's own item is copied before the row overwrites
    // it.
    for (auto* row : folderRows_) row->setItem(row->item(), open);
    refreshCard();
    update();
}

// Places the mark above the row the new folder would come before. With 3 rows, indices 0 to 2
// stand for rows and 3 for the strip after the last one; a larger or negative index, such as one
// left over after the list shrank, hides the mark.
void SourcesSidebar::refreshDropMark() {
    const auto index = model_.favoriteDropIndex();
    if (!index || *index < 0 || *index > static_cast<std::int64_t>(folderRows_.size())) {
        dropMark_->hide();
        return;
    }
    const QWidget* target = *index < static_cast<std::int64_t>(folderRows_.size())
                                ? static_cast<QWidget*>(folderRows_[static_cast<std::size_t>(*index)])
                                : endStrip_;
    // Rows that rebuild has just inserted have no final position until the layout runs, and the
    // target's y below would be out of date.
    list_->layout()->activate();
    // The list's spacing is 2, so a mark of height 2 placed 2 above the target fills the gap
    // between two rows exactly.
    dropMark_->setGeometry(8, target->y() - 2, list_->width() - 16, 2);
    dropMark_->show();
    // Rows created after the mark lie above it in the stacking order.
    dropMark_->raise();
}

// Attaches the card to the row whose path is the model's open card. If the sidebar is folded, no
// row has that path or the row is not on screen, there is no anchor and the popover is closed.
void SourcesSidebar::refreshCard() {
    const auto& id = model_.folderCard();
    FolderRailRow* anchor = nullptr;
    if (id && isExpanded()) {
        for (auto* row : folderRows_) {
            if (row->item().path == *id && row->isVisible()) anchor = row;
        }
    }
    if (!anchor) return card_->close();
    card_->present(*anchor, FolderCardPopover::Edge::trailing, anchor->item(), model_.now(),
                   model_.environment().calendar);
}

// The point is mapped into the list, which accounts for the scroll offset. The heading and the
// first row both give 0, and the narrow gaps between rows give no target.
std::optional<std::int64_t> SourcesSidebar::dropTarget(QPoint position) const {
    const QPoint inList = list_->mapFrom(this, position);
    const QWidget* heading = list_->findChild<QWidget*>(QStringLiteral("favoritesHeading"));
    if (heading->geometry().contains(inList)) return 0;
    for (std::size_t i = 0; i < folderRows_.size(); ++i) {
        if (folderRows_[i]->geometry().contains(inList)) return static_cast<std::int64_t>(i);
    }
    if (endStrip_->geometry().contains(inList)) return static_cast<std::int64_t>(folderRows_.size());
    return std::nullopt;
}

// draggedOver_ holds the target this view reported last, so the model hears of changes and not of
// each pointer move. Going from row 1 to row 2 clears 1, if the model still has it, and then sets
// 2; moving off the targets only clears.
void SourcesSidebar::dragAt(QPoint position, QDropEvent* event) {
    const auto target = dropTarget(position);
    if (target != draggedOver_) {
        // Leaving one target clears the index only while it is still that target's.
        if (draggedOver_ && model_.favoriteDropIndex() == draggedOver_) model_.setFavoriteDropIndex(std::nullopt);
        draggedOver_ = target;
        if (target) model_.setFavoriteDropIndex(*target);
    }
    if (target && hasLocalFiles(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

// Drags without a local file are refused at the door, so dragAt does not set a drop index for
// them.
void SourcesSidebar::dragEnterEvent(QDragEnterEvent* event) {
    if (!hasLocalFiles(event->mimeData())) return event->ignore();
    event->acceptProposedAction();
    dragAt(event->position().toPoint(), event);
    // Moving between places of the sidebar that are no targets must keep the drag coming.
    event->accept();
}

void SourcesSidebar::dragMoveEvent(QDragMoveEvent* event) { dragAt(event->position().toPoint(), event); }

void SourcesSidebar::dragLeaveEvent(QDragLeaveEvent*) {
    // The same rule as in dragAt: an index that has been changed elsewhere in the meantime is left
    // alone.
    if (draggedOver_ && model_.favoriteDropIndex() == draggedOver_) model_.setFavoriteDropIndex(std::nullopt);
    draggedOver_.reset();
}

// The target is worked out again from the drop position. Qt sends no leave event after a drop, so
// draggedOver_ has to be reset here; otherwise the next drag would start with an old target and
// could miss reporting it.
void SourcesSidebar::dropEvent(QDropEvent* event) {
    const auto target = dropTarget(event->position().toPoint());
    draggedOver_.reset();
    if (!target) {
        model_.setFavoriteDropIndex(std::nullopt);
        return event->ignore();
    }
    const auto urls = event->mimeData()->urls();
    // The whole list is handed over, including URLs that are not local files; the model's answer
    // decides whether the drop counts as accepted.
    if (model_.dropFavorites(std::vector<QUrl>(urls.begin(), urls.end()), *target)) event->acceptProposedAction();
    else event->ignore();
}

void SourcesSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Theme theme = Theme::of(this);
    // Pinned, the column lies over the window's own background, where the material is that background: an
    // opaque fill, which Qt draws on this thread. Floating over the content, it lets the content show through,
    // a translucent fill that Qt hands in pieces to its thread pool and waits for.
    const bool floating = isFloating();
    painter.fillRect(rect(), floating ? theme.regularMaterial() : theme.windowBackground());
    if (floating) {
        // The shadow of a sidebar over the content falls inside its trailing edge: the column has no room
        // outside itself.
        QLinearGradient shadow(QPointF(width() - 14, 0), QPointF(width(), 0));
        shadow.setColorAt(0, QColor(0, 0, 0, 0));
        // The shadow grows from clear to an alpha of 56 out of 255 at the edge. At a width of 248
        // it covers x from 234 to 248.
        shadow.setColorAt(1, QColor(0, 0, 0, static_cast<int>(0.22 * 255)));
        painter.fillRect(QRect(width() - 14, 0, 14, height()), shadow);
    }
}

// The view does not widen itself here: it reports the pointer, and refreshLayout runs when the
// panels signal a change.
void SourcesSidebar::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    model_.panels().setHovering(Side::sidebar, true);
}

void SourcesSidebar::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    model_.panels().setHovering(Side::sidebar, false);
}

}  // namespace ferrowind
