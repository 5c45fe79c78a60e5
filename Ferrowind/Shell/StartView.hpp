#pragma once
#include <functional>
#include <map>
#include <string>

#include <QScrollArea>

#include "Ferrowind/Shell/VolumeCard.hpp"

class QGridLayout;
class QLabel;
class QPushButton;

namespace ferrowind {

class AppModel;

/// The first screen of the main window: a card per mounted volume that scans or shows that disk, and a
/// folder instead of a whole disk. Shown while no source is open or the disk list is in front. Cards are
/// kept by mount path and updated in place.
class StartView final : public QScrollArea {
    Q_OBJECT

public:
    /// What the cards and the folder button ask of the application.
    struct Actions {
        std::function<void()> chooseFolder;
        std::function<void(const VolumeEntry&)> showVolume;
        std::function<void(const VolumeEntry&)> forgetAccess;
        std::function<void(const VolumeEntry&)> allowWholeDisk;
        std::function<void(const VolumeEntry&)> alert;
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

    AppModel& model_;
    Actions actions_;
    QWidget* stack_;
    QWidget* grid_;
    QGridLayout* gridLayout_;
    QWidget* noDisks_;
    QPushButton* chooseFolder_;
    std::map<std::string, VolumeCard*> cards_;
    std::vector<std::string> order_;
    int columns_ = 0;
    int refreshCount_ = 0;
};

}  // namespace ferrowind
