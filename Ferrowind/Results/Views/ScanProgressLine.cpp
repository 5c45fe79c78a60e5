#include "Ferrowind/Results/Views/ScanProgressLine.hpp"

#include <algorithm>

#include <QFontMetrics>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Results/CountText.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"

namespace ferrowind {

ScanProgressLine::ScanProgressLine(AppModel& model, QWidget* parent) : QWidget(parent), model_(&model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    line_ = new QLabel(this);
    line_->setTextFormat(Qt::PlainText);
    line_->setFont(Theme::monospacedDigitFont(Theme::TextStyle::caption));
    line_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ItemStyle::setSecondary(line_);
    stall_ = new QLabel(this);
    stall_->setTextFormat(Qt::PlainText);
    stall_->setWordWrap(true);
    stall_->setFont(Theme::font(Theme::TextStyle::caption));
    layout->addWidget(line_);
    layout->addWidget(stall_);
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &ScanProgressLine::refresh);
    connect(&model, &AppModel::scanChanged, this, &ScanProgressLine::followScan);
    connect(&model, &AppModel::clockChanged, this, &ScanProgressLine::refresh);
    followScan();
}

void ScanProgressLine::followScan() {
    disconnect(progress_);
    disconnect(stalled_);
    if (model_ && model_->scan()) {
        progress_ = connect(model_->scan(), &ScanRun::progressChanged, this, &ScanProgressLine::refresh);
        stalled_ = connect(model_->scan(), &ScanRun::secondsWithoutProgressChanged, this, &ScanProgressLine::refresh);
    }
    refresh();
}

void ScanProgressLine::refresh() {
    if (!model_) return;
    const ScanRun* scan = model_->scan();
    const std::int64_t count = scan ? scan->progress().itemCount : 0;
    const std::string path = scan ? displayPath(scan->progress().currentPath) : std::string();
    head_ = QString::fromStdString(objectCountText(count) + " \u00b7 " +
                                   elapsedText(model_->scanDate(), model_->now()) + " \u00b7 ");
    path_ = QString::fromStdString(sablemere::readableName(path));
    fullLine_ = head_ + path_;
    line_->setText(fitted(head_, path_, line_->fontMetrics(), std::max(line_->width(), 40)));
    line_->setToolTip(ItemStyle::plainToolTip(fullLine_));
    const auto seconds = scan ? scan->secondsWithoutProgress() : std::nullopt;
    if (seconds) {
        stall_->setText(QString::fromStdString(ferrowind::stallText(*seconds)));
        QPalette palette = stall_->palette();
        palette.setColor(QPalette::WindowText, Theme::of(this).systemOrange());
        stall_->setPalette(palette);
    }
    stall_->setVisible(seconds.has_value());
}

QString ScanProgressLine::lineText() const { return fullLine_; }

QString ScanProgressLine::shownText() const { return line_->text(); }

QString ScanProgressLine::stallText() const { return stall_->isVisibleTo(this) ? stall_->text() : QString(); }

bool ScanProgressLine::isTicking() const { return timer_->isActive(); }

void ScanProgressLine::showEvent(QShowEvent* event) {
    refresh();
    timer_->start();
    QWidget::showEvent(event);
}

void ScanProgressLine::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

void ScanProgressLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    line_->setText(fitted(head_, path_, line_->fontMetrics(), std::max(line_->width(), 40)));
}

QString ScanProgressLine::fitted(const QString& head, const QString& fullPath, const QFontMetrics& metrics, int width) {
    // The scan reaches folders through descriptors, far deeper than a path the system would take whole: laid out
    // whole at every tick, a path of a hundred thousand characters held the GUI thread for hundreds of
    // milliseconds. Only its ends can show, around the elided middle, and no glyph is narrower than a pixel,
    // so each end is cut to as many characters as the line has pixels.
    const qsizetype kept = std::max<qsizetype>(1024, width);
    const QString path = fullPath.size() > 2 * kept + 1
                             ? fullPath.left(kept) + QStringLiteral("\u2026") + fullPath.right(kept)
                             : fullPath;
    // Qt cuts a text that fits exactly, so only a line wider than the room is shortened.
    const QString whole = head + path;
    if (metrics.horizontalAdvance(whole) <= width) return whole;
    // The count and the time change every second and are read at a glance: only the path gives way. Where
    // not even they fit, the line is cut at its end.
    const int pathRoom = width - metrics.horizontalAdvance(head);
    if (pathRoom < metrics.horizontalAdvance(QStringLiteral("\u2026")) * 4) {
        return metrics.elidedText(whole, Qt::ElideRight, width);
    }
    return head + metrics.elidedText(path, Qt::ElideMiddle, pathRoom);
}

}  // namespace ferrowind
