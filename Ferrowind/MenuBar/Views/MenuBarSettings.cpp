/*
 * Builds the settings page for the tray item and keeps it in step with the stored style. The
 * constructor creates the controls and connects them, and refresh() fills them from a freshly made
 * content value. A change of style runs the other way: a handler takes the current style from the
 * daily snapshots, alters one aspect, and passes it to write(), which stores it and refreshes the
 * page. Refreshing must not look like user input, so check boxes are set with their signals
 * blocked. The preview is drawn separately, because disk readings and palette changes affect it
 * without touching the controls.
 */
#include "Ferrowind/MenuBar/Views/MenuBarSettings.hpp"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBar/Views/MenuBarLabel.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/FormGroup.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Widgets/SecondaryNote.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Widgets/DiskNumberBadgeView.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/MenuBar/MenuBarItem.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

namespace {

using sablemere::MenuBarStyle;
using Choice = MenuBarSettingsContent::DiskChoice;
using Figure = MenuBarSettingsContent::Figure;

QString qs(const std::string& text) { return QString::fromStdString(text); }

constexpr int formMargin = 20;
// The order matters: entry i belongs to figures_[i] and to the i-th title in the constructor, and
// figureToggle() uses the enum's value as the same index.
constexpr std::array<Figure, 3> allFigures{Figure::freePercent, Figure::freeBytes, Figure::change};

QLabel* sectionHeader(const std::string& title, QWidget* parent) {
    auto* header = new PlainLabel(qs(title), Theme::font(Theme::TextStyle::headline), PlainLabel::Tone::primary, parent);
    header->setContentsMargins(FormGroup::padding, 8, 0, 0);
    return header;
}

}  // namespace

