#pragma once
#include <cstdint>
#include <optional>

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace ferrowind {

class DailyScans;
class DailyScansNotes;

/// The daily snapshot's settings in one group: its switch, what it does, what the history costs, the tray
/// item's toggle and the notes. Every change goes through the daily snapshots, which store it.
class DailyScansToggle final : public QWidget {
public:
    DailyScansToggle(DailyScans& daily, std::optional<std::int64_t> dayBytes, QWidget* parent = nullptr);

    void setDayBytes(std::optional<std::int64_t> dayBytes);

    QCheckBox* enabledSwitch() const { return switch_; }
    QLabel* explanation() const { return explanation_; }
    /// Hidden without the day's size.
    QLabel* cost() const { return cost_; }
    QCheckBox* menuBarToggle() const { return menuBarToggle_; }
    DailyScansNotes* notes() const { return notes_; }

private:
    void refresh();

    QPointer<DailyScans> daily_;
    std::optional<std::int64_t> dayBytes_;
    QCheckBox* switch_ = nullptr;
    QLabel* explanation_ = nullptr;
    QLabel* cost_ = nullptr;
    QCheckBox* menuBarToggle_ = nullptr;
    DailyScansNotes* notes_ = nullptr;
};

}  // namespace ferrowind
