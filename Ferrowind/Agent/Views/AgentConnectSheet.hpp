#pragma once
#include <string>
#include <vector>

#include <QDialog>

class QLabel;
class QPushButton;

namespace ferrowind {

class AppModel;

/// Shows how to hand Ferrowind to a coding agent or a terminal: a request for the agent and a command that
/// links the tool into the search path, each selectable and with a button that copies it. Closing the sheet
/// clears the model's `showsAgentConnect`.
class AgentConnectSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 600;

    /// The entries name the executable at `executablePath`; this program's own by default.
    explicit AgentConnectSheet(AppModel* model, QWidget* parent = nullptr, std::string executablePath = {});

    /// The entries' selectable texts and copy buttons, in order.
    const std::vector<QLabel*>& texts() const { return texts_; }
    const std::vector<QPushButton*>& copyButtons() const { return copyButtons_; }

    /// This program's executable, links resolved.
    static std::string ownExecutablePath();

private:
    std::vector<QLabel*> texts_;
    std::vector<QPushButton*> copyButtons_;
};

}  // namespace ferrowind
