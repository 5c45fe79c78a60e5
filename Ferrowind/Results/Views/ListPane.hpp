#pragma once
#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "Ferrowind/Results/Views/ResultActions.hpp"

class QFrame;
class QStackedWidget;

namespace ferrowind {

class AppModel;
class ChangesTable;
class ChildrenTable;
class ElidedLabel;
class FolderSearchSession;
class ListHeader;
class NoComparisonYet;
class NotComparedNote;
class ParentRow;

/// The column beside the map: the header, the row up to the parent folder, the folder's contents or its
/// changes, and a footer that sums the list up. An open folder search takes the whole pane.
class ListPane : public QWidget {
    Q_OBJECT
public:
    /// Makes the view of an open folder search; the pane owns what it returns while the search is open.
    using FolderSearchView = std::function<QWidget*(AppModel&, const std::shared_ptr<FolderSearchSession>&)>;

    ListPane(AppModel& model, ResultActions actions, QWidget* parent = nullptr);
    ~ListPane() override;

    /// Without it, the pane stays as it is while a search is open.
    void setFolderSearchView(FolderSearchView make);

    /// Reads the model again.
    void refresh();
    /// How often the view read the model again; tests count the refreshes a change causes.
    int refreshCount() const { return refreshCount_; }

    ListHeader& header() const { return *header_; }
    ParentRow& parentRow() const { return *parentRow_; }
    ChildrenTable& childrenTable() const { return *children_; }
    ChangesTable& changesTable() const { return *changes_; }
    NoComparisonYet& noComparison() const { return *noComparison_; }
    ElidedLabel& footerText() const { return *footer_; }
    NotComparedNote& notComparedNote() const { return *note_; }
    /// The list on screen: the children table, the changes table or the empty "Changes" page.
    QWidget* shownList() const;
    /// The folder search's view while one is shown.
    QWidget* folderSearchView() const { return search_; }

private:
    void refreshSearch();
    void refreshChanges();
    void refreshDatedListing();
    void followSession();
    void showChangesMenu(const QPoint& position);

    QPointer<AppModel> model_;
    ResultActions actions_;
    FolderSearchView makeSearch_;
    std::weak_ptr<FolderSearchSession> shownSearch_;
    QStackedWidget* stack_;
    QWidget* main_;
    QWidget* search_ = nullptr;
    ListHeader* header_;
    ParentRow* parentRow_;
    QFrame* parentDivider_;
    QStackedWidget* lists_;
    ChildrenTable* children_;
    ChangesTable* changes_;
    NoComparisonYet* noComparison_;
    ElidedLabel* footer_;
    NotComparedNote* note_;
    QMetaObject::Connection listing_;
    int refreshCount_ = 0;
};

}  // namespace ferrowind
