#pragma once
#include <functional>
#include <string>
#include <vector>

#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace ferrowind {

class AppModel;

/// The rules that are exceeded now, one clickable row each with the rule's sentence and its reading, then a
/// divider; nothing at all while none is exceeded. A click anywhere in a row opens the rule's place.
class ExceededAlerts final : public QWidget {
public:
    ExceededAlerts(AppModel& model, std::function<void(const std::string& path)> open, QWidget* parent = nullptr);

    const std::vector<QAbstractButton*>& rows() const { return rows_; }

private:
    void refresh();

    AppModel& model_;
    std::function<void(const std::string&)> open_;
    QVBoxLayout* column_ = nullptr;
    std::vector<QAbstractButton*> rows_;
    QWidget* divider_ = nullptr;
};

}  // namespace ferrowind
