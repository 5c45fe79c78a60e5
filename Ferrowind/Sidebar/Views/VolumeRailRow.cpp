/*
 * Shows one disk as a button: a capacity ring around a drive symbol when folded, with number,
 * name, usage bar and capacity text beside it when open. The owner passes everything in through
 * one content value, including the callbacks for scanning and forgetting access. Storing it also
 * renews the tool tip, the accessible texts and the fixed size, while painting, clicks and the
 * menu read the stored value when they need it.
 */
#include "Ferrowind/Sidebar/Views/VolumeRailRow.hpp"

#include <algorithm>

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Widgets/CapacityBar.hpp"
#include "Ferrowind/Widgets/CapacityRing.hpp"
#include "Ferrowind/Widgets/DiskNumberBadge.hpp"

namespace ferrowind {
namespace {

// These are the sidebar's widths of 248 and 64 less its side margins of 10, so they have to change
// together with those.
constexpr int openWidth = 228;
constexpr int foldedWidth = 44;
constexpr int rowHeight = 44;

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

VolumeRailRow::VolumeRailRow(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::ArrowCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The check is repeated here because a click from the keyboard or from code does not pass
        // through hitButton.
        if (isRowEnabled() && content_.scan) content_.scan();
    });
}

void VolumeRailRow::setContent(Content content) {
    content_ = std::move(content);
    setToolTip(ItemStyle::plainToolTip(helpText()));
    setAccessibleName(qs(content_.volume.name));
    setAccessibleDescription(qs(content_.volume.capacityText()));
    // sizeHint reads the open state from content_, so the new content must be stored before this.
    setFixedSize(sizeHint());
    update();
}

// Gives no value when either number is missing or the total is below 1, which also rules out
// dividing by zero. A total of 500 with 125 available gives 375 / 500 = 0.75; more available than
// the total would be negative and is clamped to 0.
std::optional<double> VolumeRailRow::usedFraction(const VolumeEntry& volume) {
    if (!volume.totalBytes || *volume.totalBytes < 1 || !volume.availableBytes) return std::nullopt;
    const double used = static_cast<double>(*volume.totalBytes - *volume.availableBytes) /
                        static_cast<double>(*volume.totalBytes);
    return std::clamp(used, 0.0, 1.0);
}

std::string VolumeRailRow::helpText() const {
    // The reason for a block takes the place of the disk's own help text.
    if (content_.blockedHelp) return *content_.blockedHelp;
    return content_.volume.helpText(content_.isAccessRemembered, content_.sandboxed);
}

std::unique_ptr<QMenu> VolumeRailRow::makeContextMenu() {
    auto menu = std::make_unique<QMenu>();
    const bool supported = !content_.volume.unsupportedReason;
    auto* scan = menu->addAction(ItemStyle::literalTitle(content_.isAccessRemembered ? localized("Scan") : localized("Scan…")));
    // The entry stays listed but greyed out for an unsupported or blocked disk.
    scan->setEnabled(supported && !content_.isBlocked);
    // The row is the context object of the connection, so the action is cut off if the row is
    // destroyed before the menu.
    connect(scan, &QAction::triggered, this, [this] {
        if (content_.scan) content_.scan();
    });
    if (content_.isAccessRemembered && content_.sandboxed) {
        auto* forget = menu->addAction(ItemStyle::literalTitle(localized("Forget Access")));
        connect(forget, &QAction::triggered, this, [this] {
            if (content_.forgetAccess) content_.forgetAccess();
        });
    }
    return menu;
}

QSize VolumeRailRow::sizeHint() const { return {content_.isOpen ? openWidth : foldedWidth, rowHeight}; }

void VolumeRailRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::of(this);
    // The opacity applies to everything painted from here on, so the whole row fades.
    if (!isRowEnabled()) painter.setOpacity(0.45);
    if (content_.isSelected) {
        QColor fill = theme.primary();
        fill.setAlphaF(0.10);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 9, 9);
    }
    const auto fraction = usedFraction(content_.volume);
    // At a height of 44 the slot runs from y 2 to 42 with its centre at (22, 22), which puts the
    // ring between 6 and 38 both ways.
    const QRectF slot(0, (height() - 40) / 2.0, 44, 40);
    const QRectF ring(slot.center().x() - 16, slot.center().y() - 16, 32, 32);
    // With an unknown fraction the ring is painted at 0, while the bar further down is left out.
    CapacityRing::paint(painter, ring, fraction.value_or(0), theme);
    // A disk that does not say whether it is internal gets the internal symbol.
    const bool internal = content_.volume.isInternal.value_or(true);
    SymbolIcons::icon(internal ? "internaldrive" : "externaldrive")
        .paint(&painter, QRect(static_cast<int>(ring.center().x()) - 7, static_cast<int>(ring.center().y()) - 7, 14, 14));
    if (!content_.isOpen) return;

    const int left = 44 + 8;
    const int columnWidth = 176;
    const QFont nameFont = Theme::font(Theme::TextStyle::body);
    const QFont captionFont = Theme::monospacedDigitFont(Theme::TextStyle::caption2);
    const QFontMetrics nameMetrics(nameFont), captionMetrics(captionFont);
    const int barHeight = fraction ? 3 + 2 : 0;
    // The text block is centred as a whole. With a name height of 16 and a caption height of 13,
    // the total is 16 + 2 + 5 + 13 = 36 and y starts at 4; without the bar the block is 5 shorter
    // and moves down.
    const int total = nameMetrics.height() + 2 + barHeight + captionMetrics.height();
    int y = (height() - total) / 2;
    int x = left;
    if (content_.number) {
        DiskNumberBadge::paint(painter, QPointF(x + 6, y + nameMetrics.height() / 2.0), 12, *content_.number,
                               theme.secondary());
        // The number takes 17 pixels from the name, not from the column: x goes from 52 to 69 and
        // the name keeps 159 of 176, ending at 228, the open width.
        x += 12 + 5;
    }
    painter.setFont(nameFont);
    painter.setPen(theme.primary());
    painter.drawText(QRect(x, y, left + columnWidth - x, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(qs(content_.volume.name), Qt::ElideMiddle, left + columnWidth - x));
    y += nameMetrics.height() + 2;
    if (fraction) {
        CapacityBar::paint(painter, QRectF(left, y, columnWidth, 3), *fraction, theme.secondary(), theme);
        y += 3 + 2;
    }
    painter.setFont(captionFont);
    painter.setPen(theme.secondary());
    painter.drawText(QRect(left, y, columnWidth, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     captionMetrics.elidedText(qs(content_.volume.capacityText()), Qt::ElideRight, columnWidth));
}

// Presses on a blocked row are refused here while the widget itself stays enabled, so its context
// menu can still open.
bool VolumeRailRow::hitButton(const QPoint& position) const {
    return isRowEnabled() && QAbstractButton::hitButton(position);
}

void VolumeRailRow::contextMenuEvent(QContextMenuEvent* event) {
    auto menu = makeContextMenu();
    // exec runs its own event loop, in which the sidebar may retire this row; the row has to
    // outlive the call, which is why it is removed with deleteLater.
    menu->exec(event->globalPos());
}

}  // namespace ferrowind
