#pragma once
#include <functional>

#include <QWidget>

#include "Ferrowind/Map/ContentBarFigures.hpp"

class QLabel;
class QToolButton;

namespace ferrowind {

class AppModel;
class ContentBarLegend;

/// The strip under the map: where the bytes of the shown node go in the colour mode in force, one segment
/// per colour group sized by bytes, and at a volume's root the used space the scan did not account for and
/// the free space. A header names the volume's used space or the mode; the legend under the bar names the
/// colours. Pointing at a group highlights it on the map; clicking it lists that group's largest folders.
class ContentBar final : public QWidget {
    Q_OBJECT

public:
    /// What the bar asks beyond the model: the folder search of a group's largest folders.
    struct Actions {
        std::function<void(const sablemere::ColorGroup&)> listLargestFolders;
        std::function<bool()> canFindFolders;
    };

    ContentBar(AppModel& model, Actions actions, QWidget* parent = nullptr);

    /// The figures as the model has them now, for the appearance of this bar.
    ContentBarFigures figures() const;
    /// The pointer entered (or left) a group's segment or legend entry.
    static void hoverGroup(AppModel& model, const sablemere::ColorGroup& group, bool isHovering);
    /// "Entire volume", "Folder", or the folders a partial scan may read; empty without a source.
    QString scopeHelp() const;
    QString headerText() const;
    /// "Scanned <age>" in the date modes for a result not from today; empty otherwise.
    QString scannedText() const;
    bool showsWhyTotalsDiffer() const;
    QString accessibleLabel() const;
    QString accessibleValue() const;
    ContentBarLegend& legend() const { return *legend_; }
    /// The bar's strip, which draws the segments.
    QWidget& strip() const { return *strip_; }
    void refresh();
    /// How often the view read the model again; tests count the refreshes a change causes.
    int refreshCount() const { return refreshCount_; }

private:
    AppModel& model_;
    Actions actions_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* used_;
    QLabel* of_;
    QLabel* scanned_;
    QToolButton* why_;
    QWidget* strip_;
    ContentBarLegend* legend_;
    int refreshCount_ = 0;
};

}  // namespace ferrowind
