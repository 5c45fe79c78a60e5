/*
 * Draws one mounted volume as a large clickable card and places a child history chart at its foot.
 * A call to setContent stores the new state, then refreshes the tooltip, the accessibility texts,
 * the child block and the painting from it. One function, geometry(), computes the rectangles for
 * a given width; painting, size hints and the child's placement all use it, so a change to the
 * layout belongs there. The widget itself stays enabled, and the event handlers test
 * isCardEnabled() to refuse clicks while the context menu keeps working.
 */
#include "Ferrowind/Shell/Views/VolumeCard.hpp"

#include <algorithm>
#include <cctype>

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Ferrowind/HistoryViews/Views/TimelineBlock.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "SablemereCore/Platform/EnglishList.hpp"

namespace ferrowind {

namespace {

constexpr int padding = 16;
constexpr int rowSpacing = 12;
constexpr int iconWidth = 28;

// Works byte by byte, so only single-byte letters change case as characters. The lambda takes
// unsigned char because std::toupper has undefined behaviour for negative values, which plain char
// can hold for bytes of UTF-8 text.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string bytes(std::int64_t count) { return sablemere::ByteFormat::string(count, currentNumberLocale()); }

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Measures the text in a box far taller than needed, so that only the width forces line breaks,
// then caps the result at maxLines lines. Text beyond the cap is cut off when it is drawn into a
// rectangle of this height. A width below 1 is raised to 1.
int wrappedHeight(const QFont& font, const QString& text, int width, int maxLines) {
    const QFontMetrics metrics(font);
    const QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(1, width), 10000), Qt::TextWordWrap, text);
    return std::min(bounds.height(), metrics.lineSpacing() * maxLines);
}

}  // namespace

// The layout of one card at one width, in widget coordinates. Parts that the content does not call
// for keep their defaults, a null rectangle or a divider of -1, and paintEvent tests those
// defaults to decide whether to draw the covered folders, the divider and the reason.
struct VolumeCard::Geometry {
    QRect icon;
    QRect name;
    QRect badge;
    QRect detail;
    QRect word;
    QRect bar;
    QRect capacity;
    QRect covered;
    QRect reason;
    int divider = -1;
    QRect timeline;
    int height = 0;
};

VolumeCard::VolumeCard(QWidget* parent) : QAbstractButton(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height depends on wrapped texts and on the chart, so the layout has to ask
    // heightForWidth() instead of taking the hint's height for whatever width the card gets.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The check is repeated here because a click can also come from QAbstractButton::click(),
        // which does not pass through the mouse and key handlers below.
        if (isCardEnabled() && content_.scan) content_.scan();
    });
    // Must exist before refreshTimeline(), since geometry() asks the block for its height.
    timeline_ = new TimelineBlock(this);
    refreshTimeline();
}

void VolumeCard::setContent(Content content) {
    // Compared before the move below, which overwrites the old content. Fields left out here, such
    // as isScanning, change what is painted but not the card's height.
    const bool resized = content.volume != content_.volume || content.coveredFolders != content_.coveredFolders ||
                         content.number != content_.number;
    content_ = std::move(content);
    setToolTip(ItemStyle::plainToolTip(helpText()));
    refreshAccessibility();
    refreshTimeline();
    // The block's height follows its form and its wrapped texts.
    if (resized || timeline_->isVisibleTo(this)) updateGeometry();
    update();
}

bool VolumeCard::showsExample(const Content& content) {
    return content.volume.isStartupVolume || (content.timeline && content.timeline->dayCount > 0);
}

TimelineBlock* VolumeCard::timelineBlock() const { return timeline_->isVisibleTo(this) ? timeline_ : nullptr; }

