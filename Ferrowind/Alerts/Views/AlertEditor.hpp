#pragma once
#include "Ferrowind/Platform/UserDefaults.hpp"
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QDialog>

#include "Ferrowind/Alerts/AlertEditorContent.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "SablemereCore/History/AlertReading.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace ferrowind {

class AlertDraft;
class AppModel;
class DailySnapshotSwitch;

/// The sheet in which the user sets the alert rules of one place: a row per rule with its switch, threshold
/// and the place's reading now, and Cancel or Save. It edits the draft in place; Save hands the draft's
/// conditions to the space watch, and `close` (which clears the presenter's draft) ends the sheet.
///
/// The readings under the rows are measured by the space watch in the background, one measuring at a time: rows
/// changed meanwhile are measured once it ends. Until a row's own reading is in, it shows one of the same kind
/// (measured for another threshold, or the stored rule's), so that typing a threshold does not flicker.
class AlertEditor final : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 500;

    struct RowWidgets {
        QCheckBox* toggle = nullptr;
        QLineEdit* field = nullptr;
        QComboBox* period = nullptr;
        QLabel* reading = nullptr;
    };

    AlertEditor(AppModel& model, std::shared_ptr<AlertDraft> draft, std::function<void()> close,
                QWidget* parent = nullptr);
    ~AlertEditor() override;

    /// A presenter's sheet for its draft now: `shown` (if any) goes without clearing the draft that comes
    /// next, and a sheet opens on `parent` while `draft` is set. Returns the sheet on screen.
    static AlertEditor* present(AlertEditor* shown, AppModel& model, std::shared_ptr<AlertDraft> draft,
                                std::function<void()> close, QWidget* parent);

    const AlertEditorContent& content() const { return content_; }
    const std::vector<RowWidgets>& rows() const { return rows_; }
    /// The rows' readings are being measured.
    bool isMeasuring() const { return static_cast<bool>(measuring_); }
    QPushButton* primaryButton() const { return primary_; }
    QPushButton* cancelButton() const { return cancel_; }
    /// The offer of the daily snapshot; hidden while it does not apply.
    DailySnapshotSwitch* dailySection() const { return daily_; }

    /// Tells, in a box on the window of `over`, that a change of the rules could not be stored. Returns the
    /// box, which deletes itself when closed.
    static QMessageBox* presentNotSaved(AppModel& model, QWidget& over);
    /// Says that the rules are set but wait for another process's lock to be stored.
    static QMessageBox* presentPending(AppModel& model, const UserDefaults::Written::Pending& pending, QWidget& over);

private:
    void refresh();
    /// Measures the rows' rules unless every one has its reading, or a measuring is under way.
    void measureReadings();
    /// The reading a row's rule shows now: its own once measured, else a stand-in of the same kind.
    std::optional<sablemere::AlertReading> readingOf(const sablemere::SpaceAlert& rule) const;
    void save();
    QWidget* makeRow(const AlertEditorContent::Row& row, QWidget* parent);

    AppModel& model_;
    std::shared_ptr<AlertDraft> draft_;
    std::function<void()> close_;
    AlertEditorContent content_;
    std::vector<RowWidgets> rows_;
    QPushButton* primary_ = nullptr;
    QPushButton* cancel_ = nullptr;
    DailySnapshotSwitch* daily_ = nullptr;
    /// The conditions of the latest measuring with their readings, in the rows' order.
    std::vector<std::pair<sablemere::SpaceAlert::Condition, sablemere::AlertReading>> measured_;
    WorkHandle measuring_;
};

}  // namespace ferrowind
