#pragma once
#include <functional>

#include <QWidget>

#include "Ferrowind/Inspector/InspectorContent.hpp"
#include "SablemereCore/Scan/InaccessibleSummary.hpp"

class QLabel;
class QPushButton;

namespace ferrowind {

class InaccessibleHelp;

/// The content of "Couldn't read everything": what the tree could not read, with the help on it and the
/// issues list; or, for a saved result, what it knows of its unread items and a rescan.
class InspectorUnreadable final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> showIssues;
        std::function<void()> rescan;
    };

    explicit InspectorUnreadable(Actions actions, QWidget* parent = nullptr);

    void setUnreadable(const InspectorContent::Unreadable& unreadable, const sablemere::InaccessibleSummary& summary);

    QLabel* textLabel() const { return text_; }
    QPushButton* issuesButton() const { return issues_; }
    QPushButton* rescanButton() const { return rescan_; }
    InaccessibleHelp* help() const { return help_; }

private:
    Actions actions_;
    QLabel* text_;
    InaccessibleHelp* help_;
    QPushButton* issues_;
    QPushButton* rescan_;
};

}  // namespace ferrowind
