#pragma once
#include <vector>

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace ferrowind {

class DailyScans;

/// The notes that ask the user to act for the daily snapshot, as wrapped captions; hidden while none is due.
class DailyScansNotes final : public QWidget {
public:
    explicit DailyScansNotes(DailyScans& daily, QWidget* parent = nullptr);

    const std::vector<QLabel*>& lines() const { return lines_; }

private:
    void refresh();

    QPointer<DailyScans> daily_;
    QVBoxLayout* column_ = nullptr;
    std::vector<QLabel*> lines_;
};

}  // namespace ferrowind
