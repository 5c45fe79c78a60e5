/*
 * Shows a scanned tree as a ring map in a widget and turns pointer, click and accessibility input
 * into calls on the model. The model holds the hover, selection and inspected node; the widget
 * keeps the geometry and layout derived from them, and a change signal or a resize leads to
 * refresh(), which rebuilds both, fills the centre label and schedules a paint. Painting hands a
 * freshly filled renderer everything it needs. Hit tests, empty messages and accessible elements
 * read the stored geometry or layout, so those must be brought up to date first.
 */
#include "Ferrowind/Map/Views/SunburstView.hpp"

#include <cmath>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Ferrowind/Map/Views/CenterLabel.hpp"
#include "Ferrowind/Map/MapModel.hpp"
#include "Ferrowind/Map/Views/SunburstAccessible.hpp"
#include "Ferrowind/Map/Views/SunburstRenderer.hpp"
#include "Ferrowind/Results/KindText.hpp"
#include "Ferrowind/Results/PercentText.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "SablemereCore/Scan/FolderSummary.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

using sablemere::NodeFlags;
using sablemere::NodeID;
using sablemere::SunburstGeometry;
using sablemere::SunburstSector;

namespace {

// Every text of the map may hold a name: kept bytes are written out rather than drawn as boxes.
QString text(const std::string& s) { return QString::fromStdString(sablemere::readableName(s)); }

// A bounds check only: in a tree of 5 nodes, ids 0 to 4 pass and -1 or 5 fail. An id taken from
// another tree passes too if it is in range, so this doesn't prove that it means the same item.
bool holds(const sablemere::ScanTree& tree, NodeID node) { return node.rawValue >= 0 && node.rawValue < tree.nodeCount(); }

}  // namespace

// The model is held by reference and must outlive the view. refresh() comes last because it needs
// the centre label and reads the model straight away, so the view has content before the first
// change signal.
SunburstView::SunburstView(MapModel& model, QString rootName, QWidget* parent)
    : QWidget(parent), model_(model), rootName_(std::move(rootName)), centerLabel_(new CenterLabel(this)) {
    SunburstAccessible::install();
    // Without tracking, Qt sends move events only while a button is held, and hovering would never
    // reach hoverAt().
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    updateOpaqueBackground();
    connect(&model_, &MapModel::changed, this, &SunburstView::refresh);
    refresh();
}

SunburstView::~SunburstView() = default;

// An unchanged name returns early, which spares a new layout and repaint. The name is handed to
// displayName() for the centre label and the accessible label, so a real change needs a full
// refresh().
void SunburstView::setRootName(QString rootName) {
    if (rootName == rootName_) return;
    rootName_ = std::move(rootName);
    refresh();
}

// Computed from the current widget size on each call and not stored here; updateLayout() stores
// the result in geometry_.
SunburstGeometry SunburstView::geometryForSize() const {
    return SunburstGeometry(maxRings, width(), height(), minimumRingThickness, inset);
}

bool SunburstView::isDarkAppearance() const { return Theme::isDark(palette()); }

// Falls back to the tree's root when there is no tree or the inspected id lies outside it, for
// example id 900 after a tree of 500 nodes has replaced a larger one. Callers can therefore index
// the tree with the result once they know that a tree exists.
NodeID SunburstView::mapRoot() const {
    const auto tree = model_.tree();
    const NodeID root = model_.inspectedNode();
    return tree && holds(*tree, root) ? root : NodeID::root;
}

// Geometry goes first because the layout is made for it. Without a tree the layout is null, and
// users of layout_ must check for that.
void SunburstView::updateLayout() {
    geometry_ = geometryForSize();
    const auto tree = model_.tree();
    layout_ = tree ? model_.layout(geometry_, mapRoot(), model_.volumeCapacity()) : nullptr;
}