// Brings the child block in line with content_. The inputs are set before the geometry, because
// the height that geometry() asks the block for has to reflect the new inputs. For an unsupported
// volume the block is only hidden, and its inputs and effect stay as they were until a supported
// volume is shown.
void VolumeCard::refreshTimeline() {
    const bool shows = !content_.volume.unsupportedReason;
    timeline_->setVisible(shows);
    if (!shows) return;
    timeline_->setInputs({content_.timeline, showsExample(content_), content_.now, content_.scaleChoice,
                          content_.chooseScale});
    // The card paints itself faded while blocked; the block is a child and must fade with it.
    if (content_.isBlocked != (timeline_->graphicsEffect() != nullptr)) {
        // Runs only when the blocked state and the presence of an effect disagree, so repeated
        // updates do not create new effects. The widget owns its effect and deletes the old one
        // when another, or null, is set.
        QGraphicsOpacityEffect* effect = nullptr;
        if (content_.isBlocked) {
            effect = new QGraphicsOpacityEffect(timeline_);
            effect->setOpacity(0.45);
        }
        timeline_->setGraphicsEffect(effect);
    }
    timeline_->setGeometry(geometry(width()).timeline);
}

// The block is in no layout, so the card has to place it again after a change of size.
void VolumeCard::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    if (timeline_->isVisibleTo(this)) timeline_->setGeometry(geometry(width()).timeline);
}

// Unknown or empty parts are skipped and the separator goes only between parts: a startup volume
// of type "ext4" without a place word gives "EXT4 · Startup disk".
std::string VolumeCard::detailLine(const VolumeEntry& volume) {
    std::vector<std::string> parts;
    if (volume.fileSystemType && !volume.fileSystemType->empty()) parts.push_back(upper(*volume.fileSystemType));
    if (const auto where = VolumeEntry::placeWord(volume)) parts.push_back(*where);
    if (volume.isStartupVolume) parts.push_back(localized("Startup disk"));
    std::string line;
    for (const auto& part : parts) {
        if (!line.empty()) line += " · ";
        line += part;
    }
    return line;
}

// A running scan takes precedence. The ellipsis appears only when no access is remembered and no
// folder is covered; makeContextMenu() chooses its scan title by the same two conditions.
std::string VolumeCard::scanWord(const Content& content) {
    if (content.isScanning) return localized("Scanning…");
    if (!content.isAccessRemembered && content.coveredFolders.empty()) return localized("Scan…");
    return localized("Scan");
}

// Total 1000 with 250 available gives 0.75. More available than total would be negative and
// becomes 0. A total below 1 gives no value, which also keeps the division away from zero. A
// result therefore implies that both figures are present, and paintEvent relies on that.
std::optional<double> VolumeCard::usedFraction(const VolumeEntry& volume) {
    if (!volume.totalBytes || *volume.totalBytes < 1 || !volume.availableBytes) return std::nullopt;
    const double total = static_cast<double>(*volume.totalBytes);
    const double fraction = (total - static_cast<double>(*volume.availableBytes)) / total;
    return std::clamp(fraction, 0.0, 1.0);
}

std::string VolumeCard::coveredText(const std::vector<std::string>& names) {
    if (names.empty()) return {};
    return localized("Reads only %1", {sablemere::EnglishList::joined(names)});
}

double VolumeCard::opacity() const {
    if (!isCardEnabled()) return 0.45;
    return isDown() ? 0.75 : 1.0;
}

// An explanation for a blocked card replaces the volume's own help text.
QString VolumeCard::helpText() const {
    if (content_.blockedHelp) return qs(*content_.blockedHelp);
    return qs(content_.volume.helpText(content_.isAccessRemembered, content_.sandboxed));
}

