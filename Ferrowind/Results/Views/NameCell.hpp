#pragma once
#include <optional>
#include <string>

#include <QColor>
#include <QMetaType>
#include <QRect>
#include <QString>

#include "Ferrowind/Model/ChildRow.hpp"
#include "Ferrowind/Results/AccessFix.hpp"

class QPainter;
class QPalette;
class QFontMetrics;

namespace ferrowind {

/// The name column of an item row: colour swatch, icon, name with its application, status, the mark of
/// a row that holds the selection, and, under the pointer, the button that shows the item in the file
/// manager. A value handed to the item delegate; the delegate reports clicks on its parts.
struct NameCell {
    ChildRow row;
    bool isHovered = false;
    bool containsSelection = false;
    std::optional<QColor> swatch;
    bool showsStatus = false;
    std::optional<AccessFix> accessFix;
    /// The item left its folder after the scan.
    bool isGone = false;
    /// Whether the row offers the reveal button (the view handles the click).
    bool canReveal = false;

    /// Where each part stands in a cell's rectangle; empty rectangles for parts not shown.
    struct Layout {
        QRect background;
        QRect swatch;
        QRect icon;
        QRect name;
        QRect warning;
        QRect status;
        QRect selectionMark;
        QRect reveal;
    };

    static constexpr int spacing = 6;
    static constexpr int iconSize = 16;
    static constexpr int symbolSize = 14;

    Layout layout(const QRect& rect, const QFontMetrics& metrics) const;
    void paint(QPainter& painter, const QRect& rect, const QPalette& palette, const QColor& accent) const;
    int widthHint(const QFontMetrics& metrics) const;

    /// The status word of the row (empty for an ordinary item).
    std::string statusWord() const;
    /// The platform-free name of the status symbol, if the row has one: another volume or still scanning.
    enum class StatusSymbol { none, externalDrive, hourglass };
    StatusSymbol statusSymbol() const;
    /// The explanation a warning shows: the item's status explanation, else its status word.
    std::string warningExplanation() const;

    /// The tooltip over the cell, part by part (empty: none).
    std::string toolTip(const QPoint& position, const QRect& rect, const QFontMetrics& metrics) const;
    std::string rowToolTip() const;
};

}  // namespace ferrowind

Q_DECLARE_METATYPE(ferrowind::NameCell)
