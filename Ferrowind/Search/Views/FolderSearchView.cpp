/*
 * Builds the folder search panel and keeps it in step with the model's open search. The
 * constructor lays out the widgets once; followModel() then swaps the session whenever the model
 * reports another one and hands it to the results and the search field. Signals of the session
 * lead to refresh(), which derives the texts, the lens button, the visible page and the button
 * states anew from the session. Clicks go to the model or its navigator, and their effect comes
 * back through these signals.
 */
#include "Ferrowind/Search/Views/FolderSearchView.hpp"

#include <QEvent>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Map/ColorTitles.hpp"
#include "Ferrowind/Search/FolderSearchSession.hpp"
#include "Ferrowind/Search/FolderSearchTexts.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Search/Views/FolderSearchField.hpp"
#include "Ferrowind/Search/Views/FolderSearchResults.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/FolderRanking.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

namespace {

using Kind = FolderSearchSession::Lens::Kind;

// Names and paths from the disk pass through readableName() before they are shown, as do the fixed
// texts.
QString text(const std::string& value) { return QString::fromStdString(sablemere::readableName(value)); }

QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    // Labels made here can show folder paths. With Qt's automatic format a folder named "<b>x</b>"
    // would be taken as markup and lose its tags on screen.
    label->setTextFormat(Qt::PlainText);
    return label;
}

/// A one-pixel line in the separator colour of the palette in force.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    // Reads the palette while painting, so a switch of colours needs no stored state here.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ItemStyle::separatorColor(palette())); }
};

QWidget* divider(QWidget* parent) { return new Divider(parent); }

}  // namespace