// With no tree the content stays empty and the label is hidden, while geometry and repaint still
// go ahead so that an empty message can show.
void SunburstView::refresh() {
    updateLayout();
    const auto tree = model_.tree();
    CenterLabel::Content content;
    if (tree) {
        const NodeID root = mapRoot();
        const auto locale = TextLocale::current();
        content.title = text(sablemere::FolderSummary::displayName(root, *tree, rootName_.toStdString()));
        content.size = text(sizeText(tree->allocated(root), tree->flags(root), tree->kind(root), locale.numbers));
        // The caption says what the size belongs to: the volume's capacity at the top, if it is
        // known, and the enclosing folder's name further down.
        if (root == NodeID::root) {
            if (const auto capacity = model_.volumeCapacity()) {
                content.caption = text(localized("of %1", {sablemere::ByteFormat::string(capacity->total, locale.numbers)}));
            }
        } else if (const auto parent = tree->parent(root)) {
            content.caption = text(sablemere::FolderSummary::displayName(*parent, *tree, rootName_.toStdString()));
        }
        content.canGoUp = root != NodeID::root;
    }
    centerLabel_->setContent(std::move(content));
    // The label's box is sized from the centre disc's radius. With a radius of 50 it is 80 wide
    // and 75 high, starting 40 left of and 37.5 above the centre before rounding to whole pixels.
    const double r = geometry_.centerRadius;
    centerLabel_->setGeometry(QRectF(geometry_.centerX - 0.8 * r, geometry_.centerY - 0.75 * r, 1.6 * r, 1.5 * r).toRect());
    centerLabel_->setVisible(tree != nullptr);
    update();
}

void SunburstView::resizeEvent(QResizeEvent*) { refresh(); }

// A palette change alters colours but not sizes, so a repaint is enough. The opaque attribute is
// set again first, since the new background may differ in transparency.
void SunburstView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        updateOpaqueBackground();
        update();
    }
    QWidget::changeEvent(event);
}

// The attribute tells Qt not to clear the widget before painting, so it may be set only when the
// background covers fully (alpha 255). paintEvent() tests the same attribute and then fills the
// whole rectangle itself; the two must stay in step.
void SunburstView::updateOpaqueBackground() {
    setAttribute(Qt::WA_OpaquePaintEvent, Theme::of(this).windowBackground().alpha() == 255);
}

// Brings the layout up to date again, so that the tree, layout and hover given to the renderer are
// all read from the model in the same paint.
void SunburstView::paintEvent(QPaintEvent*) {
    updateLayout();
    const auto tree = model_.tree();
    const Theme theme = Theme::of(this);
    SunburstRenderer renderer;
    renderer.tree = tree;
    renderer.layout = layout_;
    renderer.geometry = geometry_;
    renderer.hover = model_.detailHover();
    // An open folder search suppresses the selection outline.
    renderer.selection = model_.isFolderSearchOpen() ? std::nullopt : model_.commandSelection();
    renderer.isDark = theme.isDark();
    renderer.increasedContrast = theme.increasedContrast();
    renderer.showsLock = !model_.inaccessibleSummary().isEmpty();
    // The paint needs a tree and the changes need a layout; either stays unset when its source is
    // missing.
    if (tree) renderer.paint = model_.mapPaint(tree, renderer.isDark);
    if (layout_) renderer.changes = model_.mapChanges(*layout_);
    renderer.style.primary = theme.primary();
    renderer.style.accent = theme.accent();
    renderer.style.controlBackground = theme.controlBackground();
    renderer.style.windowBackground = theme.windowBackground();
    renderer.style.systemRed = theme.systemRed();
    renderer.style.systemGreen = theme.systemGreen();
    renderer.style.markFont = font();
    renderer.style.markFont.setPixelSize(20);
    renderer.style.markFont.setWeight(QFont::DemiBold);
    renderer.style.badgeFont = Theme::monospacedDigitFont(Theme::TextStyle::caption2, Theme::Weight::semibold);
    renderer.style.lock = SymbolIcons::icon("lock.fill");
    renderer.badgeText = &ChangeOverlay::labelText;

    QPainter painter(this);
    // Fills every pixel that Qt left uncleared. The same colour becomes the renderer's backdrop,
    // which is valid only because it is opaque and already lies under the map.
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        painter.fillRect(rect(), renderer.style.windowBackground);
        renderer.style.backdrop = renderer.style.windowBackground;
    }
    renderer.draw(painter);
    // Runs on every paint, not just the first; the sector count is 0 when there is no layout.
    model_.reportFirstFrame(model_.rowCount(), layout_ ? layout_->sectorCount() : 0);
    if (const auto message = emptyMessage()) drawEmptyMessage(painter, *message);
}