std::unique_ptr<QMenu> VolumeCard::makeContextMenu() {
    auto menu = std::make_unique<QMenu>();
    const bool unsupported = content_.volume.unsupportedReason.has_value();
    // Each item keeps its own copy of the action, so a later setContent() does not change what an
    // already open menu runs. An unset action is skipped, since calling an empty std::function
    // throws. The card is the connection's context, so the items do nothing once it is destroyed.
    const auto add = [&](const std::string& title, const std::function<void()>& action, bool enabled) {
        QAction* item = menu->addAction(ItemStyle::literalTitle(title));
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, [action] {
            if (action) action();
        });
    };
    if (content_.isAccessRemembered) {
        add(localized("Scan"), content_.scan, !unsupported);
        // Stays enabled on an unsupported volume, unlike the scan items, so that a remembered
        // grant can still be withdrawn.
        if (content_.sandboxed) add(localized("Forget Access"), content_.forgetAccess, true);
    } else if (content_.coveredFolders.empty()) {
        add(localized("Scan…"), content_.scan, !unsupported);
    } else {
        add(localized("Scan"), content_.scan, !unsupported);
        add(localized("Allow Whole Disk…"), content_.allowWholeDisk, !unsupported);
    }
    menu->addSeparator();
    add(localized("Alert When Full…"), content_.alert, !unsupported);
    return menu;
}

// Walks down the card with y as the top of the next part, adding a part's height and the spacing
// before it only when the part is present. It reads content_ and the block's current inputs, so
// both must be up to date before the call.
VolumeCard::Geometry VolumeCard::geometry(int width) const {
    Geometry g;
    const QFont nameFont = Theme::font(Theme::TextStyle::headline);
    const QFont captionFont = Theme::font(Theme::TextStyle::caption);
    const QFont calloutFont = Theme::monospacedDigitFont(Theme::TextStyle::callout, Theme::Weight::medium);
    const QFont wordFont = Theme::font(Theme::TextStyle::callout, Theme::Weight::medium);
    const int inner = std::max(1, width - 2 * padding);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int captionHeight = QFontMetrics(captionFont).height();
    // The header is as tall as the icon or the two text lines with a 1 pixel gap, whichever is
    // larger; the smaller of them is centred in it.
    const int headerHeight = std::max(iconWidth, nameHeight + 1 + captionHeight);
    int y = padding;
    g.icon = QRect(padding, y + (headerHeight - iconWidth) / 2, iconWidth, iconWidth);
    const int wordWidth = QFontMetrics(wordFont).horizontalAdvance(qs(scanWord(content_))) + 2;
    g.word = QRect(padding + inner - wordWidth, y, wordWidth, headerHeight);
    const int columnLeft = padding + iconWidth + 10;
    // The name and detail end 8 pixels before the scan word, so a longer word such as "Scanning…"
    // leaves them less room. On a very narrow card their widths stop at 0.
    const int columnRight = g.word.left() - 8;
    const int nameTop = y + (headerHeight - nameHeight - 1 - captionHeight) / 2;
    int nameLeft = columnLeft;
    if (content_.number) {
        g.badge = QRect(columnLeft, nameTop + (nameHeight - 16) / 2, 16, 16);
        // QRect::right() is the last pixel inside, hence the + 1: a badge at 54 ends at 69, and
        // the name starts at 76, after a gap of 6.
        nameLeft = g.badge.right() + 1 + 6;
    }
    g.name = QRect(nameLeft, nameTop, std::max(0, columnRight - nameLeft), nameHeight);
    g.detail = QRect(columnLeft, nameTop + nameHeight + 1, std::max(0, columnRight - columnLeft), captionHeight);
    y += headerHeight + rowSpacing;

    const int calloutHeight = QFontMetrics(calloutFont).height();
    if (usedFraction(content_.volume)) {
        g.bar = QRect(padding, y, inner, 6);
        y += 6 + 5;
    }
    g.capacity = QRect(padding, y, inner, calloutHeight);
    y += calloutHeight;

    if (const auto covered = coveredText(content_.coveredFolders); !covered.empty()) {
        y += rowSpacing;
        // Leaves room for the lock icon, a square as high as the caption font, and a gap of 4.
        // paintEvent indents the text by the same amount; if the two differ, the measured height
        // no longer fits the wrapped text.
        const int textLeft = padding + captionHeight + 4;
        const int h = wrappedHeight(captionFont, qs(covered), padding + inner - textLeft, 2);
        g.covered = QRect(padding, y, inner, h);
        y += h;
    }
    if (content_.volume.unsupportedReason) {
        y += rowSpacing;
        const int h = wrappedHeight(captionFont, qs(*content_.volume.unsupportedReason), inner, 6);
        g.reason = QRect(padding, y, inner, h);
        y += h;
    } else {
        // The one pixel divider has 12 pixels on either side, so the block starts 25 pixels below
        // the capacity line or the covered folders.
        y += rowSpacing;
        g.divider = y;
        y += 1 + rowSpacing;
        const int h = timeline_->heightForWidth(inner);
        g.timeline = QRect(padding, y, inner, h);
        y += h;
    }
    g.height = y + padding;
    return g;
}

