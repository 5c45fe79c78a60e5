#pragma once
#include <functional>
#include <map>
#include <string>

#include <QPointer>
#include <QScrollArea>

#include "Ferrowind/Shell/Views/VolumeCard.hpp"

class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ferrowind {

class AppModel;
class DailyScans;
class DailyScansToggle;

/// The first screen of the main window: a card per mounted volume that scans or shows that disk, a folder
/// instead of a whole disk, and the daily snapshots' switch while the model has them. Shown while no source
/// is open or the disk list is in front. Cards are kept by mount path and updated in place; a card's "Alert
/// When Full…" hands the space watch a draft of that disk's rules, which the window shows in its editor.
class StartView final : public QScrollArea {
    Q_OBJECT

public:
    /// What the cards and the folder button ask of the application.
    struct Actions {
        std::function<void()> chooseFolder;
        std::function<void(const VolumeEntry&)> showVolume;
        std::function<void(const VolumeEntry&)> forgetAccess;
        std::function<void(const VolumeEntry&)> allowWholeDisk;
    };

    StartView(AppModel& model, Actions actions, QWidget* parent = nullptr);

    /// Columns for a measured width and a number of volumes: about 300 points a column, at most 3.
    static int columns(double measuredWidth, std::size_t volumeCount);
    /// The card of one volume as the model has it now.
    VolumeCard::Content cardContent(const VolumeEntry& volume) const;

    int columnCount() const { return columns_; }
    /// The cards in the order shown.
    std::vector<VolumeCard*> cards() const;
    QPushButton& chooseFolderButton() const { return *chooseFolder_; }
    /// The daily snapshots' switch; null while the model has no daily snapshots.
    DailyScansToggle* dailyToggle() const;
    /// The width the page's content may take.
    int pageMaximumWidth() const;
    bool showsNoDisks() const;

    /// How often the view read the model again; tests count the refreshes a change causes.
    int refreshCount() const { return refreshCount_; }
protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void arrange();
    void followDailyScans();

    AppModel& model_;
    Actions actions_;
    QWidget* stack_;
    QWidget* grid_;
    QGridLayout* gridLayout_;
    QWidget* noDisks_;
    QPushButton* chooseFolder_;
    QVBoxLayout* dailyRow_;
    QPointer<DailyScansToggle> dailyToggle_;
    /// The daily snapshots the switch was made for.
    QPointer<DailyScans> toggleDaily_;
    std::map<std::string, VolumeCard*> cards_;
    std::vector<std::string> order_;
    int columns_ = 0;
    int refreshCount_ = 0;
};

}  // namespace ferrowind