// Measures the wrapped text, then centres a box around it with 8 points of padding, 12 above the
// bottom edge. In a 300 by 400 view, text of 200 by 30 gets a box of 216 by 46 at (42, 342), which
// ends at 388. The wrapping width never drops below 40, even in a very narrow view.
void SunburstView::drawEmptyMessage(QPainter& painter, const QString& message) const {
    const Theme theme = Theme::of(this);
    const QFont font = Theme::font(Theme::TextStyle::callout);
    const QFontMetricsF metrics(font);
    const double maxWidth = std::max(40.0, width() - 32.0);
    const QRectF textRect = metrics.boundingRect(QRectF(0, 0, maxWidth, 1000), Qt::AlignHCenter | Qt::TextWordWrap, message);
    const QRectF box((width() - textRect.width()) / 2 - 8, height() - 12 - textRect.height() - 16, textRect.width() + 16,
                     textRect.height() + 16);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.regularMaterial());
    painter.drawRoundedRect(box, 8, 8);
    painter.setFont(font);
    painter.setPen(theme.secondary());
    painter.drawText(box.adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::TextWordWrap, message);
    painter.restore();
}

// The order of the tests decides the message. A window too small for one ring wins even without a
// tree; a drawn ring or a missing tree gives none. After that, unlisted and still scanning come
// before the child count, so an unfinished folder isn't called empty. The layout is the stored
// one, which paintEvent() has just updated.
std::optional<QString> SunburstView::emptyMessage() const {
    const SunburstGeometry geometry = geometryForSize();
    if (geometry.ringCount < 1) return text(localized("Make the window larger to see the map."));
    if (layout_ && !layout_->rings.empty()) return std::nullopt;
    const auto tree = model_.tree();
    if (!tree) return std::nullopt;
    const NodeID root = mapRoot();
    if (model_.isUnlisted(root)) return text(localized("The items in this folder are listed when the scan finishes."));
    const NodeFlags flags = tree->flags(root);
    if (flags.contains(NodeFlags::stillScanning)) return text(localized("Sizes appear here as folders are read."));
    if (tree->childCount(root) > 0) {
        return text(localized("Nothing here has a known size above zero. The list shows every item."));
    }
    if (flags.contains(NodeFlags::contentsUnread)) return text(localized("The contents of this folder weren't scanned."));
    return text(localized("This folder is empty."));
}

// Gives nothing for the centre, for points outside the rings, for a missing layout or for a spot
// in a ring that no sector covers.
std::optional<SunburstSector> SunburstView::sectorAt(QPointF point) const {
    const auto hit = geometry_.hit(point.x(), point.y());
    const auto* ring = std::get_if<SunburstGeometry::Ring>(&hit);
    if (!ring || !layout_) return std::nullopt;
    return layout_->sector(ring->ring, ring->fraction);
}

std::optional<HoverTarget> SunburstView::hoverTarget(QPointF point) const {
    const auto hit = geometry_.hit(point.x(), point.y());
    if (std::holds_alternative<SunburstGeometry::Center>(hit)) return HoverTarget::center();
    const auto sector = sectorAt(point);
    if (!sector) return std::nullopt;
    if (const auto* node = std::get_if<NodeID>(&sector->content)) return HoverTarget::node(*node);
    if (const auto* small = std::get_if<SunburstSector::SmallObjects>(&sector->content)) {
        return HoverTarget::smallObjects(small->parent, small->range, sector->bytes);
    }
    if (std::holds_alternative<SunburstSector::Unaccounted>(sector->content)) return HoverTarget::unaccounted(sector->bytes);
    // Node, small objects and unaccounted space are handled above, so what remains is available
    // space.
    return HoverTarget::available(sector->bytes);
}

