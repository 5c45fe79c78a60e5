#pragma once
#include <functional>
#include <memory>

#include <QMetaObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include "Ferrowind/Sources/OpenPanelRequest.hpp"

class QAction;
class QStackedWidget;
class QToolBar;

namespace ferrowind {

class AccessSheetPresenter;
class AgentConnectSheet;
class AlertEditor;
class AlertPresenter;
class AppMapModel;
class AppModel;
class ChartPane;
class ListPane;
class ResultView;
class RootFailureView;
class ScanProgressView;
class StartView;
struct VolumeEntry;

/// The root view of the main window: shows the start screen, the scan's progress, the page of an
/// unreadable root or the result, as the model's state asks; keeps the window's minimum and compact size
/// and the tool bar's button in step with the model; presents the model's alert; and reports its width to
/// the side-panel layout.
class ContentView final : public QWidget {
    Q_OBJECT

public:
    enum class Page { start, progress, failure, result };

    /// What the window asks of the application beyond the model.
    struct Actions {
        std::function<void()> chooseFolder;
        std::function<void(const VolumeEntry&)> showVolume;
        std::function<void()> rescan;
        std::function<void()> clearHistory;
        /// Resizes the window between the compact and the full layout, with its minimum content size.
        std::function<void(bool compact, QSize minimum)> size;
    };

    ContentView(AppModel& model, Actions actions, QWidget* parent = nullptr);
    ~ContentView() override;

    /// The page for the model's state: the start screen without a source or with the disk list in front,
    /// then a result (or a running scan's preview), then an unreadable root while no scan runs, else the
    /// progress page.
    static Page page(bool hasSource, bool showsDiskList, bool hasResult, bool hasRootFailure, bool scanRuns);
    static QSize minimumContentSize(bool compact);

    Page currentPage() const { return page_; }
    /// How often the view read the model again; tests count the refreshes a change causes.
    int refreshCount() const { return refreshCount_; }
    /// The tool bar with its one button; the window places it.
    QToolBar& toolBar() const { return *toolBar_; }
    QAction& toolBarAction() const { return *toolBarAction_; }
    StartView& startView() const { return *start_; }
    ScanProgressView& progressView() const { return *progress_; }
    RootFailureView& failureView() const { return *failure_; }
    ChartPane& chartPane() const { return *chart_; }
    ResultView& resultView() const { return *result_; }
    /// The list beside the map in the full layout.
    ListPane& listPane() const { return *list_; }
    AlertPresenter& alerts() const { return *alerts_; }
    /// The Connect an Agent sheet while the model shows it, else null.
    AgentConnectSheet* agentConnectSheet() const;
    AccessSheetPresenter& accessSheet() const { return *accessSheet_; }
    /// The alert editor while the space watch holds a draft for the window, else null.
    AlertEditor* alertEditor() const;
    /// The title the window shows: "Ferrowind", or the open source's name.
    QString navigationTitle() const;

    /// Lays a panel over the content at its top-leading corner (the sidebar, while panels are shown) or its
    /// top-trailing corner (the inspector, while a result is shown), as tall as the content and as wide as
    /// the panel makes itself; the content keeps a band of the panel's resting width free (pinned or folded
    /// to its rail), so that a panel opened by hovering covers the content instead of pushing it. The view
    /// takes the panel over; a later call replaces the one before, null removes it.
    void setSidebar(QWidget* panel);
    void setInspector(QWidget* panel);
    QWidget* sidebar() const { return sidebar_; }
    QWidget* inspector() const { return inspector_; }
    /// Source open, disk list not in front, not compact.
    bool showsPanels() const;
    static constexpr int pinnedSidebarWidth = 248;
    static constexpr int pinnedInspectorWidth = 290;
    static constexpr int railWidth = 64;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followScan();
    void refresh();
    void followAgentConnect();
    void placePanel(QWidget*& slot, QWidget* panel);
    void arrangePanels();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void followWindowDraft();

    AppModel& model_;
    Actions actions_;
    std::unique_ptr<AppMapModel> map_;
    QStackedWidget* pages_;
    StartView* start_;
    ScanProgressView* progress_;
    RootFailureView* failure_;
    ChartPane* chart_;
    ListPane* list_;
    ResultView* result_;
    QWidget* sidebar_ = nullptr;
    QWidget* inspector_ = nullptr;
    QWidget* sidebarBand_;
    QWidget* inspectorBand_;
    QToolBar* toolBar_;
    QAction* toolBarAction_;
    AlertPresenter* alerts_ = nullptr;
    QPointer<AgentConnectSheet> agentConnect_;
    AccessSheetPresenter* accessSheet_ = nullptr;
    QPointer<AlertEditor> alertEditor_;
    Page page_ = Page::start;
    QMetaObject::Connection preview_;
    int refreshCount_ = 0;
};

}  // namespace ferrowind
