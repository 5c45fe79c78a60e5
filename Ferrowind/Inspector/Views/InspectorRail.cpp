/*
 * Shows a narrow summary of the current item, or of several selected ones, on two stacked pages.
 * Signals from the model and the navigator only start a timer; when it fires, refresh reads the
 * model into content_ and fills the page that applies. The composition bar and the badge's hover
 * handler read content_ later, when they paint or are called, so it must always describe what is
 * shown. All of this runs on the main thread, which refresh asserts.
 */
#include "Ferrowind/Inspector/Views/InspectorRail.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "Ferrowind/Inspector/Views/CompositionList.hpp"
#include "Ferrowind/Widgets/FittedLabel.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/HistoryViews/ChangeFocus.hpp"
#include "Ferrowind/Inspector/InspectorInput.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Widgets/ItemIcon.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Widgets/FolderChangeBadge.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

namespace {

constexpr int pinRowHeight = 22;
constexpr int iconSide = 32;
constexpr int barWidth = 8;
/// The size and count shrink this far before they are cut.
constexpr double minimumScale = 0.8;

// The width policy is Ignored, so that a long text shrinks or is cut within the rail instead of
// asking for more room. Monospaced digits are for lines that show sizes.
FittedLabel* captionLine(QWidget* parent, bool digits) {
    auto* label = new FittedLabel(parent, minimumScale, Qt::ElideRight);
    label->setFont(digits ? Theme::monospacedDigitFont(Theme::TextStyle::caption2) : Theme::font(Theme::TextStyle::caption2));
    label->setAlignment(Qt::AlignCenter);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return label;
}

// The layout both pages share. The margin of 10 and a spacer of 14 (22 - 8) keep the top of the
// page free before its first item.
QVBoxLayout* column(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(8);
    layout->addSpacing(pinRowHeight - 8);
    return layout;
}

}  // namespace

