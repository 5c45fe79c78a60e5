/*
 * Builds a popup whose fixed parts are made once in the constructor and filled by refresh().
 * Signals from the data it reads go to refreshLater(), which gathers them into one refresh() on
 * the next turn of the event loop. The disk entries are rebuilt only when the rows differ from
 * those shown or when hasShown_ has been reset, as it is on opening. openAt() sizes and places the
 * panel before showing it, and showEvent() then has the data read again. Commands that lead to
 * another window close the panel first.
 */
#include "Ferrowind/MenuBar/Views/MenuBarPanel.hpp"

#include <algorithm>

#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBar/DailyScansToggleContent.hpp"
#include "Ferrowind/MenuBar/PanelDiskContent.hpp"
#include "Ferrowind/MenuBar/Views/DailyScansNotes.hpp"
#include "Ferrowind/MenuBar/Views/PanelDisk.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ElidedLabel.hpp"
#include "Ferrowind/Alerts/Views/ExceededAlerts.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Sources/Disks.hpp"

namespace ferrowind {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

constexpr int panelWidth = 360;

/// The invitation's rounded box in the quaternary colour at half opacity.
class InvitationBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::of(this).quaternary();
        // Halves the opacity the colour already has instead of setting it to one half, so a
        // translucent theme colour stays fainter than that.
        fill.setAlphaF(fill.alphaF() * 0.5F);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, fill);
    }
};

}  // namespace

