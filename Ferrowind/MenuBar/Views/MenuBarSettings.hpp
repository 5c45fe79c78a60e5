#pragma once
#include <array>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "Ferrowind/MenuBar/MenuBarSettingsContent.hpp"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QVBoxLayout;

namespace ferrowind {

class AppModel;
class DailyScans;

/// The tray tab of the settings: whether the tray item shows, a preview of it now, which disks it covers,
/// how it shows several and which figures. Every control writes the daily snapshots' style at once.
class MenuBarSettings final : public QWidget {
public:
    static constexpr int formWidth = 560;
    static constexpr int minimumFormHeight = 600;
    static constexpr int diskRowIndent = 20;

    MenuBarSettings(AppModel& model, DailyScans& daily, QWidget* parent = nullptr);

    const MenuBarSettingsContent& content() const { return content_; }
    QCheckBox* showToggle() const { return show_; }
    QLabel* preview() const { return preview_; }
    QLabel* footer() const { return footer_; }
    /// "All disks", "Physical disks, without disk images", "Chosen disks".
    QRadioButton* choiceButton(MenuBarSettingsContent::DiskChoice choice) const;
    /// One per listed disk while the style names chosen disks; the disk's name is the toggle's accessible
    /// name and stands in a label beside it, after the disk's number badge.
    const std::vector<QCheckBox*>& diskToggles() const { return diskToggles_; }
    /// The row of a toggle in `diskToggles()`: the toggle, the badge when the disk has a number, the name.
    QWidget* diskRow(std::size_t index) const { return diskRowWidgets_.at(index); }
    QComboBox* layoutPicker() const { return layout_; }
    QCheckBox* figureToggle(MenuBarSettingsContent::Figure figure) const;
    QWidget* disksSection() const { return disksSection_; }
    QWidget* figuresSection() const { return figuresSection_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshPreview();
    void rebuildDiskRows();
    void write(const sablemere::MenuBarStyle& style);

    AppModel& model_;
    QPointer<DailyScans> daily_;
    MenuBarSettingsContent content_;
    QCheckBox* show_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* footer_ = nullptr;
    QWidget* disksSection_ = nullptr;
    QWidget* figuresSection_ = nullptr;
    QButtonGroup* choices_ = nullptr;
    QVBoxLayout* diskRows_ = nullptr;
    std::vector<QCheckBox*> diskToggles_;
    std::vector<QWidget*> diskRowWidgets_;
    std::vector<MenuBarSettingsContent::DiskRow> shownRows_;
    QComboBox* layout_ = nullptr;
    std::array<QCheckBox*, 3> figures_{};
};

}  // namespace ferrowind