// No point means that the pointer has left the map. The model is told only when the target differs
// from its current hover, so moving within one sector causes no further hover changes. While
// something covers the content, a new target is replaced by none.
void SunburstView::hoverAt(std::optional<QPointF> point) {
    std::optional<HoverTarget> target;
    if (point) {
        target = hoverTarget(*point);
        if (!model_.pointerOnMap()) model_.setPointerOnMap(model_.isContentUncovered());
    } else {
        model_.setPointerOnMap(false);
    }
    if (target == model_.detailHover()) return;
    model_.setDetailHover(model_.isContentUncovered() ? target : std::nullopt);
}

void SunburstView::mouseMoveEvent(QMouseEvent* event) { hoverAt(event->position()); }

void SunburstView::leaveEvent(QEvent*) { hoverAt(std::nullopt); }

void SunburstView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressedAt_ = event->position();
}

void SunburstView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedAt_) return;
    const QPointF pressed = *pressedAt_;
    // Cleared before the distance test, so a press that turned into a drag can't be paired with a
    // later release.
    pressedAt_.reset();
    // A click is a press and release within the drag distance, judged where it is released.
    if ((event->position() - pressed).manhattanLength() > QApplication::startDragDistance()) return;
    const auto hit = geometry_.hit(event->position().x(), event->position().y());
    if (std::holds_alternative<SunburstGeometry::Center>(hit)) {
        model_.goUp();
    } else if (const auto sector = sectorAt(event->position())) {
        model_.openMapTarget(*sector);
    }
}

void SunburstView::contextMenuEvent(QContextMenuEvent* event) {
    // A touchpad may click without moving: find what lies under the click first.
    hoverAt(QPointF(event->pos()));
    // Read back from the model instead of using the point's target directly, so a hover that the
    // model wasn't given opens no menu. Only nodes have a menu; the centre, small objects and
    // volume space do not.
    const auto hover = model_.detailHover();
    if (!hover) return;
    if (const auto* node = hover->as<HoverTarget::Node>()) {
        const auto tree = model_.tree();
        if (tree && holds(*tree, node->id)) model_.showItemMenu(node->id, event->globalPos());
    }
}

// Builds the spoken text of a sector: name, kind, size and share for a node, or a sentence with
// the size for the other contents. A node that the current tree doesn't hold gives an empty
// string, because the layout may be older than the tree.
QString SunburstView::sectorLabel(const SunburstSector& sector) const {
    const auto tree = model_.tree();
    const auto locale = TextLocale::current();
    if (const auto* node = std::get_if<NodeID>(&sector.content)) {
        if (!tree || !holds(*tree, *node)) return {};
        const NodeID root = mapRoot();
        const std::int64_t rootBytes = tree->allocated(root);
        const std::int64_t bytes = tree->allocated(*node);
        const NodeFlags flags = tree->flags(*node);
        // A share is shown only when it means something. A root below 1 byte would also divide by
        // zero. Zero bytes count as unknown only with a flag that says more may be there: an
        // unread folder at 0 gets a dash, a fully read one at 0 gets a zero share.
        const bool unknownShare = rootBytes < 1 || tree->kind(*node) == sablemere::NodeKind::mountPoint ||
                                  flags.contains(NodeFlags::allocatedUnknown) ||
                                  (bytes == 0 && flags.intersects(NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread |
                                                                  NodeFlags::stillScanning));
        const std::string share = unknownShare ? "\u2014"
                                               : percentText(static_cast<double>(bytes) / static_cast<double>(rootBytes), 1,
                                                             locale.numbers);
        return text(std::string(tree->name(*node)) + ", " + displayName(tree->kind(*node)) + ", " +
                    sizeOrStatusText(bytes, flags, tree->kind(*node), locale.numbers) + ", " + share);
    }
    const std::string size = sablemere::ByteFormat::string(sector.bytes, locale.numbers);
    if (const auto* small = std::get_if<SunburstSector::SmallObjects>(&sector.content)) {
        // The upper bound is not included: a range from 12 to 40 holds 28 items.
        const std::int64_t count = small->range.upperBound - small->range.lowerBound;
        return text(localized("Small objects: %1 items, %2 in total",
                              {sablemere::ByteFormat::grouped(count, locale.numbers), size}));
    }
    if (std::holds_alternative<SunburstSector::Available>(sector.content)) {
        return text(localized("Available space, %1", {size}));
    }
    // Only unaccounted space gets this far. A preview is tested before coverage, since space not
    // scanned yet explains the gap better than limited coverage while results are still partial.
    const bool unreadable = !model_.inaccessibleSummary().isEmpty();
    if (model_.showsPreview()) {
        return text(unreadable ? localized("Used space not scanned yet or not accessible, %1", {size})
                               : localized("Used space not scanned yet, %1", {size}));
    }
    if (tree && !tree->coverage().isComplete()) {
        return text(localized("Used space outside the folders Ferrowind may read, %1", {size}));
    }
    return text(unreadable ? localized("Used space the scanned items don't account for, including places Ferrowind "
                                       "wasn't allowed to read, %1",
                                       {size})
                           : localized("Used space the scanned items don't account for, %1", {size}));
}