MenuBarPanel::MenuBarPanel(AppModel& model, DailyScans& daily, Actions actions, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), model_(&model), daily_(&daily), actions_(std::move(actions)) {
    // Closing must not delete the panel, because the same one is opened again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedWidth(panelWidth);
    setAccessibleName(QStringLiteral("Ferrowind"));
    // The panel's one source of data, called by refresh() and addCommands(). It gives default
    // content once the model or the daily snapshots are gone.
    content = [this] {
        if (!model_ || !daily_) return MenuBarPanelContent{};
        return MenuBarPanelContent::make(*model_, *daily_, model_->now());
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 12, 6, 12);
    column->setSpacing(8);

    // 1. Header.
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 0, 8, 0);
    headerRow->setSpacing(0);
    headerRow->addWidget(new PlainLabel(QStringLiteral("Ferrowind"), Theme::font(Theme::TextStyle::headline),
                                        PlainLabel::Tone::primary, header));
    headerRow->addSpacing(8);
    status_ = new ElidedLabel(Qt::ElideMiddle, header);
    status_->setFont(Theme::font(Theme::TextStyle::caption));
    status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    headerRow->addWidget(status_, 1);
    column->addWidget(header);

    // 2. Exceeded alerts.
    exceeded_ = new ExceededAlerts(model, [this](const std::string& path) { openPlace(path); }, this);
    exceeded_->setContentsMargins(8, 0, 8, 0);
    column->addWidget(exceeded_);

    // 3. No disks.
    noDisks_ = new PlainLabel(qs(MenuBarPanelContent::noDisksText()), Theme::font(Theme::TextStyle::callout),
                              PlainLabel::Tone::secondary, this);
    noDisks_->setWordWrap(true);
    noDisks_->setContentsMargins(8, 0, 8, 0);
    column->addWidget(noDisks_);

    // 4. The disks, scrolled when there are more than the screen holds.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget() below takes ownership of it.
    diskList_ = new QWidget();
    diskList_->setAutoFillBackground(false);
    diskColumn_ = new QVBoxLayout(diskList_);
    diskColumn_->setContentsMargins(0, 0, 0, 0);
    diskColumn_->setSpacing(8);
    scroll_->setWidget(diskList_);
    column->addWidget(scroll_);

    // 5. The invitation while the daily snapshot is off.
    invitation_ = new InvitationBox(this);
    auto* invitationColumn = new QVBoxLayout(invitation_);
    invitationColumn->setContentsMargins(10, 10, 10, 10);
    invitationColumn->setSpacing(4);
    invitationSwitch_ = new QCheckBox(ItemStyle::literalTitle(DailyScansToggleContent::switchTitle()), invitation_);
    invitationColumn->addWidget(invitationSwitch_);
    auto* invitationText = new PlainLabel(qs(MenuBarPanelContent::invitationText()),
                                          Theme::font(Theme::TextStyle::caption), PlainLabel::Tone::secondary, invitation_);
    invitationText->setWordWrap(true);
    invitationColumn->addWidget(invitationText);
    // The box is also set by refresh(), which blocks this signal, so the handler runs for the
    // user's own toggles.
    connect(invitationSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (daily_) daily_->setEnabled(on);
        refresh();
    });
    column->addWidget(invitation_);

    // 6. Notes.
    notes_ = new DailyScansNotes(daily, this);
    notes_->setContentsMargins(8, 0, 8, 0);
    column->addWidget(notes_);

    // 7. Divider.
    auto* dividerHolder = new QWidget(this);
    auto* dividerBox = new QVBoxLayout(dividerHolder);
    dividerBox->setContentsMargins(8, 0, 8, 0);
    auto* divider = new QFrame(dividerHolder);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    QPalette dividerColours = divider->palette();
    // A plain line frame is drawn in the WindowText colour, so that is where the separator's
    // colour goes.
    dividerColours.setColor(QPalette::WindowText, Theme(palette()).separator());
    divider->setPalette(dividerColours);
    dividerBox->addWidget(divider);
    column->addWidget(dividerHolder);

    // 8. Commands.
    auto* commands = new QWidget(this);
    auto* commandRow = new QHBoxLayout(commands);
    commandRow->setContentsMargins(8, 0, 8, 0);
    commandRow->setSpacing(0);
    openButton_ = new QPushButton(ItemStyle::literalTitle(localized("Open Ferrowind")), commands);
    connect(openButton_, &QPushButton::clicked, this, [this] { openMainWindow(); });
    commandRow->addWidget(openButton_, 0, Qt::AlignVCenter);
    commandRow->addStretch(1);
    commandRow->addSpacing(8);
    options_ = new QToolButton(commands);
    options_->setIcon(SymbolIcons::icon("gearshape"));
    options_->setAutoRaise(true);
    options_->setPopupMode(QToolButton::InstantPopup);
    options_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    options_->setToolTip(qs(localized("Scan now, settings, quit")));
    options_->setAccessibleName(qs(localized("Options")));
    menu_ = new QMenu(options_);
    // Filled again at each opening, so the check mark and the enabled state are those of the
    // moment.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        menu_->clear();
        addCommands(*menu_);
    });
    addCommands(*menu_);
    options_->setMenu(menu_);
    commandRow->addWidget(options_, 0, Qt::AlignVCenter);
    column->addWidget(commands);

    // What the panel reads; several often change together, so one refresh follows on the next turn.
    for (auto signal : {&DailyScans::isEnabledChanged, &DailyScans::menuBarStyleChanged, &DailyScans::scanningNameChanged,
                        &DailyScans::disksChanged}) {
        connect(&daily, signal, this, &MenuBarPanel::refreshLater);
    }
    connect(&model.spaceWatch(), &SpaceWatch::readingsChanged, this, &MenuBarPanel::refreshLater);
    connect(&model.disks(), &Disks::volumesChanged, this, &MenuBarPanel::refreshLater);
    connect(&model.disks(), &Disks::numbersChanged, this, &MenuBarPanel::refreshLater);
    refresh();
}

MenuBarPanel::~MenuBarPanel() = default;

void MenuBarPanel::refreshLater() {
    // The first call sets the flag and starts the timer; four more signals in the same turn find
    // it set and return, so five changes cost one refresh.
    if (std::exchange(refreshQueued_, true)) return;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change that comes during it can queue another one.
        refreshQueued_ = false;
        refresh();
    });
}

