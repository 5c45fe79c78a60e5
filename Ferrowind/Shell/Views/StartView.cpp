/*
 * Shows the mounted volumes as a grid of cards and keeps that grid in step with the model. Signals
 * of the model and its disks lead to refresh, which matches cards to volumes by id, fills them
 * through cardContent and hands over to arrange for placing. The ids in order_ give the shown
 * order and cards_ holds the widget for each, so an id in order_ must have a card before arrange
 * or cards() runs. A resize goes straight to arrange, which rebuilds the grid only when the column
 * count differs from columns_.
 */
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Shell/Views/StartView.hpp"

#include <algorithm>
#include <cmath>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "Ferrowind/Alerts/AlertDraft.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBar/Views/DailyScansToggle.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/History/HistoryStore.hpp"

namespace ferrowind {

namespace {

constexpr int pagePadding = 28;
// columns() counts with this gap and with pagePadding, so the layouts and that calculation must
// use the same values. Its 316 is a column of 300 plus this 16 and has to change along with it.
constexpr int gridSpacing = 16;

QString qs(const std::string& text) { return QString::fromStdString(text); }

QLabel* textLabel(QWidget* parent, const std::string& text, QFont font, bool secondary) {
    auto* label = new PlainLabel(qs(text), font, secondary ? PlainLabel::Tone::secondary : PlainLabel::Tone::primary, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

StartView::StartView(AppModel& model, Actions actions, QWidget* parent)
    : QScrollArea(parent), model_(model), actions_(std::move(actions)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget below gives the page to the scroll area, which then
    // deletes it.
    auto* page = new QWidget();
    page->setAutoFillBackground(false);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    pageLayout->addStretch(1);
    // The stack's stretch of 100 against 1 on each side gives it nearly the whole row. Once it
    // reaches the maximum width set in refresh, the sides share the rest and keep it centred.
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    stack_ = new QWidget(page);
    stack_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(stack_, 100);
    row->addStretch(1);
    pageLayout->addLayout(row);
    pageLayout->addStretch(1);
    setWidget(page);
    viewport()->setAutoFillBackground(false);

    auto* stack = new QVBoxLayout(stack_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);

    auto* heading = new QVBoxLayout();
    heading->setSpacing(4);
    heading->addWidget(textLabel(stack_, localized("Choose a disk"),
                                 Theme::font(Theme::TextStyle::title2, Theme::Weight::semibold), false));
    heading->addWidget(textLabel(stack_, localized("Ferrowind reads file metadata to measure it and doesn't change your files."),
                                 Theme::font(Theme::TextStyle::body), true));
    stack->addLayout(heading);

    grid_ = new QWidget(stack_);
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setHorizontalSpacing(gridSpacing);
    gridLayout_->setVerticalSpacing(gridSpacing);
    stack->addWidget(grid_);

    // Shares the stack with grid_; refresh shows one of the two, depending on whether there are
    // volumes.
    noDisks_ = new QWidget(stack_);
    noDisks_->setMinimumHeight(220);
    auto* empty = new QVBoxLayout(noDisks_);
    empty->setSpacing(6);
    empty->addStretch(1);
    auto* icon = new QLabel(noDisks_);
    icon->setPixmap(SymbolIcons::icon("internaldrive").pixmap(40, 40));
    icon->setAlignment(Qt::AlignHCenter);
    empty->addWidget(icon);
    auto* title = textLabel(noDisks_, localized("No Disks"), Theme::font(Theme::TextStyle::title2, Theme::Weight::semibold), false);
    title->setAlignment(Qt::AlignHCenter);
    empty->addWidget(title);
    auto* description = textLabel(noDisks_, localized("No local volumes found. Choose a folder instead."),
                                  Theme::font(Theme::TextStyle::body), true);
    description->setAlignment(Qt::AlignHCenter);
    empty->addWidget(description);
    empty->addStretch(1);
    stack->addWidget(noDisks_);

    auto* folder = new QVBoxLayout();
    folder->setSpacing(4);
    chooseFolder_ = new QPushButton(SymbolIcons::icon("folder.badge.plus"), ItemStyle::literalTitle(localized("Choose Folder…")), stack_);
    // Unconfined, a chosen folder is shown with the rest of its disk, and nothing is given access to.
    const bool sandboxed = model_.disks().isSandboxed();
    // The sandbox state is read once here, so this tooltip and the note below stay as built, while
    // the cards read it again at each refresh.
    chooseFolder_->setToolTip(qs(sandboxed ? localized("Let Ferrowind read only this folder of its disk")
                                           : localized("Choose a folder or volume to scan.")));
    // The handler checks for a scan itself as well as relying on the disabled button, and skips an
    // unset action, since calling an empty std::function throws.
    connect(chooseFolder_, &QPushButton::clicked, this, [this] {
        if (actions_.chooseFolder && model_.scan() == nullptr) actions_.chooseFolder();
    });
    folder->addWidget(chooseFolder_, 0, Qt::AlignLeft);
    if (sandboxed) {
        folder->addWidget(textLabel(stack_,
                                    localized("Rather not give access to a whole disk? Choose just the folders Ferrowind "
                                              "may read, one at a time; its disk then shows only them."),
                                    Theme::font(Theme::TextStyle::callout), true));
    }
    stack->addLayout(folder);
    dailyRow_ = new QVBoxLayout();
    dailyRow_->setContentsMargins(0, 4, 0, 0);
    stack->addLayout(dailyRow_);

    Disks& disks = model_.disks();
    // The loop works because the listed signals share one member pointer type; a signal with other
    // parameters needs its own connect.
    for (auto signal : {&Disks::volumesChanged, &Disks::rememberedVolumeUUIDsChanged, &Disks::rememberedFoldersChanged,
                        &Disks::numbersChanged}) {
        connect(&disks, signal, this, &StartView::refresh);
    }
    for (auto signal : {&AppModel::scanChanged, &AppModel::sourceChanged, &AppModel::clockChanged,
                        &AppModel::volumeTimelinesChanged, &AppModel::chartScalesChanged}) {
        connect(&model_, signal, this, &StartView::refresh);
    }
    refresh();
}

// A row of n columns needs n * 300 + (n - 1) * 16, so adding one gap and dividing by 316 gives the
// number that fits. A width of 1000 leaves 944 after padding, and 960 / 316 rounds down to 3; with
// two volumes the result is 2. The cap of 1080 gives 1096 / 316, hence never more than 3. The
// result is at least 1 even for no volumes or a width of 0, which arrange needs because it divides
// by it.
int StartView::columns(double measuredWidth, std::size_t volumeCount) {
    const double w = std::min(measuredWidth - 2 * pagePadding, 1080.0);
    auto n = static_cast<std::int64_t>(std::floor((std::max(w, 0.0) + gridSpacing) / 316.0));
    n = std::min<std::int64_t>(n, static_cast<std::int64_t>(volumeCount));
    return static_cast<int>(std::max<std::int64_t>(n, 1));
}

// Builds a complete new value on each call, so nothing from an earlier state lingers in a card.
// While a scan runs, the source's card is marked as scanning and the others as blocked; without
// one, neither flag is set.
VolumeCard::Content StartView::cardContent(const VolumeEntry& volume) const {
    const Disks& disks = model_.disks();
    VolumeCard::Content content;
    content.volume = volume;
    content.isAccessRemembered = disks.hasWholeDiskAccess(volume);
    content.sandboxed = disks.isSandboxed();
    content.coveredFolders = model_.coverageNames(disks.rememberedRoots(volume), volume);
    content.number = disks.number(volume);
    const bool isSource = model_.isSourceVolume(volume);
    content.isScanning = model_.scan() != nullptr && isSource;
    content.blockedHelp = isSource ? std::nullopt : model_.stopScanTitle(volume.name);
    content.isBlocked = model_.scan() != nullptr && !isSource;
    // The returned callback copies both the action and the volume, because the reference is to an
    // entry of a list that may change before the click. An unset action gives an empty function
    // instead of a wrapper that would throw.
    const auto bind = [&volume](const std::function<void(const VolumeEntry&)>& action) -> std::function<void()> {
        if (!action) return nullptr;
        return [action, volume] { action(volume); };
    };
    content.scan = bind(actions_.showVolume);
    content.forgetAccess = bind(actions_.forgetAccess);
    content.allowWholeDisk = bind(actions_.allowWholeDisk);
    // The rules are read when the callback runs, so the draft starts from those in force then, not
    // from those at the last refresh.
    content.alert = [model = &model_, volume] {
        // The disk by its mount path, as the space watch keeps the rules of a disk.
        const std::string path = volume.url.fileSystemPath();
        SpaceWatch& watch = model->spaceWatch();
        watch.setWindowDraft(std::make_shared<AlertDraft>(AlertTarget{path, volume.name, true}, watch.rules(path)));
    };
    const auto& timelines = model_.volumeTimelines();
    // Looked up with find, so a disk without a timeline adds no entry and leaves the content's
    // default.
    if (const auto found = timelines.find(volume.url.fileSystemPath()); found != timelines.end()) {
        content.timeline = found->second;
    }
    content.now = model_.clock();
    content.scaleChoice = model_.chartScale(volume);
    content.chooseScale = [model = &model_, volume](std::optional<sablemere::VolumeTimeline::Scale> scale) {
        model->setChartScale(scale, volume);
    };
    return content;
}

std::vector<VolumeCard*> StartView::cards() const {
    std::vector<VolumeCard*> shown;
    for (const auto& id : order_) shown.push_back(cards_.at(id));
    return shown;
}

// The narrower page applies to exactly one volume; none at all gets 1080 as several do.
int StartView::pageMaximumWidth() const { return model_.disks().volumes().size() == 1 ? 620 : 1080; }

DailyScansToggle* StartView::dailyToggle() const { return dailyToggle_; }

bool StartView::showsNoDisks() const { return model_.disks().volumes().empty(); }

// Cards whose id is still present are kept and refilled, new ids get a card, and cards of vanished
// volumes are deleted. The order of steps matters: order_ must be current before arrange, which
// takes both the count and the positions from it.
void StartView::refresh() {
    ++refreshCount_;
    const auto& volumes = model_.disks().volumes();
    std::vector<std::string> order;
    order.reserve(volumes.size());
    for (const auto& volume : volumes) {
        const std::string id = volume.id();
        order.push_back(id);
        auto found = cards_.find(id);
        if (found == cards_.end()) {
            auto* card = new VolumeCard(grid_);
            found = cards_.emplace(id, card).first;
        }
        found->second->setContent(cardContent(volume));
    }
    for (auto it = cards_.begin(); it != cards_.end();) {
        // erase returns the next valid entry, so the iterator is advanced by hand only when the
        // card stays.
        if (std::find(order.begin(), order.end(), it->first) == order.end()) {
            delete it->second;
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }
    // Compared before the move below, which replaces the old order.
    const bool reorder = order != order_;
    order_ = std::move(order);
    stack_->setMaximumWidth(pageMaximumWidth());
    grid_->setVisible(!volumes.empty());
    noDisks_->setVisible(volumes.empty());
    chooseFolder_->setEnabled(model_.scan() == nullptr);
    followDailyScans();
    // Two disks changing places leave the column count as it was, and arrange would return early.
    // columns() never gives 0, so this value forces the grid to be rebuilt.
    if (reorder) columns_ = 0;
    arrange();
}

// Has three outcomes: no daily snapshots removes the switch, the same ones only update its byte
// count, and new ones replace the switch. The QPointer clears itself when the old switch is
// deleted, which is why the later test of dailyToggle_ leads on to making another.
void StartView::followDailyScans() {
    DailyScans* daily = model_.dailyScans;
    if (daily == nullptr || daily != toggleDaily_) {
        delete dailyToggle_.data();
        if (daily == nullptr) return;
    }
    // What a day of snapshots of the covered disks takes, from the latest reading of each.
    std::optional<std::int64_t> dayBytes;
    if (const auto& history = model_.history()) dayBytes = history->latestDiskEntryBytes(daily->coveredDiskKeys());
    if (dailyToggle_) {
        dailyToggle_->setDayBytes(dayBytes);
        return;
    }
    dailyToggle_ = new DailyScansToggle(*daily, dayBytes, stack_);
    toggleDaily_ = daily;
    dailyRow_->addWidget(dailyToggle_);
    // The daily snapshots may go before the screen does; their switch goes with them.
    connect(daily, &QObject::destroyed, this, &StartView::refresh, Qt::QueuedConnection);
}

void StartView::arrange() {
    const int columns = StartView::columns(viewport()->width(), order_.size());
    if (columns == columns_) return;
    // Deleting what takeAt returns frees only the layout's items; the cards belong to grid_ and
    // are added again below.
    columns_ = columns;
    while (gridLayout_->count() > 0) delete gridLayout_->takeAt(0);
    // QGridLayout does not lower its column count when emptied. Going from 3 columns to 2, the
    // third would keep its stretch and hold a share of the width with nothing in it.
    for (int c = 0; c < gridLayout_->columnCount(); ++c) gridLayout_->setColumnStretch(c, 0);
    for (std::size_t i = 0; i < order_.size(); ++i) {
        const int index = static_cast<int>(i);
        // Fills row by row: with 3 columns, index 4 lands in row 1, column 1, both counted from 0.
        gridLayout_->addWidget(cards_.at(order_[i]), index / columns, index % columns, Qt::AlignTop);
    }
    for (int c = 0; c < columns; ++c) gridLayout_->setColumnStretch(c, 1);
}

void StartView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    arrange();
}

}  // namespace ferrowind