// Connections are made only after all the controls exist, and the closing refresh() gives them
// their first values. The daily snapshots are held through a QPointer, so handlers test it before
// use; the model is a plain reference and must outlive this widget.
MenuBarSettings::MenuBarSettings(AppModel& model, DailyScans& daily, QWidget* parent)
    : QWidget(parent), model_(model), daily_(&daily) {
    setMinimumSize(formWidth, minimumFormHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(formMargin, formMargin, formMargin, formMargin);
    column->setSpacing(6);

    // The item itself: shown or not, how it looks now.
    auto* item = new FormGroup(this);
    show_ = new QCheckBox(ItemStyle::literalTitle(localized("Show in the menu bar")), item);
    item->rows()->addWidget(show_);
    auto* now = new QHBoxLayout();
    now->addWidget(new PlainLabel(qs(localized("Now")), Theme::font(Theme::TextStyle::body), PlainLabel::Tone::primary,
                                  item));
    now->addStretch(1);
    preview_ = new QLabel(item);
    now->addWidget(preview_);
    item->rows()->addLayout(now);
    column->addWidget(item);
    footer_ = secondaryNote(QString(), this);
    column->addWidget(footer_);

    // The disks it covers and how it shows several.
    disksSection_ = new QWidget(this);
    auto* disksColumn = new QVBoxLayout(disksSection_);
    disksColumn->setContentsMargins(0, 0, 0, 0);
    disksColumn->setSpacing(4);
    disksColumn->addWidget(sectionHeader(localized("Disks"), disksSection_));
    auto* disks = new FormGroup(disksSection_);
    choices_ = new QButtonGroup(this);
    const std::array<std::pair<Choice, const char*>, 3> choiceTitles{{
        {Choice::all, "All disks"},
        {Choice::physical, "Physical disks, without disk images"},
        {Choice::chosen, "Chosen disks"},
    }};
    for (const auto& [choice, title] : choiceTitles) {
        auto* button = new QRadioButton(ItemStyle::literalTitle(localized(title)), disks);
        // The enum value serves as the button's id, so idClicked can cast it straight back and
        // choiceButton() can look the button up.
        choices_->addButton(button, static_cast<int>(choice));
        disks->rows()->addWidget(button);
    }
    // Left empty here; rebuildDiskRows() fills it, indented beneath the choices.
    diskRows_ = new QVBoxLayout();
    diskRows_->setContentsMargins(diskRowIndent, 0, 0, 0);
    diskRows_->setSpacing(4);
    disks->rows()->addLayout(diskRows_);
    auto* several = new QHBoxLayout();
    several->addWidget(new PlainLabel(qs(localized("Several disks")), Theme::font(Theme::TextStyle::body),
                                      PlainLabel::Tone::primary, disks));
    several->addStretch(1);
    layout_ = new QComboBox(disks);
    // The enum value travels as item data, so handlers and refresh() do not depend on the position
    // of an entry in the list.
    layout_->addItem(qs(localized("The one that needs attention")), static_cast<int>(MenuBarStyle::Layout::mostNotable));
    layout_->addItem(qs(localized("Each, up to %1", {std::to_string(sablemere::MenuBarItem::eachLimit)})),
                     static_cast<int>(MenuBarStyle::Layout::each));
    layout_->setToolTip(qs(localized("The one that needs attention: a disk whose alert is exceeded, then the one that "
                                     "changed most, then the fullest"))
                            .toHtmlEscaped());
    several->addWidget(layout_);
    disks->rows()->addLayout(several);
    disksColumn->addWidget(disks);
    column->addWidget(disksSection_);

    // The figures it shows.
    figuresSection_ = new QWidget(this);
    auto* figuresColumn = new QVBoxLayout(figuresSection_);
    figuresColumn->setContentsMargins(0, 0, 0, 0);
    figuresColumn->setSpacing(4);
    figuresColumn->addWidget(sectionHeader(localized("Show"), figuresSection_));
    auto* figures = new FormGroup(figuresSection_);
    const std::array<const char*, 3> figureTitles{"Free space in percent", "Free space in gigabytes",
                                                  "Change since yesterday, from 1 GB"};
    for (std::size_t i = 0; i < figures_.size(); ++i) {
        figures_[i] = new QCheckBox(ItemStyle::literalTitle(localized(figureTitles[i])), figures);
        figures->rows()->addWidget(figures_[i]);
    }
    figuresColumn->addWidget(figures);
    column->addWidget(figuresSection_);
    column->addStretch(1);

    // There is no refresh here: the page follows through showsMenuBarItemChanged, connected below.
    connect(show_, &QCheckBox::toggled, this, [this](bool on) {
        if (daily_) daily_->setShowsMenuBarItem(on);
    });
    // idClicked comes only from a user's click, not from setChecked(), so refresh() can check a
    // button without writing the style back.
    connect(choices_, &QButtonGroup::idClicked, this, [this](int id) {
        if (!daily_) return;
        // Starts from the style stored now rather than from content_, and passes the disks listed
        // at this moment along with the choice.
        write(MenuBarSettingsContent::choosing(daily_->menuBarStyle(), static_cast<Choice>(id),
                                               MenuBarSettingsContent::listedVolumes(model_.disks())));
    });
    // activated is emitted only when the user picks an entry, even the current one; setting the
    // index in code does not emit it.
    connect(layout_, &QComboBox::activated, this, [this](int index) {
        if (!daily_) return;
        MenuBarStyle style = daily_->menuBarStyle();
        style.layout = static_cast<MenuBarStyle::Layout>(layout_->itemData(index).toInt());
        write(style);
    });
    for (std::size_t i = 0; i < figures_.size(); ++i) {
        // toggled also fires when code changes the box, which is why refresh() blocks it. The
        // figure is captured by value, since the loop variable is gone when the handler runs.
        connect(figures_[i], &QCheckBox::toggled, this, [this, figure = allFigures[i]](bool on) {
            if (daily_) write(MenuBarSettingsContent::showing(daily_->menuBarStyle(), figure, on));
        });
    }

    // A change made elsewhere, such as switching the tray item off from another place, reaches the
    // controls through these signals.
    for (auto signal : {&DailyScans::isEnabledChanged, &DailyScans::showsMenuBarItemChanged,
                        &DailyScans::menuBarStyleChanged, &DailyScans::disksChanged, &DailyScans::scanningNameChanged}) {
        connect(&daily, signal, this, &MenuBarSettings::refresh);
    }
    connect(&model_.disks(), &Disks::volumesChanged, this, &MenuBarSettings::refresh);
    connect(&model_.disks(), &Disks::numbersChanged, this, &MenuBarSettings::refresh);
    // Readings and rules feed the label's content, so only the preview is redrawn and the controls
    // and disk rows stay untouched.
    connect(&model_.spaceWatch(), &SpaceWatch::readingsChanged, this, &MenuBarSettings::refreshPreview);
    connect(&model_.spaceWatch(), &SpaceWatch::rulesChanged, this, &MenuBarSettings::refreshPreview);
    refresh();
}

// The downcast holds because the constructor adds only radio buttons to this group.
QRadioButton* MenuBarSettings::choiceButton(Choice choice) const {
    return static_cast<QRadioButton*>(choices_->button(static_cast<int>(choice)));
}

QCheckBox* MenuBarSettings::figureToggle(Figure figure) const { return figures_[static_cast<std::size_t>(figure)]; }

// The refresh is called directly rather than left to the change signal, because a style that is
// not accepted need not produce one, and the clicked control would then keep a state that was
// never stored.
void MenuBarSettings::write(const MenuBarStyle& style) {
    // A style that shows no figure is refused by the daily snapshots; the controls then show the stored one.
    if (daily_) daily_->setMenuBarStyle(style);
    refresh();
}

void MenuBarSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and do not count as opening the page.
    if (!event->spontaneous() && daily_) MenuBarSettingsContent::shown(model_, *daily_);
}

void MenuBarSettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The preview is a finished pixmap with the palette's colours painted in, so unlike ordinary
    // widgets it does not follow a new palette until it is drawn again.
    if (event->type() == QEvent::PaletteChange) refreshPreview();
}

// Replaces content_ as a whole and then copies it into each control. It runs on the main thread
// only and does nothing once the daily snapshots are gone, leaving the last values in place.
void MenuBarSettings::refresh() {
    sablemere::assertMainThread("MenuBarSettings::refresh");
    if (!daily_) return;
    content_ = MenuBarSettingsContent::make(model_, *daily_);
    {
        // Without the blocker, setChecked() would emit toggled and send the value just read back
        // to the daily snapshots.
        const QSignalBlocker blocker(show_);
        show_->setChecked(content_.showsItem);
    }
    footer_->setText(qs(content_.footer));
    // Greyed out while the item is off; the values stay as they are.
    disksSection_->setEnabled(content_.showsItem);
    figuresSection_->setEnabled(content_.showsItem);
    // The group is exclusive, so checking one button unchecks the others.
    choiceButton(content_.choice)->setChecked(true);
    {
        const QSignalBlocker blocker(layout_);
        // findData() yields -1 for a value not in the list, which would leave the picker with
        // nothing selected.
        layout_->setCurrentIndex(layout_->findData(static_cast<int>(content_.style.layout)));
    }
    for (std::size_t i = 0; i < figures_.size(); ++i) {
        const QSignalBlocker blocker(figures_[i]);
        figures_[i]->setChecked(MenuBarSettingsContent::isShown(content_.style, allFigures[i]));
        // This combines with the section's own state: a figure that is not locked still appears
        // disabled while the whole section is.
        figures_[i]->setEnabled(!MenuBarSettingsContent::isLocked(content_.style, allFigures[i]));
    }
    rebuildDiskRows();
    refreshPreview();
}