// Every widget has a parent, directly or through its layout, so Qt deletes them with the view and
// the raw pointers stay valid as long as it lives.
FolderSearchView::FolderSearchView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRows = new QVBoxLayout(header);
    headerRows->setContentsMargins(10, 10, 10, 10);
    headerRows->setSpacing(8);
    auto* first = new QHBoxLayout();
    first->setSpacing(8);
    field_ = new FolderSearchField(model_, header);
    field_->setFixedHeight(24);
    first->addWidget(field_, 1);
    close_ = new QToolButton(header);
    close_->setAutoRaise(true);
    close_->setIcon(SymbolIcons::icon("xmark"));
    const QString closeText = text(localized("Close folder search"));
    close_->setToolTip(closeText);
    close_->setAccessibleName(closeText);
    connect(close_, &QToolButton::clicked, this, [this] { model_.closeFolderSearch(); });
    first->addWidget(close_);
    headerRows->addLayout(first);

    auto* second = new QHBoxLayout();
    second->setSpacing(6);
    const QFont caption = Theme::font(Theme::TextStyle::caption);
    auto* searchIn = plainLabel(header);
    searchIn->setText(text(localized("Search in:")));
    searchIn->setFont(caption);
    ItemStyle::setSecondary(searchIn);
    second->addWidget(searchIn);
    scope_ = plainLabel(header);
    scope_->setFont(caption);
    scope_->setMinimumWidth(20);
    // An ignored width hint keeps a long path from widening the panel: the label takes the room
    // that is left and showScope() cuts the path to it. The minimum of 20 matches the lower bound
    // used there.
    scope_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    second->addWidget(scope_, 1);
    second->addSpacing(8);
    lens_ = new QToolButton(header);
    lens_->setFont(caption);
    lens_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    lens_->setFixedHeight(22);
    connect(lens_, &QToolButton::clicked, this, &FolderSearchView::lensClicked);
    second->addWidget(lens_);
    headerRows->addLayout(second);
    column->addWidget(header);
    column->addWidget(divider(this));

    // The order of adding fixes the page numbers that refresh() switches between: 0 for the
    // results, 1 for the empty state.
    content_ = new QStackedWidget(this);
    results_ = new FolderSearchResults(model_, content_);
    // The field is built first, as part of the header, so it gets the results table only now.
    field_->setResultsTable(results_);
    content_->addWidget(results_);
    auto* empty = new QWidget(content_);
    // The page paints the Base colour, the usual background of item views, so the area keeps its
    // look when the results give way to it.
    empty->setAutoFillBackground(true);
    empty->setBackgroundRole(QPalette::Base);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(20, 20, 20, 20);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    emptySymbol_ = new QLabel(empty);
    emptySymbol_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptySymbol_);
    emptyTitle_ = plainLabel(empty);
    emptyTitle_->setFont(Theme::font(Theme::TextStyle::headline, Theme::Weight::semibold));
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyTitle_->setWordWrap(true);
    emptyColumn->addWidget(emptyTitle_);
    emptyDetail_ = plainLabel(empty);
    emptyDetail_->setFont(Theme::font(Theme::TextStyle::callout));
    emptyDetail_->setAlignment(Qt::AlignCenter);
    emptyDetail_->setWordWrap(true);
    ItemStyle::setSecondary(emptyDetail_);
    emptyColumn->addWidget(emptyDetail_);
    emptyColumn->addStretch(1);
    content_->addWidget(empty);
    column->addWidget(content_, 1);
    column->addWidget(divider(this));

    status_ = plainLabel(this);
    status_->setFont(caption);
    ItemStyle::setSecondary(status_);
    status_->setContentsMargins(10, 6, 10, 6);
    // As with the scope label, a long status line must not set the panel's width.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(status_);

    auto* actions = new QHBoxLayout();
    actions->setContentsMargins(10, 0, 10, 8);
    reveal_ = new QPushButton(ItemStyle::literalTitle(localized("Show in Finder")), this);
    open_ = new QPushButton(ItemStyle::literalTitle(localized("Open Folder")), this);
    for (auto* button : {reveal_, open_}) button->setFont(Theme::font(Theme::TextStyle::subheadline));
    connect(reveal_, &QPushButton::clicked, this, [this] { model_.showInFinder(std::nullopt); });
    connect(open_, &QPushButton::clicked, this, &FolderSearchView::openFolder);
    actions->addWidget(reveal_);
    actions->addStretch(1);
    actions->addWidget(open_);
    column->addLayout(actions);

    // folderSearchChanged may bring another session or none; colorMapChanged leaves the session as
    // it is and only renews what is shown.
    connect(&model_, &AppModel::folderSearchChanged, this, &FolderSearchView::followModel);
    connect(&model_, &AppModel::colorMapChanged, this, &FolderSearchView::refresh);
    // Comes last because it fills widgets created above; it also picks up a search that was open
    // before the view existed.
    followModel();
}

FolderSearchView::~FolderSearchView() = default;

void FolderSearchView::followModel() {
    sablemere::assertMainThread("FolderSearchView::followModel");
    const auto& session = model_.folderSearch();
    // The model may signal without a new session; returning here avoids connecting the same
    // signals twice, which would run refresh() twice for each change.
    if (session == session_) return;
    // Cuts the old session off from this view while session_ still holds it; otherwise a session
    // kept alive elsewhere would go on triggering refreshes.
    if (session_) session_->disconnect(this);
    session_ = session;
    if (session_) {
        // The list deduces one type for its elements, so these signals must share one signature. A
        // signal with other parameters needs its own connect().
        for (auto signal : {&FolderSearchSession::lensChanged, &FolderSearchSession::scopeChanged,
                            &FolderSearchSession::matchesChanged, &FolderSearchSession::selectedChanged,
                            &FolderSearchSession::phaseChanged}) {
            connect(session_.get(), signal, this, &FolderSearchView::refresh);
        }
    }
    // Both also receive a null session when the search closes, whereas refresh() then returns at
    // once and the labels keep their last texts.
    results_->setSession(session_);
    field_->setSession(session_);
    refresh();
}

