#pragma once
#include <string>

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include "Ferrowind/HistoryViews/ChangeLabel.hpp"
#include "Ferrowind/Map/HSBColor.hpp"

class QLabel;

namespace ferrowind {

/// The shared look of item rows, help rows and warnings: secondary text, caption and callout fonts, and
/// tooltips that show names from disk literally.
struct ItemStyle {
    ItemStyle() = delete;

    static QColor color(const HSBColor& color);
    static QColor secondaryColor(const QPalette& palette);
    static QColor separatorColor(const QPalette& palette);
    /// The arrow of a change label: the map's red for growth, its green for a loss.
    static QColor changeTint(ChangeLabel::Tint tint);
    static void setSecondary(QLabel* label);
    static QFont captionFont(const QFont& base);
    static QFont calloutFont(const QFont& base);
    /// Digits of one width, so that numbers in a column line up.
    static QFont monospacedDigits(const QFont& base);
    /// A tooltip that Qt never reads as markup: a name like "<b>x</b>" shows as written. Empty stays empty
    /// (no tooltip).
    static QString plainToolTip(const std::string& text);
    static QString plainToolTip(const QString& text);
    /// A menu or button title: "&" doubled, so that it shows instead of marking a shortcut key. Every text a
    /// widget reads shortcut keys from (menu items, buttons, check boxes, tabs, tool bar actions) goes through
    /// it: names from disk, disk titles and translations may hold "&". Not for labels, tooltips or window
    /// titles, which show "&&" as two.
    static QString literalTitle(const QString& text);
    static QString literalTitle(const std::string& text);
};

}  // namespace ferrowind