/// The composition of the folder as a vertical bar, parts stacked top to bottom with 1-point gaps.
class InspectorRail::Bar final : public QWidget {
public:
    // Keeps its own pointer to the rail, because its parent widget is changed to the single-item
    // page after construction.
    explicit Bar(InspectorRail* rail) : QWidget(rail), rail_(rail) {
        setFixedSize(barWidth, static_cast<int>(InspectorRailContent::barHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Read afresh at each paint, with no copy in the bar; whoever changes content_ has to call
        // update on the bar.
        const auto& parts = rail_->content_.parts;
        CompositionList::paintBar(painter, QRectF(rect()), parts, InspectorRailContent::partHeights(parts, height()),
                                  Qt::Vertical);
    }

private:
    InspectorRail* rail_;
};

InspectorRail::InspectorRail(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // Several of the model's values change together (a new result sets the tree, the folder and the
    // selection): one update after them all, on the next turn of the event loop.
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    refreshTimer_->setInterval(0);
    connect(refreshTimer_, &QTimer::timeout, this, &InspectorRail::refresh);
    setFixedWidth(railWidth);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    single_ = new QWidget(this);
    QVBoxLayout* one = column(single_);
    icon_ = new QLabel(single_);
    icon_->setFixedSize(iconSide, iconSide);
    one->addWidget(icon_, 0, Qt::AlignHCenter);
    size_ = captionLine(single_, true);
    one->addWidget(size_);
    auto* badgeRow = new QHBoxLayout;
    badgeRow->setContentsMargins(2, 0, 2, 0);
    badge_ = new FolderChangeBadge(single_);
    // Uses the path of the content shown at the time of the hover. An empty path means there is no
    // change to point at, and nothing is sent.
    badge_->hovered = [this](bool inside) {
        if (!content_.changePath.empty()) model_.changeFocus().focusChange(content_.changePath, inside, false);
    };
    badgeRow->addWidget(badge_, 0, Qt::AlignHCenter);
    one->addLayout(badgeRow);
    bar_ = new Bar(this);
    // The constructor made it a child of the rail; it belongs on the page, so that it is hidden
    // along with it.
    bar_->setParent(single_);
    one->addWidget(bar_, 0, Qt::AlignHCenter);
    // Takes up the spare height, so that the items stay together at the top.
    one->addStretch(1);
    stack_->addWidget(single_);

    several_ = new QWidget(this);
    QVBoxLayout* many = column(several_);
    severalSymbol_ = new QLabel(several_);
    severalSymbol_->setFixedSize(iconSide, iconSide);
    severalSymbol_->setAlignment(Qt::AlignCenter);
    many->addWidget(severalSymbol_, 0, Qt::AlignHCenter);
    count_ = captionLine(several_, false);
    many->addWidget(count_);
    total_ = captionLine(several_, true);
    many->addWidget(total_);
    many->addStretch(1);
    stack_->addWidget(several_);

    Navigator& navigator = model_.navigator();
    for (auto signal : {&Navigator::currentRootChanged, &Navigator::selectionChanged, &Navigator::selectedItemsChanged}) {
        connect(&navigator, signal, this, &InspectorRail::scheduleRefresh);
    }
    for (auto signal : {&AppModel::sessionChanged, &AppModel::scanChanged, &AppModel::historyChangesChanged,
                        &AppModel::showsChangesChanged, &AppModel::changeSelectionChanged, &AppModel::contentChanged,
                        &AppModel::colorModeChanged, &AppModel::colorMapChanged}) {
        connect(&model_, signal, this, &InspectorRail::scheduleRefresh);
    }
    // Called directly, so that the rail has its content when the constructor returns and not one
    // turn of the event loop later.
    refresh();
}

QWidget* InspectorRail::bar() const { return bar_; }

bool InspectorRail::showsSeveralItems() const { return stack_->currentWidget() == several_; }

// Starting a running timer restarts it. If the root, the selection and the session change in one
// turn, there are three starts but a single refresh.
void InspectorRail::scheduleRefresh() { refreshTimer_->start(); }

void InspectorRail::refresh() {
    sablemere::assertMainThread("InspectorRail::refresh");
    // A direct call makes a pending update needless.
    refreshTimer_->stop();
    const InspectorInput input = InspectorInput::from(model_, Theme::isDark(palette()));
    if (!input.tree) {
        // Emptied as well as hidden, so that neither the bar nor the badge's handler goes on using
        // parts or a path from a tree that is gone.
        content_ = InspectorRailContent{};
        single_->setVisible(false);
        return;
    }
    single_->setVisible(true);
    content_ = InspectorRailContent::make(input);
    if (content_.isSeveral) {
        stack_->setCurrentWidget(several_);
        count_->setText(QString::fromStdString(content_.count));
        total_->setText(QString::fromStdString(content_.total));
        severalSymbol_->setPixmap(SymbolIcons::tinted("doc.on.doc", Theme::of(this).secondary(), 24));
        // The single-item page keeps its old values meanwhile; the refresh that brings it back
        // fills it again below.
        return;
    }
    stack_->setCurrentWidget(single_);
    icon_->setPixmap(itemIcon(content_.kind, content_.name).pixmap(iconSide, iconSide));
    size_->setText(QString::fromStdString(content_.size));
    // No recorded change means no badge; its old content stays in it unseen until the next change
    // is set.
    badge_->setVisible(content_.change.has_value());
    if (const auto& change = content_.change) {
        badge_->setContent({change->bytes, change->isUncertain, change->since, change->until, true});
    }
    bar_->setVisible(!content_.parts.empty());
    // The bar's size and visibility may be the same as before while its parts differ, so the
    // repaint has to be asked for.
    bar_->update();
}

void InspectorRail::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The tinted symbol and the light or dark input were worked out from the old palette, so the
    // whole content is made again, by way of the timer like other changes.
    if (event->type() == QEvent::PaletteChange) scheduleRefresh();
}

}  // namespace ferrowind