void FolderSearchView::refresh() {
    if (!session_) return;
    const auto& tree = *session_->tree();
    const auto& lens = session_->lens();
    const auto scope = session_->scope();
    // True while the searched folder's size is only a lower bound; it changes the wording of the
    // empty state and the status line.
    const bool incomplete = tree.isAllocatedLowerBound(scope);
    const std::string groupTitle = lens.kind == Kind::group ? title(lens.group) : std::string();

    // The full path is kept apart from the label's text, so the tooltip can show it whole and
    // showScope() can cut it again for another width.
    scopePath_ = text(displayPath(tree.path(scope)));
    scope_->setToolTip(ItemStyle::plainToolTip(scopePath_));
    showScope();

    lens_->setText(ItemStyle::literalTitle(text(FolderSearchTexts::lensTitle(lens, groupTitle))));
    lens_->setToolTip(ItemStyle::plainToolTip(FolderSearchTexts::lensHelp(lens)));
    // The lens button has two looks. For the name lens it is flat, in the accent colour and
    // without an icon; for any other lens it is raised and carries a cross, since a click then
    // leads back to the search by name.
    const bool isName = lens.kind == Kind::name;
    lens_->setIcon(isName ? QIcon() : SymbolIcons::icon("xmark.circle.fill"));
    lens_->setAutoRaise(isName);
    // Starts from the view's palette, not the button's, so the accent colour of an earlier name
    // lens does not stay behind.
    QPalette lensPalette = palette();
    if (isName) lensPalette.setColor(QPalette::ButtonText, Theme(palette()).accent());
    lens_->setPalette(lensPalette);

    const auto& matches = session_->matches();
    if (matches.empty()) {
        const auto words = FolderSearchTexts::emptyState(lens.kind, session_->phase(), incomplete,
                                                          sablemere::FolderRanking::minimumSize(scope, tree));
        emptyTitle_->setText(text(words.title));
        emptyDetail_->setText(text(words.detail));
        // Multiplies before dividing to keep the half: a text size of 17 gives 51 / 2 = 25, while
        // 3 / 2 taken first would be 1 and leave it at 17.
        const int symbol = Theme::pixelSize(Theme::TextStyle::title2) * 3 / 2;
        emptySymbol_->setPixmap(SymbolIcons::icon("magnifyingglass").pixmap(symbol, symbol, QIcon::Disabled));
        content_->setCurrentIndex(1);
    } else {
        content_->setCurrentIndex(0);
    }
    status_->setText(text(FolderSearchTexts::statusLine(lens, session_->phase(), incomplete,
                                                       static_cast<std::int64_t>(matches.size()), groupTitle)));
    // Both actions need a selected result; selectedChanged leads here and keeps them current.
    const bool hasSelection = session_->selected().has_value();
    reveal_->setEnabled(hasSelection);
    open_->setEnabled(hasSelection);
}

void FolderSearchView::showScope() {
    // The text is measured first and cut only when too wide. Cutting in the middle keeps the start
    // of the path and the name of the folder at its end in sight.
    const int width = std::max(scope_->width(), 20);
    const QFontMetrics metrics(scope_->font());
    scope_->setText(metrics.horizontalAdvance(scopePath_) <= width ? scopePath_
                                                                  : metrics.elidedText(scopePath_, Qt::ElideMiddle, width));
}

void FolderSearchView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Cuts from the full scopePath_ each time, so a panel made wider again regains the parts of
    // the path lost before.
    showScope();
}

void FolderSearchView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The lens button's palette is a derived copy and the symbol a finished pixmap, so neither
    // follows a palette change unaided. refresh() sets a palette on the button only, which does
    // not bring this event back to the view.
    if (event->type() == QEvent::PaletteChange) refresh();
}

void FolderSearchView::lensClicked() {
    if (!session_) return;
    // Switches between two states: the name lens gives way to the largest folders, and any other
    // lens returns to the search by name.
    if (session_->lens().kind == Kind::name) model_.showFolderSearch(FolderSearchSession::Lens::largest(), std::nullopt);
    else model_.findFoldersByName();
}

void FolderSearchView::openFolder() {
    // The target is copied before the search closes, so opening does not depend on a selection
    // that closing may change. The search closes even when there is no target.
    const auto target = model_.commandSelection();
    model_.closeFolderSearch();
    if (target) model_.navigator().open(*target);
}

}  // namespace ferrowind
