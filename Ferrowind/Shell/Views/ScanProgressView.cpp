/*
 * Lays out the scanning page as one centred column and keeps its title and stop button in step
 * with the model. Changes of the source, of the scan and of the run's stopping state all end in
 * refresh, which reads the model again instead of relying on what a signal carried. The stopping
 * state belongs to a single run, so followScan moves that connection whenever the model reports
 * another scan.
 */
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Shell/Views/ScanProgressView.hpp"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Shell/Views/ScanProgressDetails.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

ScanProgressView::ScanProgressView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(18);
    layout->addStretch(1);

    // A range of 0 to 0 makes Qt draw a moving busy bar instead of a percentage.
    auto* spinner = new QProgressBar(this);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(160, 8);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);

    title_ = new QLabel(this);
    // The title contains the source's name, which Qt could take for rich text if it looked like
    // markup.
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignHCenter);
    title_->setWordWrap(true);
    title_->setFont(Theme::font(Theme::TextStyle::title2, Theme::Weight::semibold));
    layout->addWidget(title_);

    details_ = new ScanProgressDetails(model_, this);
    details_->setMaximumWidth(ScanProgressDetails::maximumWidth);
    details_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(details_, 0, Qt::AlignHCenter);

    stop_ = new QPushButton(this);
    // The model is asked again at the click: the scan may be gone, and a run already stopping must
    // not be stopped twice.
    const auto stop = [this] {
        if (stop_->isEnabled() && model_.scan() && !model_.scan()->isStopping()) model_.stopScan();
    };
    // Escape is the menu's Stop key in the whole window (a second shortcut of the page's own would make both
    // ambiguous and neither fire).
    connect(stop_, &QPushButton::clicked, this, stop);
    layout->addWidget(stop_, 0, Qt::AlignHCenter);

    auto* footnote = new PlainLabel(QString::fromStdString(localized("The map appears as soon as the first folders are read.")),
                                    Theme::font(Theme::TextStyle::footnote), PlainLabel::Tone::secondary, this);
    footnote->setAlignment(Qt::AlignHCenter);
    layout->addWidget(footnote);
    layout->addStretch(1);

    connect(&model_, &AppModel::sourceChanged, this, &ScanProgressView::refresh);
    connect(&model_, &AppModel::scanChanged, this, [this] {
        followScan();
        refresh();
    });
    followScan();
    refresh();
}

QString ScanProgressView::titleText() const {
    const std::string name = model_.source() ? model_.source()->displayName() : std::string();
    return QString::fromStdString(localized("Scanning “%1”…", {sablemere::readableName(name)}));
}

void ScanProgressView::followScan() {
    // On the first call the handle is empty and disconnecting it does nothing. Later this keeps an
    // earlier run that still exists from refreshing the page.
    disconnect(stopping_);
    if (ScanRun* run = model_.scan()) stopping_ = connect(run, &ScanRun::isStoppingChanged, this, &ScanProgressView::refresh);
}

void ScanProgressView::refresh() {
    ++refreshCount_;
    title_->setText(titleText());
    // Without a scan this is false, so the button goes back to an enabled "Stop"; the click
    // handler then finds no scan and does nothing.
    const bool stopping = model_.scan() && model_.scan()->isStopping();
    stop_->setText(ItemStyle::literalTitle(stopping ? localized("Stopping…") : localized("Stop")));
    stop_->setEnabled(!stopping);
}

}  // namespace ferrowind
