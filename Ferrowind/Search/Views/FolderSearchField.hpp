#pragma once
#include <cstdint>
#include <memory>

#include <QLineEdit>
#include <QPointer>

namespace ferrowind {

class AppModel;
class FolderSearchSession;

/// The search field of the folder search: every edit by the user searches, showing the session's query
/// never does. Down and Return move into the results (Return opens a selected folder) and are always
/// taken, so the field never acts on them itself.
class FolderSearchField final : public QLineEdit {
    Q_OBJECT

public:
    explicit FolderSearchField(AppModel& model, QWidget* parent = nullptr);

    /// Follows the session: its query, and its requests for the keyboard focus.
    void setSession(std::shared_ptr<FolderSearchSession> session);
    /// The table that Down and Return move the focus to.
    void setResultsTable(QWidget* table) { table_ = table; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void follow();
    void moveIntoResults();

    AppModel& model_;
    std::shared_ptr<FolderSearchSession> session_;
    QPointer<QWidget> table_;
    /// -1 at first, so that the field takes the focus when it is first shown.
    std::int64_t focusRequest_ = -1;
    bool showingQuery_ = false;
};

}  // namespace ferrowind