void MenuBarPanel::refresh() {
    MenuBarPanelContent next = content ? content() : MenuBarPanelContent{};
    // Compared before shown_ is replaced below; afterwards the old rows are gone.
    const bool disksDiffer = !hasShown_ || next.rows != shown_.rows;
    shown_ = std::move(next);
    hasShown_ = true;
    status_->setFullText(shown_.status ? qs(*shown_.status) : QString());
    QPalette colours = status_->palette();
    colours.setColor(QPalette::WindowText, Theme(palette()).secondary());
    status_->setPalette(colours);
    noDisks_->setVisible(shown_.rows.empty());
    // The entries read the clock too ("Snapshot 2 hours ago"); rebuilt when their inputs change or on opening.
    if (disksDiffer) rebuildDisks();
    scroll_->setVisible(!shown_.rows.empty());
    invitation_->setVisible(!shown_.isEnabled);
    {
        // Without the blocker setChecked() would emit toggled, which calls setEnabled() and then
        // this method again.
        const QSignalBlocker blocker(invitationSwitch_);
        invitationSwitch_->setChecked(shown_.isEnabled);
    }
    // While hidden the size can wait, as openAt() adjusts it before the panel is shown.
    if (isVisible()) adjustSize();
}

// Makes the entries anew from shown_.rows, so shown_ must be up to date first. The old widgets are
// deleted at once and leave the layout with that.
void MenuBarPanel::rebuildDisks() {
    for (PanelDisk* disk : disks_) delete disk;
    disks_.clear();
    if (!model_) return;
    // Read once, so that all entries count their ages from the same moment.
    const sablemere::Date now = model_->now();
    const std::string home = model_->homeDirectory().fileSystemPath();
    for (const MenuBarPanelContent::Row& row : shown_.rows) {
        auto diskContent = PanelDiskContent::make(row.volume, row.changes ? &*row.changes : nullptr,
                                                  model_->disks().number(row.volume), row.isAlerted, now, home);
        // The volume is captured by copy: refresh() replaces shown_ even when the rows are equal
        // and the entries stay, so a reference into a row would dangle.
        auto* disk = new PanelDisk(
            *model_, std::move(diskContent), [this, volume = row.volume] { openDisk(volume); },
            [this](const std::string& path) { openPlace(path); }, diskList_);
        diskColumn_->addWidget(disk);
        // Shown now, not on the next turn, so that the height below counts it.
        disk->show();
        disks_.push_back(disk);
    }
    // As tall as the disks need, and no taller than what the screen leaves; more scrolls.
    diskList_->adjustSize();
    // Holds only when no screen is found.
    int limit = 10'000;
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        // Two thirds of the usable height, which is 720 of 1080, but at least 120 on a very low
        // screen.
        limit = std::max(120, screen->availableGeometry().height() * 2 / 3);
    }
    scroll_->setFixedHeight(std::min(diskList_->sizeHint().height(), limit));
}

// Centres the panel on the icon and then moves it inside the screen. For a 360 by 500 panel, a 24
// by 24 icon at (1800, 1050) and a screen of 1920 by 1080 from the origin, x is 1811 - 180 = 1631,
// held to 1560, and y is 1050 - 500 = 550.
QPoint MenuBarPanel::placement(QSize size, QRect anchor, QRect available) {
    int x = anchor.center().x() - size.width() / 2;
    // An icon in the lower half of the screen has its panel above it.
    const bool above = anchor.center().y() > available.center().y();
    // QRect's bottom() is the last row inside the rectangle, so the first free row is one further;
    // right() and bottom() of the screen get the same 1 below.
    int y = above ? anchor.top() - size.height() : anchor.bottom() + 1;
    // For a panel wider than the screen the upper bound would fall below the lower one, which
    // std::clamp doesn't allow. The inner maximum prevents that and leaves such a panel at the
    // left edge.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return {x, y};
}

void MenuBarPanel::openAt(std::optional<QRect> iconGeometry) {
    // Without a usable icon rectangle the mouse pointer's position serves as a one-pixel anchor.
    const QRect anchor = iconGeometry && iconGeometry->isValid() ? *iconGeometry : QRect(QCursor::pos(), QSize(1, 1));
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    // screenAt() gives null for a point that lies on no screen.
    if (!screen) screen = QGuiApplication::primaryScreen();
    // The content decides the height and the height decides the place, so the order is refresh,
    // size, move and only then show.
    refresh();
    adjustSize();
    if (screen) move(placement(sizeHint().expandedTo(size()), anchor, screen->availableGeometry()));
    show();
    raise();
    activateWindow();
}

