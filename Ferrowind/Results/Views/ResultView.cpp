/*
 * Frames the map and the list with a toolbar, a title, a status line and notices, and moves the
 * same map pane between a compact and a full layout. Model and navigator signals lead to
 * `refresh`, which first settles the layout through `arrange`, then writes the title and status
 * and ends with `refreshToolbar`. `followObjects` links the current session and scan before it
 * refreshes. The four sheets follow the model on a path of their own, `refreshSheets`.
 */
#include "Ferrowind/Results/Views/ResultView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Results/ResultTitles.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Results/Views/FlagSheet.hpp"
#include "Ferrowind/Results/Views/HelpSheet.hpp"
#include "Ferrowind/Results/Views/IssuesLabel.hpp"
#include "Ferrowind/Results/Views/IssuesSheet.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Results/Views/ResultNotices.hpp"
#include "Ferrowind/Results/Views/SmallObjectsSheet.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

namespace {

QToolButton* toolButton(QWidget* parent, const char* title, const char* symbol, const char* help) {
    auto* button = new QToolButton(parent);
    button->setText(ItemStyle::literalTitle(QString::fromStdString(localized(title))));
    button->setIcon(SymbolIcons::icon(symbol));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setToolTip(ItemStyle::plainToolTip(localized(help)));
    button->setAccessibleName(QString::fromStdString(localized(title)));
    return button;
}

// Returns a copy, so the caller's result stays the same while it is in use. It is empty when the
// model has neither state.
std::optional<ResultState> shownResult(const AppModel& model) {
    if (const auto* state = model.resultState()) return *state;
    return model.currentResultState();
}

}  // namespace

