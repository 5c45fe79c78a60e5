#pragma once
#include <string_view>
#include <vector>

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

namespace ferrowind {

/// The icons and small glyphs of the views, asked for by the symbol names the views were designed with
/// ("folder", "externaldrive.fill", "exclamationmark.triangle"). The one place symbols are drawn: `icon`
/// takes the desktop's icon theme under the freedesktop name and falls back to the drawn symbol, so every
/// symbol always shows something; the drawn forms keep the tint of the text beside them on every desktop.
class SymbolIcons {
public:
    static QIcon icon(std::string_view symbol);
    /// The drawn symbol alone, whatever the theme holds, in the palette's text colour (so it follows dark mode).
    static QIcon drawn(std::string_view symbol);
    /// The drawn symbol in `tint`, at any size; with a valid `fill`, its closed outlines are filled with it.
    static QIcon drawn(std::string_view symbol, const QColor& tint, const QColor& fill = {});
    /// The drawn symbol in one colour, `size` pixels square.
    static QPixmap tinted(std::string_view symbol, const QColor& tint, int size);
    /// Draws the symbol in `tint` into the square centred in `rect` (the painter's state is kept).
    static void paint(QPainter& painter, std::string_view symbol, const QRectF& rect, const QColor& tint,
                      const QColor& fill = {});
    /// The freedesktop name of a symbol; empty for a symbol the table does not know.
    static std::string_view themeName(std::string_view symbol);
    /// Every symbol of the table, in its order.
    static std::vector<std::string_view> symbols();
    /// Whether the table knows the symbol.
    static bool knows(std::string_view symbol);
};

}  // namespace ferrowind
