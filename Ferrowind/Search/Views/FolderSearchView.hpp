#pragma once
#include <memory>

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace ferrowind {

class AppModel;
class FolderSearchField;
class FolderSearchResults;
class FolderSearchSession;

/// The panel that stands in place of the list beside the map while a folder search is open: the search
/// field, the searched folder and the lens control, the results or what to do while there are none, a
/// status line, and Show in File Manager and Open Folder for the selected result. It follows the model's
/// open search and acts only through the model.
class FolderSearchView final : public QWidget {
    Q_OBJECT

public:
    explicit FolderSearchView(AppModel& model, QWidget* parent = nullptr);
    ~FolderSearchView() override;

    FolderSearchField& field() const { return *field_; }
    FolderSearchResults& results() const { return *results_; }
    /// Each part, for tests and the gallery.
    QLabel& scopeLabel() const { return *scope_; }
    QToolButton& lensButton() const { return *lens_; }
    QLabel& emptyTitle() const { return *emptyTitle_; }
    QLabel& emptyDetail() const { return *emptyDetail_; }
    QLabel& statusLabel() const { return *status_; }
    QPushButton& revealButton() const { return *reveal_; }
    QPushButton& openButton() const { return *open_; }
    QToolButton& closeButton() const { return *close_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followModel();
    void refresh();
    void showScope();
    void lensClicked();
    void openFolder();

    AppModel& model_;
    std::shared_ptr<FolderSearchSession> session_;
    FolderSearchField* field_ = nullptr;
    QToolButton* close_ = nullptr;
    QLabel* scope_ = nullptr;
    QString scopePath_;
    QToolButton* lens_ = nullptr;
    QStackedWidget* content_ = nullptr;
    FolderSearchResults* results_ = nullptr;
    QLabel* emptySymbol_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyDetail_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* reveal_ = nullptr;
    QPushButton* open_ = nullptr;
};

}  // namespace ferrowind