void MenuBarPanel::dismiss() {
    if (isVisible()) hide();
}

void MenuBarPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // What the panel shows is read again each time it opens, its ages from this moment.
    hasShown_ = false;
    if (model_) {
        // Asked for before the refresh below, so that it works with whatever is renewed by then.
        model_->disks().refresh();
        model_->reloadVolumeTimelines();
        model_->reloadFolderItems();
    }
    refresh();
}

void MenuBarPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // No row stays lit for the next opening.
    if (model_ && model_->menuPanelHover()) model_->setMenuPanelHover(std::nullopt);
}

bool MenuBarPanel::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate && isVisible()) {
        // Losing activation closes it, as a press outside does; a menu of its own opening keeps it.
        if (!menu_->isVisible()) hide();
    }
    // Passed on in every case, because the base class calls showEvent() and hideEvent() from here.
    return QWidget::event(event);
}

void MenuBarPanel::openMainWindow() {
    // A popup holds mouse and keyboard while it is open, so it goes before the window comes.
    dismiss();
    if (actions_.openMainWindow) actions_.openMainWindow();
}

void MenuBarPanel::openDisk(const VolumeEntry& volume) {
    // The window is asked for first and the model told afterwards which disk to show; openPlace()
    // keeps the same order.
    openMainWindow();
    if (model_) model_->showVolume(volume);
}

void MenuBarPanel::openPlace(const std::string& path) {
    openMainWindow();
    if (model_) model_->openAlertPath(path);
}

void MenuBarPanel::openSettings(SettingsTab tab) {
    // The tab is chosen before the window is asked for, so it can open on the right one; the
    // setter is skipped when nothing would change.
    if (model_ && model_->settingsTab() != tab) model_->setSettingsTab(tab);
    dismiss();
    // After the current event, so the panel is gone before the window comes.
    QTimer::singleShot(0, this, [this] {
        if (actions_.openSettings) actions_.openSettings();
    });
}

// The pass's result is dropped, since the panel follows the scan through the daily snapshots'
// signals.
void MenuBarPanel::scanNow() {
    if (!daily_) return;
    // A manual pass measures disks again that were measured today; a pass under way is joined.
    daily_->scanDisks(true, [] { return false; }, [](DailyScans::PassResult) {});
}

// Expects an empty menu, as it only appends. It asks for fresh content instead of using shown_,
// which may be older than this opening.
void MenuBarPanel::addCommands(QMenu& menu) {
    const MenuBarPanelContent now = content ? content() : MenuBarPanelContent{};
    QAction* scan = menu.addAction(ItemStyle::literalTitle(localized("Scan Now")), this, [this] { scanNow(); });
    scan->setEnabled(now.canScanNow);
    QAction* daily = menu.addAction(ItemStyle::literalTitle(localized("Take a Snapshot Daily")));
    daily->setCheckable(true);
    // Set before the signal is connected, so filling the menu doesn't itself switch the daily
    // snapshot.
    daily->setChecked(now.isEnabled);
    // No refresh() is needed for this entry, as the menu is cleared and filled again the next time
    // it opens.
    connect(daily, &QAction::toggled, this, [this](bool on) {
        if (daily_) daily_->setEnabled(on);
    });
    menu.addSeparator();
    menu.addAction(ItemStyle::literalTitle(localized("Customize Menu Bar…")), this, [this] { openSettings(SettingsTab::menuBar); });
    menu.addAction(ItemStyle::literalTitle(localized("Alerts…")), this, [this] { openSettings(SettingsTab::alerts); });
    menu.addSeparator();
    menu.addAction(ItemStyle::literalTitle(localized("Quit Ferrowind")), this, [this] {
        dismiss();
        if (actions_.quit) actions_.quit();
    });
}

}  // namespace ferrowind