// Rows are kept whenever the same disks appear in the same order with the same names and numbers.
// Ticking the second of three disks changes only its isOn, so the existing toggles are updated and
// the one being clicked keeps its focus. A renamed disk, a new number or a different order
// rebuilds every row.
void MenuBarSettings::rebuildDiskRows() {
    if (content_.diskRows.size() == shownRows_.size() &&
        std::equal(content_.diskRows.begin(), content_.diskRows.end(), shownRows_.begin(),
                   [](const auto& a, const auto& b) { return a.key == b.key && a.name == b.name && a.number == b.number; })) {
        for (std::size_t i = 0; i < diskToggles_.size(); ++i) {
            const QSignalBlocker blocker(diskToggles_[i]);
            diskToggles_[i]->setChecked(content_.diskRows[i].isOn);
        }
        shownRows_ = content_.diskRows;
        return;
    }
    // This can run inside a toggled signal of one of these rows, so they are deleted later instead
    // of at once. Hiding them takes them out of the layout until the event loop gets to the
    // deletion.
    for (QWidget* row : diskRowWidgets_) {
        row->hide();
        row->deleteLater();
    }
    diskRowWidgets_.clear();
    diskToggles_.clear();
    shownRows_ = content_.diskRows;
    for (const auto& shown : shownRows_) {
        // The toggle's label is the badge and the name 6 apart; a click anywhere on it toggles, as a check
        // box's own text would. The name is a plain label: a check box reads "&" in its text as a mnemonic.
        auto* row = new QWidget(disksSection_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* toggle = new QCheckBox(row);
        toggle->setAccessibleName(qs(shown.name));
        // Set before the connection is made, so the initial state does not trigger a write.
        toggle->setChecked(shown.isOn);
        // The key is copied because `shown` refers into shownRows_, which later refreshes replace.
        connect(toggle, &QCheckBox::toggled, this, [this, key = shown.key](bool on) {
            if (daily_) write(MenuBarSettingsContent::ticking(daily_->menuBarStyle(), key, on));
        });
        line->addWidget(toggle, 0, Qt::AlignVCenter);
        if (shown.number) line->addWidget(new DiskNumberBadgeView(*shown.number, 12, row), 0, Qt::AlignVCenter);
        auto* name = new PlainLabel(qs(shown.name), Theme::font(Theme::TextStyle::body), PlainLabel::Tone::primary, row);
        // Ignoring the width hint keeps a long disk name from widening the form; the label takes
        // whatever space the stretch leaves it.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(name, 1, Qt::AlignVCenter);
        row->installEventFilter(this);
        diskRows_->addWidget(row);
        // Both vectors grow together, so index i names the same disk in diskRowWidgets_,
        // diskToggles_ and shownRows_. eventFilter() and diskRow() rely on this.
        diskRowWidgets_.push_back(row);
        diskToggles_.push_back(toggle);
    }
}

// Rows already replaced are no longer in diskRowWidgets_, so events still reaching them are
// ignored. A row also counts as disabled when its section is. The position test matters because Qt
// delivers the release to the widget that was pressed, even after the pointer has left it:
// dragging off a row cancels the click.
bool MenuBarSettings::eventFilter(QObject* watched, QEvent* event) {
    // A release of the left button on a disk row's badge or name (the toggle takes its own clicks).
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const auto found = std::find(diskRowWidgets_.begin(), diskRowWidgets_.end(), watched);
        if (found != diskRowWidgets_.end() && (*found)->isEnabled() &&
            (*found)->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            // click() emits toggled, which can rebuild the rows and invalidate `found`, so nothing
            // may use the iterator after this call.
            diskToggles_[static_cast<std::size_t>(found - diskRowWidgets_.begin())]->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Renders the label as the tray item would show it now, using this widget's palette and pixel
// ratio.
void MenuBarSettings::refreshPreview() {
    if (!daily_) return;
    const MenuBarLabel::Content label = MenuBarLabel::content(*daily_, model_.spaceWatch());
    const QImage image = MenuBarLabel::labelImage(label.symbol, label.segments, palette(), devicePixelRatioF());
    // The label on a rounded plate, 8 px of room at the sides and 3 above and below.
    const QSize logical = (QSizeF(image.size()) / image.devicePixelRatio()).toSize();
    // Sizes here are logical and scaled to device pixels. At a ratio of 2, an image of 120 by 36
    // pixels is 60 by 18 logical, so the plate is 76 by 24 logical and 152 by 48 pixels.
    QPixmap plate(QSize(logical.width() + 16, logical.height() + 6) * devicePixelRatioF());
    plate.setDevicePixelRatio(devicePixelRatioF());
    // A new pixmap's contents are undefined, so the corners outside the rounded plate must be
    // cleared first.
    plate.fill(Qt::transparent);
    {
        // The scope ends the painter before the pixmap is handed to the label.
        QPainter painter(&plate);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::of(this).quaternary());
        painter.drawRoundedRect(QRectF(0, 0, logical.width() + 16, logical.height() + 6), 5, 5);
        painter.drawImage(QPointF(8, 3), image);
    }
    preview_->setPixmap(plate);
    // The picture says nothing to a screen reader, so the label's segments are also given as text.
    preview_->setAccessibleName(MenuBarLabel::accessibilityText(label.segments));
}

}  // namespace ferrowind