int VolumeCard::heightForWidth(int width) const { return geometry(width).height; }

// The height is worked out for the hinted width itself, so that the two belong together.
QSize VolumeCard::sizeHint() const { return {300, heightForWidth(300)}; }

QSize VolumeCard::minimumSizeHint() const { return {160, heightForWidth(160)}; }

void VolumeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to this painter only; the child block is faded separately in refreshTimeline().
    painter.setOpacity(opacity());
    const Theme theme = Theme::of(this);
    const Geometry g = geometry(width());

    QPainterPath card;
    // The half-pixel inset puts the centre of the 1 pixel border in the middle of a pixel row, so
    // antialiasing does not smear it over two.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(card, theme.controlBackground());
    QColor border = theme.primary();
    border.setAlphaF(0.08);
    painter.setPen(QPen(border, 1));
    painter.drawPath(card);
    if (hasFocus()) {
        painter.setPen(QPen(theme.accent(), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 13, 13);
    }

    const VolumeEntry& volume = content_.volume;
    // A volume whose kind is unknown gets the internal drive's icon.
    const bool internal = volume.isInternal.value_or(true);
    const QIcon icon = SymbolIcons::icon(internal ? "internaldrive.fill" : "externaldrive.fill");
    icon.paint(&painter, g.icon.adjusted(2, 2, -2, -2));

    if (content_.number) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.secondary());
        painter.drawRoundedRect(g.badge, 4, 4);
        QFont badgeFont = Theme::font(Theme::TextStyle::caption2, Theme::Weight::bold);
        painter.setFont(badgeFont);
        painter.setPen(theme.controlBackground());
        painter.drawText(g.badge, Qt::AlignCenter, QString::number(*content_.number));
        painter.setBrush(Qt::NoBrush);
    }
    const QFont nameFont = Theme::font(Theme::TextStyle::headline);
    painter.setFont(nameFont);
    painter.setPen(theme.primary());
    painter.drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(nameFont).elidedText(qs(volume.name), Qt::ElideMiddle, g.name.width()));
    const QFont captionFont = Theme::font(Theme::TextStyle::caption);
    painter.setFont(captionFont);
    painter.setPen(theme.secondary());
    painter.drawText(g.detail, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(captionFont).elidedText(qs(detailLine(volume)), Qt::ElideRight, g.detail.width()));
    painter.setFont(Theme::font(Theme::TextStyle::callout, Theme::Weight::medium));
    painter.setPen(content_.isScanning || volume.unsupportedReason ? theme.secondary() : theme.accent());
    painter.drawText(g.word, Qt::AlignRight | Qt::AlignVCenter, qs(scanWord(content_)));

    if (const auto fraction = usedFraction(volume)) {
        QColor track = theme.primary();
        track.setAlphaF(0.1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(track);
        painter.drawRoundedRect(g.bar, 3, 3);
        if (*fraction > 0) {
            painter.setBrush(theme.accent());
            QRectF used(g.bar);
            // Never narrower than the bar is high, so the rounded ends keep their shape: 1% of a
            // 268 pixel bar would be 2.68 and is drawn as 6, while 75% is drawn as 201.
            used.setWidth(std::max(used.height(), used.width() * *fraction));
            painter.drawRoundedRect(used, 3, 3);
        }
        painter.setBrush(Qt::NoBrush);
        const QFont strong = Theme::monospacedDigitFont(Theme::TextStyle::callout, Theme::Weight::medium);
        const QFont plain = Theme::monospacedDigitFont(Theme::TextStyle::callout);
        const QString total = qs(localized("of %1", {bytes(*volume.totalBytes)}));
        const int totalWidth = QFontMetrics(plain).horizontalAdvance(total);
        painter.setFont(plain);
        painter.setPen(theme.secondary());
        painter.drawText(g.capacity, Qt::AlignRight | Qt::AlignVCenter, total);
        painter.setFont(strong);
        painter.setPen(theme.primary());
        // The total is drawn first at the right, and the available figure gets what remains less a
        // gap of 8, so it is elided instead of running into the total.
        const QRect left = g.capacity.adjusted(0, 0, -(totalWidth + 8), 0);
        painter.drawText(left, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(strong).elidedText(qs(localized("%1 available", {bytes(*volume.availableBytes)})),
                                                         Qt::ElideRight, left.width()));
    } else {
        const QFont plain = Theme::monospacedDigitFont(Theme::TextStyle::callout);
        painter.setFont(plain);
        painter.setPen(theme.secondary());
        painter.drawText(g.capacity, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(plain).elidedText(qs(volume.capacityText()), Qt::ElideRight, g.capacity.width()));
    }

    if (!g.covered.isNull()) {
        const int side = QFontMetrics(captionFont).height();
        SymbolIcons::icon("lock").paint(&painter, QRect(g.covered.left(), g.covered.top(), side, side));
        painter.setFont(captionFont);
        painter.setPen(theme.secondary());
        painter.drawText(g.covered.adjusted(side + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         qs(coveredText(content_.coveredFolders)));
    }
    if (g.divider >= 0) {
        painter.setPen(QPen(theme.separator(), 1));
        painter.drawLine(QPointF(padding, g.divider + 0.5), QPointF(width() - padding, g.divider + 0.5));
    }
    if (!g.reason.isNull()) {
        painter.setFont(captionFont);
        painter.setPen(theme.systemOrange());
        // The dereference relies on geometry(), which sets this rectangle only when the volume has
        // a reason.
        painter.drawText(g.reason, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, qs(*volume.unsupportedReason));
    }
}

void VolumeCard::contextMenuEvent(QContextMenuEvent* event) {
    // popup() returns at once, so the menu has to outlive this function: ownership is released
    // here and the menu deletes itself when it closes.
    QMenu* menu = makeContextMenu().release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void VolumeCard::mousePressEvent(QMouseEvent* event) {
    // A disabled card looks disabled and does nothing; it is still a live widget for its context menu.
    if (!isCardEnabled()) {
        // Accepting the event keeps the press from travelling on to the parent widget.
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void VolumeCard::mouseReleaseEvent(QMouseEvent* event) {
    if (!isCardEnabled()) {
        // The card may have been disabled between press and release. Clearing the pressed state
        // here ends the press without a click; otherwise the card would stay down.
        setDown(false);
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void VolumeCard::keyPressEvent(QKeyEvent* event) {
    // Only the keys that could activate the button are swallowed. Others, such as the arrow keys,
    // still reach the base class, so keyboard navigation works from a disabled card.
    if (!isCardEnabled() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                             event->key() == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// The card paints its texts itself and sets no button text, so assistive tools get the name and
// capacity from here. It reads content_ and must run after a new content is stored.
void VolumeCard::refreshAccessibility() {
    setAccessibleName(qs(localized("Scan %1", {content_.volume.name})));
    setAccessibleDescription(qs(content_.volume.capacityText()));
}

}  // namespace ferrowind
