#pragma once
#include <string>

#include <QWidget>

#include "Ferrowind/Model/ResultState.hpp"

class QLabel;

namespace ferrowind {

/// The toolbar's badge of unreadable items: a triangle, orange and filled when a setting could open some
/// of them, and their number ("?" when a saved scan does not know it).
class IssuesLabel : public QWidget {
    Q_OBJECT
public:
    explicit IssuesLabel(QWidget* parent = nullptr);

    void setIssues(const ResultState::ReadIssues& issues);
    const ResultState::ReadIssues& issues() const { return issues_; }

    static bool isProminent(const ResultState::ReadIssues& issues);
    /// The count shown beside the symbol; empty for `none`.
    static std::string countText(const ResultState::ReadIssues& issues);
    /// The hover help.
    static std::string summary(const ResultState::ReadIssues& issues);
    /// The accessibility value: the count, "0" or "unknown".
    static std::string accessibilityValue(const ResultState::ReadIssues& issues);

    QString shownCount() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    ResultState::ReadIssues issues_;
    QLabel* symbol_ = nullptr;
    QLabel* count_ = nullptr;
};

}  // namespace ferrowind
