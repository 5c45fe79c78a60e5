#pragma once
#include <string>

#include <QMetaType>
#include <QRect>

#include "SablemereCore/Scan/NodeKind.hpp"

class QFontMetrics;
class QPainter;
class QPalette;

namespace ferrowind {

/// The folder cell of a search result: icon, name with the owning application or owner chain, the path,
/// a warning mark for a folder holding an item the user could allow reading, and the copy button of the
/// hovered row. A value handed to the delegate.
struct SearchResultCell {
    std::string name;
    /// Shown after the name in the secondary colour; empty for none.
    std::string ownerText;
    /// The path with the home folder written "~".
    std::string path;
    sablemere::NodeKind kind = sablemere::NodeKind::directory;
    /// The short status; empty for an ordinary folder.
    std::string status;
    bool showsWarning = false;
    bool isCopyRevealed = false;
    bool isCopied = false;

    struct Layout {
        QRect icon;
        QRect name;
        QRect status;
        QRect copy;
        QRect path;
    };
    static constexpr int rowHeight = 46;

    static Layout layout(const QRect& rect, const QFontMetrics& nameMetrics, const QFontMetrics& pathMetrics);
    /// "<status> · <path>", or the path alone.
    std::string toolTip() const;
    void paint(QPainter& painter, const QRect& rect, const QPalette& palette) const;
};

}  // namespace ferrowind

Q_DECLARE_METATYPE(ferrowind::SearchResultCell)
