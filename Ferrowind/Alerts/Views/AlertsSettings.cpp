/*
 * Builds the alerts pane and keeps it in step with the model. refresh() makes a new content value,
 * replaces the rows and ends in rebuildMenu(), which reads the same value. Row and menu actions
 * call into AlertsSettingsContent with the space watch and do not refresh the pane themselves; the
 * signals connected in the constructor do that. The editor sheet follows the settings draft held
 * by the space watch, not a state of the pane.
 */
#include "Ferrowind/Alerts/Views/AlertsSettings.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QShowEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Alerts/Views/AlertEditor.hpp"
#include "Ferrowind/Alerts/Views/AlertPlaceRow.hpp"
#include "Ferrowind/Alerts/Views/DailySnapshotSwitch.hpp"
#include "Ferrowind/Widgets/FormGroup.hpp"
#include "Ferrowind/Sources/Views/OpenPanel.hpp"
#include "Ferrowind/Sources/Views/OpenPanelDialog.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Widgets/SecondaryNote.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

constexpr int formMargin = 20;

}  // namespace

AlertsSettings::AlertsSettings(AppModel& model, QWidget* parent)
    : QWidget(parent), chooseFolder(&AlertsSettings::runFolderDialog), model_(model) {
    setMinimumSize(paneWidth, minimumHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(formMargin, formMargin, formMargin, formMargin);
    column->setSpacing(6);

    auto* places = new FormGroup(this);
    placeRows_ = places->rows();
    empty_ = new PlainLabel(qs(localized("No alerts yet")), Theme::font(Theme::TextStyle::body),
                            PlainLabel::Tone::secondary, places);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(0, 12, 0, 12);
    // The empty label stays in the layout for good as its first item; refresh() only hides or
    // shows it, and rows are added after it.
    placeRows_->addWidget(empty_);
    column->addWidget(places);

    auto* footer = new QHBoxLayout();
    footer->setSpacing(12);
    footer->addWidget(secondaryNote(qs(localized("A notification when a disk gets too full, or a folder gets too "
                                                 "large or grows too fast. Folders also have Alert\u2026 in their "
                                                 "menu in the map, the list and Favorites.")),
                                    this),
                      1, Qt::AlignTop);
    add_ = new QPushButton(ItemStyle::literalTitle(localized("Add Alert")), this);
    add_->setAutoDefault(false);
    // QPushButton::setMenu() does not take ownership, so the button is made the menu's parent and
    // deletes it.
    addMenu_ = new QMenu(add_);
    add_->setMenu(addMenu_);
    footer->addWidget(add_, 0, Qt::AlignTop);
    column->addLayout(footer);

    column->addSpacing(14);
    daily_ = new DailySnapshotSwitch(model_, this);
    column->addWidget(daily_);
    column->addStretch(1);

    SpaceWatch& watch = model_.spaceWatch();
    connect(&watch, &SpaceWatch::rulesChanged, this, &AlertsSettings::refresh);
    connect(&watch, &SpaceWatch::readingsChanged, this, &AlertsSettings::refresh);
    connect(&watch, &SpaceWatch::settingsDraftChanged, this, &AlertsSettings::followSettingsDraft);
    connect(&model_.disks(), &Disks::volumesChanged, this, &AlertsSettings::refresh);
    connect(&model_.disks(), &Disks::numbersChanged, this, &AlertsSettings::refresh);
    // The first refresh has to come after the row layout, the empty label and the menu exist,
    // because it uses all three without a test.
    refresh();
    // A draft set before the pane existed (the settings opened for it) shows at once.
    if (watch.settingsDraft()) followSettingsDraft();
}

void AlertsSettings::runFolderDialog(OpenPanelCompletion completion) {
    const std::string message = localized("Choose a folder to set an alert for.");
    OpenPanel::runAdjusted(OpenPanelRequest{std::nullopt, message, false}, std::move(completion),
                           [&message](OpenPanelDialog& dialog) {
                               dialog.setLabelText(QFileDialog::Accept, ItemStyle::literalTitle(localized("Choose")));
                               dialog.setWindowTitle(qs(message));
                           });
}

AlertEditor* AlertsSettings::editor() const { return editor_; }

void AlertsSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show made by the program itself is reported.
    if (!event->spontaneous()) AlertsSettingsContent::shown(model_);
}

void AlertsSettings::refresh() {
    sablemere::assertMainThread("AlertsSettings::refresh");
    content_ = AlertsSettingsContent::make(model_);
    // A row's own click handler can lead here, when its callback changes the rules and the space
    // watch signals it. Deleting the row at once would destroy the sender in the middle of its
    // signal; deleteLater() waits, and hide() takes the row out of sight and out of the layout's
    // reckoning until then.
    for (AlertPlaceRow* row : rows_) {
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    empty_->setHidden(!content_.places.empty());
    SpaceWatch* watch = &model_.spaceWatch();
    for (const auto& place : content_.places) {
        // The callbacks hold a copy of the path, because `place` refers into content_, which the
        // next refresh replaces.
        auto* row = new AlertPlaceRow(
            model_, place, [watch, path = place.path] { AlertsSettingsContent::edit(*watch, path); },
            [this, watch, path = place.path] {
                // The message needs both a false result and a recorded save failure; a false
                // result alone passes silently.
                if (!AlertsSettingsContent::remove(*watch, path) && watch->saveFailure()) {
                    AlertEditor::presentNotSaved(model_, *this);
                }
            },
            this);
        placeRows_->addWidget(row);
        rows_.push_back(row);
    }
    rebuildMenu();
}

void AlertsSettings::rebuildMenu() {
    // clear() also deletes the actions the menu owns, so items of earlier refreshes do not pile
    // up. Each new action keeps its own copy of the disk item, as content_ may be replaced before
    // it is picked.
    addMenu_->clear();
    SpaceWatch* watch = &model_.spaceWatch();
    for (const auto& disk : content_.diskItems) {
        addMenu_->addAction(ItemStyle::literalTitle(disk.title), this, [watch, disk] { AlertsSettingsContent::addDiskAlert(*watch, disk); });
    }
    addMenu_->addSeparator();
    addMenu_->addAction(ItemStyle::literalTitle(localized("Folder\u2026")), this, &AlertsSettings::chooseAlertFolder);
}

void AlertsSettings::chooseAlertFolder() {
    if (!chooseFolder) return;
    // The pane may be destroyed before the answer comes. The QPointer is null then, and the choice
    // is dropped just like a cancelled dialog.
    const QPointer<AlertsSettings> self(this);
    chooseFolder([self](std::optional<sablemere::FileURL> chosen) {
        if (!self || !chosen) return;
        AlertsSettingsContent::addFolderAlert(self->model_.spaceWatch(), chosen->fileSystemPath());
    });
}

void AlertsSettings::followSettingsDraft() {
    SpaceWatch& watch = model_.spaceWatch();
    // The present editor goes in and the returned one takes its place. The draft passed on may be
    // null, and the callback clears it in the space watch instead of touching editor_.
    editor_ = AlertEditor::present(editor_, model_, watch.settingsDraft(),
                                   [watch = &watch] { watch->setSettingsDraft(nullptr); }, window());
}

}  // namespace ferrowind
