/*
 * Paints the symbols listed by SymbolIcons as one grid, each at two sizes with its name beside it,
 * and registers the sheet in both appearances. The widget has no children or layout, so the
 * picture size is worked out separately from the same cell sizes.
 */
#include "Gallery/GalleryState.hpp"

#include "Ferrowind/Widgets/SymbolIcons.hpp"

#include <QPainter>

namespace ferrowind::gallery {

namespace {

/// Every symbol's drawn stand-in at the sizes the views use, with its name.
class SymbolSheet final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        const auto symbols = SymbolIcons::symbols();
        constexpr int columns = 4, cellWidth = 240, cellHeight = 34;
        painter.setPen(palette().color(QPalette::WindowText));
        QFont font = painter.font();
        font.setPixelSize(11);
        painter.setFont(font);
        for (std::size_t i = 0; i < symbols.size(); ++i) {
            const int x = 8 + static_cast<int>(i % columns) * cellWidth;
            const int y = 8 + static_cast<int>(i / columns) * cellHeight;
            const QIcon icon = SymbolIcons::icon(symbols[i]);
            icon.paint(&painter, QRect(x, y + 5, 16, 16));
            icon.paint(&painter, QRect(x + 22, y + 1, 24, 24));
            painter.drawText(QRect(x + 52, y, cellWidth - 56, 26), Qt::AlignVCenter | Qt::AlignLeft,
                             QString::fromLatin1(symbols[i].data(), static_cast<qsizetype>(symbols[i].size())));
        }
    }
};

// Repeats the grid of paintEvent, so the two change together: 976 is 8 + 4 * 240 + 8, and (count +
// 3) / 4 rounds the rows up. Ten symbols need 3 rows and a height of 110.
const bool registered = addInBothAppearances("symbol-icons", QSize(976, 8 + static_cast<int>((SymbolIcons::symbols().size() + 3) / 4) * 34), [](Fixtures&) {
    return std::make_unique<SymbolSheet>();
});

}  // namespace

}  // namespace ferrowind::gallery
