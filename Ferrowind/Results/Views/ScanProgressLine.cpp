#include "Ferrowind/Results/Views/ScanProgressLine.hpp"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Results/CountText.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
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
    const std::string text = objectCountText(count) + " \u00b7 " + elapsedText(model_->scanDate(), model_->now()) +
                             " \u00b7 " + path;
    fullLine_ = QString::fromStdString(text);
    line_->setText(line_->fontMetrics().elidedText(fullLine_, Qt::ElideMiddle, std::max(line_->width(), 40)));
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
    line_->setText(line_->fontMetrics().elidedText(fullLine_, Qt::ElideMiddle, std::max(line_->width(), 40)));
}

}  // namespace ferrowind