// Either pane may be null and is then left out. The list pane is placed here for good, the map
// pane in `arrange`, which the first refresh at the end of the constructor reaches.
ResultView::ResultView(AppModel& model, ResultActions actions, QWidget* mapPane, QWidget* listPane, QWidget* parent)
    : QWidget(parent), model_(&model), actions_(std::move(actions)), mapPane_(mapPane), listPane_(listPane) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    toolbar_ = new QWidget(this);
    auto* bar = new QHBoxLayout(toolbar_);
    bar->setContentsMargins(8, 4, 8, 4);
    bar->setSpacing(4);
    back_ = toolButton(toolbar_, "Back", "chevron.backward", "Show the folder you were in before");
    forward_ = toolButton(toolbar_, "Forward", "chevron.forward", "Show the folder you went back from");
    bar->addWidget(back_);
    bar->addWidget(forward_);
    // Qt windows have no subtitle: the title and the status line stand together in the toolbar.
    auto* titles = new QWidget(toolbar_);
    auto* titleStack = new QVBoxLayout(titles);
    titleStack->setContentsMargins(6, 0, 6, 0);
    titleStack->setSpacing(0);
    titleLabel_ = new QLabel(titles);
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setFont(Theme::font(Theme::TextStyle::headline, Theme::Weight::semibold));
    statusLabel_ = new QLabel(titles);
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setFont(Theme::font(Theme::TextStyle::caption));
    ItemStyle::setSecondary(statusLabel_);
    // The ignored width keeps a long title from forcing the window wider; the labels take what the
    // stretch of 1 leaves them.
    for (QLabel* label : {titleLabel_, statusLabel_}) label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleStack->addWidget(titleLabel_);
    titleStack->addWidget(statusLabel_);
    bar->addWidget(titles, 1);
    stop_ = toolButton(toolbar_, "Stop", "stop.circle", "Stop scanning");
    rescan_ = toolButton(toolbar_, "Rescan", "arrow.clockwise", "Scan this source again");
    fullView_ = toolButton(toolbar_, "Full View", "arrow.up.left.and.arrow.down.right",
                           "Show the list and the details next to the map");
    find_ = toolButton(toolbar_, "Find Folders", "magnifyingglass", "Find folders by name (\u2318F)");
    issues_ = new QToolButton(toolbar_);
    issues_->setAutoRaise(true);
    issues_->setAccessibleName(QString::fromStdString(localized("Issues")));
    auto* issuesLayout = new QHBoxLayout(issues_);
    issuesLayout->setContentsMargins(6, 2, 6, 2);
    issuesLabel_ = new IssuesLabel(issues_);
    // The label lies on top of the button, so mouse events must pass through it or clicks on it
    // would not reach `issues_`.
    issuesLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    issuesLayout->addWidget(issuesLabel_);
    issues_->setMinimumWidth(40);
    for (QToolButton* button : {stop_, rescan_, fullView_, find_, issues_}) bar->addWidget(button);
    layout->addWidget(toolbar_);

    body_ = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    layout->addWidget(body_, 1);
    // ResultNotices hides itself without notices; the slot hides them in the full layout.
    compactSlot_ = new QWidget(body_);
    auto* slot = new QVBoxLayout(compactSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    // The compact layout leaves out the rescanning notice (`false`), the list column shows it
    // (`true`). Both widgets live on through layout changes, and each follows the model by itself.
    compactNotices_ = new ResultNotices(model, actions_, false, compactSlot_);
    slot->addWidget(compactNotices_);
    splitter_ = new QSplitter(Qt::Horizontal, body_);
    splitter_->setChildrenCollapsible(false);
    listColumn_ = new QWidget(splitter_);
    auto* column = new QVBoxLayout(listColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    fullNotices_ = new ResultNotices(model, actions_, true, listColumn_);
    column->addWidget(fullNotices_);
    if (listPane_) column->addWidget(listPane_, 1);
    listColumn_->setMinimumWidth(minimumPaneWidth);
    bodyLayout->addWidget(compactSlot_);
    bodyLayout->addWidget(splitter_, 1);

    connect(back_, &QToolButton::clicked, this, [this] {
        if (!model_) return;
        // With the folder search open the button closes it and leaves the history alone; a second
        // click then goes back.
        if (model_->folderSearch()) {
            model_->closeFolderSearch();
        } else {
            model_->navigator().goBack();
        }
    });
    connect(forward_, &QToolButton::clicked, this, [this] {
        if (!model_) return;
        // Unlike Back, one click does both: it leaves the search and goes forward.
        model_->closeFolderSearch();
        model_->navigator().goForward();
    });
    connect(stop_, &QToolButton::clicked, this, [this] {
        if (model_) model_->stopScan();
    });
    connect(rescan_, &QToolButton::clicked, this, [this] {
        if (actions_.rescan) actions_.rescan();
    });
    connect(fullView_, &QToolButton::clicked, this, [this] {
        if (model_ && model_->source()) model_->setPrefersCompactLayout(!model_->prefersCompactLayout());
    });
    connect(find_, &QToolButton::clicked, this, [this] {
        if (actions_.findFolders) actions_.findFolders();
    });
    connect(issues_, &QToolButton::clicked, this, [this] {
        if (model_) model_->showReadIssues();
    });

    // Asks the model at each call instead of capturing the tree, which can be another one by the
    // time a sheet is built.
    const auto tree = [this] { return model_ ? model_->tree() : nullptr; };
    // Each sheet gets three functions: what to show, if anything; how to clear that state in the
    // model; and how to build the dialog. For a yes-or-no flag a constant string is enough as the
    // first answer.
    issuesSheet_ = new FlagSheet(
        this, [this] { return model_ && model_->showsIssues() ? std::optional<QString>(QStringLiteral("issues")) : std::nullopt; },
        [this] {
            if (model_) model_->setShowsIssues(false);
        },
        [this, tree]() -> std::unique_ptr<QDialog> {
            if (!model_ || !tree()) return nullptr;
            return std::make_unique<IssuesSheet>(*model_, actions_, tree());
        });
    smallObjectsSheet_ = new FlagSheet(
        this,
        [this] {
            // The string is the item's id rather than a constant, so the small objects of two
            // different items can be told apart.
            if (!model_ || !model_->smallObjects()) return std::optional<QString>();
            return std::optional<QString>(model_->smallObjects()->id.toString());
        },
        [this] {
            if (model_) model_->setSmallObjects(std::nullopt);
        },
        [this, tree]() -> std::unique_ptr<QDialog> {
            if (!model_ || !tree() || !model_->smallObjects()) return nullptr;
            return std::make_unique<SmallObjectsSheet>(*model_, actions_, *model_->smallObjects(), tree(), rootName());
        });
    sizeHelp_ = new FlagSheet(
        this, [this] { return model_ && model_->showsSizeHelp() ? std::optional<QString>(QStringLiteral("size")) : std::nullopt; },
        [this] {
            if (model_) model_->setShowsSizeHelp(false);
        },
        [] { return std::unique_ptr<QDialog>(HelpSheet::sizeHelp().release()); });
    discrepancyHelp_ = new FlagSheet(
        this,
        [this] {
            return model_ && model_->showsDiscrepancyHelp() ? std::optional<QString>(QStringLiteral("totals"))
                                                            : std::nullopt;
        },
        [this] {
            if (model_) model_->setShowsDiscrepancyHelp(false);
        },
        [] { return std::unique_ptr<QDialog>(HelpSheet::discrepancyHelp().release()); });

    // These signals can mean another session or scan object, so they go through `followObjects`;
    // the groups below leave the links as they are.
    for (auto signal : {&AppModel::sessionChanged, &AppModel::scanChanged, &AppModel::sourceChanged}) {
        connect(&model, signal, this, &ResultView::followObjects);
    }
    for (auto signal : {&AppModel::prefersCompactLayoutChanged, &AppModel::showsDiskListChanged, &AppModel::clockChanged,
                        &AppModel::folderSearchChanged}) {
        connect(&model, signal, this, &ResultView::refresh);
    }
    for (auto signal : {&AppModel::showsIssuesChanged, &AppModel::smallObjectsChanged, &AppModel::showsSizeHelpChanged,
                        &AppModel::showsDiscrepancyHelpChanged}) {
        connect(&model, signal, this, &ResultView::refreshSheets);
    }
    for (auto signal : {&Navigator::currentRootChanged, &Navigator::backStackChanged, &Navigator::forwardStackChanged}) {
        connect(&model.navigator(), signal, this, &ResultView::refresh);
    }
    // Has to come after all widgets and sheets exist: the refreshes it starts use them without
    // null checks.
    followObjects();
    refreshSheets();
}

ResultView::~ResultView() = default;

void ResultView::followObjects() {
    for (const auto& connection : followed_) disconnect(connection);
    followed_.clear();
    if (model_) {
        if (auto* session = model_->session()) {
            followed_.push_back(connect(session, &ResultSession::stateChanged, this, &ResultView::refresh));
        }
        if (auto* scan = model_->scan()) {
            followed_.push_back(connect(scan, &ScanRun::isStoppingChanged, this, &ResultView::refresh));
            followed_.push_back(connect(scan, &ScanRun::previewChanged, this, &ResultView::refresh));
        }
    }
    refresh();
    refreshSheets();
}

std::string ResultView::rootName() const {
    if (model_ && model_->source()) return model_->source()->displayName();
    return {};
}

void ResultView::arrange() {
    const bool compact = model_ && model_->isCompactLayout();
    // `arranged_` forces the first pass, when `compact_` already holds a value although the map
    // has not been placed. Later calls return here unless the layout changed, so frequent
    // refreshes neither reparent the map nor reset the divider.
    if (arranged_ && compact == compact_) return;
    arranged_ = true;
    compact_ = compact;
    // This cast and the one for the toolbar rely on the layout types created in the constructor;
    // change them together.
    auto* bodyLayout = static_cast<QVBoxLayout*>(body_->layout());
    if (mapPane_) {
        if (compact_) {
            mapPane_->setParent(body_);
            bodyLayout->addWidget(mapPane_, 1);
        } else {
            mapPane_->setMinimumWidth(minimumPaneWidth);
            splitter_->insertWidget(0, mapPane_);
            splitter_->setStretchFactor(0, 1);
        }
        // Changing a widget's parent hides it, so the map has to be shown again.
        mapPane_->show();
    }
    compactSlot_->setVisible(compact_);
    // The issues button leads the compact toolbar and ends the full one.
    auto* bar = static_cast<QHBoxLayout*>(toolbar_->layout());
    // Taken out first, so that positions are counted without it. Seven items remain: back,
    // forward, titles, stop, rescan, full view and find. The compact layout inserts at 3, the
    // index of `stop_`; the full one at 7, behind `find_`.
    bar->removeWidget(issues_);
    bar->insertWidget(compact_ ? bar->indexOf(stop_) : bar->count(), issues_);
    if (!compact_) {
        splitter_->show();
        // Before the first layout the splitter may be too narrow for two panes, hence the lower
        // bound. The list gets its ideal width and the map the rest. This runs at each switch to
        // the full layout, so a divider moved earlier is set back.
        const int total = std::max(splitter_->width(), 2 * minimumPaneWidth);
        splitter_->setSizes({total - idealListWidth, idealListWidth});
    } else {
        splitter_->hide();
        compactNotices_->refresh();
    }
}

void ResultView::refresh() {
    ++refreshCount_;
    if (!model_) return;
    // Comes first because the status line and the toolbar depend on `compact_`.
    arrange();
    const auto result = shownResult(*model_);
    const auto tree = model_->tree() ? model_->tree() : (result ? result->tree : nullptr);
    const auto root = model_->navigator().currentRoot();
    const QString title = QString::fromStdString(sablemere::readableName(ResultTitles::title(tree.get(), root, rootName())));
    titleLabel_->setText(title);
    titleLabel_->setToolTip(ItemStyle::plainToolTip(title));
    // Clock ticks also lead here, so the signal goes out just when the title differs from the last
    // one sent.
    if (title != title_) {
        title_ = title;
        emit titleChanged(title_);
    }
    if (result) {
        statusLabel_->setText(QString::fromStdString(ResultTitles::statusLine(
            *result, model_->clock(), compact_, root == sablemere::NodeID::root, rootName())));
    } else {
        statusLabel_->clear();
    }
    refreshToolbar();
}

void ResultView::refreshToolbar() {
    if (!model_) return;
    const auto result = shownResult(*model_);
    const Navigator& navigator = model_->navigator();
    const bool hasTree = navigator.tree() != nullptr;
    // An open folder search counts as a step back even with an empty back stack, as the button
    // then closes the search. The compact layout hides a direction that leads nowhere; the full
    // one keeps it, disabled.
    const bool canGoBack = (hasTree && !navigator.backStack().empty()) || (model_->tree() && model_->folderSearch());
    const bool canGoForward = hasTree && !navigator.forwardStack().empty();
    back_->setVisible(!compact_ || canGoBack);
    back_->setEnabled(canGoBack);
    forward_->setVisible(!compact_ || canGoForward);
    forward_->setEnabled(canGoForward);
    const ScanRun* scan = model_->scan();
    // Stop and Rescan take turns: exactly one of them is shown, depending on whether there is a
    // scan.
    stop_->setVisible(scan != nullptr);
    stop_->setEnabled(scan && !scan->isStopping());
    rescan_->setVisible(scan == nullptr);
    fullView_->setVisible(compact_);
    find_->setVisible(!compact_);
    find_->setEnabled(actions_.canFindFolders && actions_.canFindFolders());
    const auto issues = result ? result->readIssues() : ResultState::ReadIssues{};
    issuesLabel_->setIssues(issues);
    const bool none = issues.kind == ResultState::ReadIssues::Kind::none;
    // In the compact layout the button is hidden without issues and clickable with them, so its
    // enabled state there needs no further test. In the full layout it keeps its place and is
    // disabled when there is nothing to show.
    issues_->setVisible(!compact_ || !none);
    issues_->setEnabled(compact_ || !none);
    issues_->setToolTip(ItemStyle::plainToolTip(IssuesLabel::summary(issues)));
    // 12 and 4 are the margins of the button's layout, 6 + 6 across and 2 + 2 down: a label of 50
    // by 16 makes the button at least 62 by 20. The hint is read after `setIssues`, so that it
    // belongs to the new content.
    issues_->setMinimumSize(issuesLabel_->sizeHint() + QSize(12, 4));
}

void ResultView::refreshSheets() {
    issuesSheet_->refresh();
    smallObjectsSheet_->refresh();
    sizeHelp_->refresh();
    discrepancyHelp_->refresh();
}

QString ResultView::title() const { return title_; }

// Qt takes `[*]` in a window title as the place of its modified mark and shows `[*][*]` as a
// literal `[*]`. A folder `a[*]b` becomes `a[*][*]b` here and appears as `a[*]b`. This form is for
// the window title; `title()` returns the text without the doubling.
QString ResultView::windowTitle(const QString& title) {
    QString escaped = title;
    escaped.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return escaped;
}

QString ResultView::statusLine() const { return statusLabel_->text(); }

QDialog* ResultView::issuesSheet() const { return issuesSheet_->dialog(); }
QDialog* ResultView::smallObjectsSheet() const { return smallObjectsSheet_->dialog(); }
QDialog* ResultView::sizeHelpSheet() const { return sizeHelp_->dialog(); }
QDialog* ResultView::discrepancyHelpSheet() const { return discrepancyHelp_->dialog(); }

}  // namespace ferrowind
