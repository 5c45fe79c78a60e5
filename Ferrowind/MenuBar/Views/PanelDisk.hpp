#pragma once
#include <functional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "Ferrowind/MenuBar/PanelDiskContent.hpp"

class QLabel;

namespace ferrowind {

class AppModel;
class CopyPathButton;
class PanelRow;

/// One disk in the tray panel: a clickable row with its name, free space, capacity bar, changes and the age of
/// its last snapshot, then the places that grew most, each clickable with a copy control while hovered.
class PanelDisk final : public QWidget {
public:
    PanelDisk(AppModel& model, PanelDiskContent content, std::function<void()> open,
              std::function<void(const std::string& path)> openPlace, QWidget* parent = nullptr);

    const PanelDiskContent& content() const { return content_; }
    PanelRow& diskRow() const { return *diskRow_; }
    const std::vector<PanelRow*>& placeRows() const { return placeRows_; }
    const std::vector<CopyPathButton*>& copyButtons() const { return copyButtons_; }

private:
    QWidget* makeDiskLabel();
    QWidget* makePlaceLine(const PanelDiskContent::Place& place, const std::function<void(const std::string&)>& openPlace);
    void refreshHover();

    QPointer<AppModel> model_;
    PanelDiskContent content_;
    PanelRow* diskRow_ = nullptr;
    std::vector<PanelRow*> placeRows_;
    std::vector<CopyPathButton*> copyButtons_;
};

}  // namespace ferrowind
