/*
 * Shows a running scan's details as a column: a waiting notice, a line with the item count and
 * elapsed time, the current path and a stall notice. Two paths update it: the scan's signals call
 * refresh, which rewrites the four texts, while a timer calls tick, which rewrites the counter
 * alone so that the time moves on even when the scan reports nothing. When the model's scan
 * changes, followScan moves the signal connections to the new run before both are called.
 */
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Shell/Views/ScanProgressDetails.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Results/CountText.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

namespace {

QLabel* secondaryLabel(QWidget* parent, Theme::TextStyle style) {
    auto* label = new PlainLabel(Theme::font(style), PlainLabel::Tone::secondary, parent);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

}  // namespace

ScanProgressDetails::ScanProgressDetails(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), timer_(new QTimer(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    waiting_ = secondaryLabel(this, Theme::TextStyle::body);
    counter_ = new QLabel(this);
    counter_->setTextFormat(Qt::PlainText);
    counter_->setAlignment(Qt::AlignHCenter);
    // Digits of equal width keep the centred line from jittering as the numbers change.
    counter_->setFont(Theme::monospacedDigitFont(Theme::TextStyle::body));
    path_ = secondaryLabel(this, Theme::TextStyle::caption);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(Theme::pixelSize(Theme::TextStyle::caption));
    path_->setFont(mono);
    // Ignoring the label's size hint keeps a long path from widening the page; the layout gives
    // the width and the text is elided to fit it.
    path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stallRow_ = new QWidget(this);
    auto* stallLayout = new QHBoxLayout(stallRow_);
    stallLayout->setContentsMargins(0, 6, 0, 0);
    stallLayout->setSpacing(6);
    auto* hourglass = new QLabel(stallRow_);
    const int side = QFontMetrics(Theme::font(Theme::TextStyle::callout)).height();
    hourglass->setPixmap(SymbolIcons::icon("hourglass").pixmap(side, side));
    hourglass->setAlignment(Qt::AlignTop);
    stall_ = secondaryLabel(stallRow_, Theme::TextStyle::callout);
    stall_->setWordWrap(true);
    stallLayout->addStretch(1);
    stallLayout->addWidget(hourglass, 0, Qt::AlignTop);
    stallLayout->addWidget(stall_);
    stallLayout->addStretch(1);
    layout->addWidget(waiting_);
    layout->addWidget(counter_);
    layout->addWidget(path_);
    layout->addWidget(stallRow_);

    // Single-shot, because tick works out a new delay each time it runs.
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &ScanProgressDetails::tick);
    connect(&model_, &AppModel::scanChanged, this, [this] {
        followScan();
        refresh();
        tick();
    });
    followScan();
    refresh();
    tick();
}

void ScanProgressDetails::followScan() {
    // Drops the connections to the run before, so that it no longer refreshes this view and a run
    // followed twice does not refresh it twice per signal. Without a scan the list stays empty.
    for (const auto& connection : scanConnections_) disconnect(connection);
    scanConnections_.clear();
    if (ScanRun* run = model_.scan()) {
        for (auto signal : {&ScanRun::isStoppingChanged, &ScanRun::isWaitingForPreviousScanChanged,
                            &ScanRun::progressChanged, &ScanRun::secondsWithoutProgressChanged}) {
            scanConnections_.push_back(connect(run, signal, this, &ScanProgressDetails::refresh));
        }
    }
}

QString ScanProgressDetails::waitingText() const {
    const ScanRun* run = model_.scan();
    return run && run->isWaitingForPreviousScan() ? QString::fromStdString(localized("Waiting for the previous scan to stop…"))
                                                  : QString();
}

QString ScanProgressDetails::counterText() const {
    const ScanRun* run = model_.scan();
    const std::int64_t count = run ? run->progress().itemCount : 0;
    return QString::fromStdString(objectCountText(count) + " · " + elapsedText(model_.scanDate(), model_.now()));
}

QString ScanProgressDetails::pathText() const {
    const ScanRun* run = model_.scan();
    return QString::fromStdString(displayPath(run ? run->progress().currentPath : std::string()));
}

// Empty without a run or while the run gives no stall time, which hides the row. The wording
// depends on whether the scan is already stopping, as offering to stop it would then make no
// sense.
QString ScanProgressDetails::stallText() const {
    const ScanRun* run = model_.scan();
    if (!run || !run->secondsWithoutProgress()) return {};
    const std::int64_t seconds = *run->secondsWithoutProgress();
    if (run->isStopping()) {
        return QString::fromStdString(localized("Waiting for the disk to respond: no new items for %1. The scan stops "
                                                "as soon as it does.",
                                                {durationUnitsText(seconds)}));
    }
    // The qualified name reaches the free function, which this method of the same name would
    // otherwise hide.
    return QString::fromStdString(ferrowind::stallText(seconds) + " " +
                                  localized("You can keep waiting or stop the scan."));
}

void ScanProgressDetails::tick() {
    counter_->setText(counterText());
    timer_->stop();
    if (model_.scan() == nullptr) return;
    const double elapsed = model_.now().secondsSince(model_.scanDate());
    // The fraction of the current second already gone. A negative elapsed time, as when the clock
    // was set back, counts as 0 and gives a full second's wait.
    const double intoSecond = elapsed >= 0 ? elapsed - static_cast<double>(static_cast<std::int64_t>(elapsed)) : 0;
    // Wakes at the next whole second, so delays do not add up to a drift: at 12.3 s elapsed the
    // wait is about 700 ms. The minimum of 1 ms covers a remainder that truncates to 0, which
    // would fire again at once.
    timer_->start(std::max(1, static_cast<int>((1.0 - intoSecond) * 1000.0)));
}

void ScanProgressDetails::refresh() {
    const QString waiting = waitingText();
    waiting_->setText(waiting);
    waiting_->setVisible(!waiting.isEmpty());
    counter_->setText(counterText());
    fullPath_ = pathText();
    path_->setToolTip(ItemStyle::plainToolTip(fullPath_));
    // The full path stays in fullPath_, so a later resize can elide it anew instead of shortening
    // an already shortened text.
    path_->setText(path_->fontMetrics().elidedText(fullPath_, Qt::ElideMiddle, std::max(40, path_->width())));
    const QString stall = stallText();
    stall_->setText(stall);
    stallRow_->setVisible(!stall.isEmpty());
    // Comes after the stall text is set, since it measures that text.
    fitStall();
}

void ScanProgressDetails::fitStall() {
    if (stall_->text().isEmpty()) return;
    // The notice's lines stay beside its symbol: as wide as the text needs, at most the row, and as tall as
    // its wrapped lines.
    // Before the first layout the page's width is not known yet: take the widest the details get.
    const int available = testAttribute(Qt::WA_WState_Visible) ? width() : sizeHint().width();
    // Leaves room for the symbol, as wide as a line is high, and the row's spacing of 6. With a
    // row of 400 and a line height of 16 the room is 378: a text of 300 gets 302, and one of 500
    // wraps at 378.
    const int room = std::max(80, available - stall_->fontMetrics().height() - 6);
    const int natural = stall_->fontMetrics().horizontalAdvance(stall_->text()) + 2;
    const int textWidth = std::min(room, natural);
    stall_->setFixedWidth(textWidth);
    stall_->setFixedHeight(stall_->heightForWidth(textWidth));
}

// A constant preferred width, so that changing texts do not alter the width the view asks for; the
// height still follows the layout.
QSize ScanProgressDetails::sizeHint() const { return {maximumWidth, QWidget::sizeHint().height()}; }

void ScanProgressDetails::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    path_->setText(path_->fontMetrics().elidedText(fullPath_, Qt::ElideMiddle, std::max(40, path_->width())));
    fitStall();
}

}  // namespace ferrowind
