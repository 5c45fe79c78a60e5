/*
 * A button with a popup menu that picks the map's colour mode and paints itself as a rounded box.
 * A choice goes through choose() to the model, and the model's changed() signal leads back to
 * refresh(), which sets the check marks, the enabled items and the label. Clicks therefore change
 * the button's look by way of the model. The size hint and the painting use the same paddings and
 * font, and have to be changed together.
 */
#include "Ferrowind/Map/Views/ColorModeMenu.hpp"

#include <QAction>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "Ferrowind/Map/MapModel.hpp"
#include "Ferrowind/Map/ColorTitles.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

using sablemere::ColorMode;

namespace {

constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 4;
constexpr int iconGap = 4;

}  // namespace

// Built on first use and then shared. The groups hold seven modes between them, the size of
// actions_. A mode in kAllColorModes that is missing here would have no action, and refresh()
// would dereference a null pointer for it.
const std::vector<std::vector<ColorMode>>& ColorModeMenu::sections() {
    static const std::vector<std::vector<ColorMode>> groups{
        {ColorMode::contentType, ColorMode::owner},
        {ColorMode::lastModified, ColorMode::created},
        {ColorMode::caches, ColorMode::hiddenFromFinder, ColorMode::onDiskVsSize},
    };
    return groups;
}

ColorModeMenu::ColorModeMenu(MapModel& model, QWidget* parent)
    : QToolButton(parent), model_(model), menu_(new QMenu(this)) {
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setFont(Theme::font(Theme::TextStyle::caption));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QString::fromStdString(localized("What the map's colors show. Segment sizes are always the space taken.")));
    setAccessibleName(QString::fromStdString(localized("Color the map by")));
    bool first = true;
    for (const auto& section : sections()) {
        if (!first) menu_->addSeparator();
        first = false;
        for (const ColorMode mode : section) {
            QAction* item = menu_->addAction(ItemStyle::literalTitle(title(mode)));
            item->setCheckable(true);
            connect(item, &QAction::triggered, this, [this, mode] { choose(mode); });
            // The enum's value is the index, so the values have to stay within 0 to 6.
            actions_[static_cast<std::size_t>(mode)] = item;
        }
    }
    setMenu(menu_);
    connect(&model_, &MapModel::changed, this, &ColorModeMenu::refresh);
    refresh();
}

QAction& ColorModeMenu::action(ColorMode mode) const { return *actions_[static_cast<std::size_t>(mode)]; }

void ColorModeMenu::refresh() {
    const ColorMode current = model_.colorMode();
    for (const ColorMode mode : sablemere::kAllColorModes) {
        QAction& item = action(mode);
        item.setChecked(mode == current);
        // The current mode stays choosable even where the tree cannot show it; the others need a tree that can.
        item.setEnabled(mode == current || model_.isAvailable(mode));
    }
    const QString label = QString::fromStdString(title(current));
    setText(label);
    setAccessibleDescription(label);
    // The size hint follows the label's text, so a change of mode can make the button wider or
    // narrower.
    updateGeometry();
    update();
}

void ColorModeMenu::choose(ColorMode mode) {
    // Choosing the checked item leaves the mode as it is.
    if (mode == model_.colorMode()) {
        // The click has already toggled the item's check mark off, and with the mode unchanged
        // there is no call to the model to bring a refresh. The mark is put back here.
        refresh();
        return;
    }
    model_.setColorMode(mode);
}

// Rounded up so that a fraction of a pixel does not cut the label. With a line height of 15 and a
// label 60.4 wide, the sum is 16 + 15 + 4 + 60.4 = 95.4, so the hint is 96 wide and 8 + 15 = 23
// high.
QSize ColorModeMenu::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double icon = metrics.height();
    return QSize(int(std::ceil(horizontalPadding * 2 + icon + iconGap + metrics.horizontalAdvance(text()))),
                 int(std::ceil(verticalPadding * 2 + metrics.height())));
}

void ColorModeMenu::paintEvent(QPaintEvent*) {
    const Theme theme = Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor material = theme.regularMaterial();
    // A larger factor gives a darker colour, so a pressed button stands out more than one merely
    // under the pointer.
    if (isDown() || underMouse()) material = material.darker(isDown() ? 112 : 104);
    painter.setPen(Qt::NoPen);
    painter.setBrush(material);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QFontMetricsF metrics(font());
    const double icon = metrics.height();
    const double x = horizontalPadding;
    SymbolIcons::icon("paintpalette").paint(&painter, QRectF(x, (height() - icon) / 2, icon, icon).toRect());
    painter.setFont(font());
    painter.setPen(isEnabled() ? theme.primary() : theme.tertiary());
    // The text may use what sizeHint() reserved for it plus one pixel, so rounding does not elide
    // a label that fits.
    painter.drawText(QRectF(x + icon + iconGap, 0, width() - x - icon - iconGap, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text(), Qt::ElideRight, width() - x - icon - iconGap - horizontalPadding + 1));
}

}  // namespace ferrowind
