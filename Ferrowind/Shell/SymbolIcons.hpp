#pragma once
#include <string_view>
#include <vector>

#include <QIcon>

namespace ferrowind {

/// The icons of the views, asked for by the symbol names the views were designed with ("folder",
/// "externaldrive.fill", "exclamationmark.triangle"). Each comes from the desktop's icon theme under its
/// freedesktop name; where the theme has none (or there is no theme at all) a drawn icon in the palette's
/// text colour stands in, so every symbol always shows something.
class SymbolIcons {
public:
    static QIcon icon(std::string_view symbol);
    /// The drawn stand-in alone, whatever the theme holds.
    static QIcon drawn(std::string_view symbol);
    /// The drawn stand-in in one colour, `size` pixels square.
    static QPixmap tinted(std::string_view symbol, const QColor& tint, int size);
    /// The freedesktop name of a symbol; empty for a symbol the table does not know.
    static std::string_view themeName(std::string_view symbol);
    /// Every symbol of the table, in its order.
    static std::vector<std::string_view> symbols();
    /// Whether the table knows the symbol.
    static bool knows(std::string_view symbol);
};

}  // namespace ferrowind
