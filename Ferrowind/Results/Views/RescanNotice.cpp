/*
 * Shows when an earlier result was read, the progress of the running rescan and a stop button in
 * one notice bar. The constructor builds the widgets once; after that `refresh` rewrites the label
 * and the button from the model. `followScan` runs on each change of scan or session, moves the
 * link for the stopping signal to the current scan and then refreshes.
 */
#include "Ferrowind/Results/Views/RescanNotice.hpp"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Results/ResultNoticeContent.hpp"
#include "Ferrowind/Results/Views/NoticeBar.hpp"
#include "Ferrowind/Results/Views/ScanProgressLine.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

RescanNotice::RescanNotice(AppModel& model, QWidget* parent) : QWidget(parent), model_(&model) {
    auto* content = new QWidget;
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    text_ = new QLabel(content);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    lines->addWidget(text_);
    progress_ = new ScanProgressLine(model, content);
    lines->addWidget(progress_);
    stop_ = new QPushButton;
    // Empty dates do here, as just the symbol is taken from this content; the text comes from
    // `refresh`.
    const ResultNoticeContent shape = ResultNoticeContent::rescanNotice({}, {});
    bar_ = new NoticeBar(QString::fromStdString(shape.symbol), Theme::of(this).systemBlue(), content, stop_, this);
    bar_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar_);

    connect(stop_, &QPushButton::clicked, this, [this] {
        if (model_ && model_->scan() && !model_->scan()->isStopping()) model_->stopScan();
    });
    for (auto signal : {&AppModel::scanChanged, &AppModel::sessionChanged}) {
        connect(&model, signal, this, &RescanNotice::followScan);
    }
    followScan();
}

QString RescanNotice::text() const { return text_->text(); }

void RescanNotice::followScan() {
    // Drops the link to the former scan first, so that at most one scan drives `refresh`. On the
    // first call `stopping_` is still empty, and disconnecting it does nothing.
    disconnect(stopping_);
    if (model_ && model_->scan()) {
        stopping_ = connect(model_->scan(), &ScanRun::isStoppingChanged, this, &RescanNotice::refresh);
    }
    refresh();
}

void RescanNotice::refresh() {
    if (!model_) return;
    const ResultState* result = model_->resultState();
    // Without a result the default date merely completes the call, since the label is then left
    // empty. `lines` must hold at least one entry for `front()`.
    const auto content = ResultNoticeContent::rescanNotice(result ? result->finishedAt : sablemere::Date{}, model_->now());
    text_->setText(result ? QString::fromStdString(content.lines.front()) : QString());
    const bool stopping = model_->scan() && model_->scan()->isStopping();
    stop_->setText(ItemStyle::literalTitle(QString::fromStdString(ResultNoticeContent::stopTitle(stopping))));
    stop_->setEnabled(model_->scan() != nullptr && !stopping);
}

}  // namespace ferrowind