QString SunburstView::accessibleLabel() const {
    const auto tree = model_.tree();
    if (!tree) return {};
    const NodeID root = mapRoot();
    const auto locale = TextLocale::current();
    return text(localized("Disk map of %1, %2",
                          {sablemere::FolderSummary::displayName(root, *tree, rootName_.toStdString()),
                           lowerBoundSizeText(tree->allocated(root), tree->flags(root), locale.numbers)}));
}

// Lists the centre first, when there is a folder to go up to, then the sectors of the innermost
// ring; outer rings are left out. The centre element carries no sector, and
// pressAccessibleElement() uses that to tell it apart.
std::vector<SunburstView::AccessibleElement> SunburstView::accessibleElements() const {
    std::vector<AccessibleElement> elements;
    const auto tree = model_.tree();
    if (!tree) return elements;
    const SunburstGeometry& g = geometry_;
    const double r = g.centerRadius;
    if (mapRoot() != NodeID::root) {
        elements.push_back({text(localized("Enclosing folder")), QRectF(g.centerX - r, g.centerY - r, 2 * r, 2 * r), true,
                            std::nullopt});
    }
    if (!layout_ || layout_->rings.empty()) return elements;
    // Each sector is represented by a 24 by 24 square at its middle, halfway through the ring and
    // halfway along its arc. With an inner radius of 40 and a thickness of 20 the distance from
    // the centre is 50; a sector from 0.25 to 0.75 is placed at fraction 0.5.
    const double mid = g.innerRadius(0) + g.ringThickness / 2;
    for (const SunburstSector& sector : layout_->rings[0]) {
        const double theta = SunburstGeometry::angle((sector.start + sector.end) / 2);
        const QPointF at(g.centerX + mid * std::cos(theta), g.centerY + mid * std::sin(theta));
        elements.push_back({sectorLabel(sector), QRectF(at.x() - 12, at.y() - 12, 24, 24), !sector.isVolumeSector(), sector});
    }
    return elements;
}

// The index refers to the list as it is built now, so one kept from before a layout change may
// name another element; one past the end is ignored. The two outcomes match a mouse click on a
// sector or on the centre.
void SunburstView::pressAccessibleElement(std::size_t index) {
    const auto elements = accessibleElements();
    if (index >= elements.size()) return;
    if (elements[index].sector) {
        model_.openMapTarget(*elements[index].sector);
    } else {
        model_.goUp();
    }
}

QString SunburstView::accessibleHint() const {
    return text(model_.isFolderSearchOpen() ? localized("Choose a search result or open a segment to explore this folder.")
                                            : localized("The list next to the map shows the same items."));
}

}  // namespace ferrowind
