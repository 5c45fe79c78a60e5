#pragma once
#include <QPointer>
#include <QWidget>

#include "Ferrowind/Results/Views/ResultActions.hpp"

class QLabel;
class QSplitter;
class QToolButton;

namespace ferrowind {

class AppModel;
class FlagSheet;
class IssuesLabel;
class ResultNotices;

/// The screen of one result: the map beside the list (or the map alone in the compact layout) under the
/// notices, a toolbar with the title, the status line and the buttons, and the sheets the model opens.
/// The map pane and the list pane are made by the window and handed in.
class ResultView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumPaneWidth = 380;
    static constexpr int idealListWidth = 400;

    ResultView(AppModel& model, ResultActions actions, QWidget* mapPane, QWidget* listPane, QWidget* parent = nullptr);
    ~ResultView() override;

    QString title() const;
    /// A title for `QWidget::setWindowTitle`, where "[*]" would stand for the modified mark.
    static QString windowTitle(const QString& title);
    QString statusLine() const;
    QWidget* toolbar() const { return toolbar_; }
    bool isCompact() const { return compact_; }
    QSplitter* splitter() const { return splitter_; }

    QToolButton* backButton() const { return back_; }
    QToolButton* forwardButton() const { return forward_; }
    QToolButton* stopButton() const { return stop_; }
    QToolButton* rescanButton() const { return rescan_; }
    QToolButton* fullViewButton() const { return fullView_; }
    QToolButton* findButton() const { return find_; }
    /// The issues button of the layout on screen.
    QToolButton* issuesButton() const { return issues_; }

    QDialog* issuesSheet() const;
    QDialog* smallObjectsSheet() const;
    QDialog* sizeHelpSheet() const;
    QDialog* discrepancyHelpSheet() const;

    /// Reads the model again.
    void refresh();
    /// How often the view read the model again; tests count the refreshes a change causes.
    int refreshCount() const { return refreshCount_; }

signals:
    /// The window's title changed (a "[*]" in a name stays literal).
    void titleChanged(const QString& title);

private:
    void arrange();
    void followObjects();
    void refreshToolbar();
    void refreshSheets();
    std::string rootName() const;

    QPointer<AppModel> model_;
    ResultActions actions_;
    QPointer<QWidget> mapPane_;
    QPointer<QWidget> listPane_;
    bool compact_ = false;
    bool arranged_ = false;
    QWidget* toolbar_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
    QToolButton* stop_ = nullptr;
    QToolButton* rescan_ = nullptr;
    QToolButton* fullView_ = nullptr;
    QToolButton* find_ = nullptr;
    QToolButton* issues_ = nullptr;
    IssuesLabel* issuesLabel_ = nullptr;
    QWidget* body_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* listColumn_ = nullptr;
    QWidget* compactSlot_ = nullptr;
    ResultNotices* compactNotices_ = nullptr;
    ResultNotices* fullNotices_ = nullptr;
    FlagSheet* issuesSheet_ = nullptr;
    FlagSheet* smallObjectsSheet_ = nullptr;
    FlagSheet* sizeHelp_ = nullptr;
    FlagSheet* discrepancyHelp_ = nullptr;
    QString title_;
    std::vector<QMetaObject::Connection> followed_;
    int refreshCount_ = 0;
};

}  // namespace ferrowind
