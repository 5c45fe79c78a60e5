/*
 * Builds the sheet that edits one place's alert rules and keeps its widgets in step with a shared
 * draft. A user's edit goes into the draft, the draft's change signal runs `refresh`, and that
 * recomputes the content and writes switches, readings and the Save button back to the widgets.
 * `refresh` ends in `measureReadings`, whose result calls `refresh` again; the loop rests once the
 * current rules have their own readings. `rows_` and `content_.rows` are matched by position, so
 * rows must be made in content order. Saving passes the draft's conditions to the space watch and,
 * when they are accepted, ends the sheet through `close_`.
 */
#include "Ferrowind/Alerts/Views/AlertEditor.hpp"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Ferrowind/Alerts/AlertDraft.hpp"
#include "Ferrowind/Alerts/AlertRuleText.hpp"
#include "Ferrowind/Alerts/AlertsSettingsContent.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/CopyPathButton.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Alerts/Views/DailySnapshotSwitch.hpp"
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Widgets/SecondaryNote.hpp"
#include "Ferrowind/Widgets/SheetLayout.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

namespace {

using Kind = AlertEditorContent::Kind;

constexpr int fieldWidth = 56;
constexpr int thresholdWidth = 200;
constexpr int readingInset = 20;
constexpr int pathInset = 20;

QString qs(const std::string& text) { return QString::fromStdString(text); }

QLabel* secondaryLabel(const QString& text, Theme::TextStyle style, QWidget* parent) {
    auto* label = new PlainLabel(text, Theme::font(style), PlainLabel::Tone::secondary, parent);
    label->setWordWrap(true);
    return label;
}

// The area of a row's threshold controls: the field's row and, for growth, the period.
QWidget* threshold(const AlertEditor::RowWidgets& parts) { return parts.field->parentWidget()->parentWidget(); }

// The starting text of a row's field, in the number format of `locale`. A growth row picks its
// line of the draft by `growthIndex`; `at` throws if the draft has fewer lines than the content
// was made from.
std::string fieldText(const AlertDraft& draft, const AlertEditorContent::Row& row,
                      const sablemere::NumberLocale& locale) {
    switch (row.kind) {
        case Kind::disk:
            return groupedNumber(draft.diskPercent(), locale);
        case Kind::size:
            return AlertEditorContent::gigabytesText(draft.gigabytes(), locale);
        case Kind::share:
            return groupedNumber(draft.sharePercent(), locale);
        case Kind::growth:
            return AlertEditorContent::gigabytesText(draft.growth().at(row.growthIndex).gigabytes, locale);
    }
    // Reached only by a value outside the four kinds, since each case returns.
    return {};
}

}  // namespace

// Builds the widgets once; later changes go through `refresh`, which adds or removes no rows. The
// order matters: the content comes first because the rows are made from it, and the draft's
// signals are connected after the rows exist.
AlertEditor::AlertEditor(AppModel& model, std::shared_ptr<AlertDraft> draft, std::function<void()> close,
                         QWidget* parent)
    : QDialog(parent), model_(model), draft_(std::move(draft)), close_(std::move(close)) {
    setWindowModality(Qt::WindowModal);
    // Nothing is measured yet, so the readings in this first content can come only from the space
    // watch's stored rules.
    content_ = AlertEditorContent::make(*draft_, [this](const sablemere::SpaceAlert& rule) { return readingOf(rule); });
    setWindowTitle(qs(content_.title));

    // Held by a `unique_ptr` until `SheetLayout` takes it below. After that move `body.get()` is
    // null, so whatever belongs in the body has to be created before it.
    auto body = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(body.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const AlertTarget& target = draft_->target();
    if (!target.isDisk) {
        auto* pathRow = new QHBoxLayout();
        pathRow->setContentsMargins(pathInset, 0, pathInset, 0);
        pathRow->setSpacing(2);
        auto* copy = new CopyPathButton(model_, target.path, false, body.get());
        copy->setRevealed(true);
        const QFont font = Theme::font(Theme::TextStyle::body);
        // What is left for the path on one line: 500 less two insets of 20 is 460, less the row's
        // spacing of 2 is 458, less the copy button and both sheet margins. The elision below
        // never gets less than 40, even if this comes out smaller or negative.
        const int room = sheetWidth - 2 * pathInset - copy->sizeHint().width() - 2 - 2 * SheetLayout::margin;
        const QString shown = qs(displayPath(target.path, model_.homeDirectory().fileSystemPath()));
        auto* path = secondaryLabel(QFontMetrics(font).elidedText(shown, Qt::ElideMiddle, std::max(40, room)),
                                    Theme::TextStyle::body, body.get());
        path->setWordWrap(false);
        // The label may show a path shortened in the middle, so the tooltip carries it uncut. Qt
        // shows a tooltip that looks like markup as rich text, and a path may contain such
        // characters.
        path->setToolTip(ItemStyle::plainToolTip(shown));
        pathRow->addWidget(path);
        pathRow->addWidget(copy, 0, Qt::AlignVCenter);
        pathRow->addStretch(1);
        column->addLayout(pathRow);
    }

    auto* group = new QWidget(body.get());
    group->setObjectName(QStringLiteral("rules"));
    auto* rules = new QVBoxLayout(group);
    rules->setContentsMargins(SheetLayout::margin, 4, SheetLayout::margin, 4);
    rules->setSpacing(10);
    for (const auto& row : content_.rows) rules->addWidget(makeRow(row, group));
    // The thresholds share one width, at least 200, so their fields line up and a period's name is not cut.
    int thresholdArea = thresholdWidth;
    // Needs all rows in place, as the widest decides. Hints of 150 and 230 give both rows 230;
    // hints of 150 and 180 give both the minimum of 200.
    for (const RowWidgets& parts : rows_) thresholdArea = std::max(thresholdArea, threshold(parts)->sizeHint().width());
    for (const RowWidgets& parts : rows_) threshold(parts)->setFixedWidth(thresholdArea);
    column->addWidget(group);
    auto* note = secondaryNote(qs(content_.note), body.get());
    note->setContentsMargins(SheetLayout::margin, 0, SheetLayout::margin, 0);
    column->addWidget(note);
    daily_ = new DailySnapshotSwitch(model_, body.get());
    daily_->setContentsMargins(SheetLayout::margin, 6, SheetLayout::margin, 0);
    column->addWidget(daily_);
    // Switched on, the offer goes, and the sheet closes up behind it.
    if (DailyScans* daily = model_.dailyScans.data()) {
        // The sheet's width is fixed, so `adjustSize` changes its height alone.
        connect(daily, &DailyScans::isEnabledChanged, this, [this] { adjustSize(); });
        connect(daily, &DailyScans::showsMenuBarItemChanged, this, [this] { adjustSize(); });
    }

    auto buttons = std::make_unique<QWidget>();
    auto* buttonRow = new QHBoxLayout(buttons.get());
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(SheetLayout::rowSpacing);
    cancel_ = new QPushButton(ItemStyle::literalTitle(localized("Cancel")), buttons.get());
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one then
    // takes the Return key. Without this, Return on a focused Cancel would drop the edits instead
    // of pressing Save.
    cancel_->setAutoDefault(false);
    primary_ = new QPushButton(ItemStyle::literalTitle(content_.primaryTitle), buttons.get());
    primary_->setDefault(true);
    buttonRow->addWidget(cancel_);
    buttonRow->addWidget(primary_);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (close_) close_();
    });
    connect(primary_, &QPushButton::clicked, this, &AlertEditor::save);

    auto* frame = new SheetLayout(qs(content_.title), std::nullopt, true, std::move(body), std::move(buttons), nullptr,
                                  this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    setFixedWidth(sheetWidth);

    // The list deduces one pointer type, so a signal added here must have the same signature as
    // the others. A draft change whose signal is missing would leave the readings and the Save
    // button out of date.
    for (auto signal : {&AlertDraft::diskIsOnChanged, &AlertDraft::diskPercentChanged, &AlertDraft::sizeIsOnChanged,
                        &AlertDraft::gigabytesChanged, &AlertDraft::shareIsOnChanged, &AlertDraft::sharePercentChanged,
                        &AlertDraft::growthChanged}) {
        connect(draft_.get(), signal, this, &AlertEditor::refresh);
    }
    // Escape ends the sheet the way Cancel does.
    connect(this, &QDialog::rejected, this, [this] {
        if (close_) close_();
    });
    // Sets the switches, which `makeRow` leaves unchecked, and starts the first measuring.
    refresh();
}

AlertEditor::~AlertEditor() {
    // Closed, the sheet no longer needs the snapshots decoded for it.
    measuring_.cancel();
}

// Replaces the sheet on screen by one for `draft`. `shown` must be null or a sheet that still
// exists: sheets made here delete themselves on closing, so a kept pointer to a closed one must
// not be passed.
AlertEditor* AlertEditor::present(AlertEditor* shown, AppModel& model, std::shared_ptr<AlertDraft> draft,
                                  std::function<void()> close, QWidget* parent) {
    if (shown) {
        // Closing rejects the sheet, which would clear the draft that is shown next.
        QObject::disconnect(shown, &QDialog::rejected, nullptr, nullptr);
        shown->close();
    }
    // With no draft the call only closes what was shown, and the presenter is left without a
    // sheet.
    if (!draft) return nullptr;
    auto* sheet = new AlertEditor(model, std::move(draft), std::move(close), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // `open` shows the sheet window-modal and returns at once; the outcome arrives later through
    // `close`.
    sheet->open();
    return sheet;
}

// Makes the widgets of one row, connects them to the draft and appends them to `rows_`. `period`
// stays null except for growth rows, so users of `RowWidgets` must test it.
QWidget* AlertEditor::makeRow(const AlertEditorContent::Row& row, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* lines = new QVBoxLayout(widget);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto* first = new QHBoxLayout();
    first->setSpacing(6);
    RowWidgets parts;
    parts.toggle = new QCheckBox(ItemStyle::literalTitle(row.label), widget);
    auto* threshold = new QWidget(widget);
    auto* controls = new QHBoxLayout(threshold);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(6);
    // The line edit has to stay exactly two parents below the threshold area: edit, this widget,
    // area. The helper `threshold` walks up that far to find what to size and enable.
    auto* field = new QWidget(threshold);
    auto* fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->setSpacing(4);
    parts.field = new QLineEdit(field);
    parts.field->setFixedWidth(fieldWidth);
    parts.field->setAlignment(Qt::AlignRight);
    parts.field->setAccessibleName(qs(localized("Threshold")));
    const sablemere::NumberLocale locale = currentNumberLocale();
    // The field's text is set here and not again in `refresh`, so the user's typing is not
    // reformatted under the cursor.
    parts.field->setText(qs(fieldText(*draft_, row, locale)));
    // An exact size may be longer than the field: its start says more than its last digits.
    parts.field->setCursorPosition(0);
    auto* unit = new QLabel(qs(row.unit), field);
    unit->setTextFormat(Qt::PlainText);
    fieldRow->addWidget(parts.field);
    fieldRow->addWidget(unit);
    controls->addWidget(field);
    if (row.kind == Kind::growth) {
        parts.period = new QComboBox(threshold);
        parts.period->setAccessibleName(qs(localized("Period")));
        // Wide enough for the usual phrases; the longest shows whole in the open list.
        parts.period->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        parts.period->setMinimumContentsLength(15);
        for (auto period : sablemere::kAllHistoryPeriods) {
            // The period travels as an integer in the item's data, and the handler below casts it
            // back. The position in the list carries no meaning.
            parts.period->addItem(qs(periodPhrase(period)), static_cast<int>(period));
        }
        parts.period->setCurrentIndex(
            parts.period->findData(static_cast<int>(draft_->growth().at(row.growthIndex).period)));
        controls->addWidget(parts.period);
    }
    // Keeps the field at the left of its area. As the areas share one width and the stretch in the
    // outer row pushes them to the right, the fields line up from row to row.
    controls->addStretch(1);
    first->addWidget(parts.toggle, 0, Qt::AlignVCenter);
    first->addStretch(1);
    first->addSpacing(12);
    first->addWidget(threshold, 0, Qt::AlignVCenter);
    lines->addLayout(first);
    parts.reading = secondaryLabel(QString(), Theme::TextStyle::caption, widget);
    parts.reading->setContentsMargins(readingInset, 0, 0, 0);
    lines->addWidget(parts.reading);

    // Only the user's edits write the draft: an untouched size keeps its exact byte count.
    const Kind kind = row.kind;
    const std::size_t index = row.growthIndex;
    // A plain pointer is enough for the handlers: `draft_` shares ownership while the sheet lives,
    // and the connections have the sheet as their context.
    AlertDraft* draft = draft_.get();
    connect(parts.toggle, &QCheckBox::toggled, this, [draft, kind, index](bool on) {
        switch (kind) {
            case Kind::disk: draft->setDiskIsOn(on); break;
            case Kind::size: draft->setSizeIsOn(on); break;
            case Kind::share: draft->setShareIsOn(on); break;
            case Kind::growth: {
                // Growth lines are changed as a whole: copy the list, change the one entry, set
                // the list back. Changing the copy alone would neither reach the draft nor signal
                // anything.
                auto lines = draft->growth();
                lines.at(index).isOn = on;
                draft->setGrowth(std::move(lines));
                break;
            }
        }
    });
    // `textEdited` reports typing and not `setText`, so filling the field when the row is made
    // does not write a rounded value into the draft.
    connect(parts.field, &QLineEdit::textEdited, this, [draft, kind, index](const QString& text) {
        const sablemere::NumberLocale locale = currentNumberLocale();
        const std::string typed = text.toStdString();
        // Text that is no number, or out of range, leaves the value as it was.
        if (kind == Kind::disk || kind == Kind::share) {
            const auto value = AlertEditorContent::parseWholeNumber(typed, locale);
            if (!value) return;
            if (kind == Kind::disk) draft->setDiskPercent(*value);
            else draft->setSharePercent(*value);
            return;
        }
        const auto value = AlertEditorContent::parseGigabytes(typed, locale);
        if (!value) return;
        if (kind == Kind::size) {
            draft->setGigabytes(*value);
        } else {
            auto lines = draft->growth();
            lines.at(index).gigabytes = *value;
            draft->setGrowth(std::move(lines));
        }
    });
    if (parts.period) {
        // `activated` fires on the user's choice and not on `setCurrentIndex`, so selecting the
        // initial period leaves the draft alone.
        connect(parts.period, &QComboBox::activated, this, [draft, index, combo = parts.period](int item) {
            auto lines = draft->growth();
            lines.at(index).period = static_cast<sablemere::HistoryPeriod>(combo->itemData(item).toInt());
            draft->setGrowth(std::move(lines));
        });
    }
    rows_.push_back(parts);
    return widget;
}

// Runs after each connected draft signal, when a measuring ends and once from the constructor. It
// must not write to the draft, whose signals would call it again.
void AlertEditor::refresh() {
    content_ = AlertEditorContent::make(*draft_, [this](const sablemere::SpaceAlert& rule) { return readingOf(rule); });
    // The rows on screen are fixed while the content is made anew, so the loop stops at the
    // shorter of the two.
    for (std::size_t i = 0; i < rows_.size() && i < content_.rows.size(); ++i) {
        const auto& row = content_.rows[i];
        const RowWidgets& parts = rows_[i];
        {
            // `setChecked` emits `toggled` when the state changes, and the handler would write the
            // value back to the draft in the middle of a refresh.
            const QSignalBlocker blocker(parts.toggle);
            parts.toggle->setChecked(row.isOn);
        }
        // The threshold stays visible while its rule is off.
        threshold(parts)->setEnabled(row.isOn);
        parts.reading->setText(qs(row.reading));
    }
    primary_->setText(ItemStyle::literalTitle(content_.primaryTitle));
    primary_->setEnabled(content_.isPrimaryEnabled);
    // Last on purpose: when no rule reads the history, the readings arrive before this call
    // returns and run a nested `refresh`, which replaces `content_`. Code placed after it would
    // see the newer content.
    measureReadings();
}

// Looks for an exact match first, measured here and then stored, and only then for one of the same
// kind in the same order. Say 50 GB was measured and the user types 60: nothing matches 60
// exactly, so the reading for 50 stays until the one for 60 arrives. Returns none when nothing of
// the kind is known.
std::optional<sablemere::AlertReading> AlertEditor::readingOf(const sablemere::SpaceAlert& rule) const {
    using Condition = sablemere::SpaceAlert::Condition;
    const SpaceWatch& watch = model_.spaceWatch();
    // No path is compared, because `measured_` holds readings for this draft's place alone.
    const auto measuredWhere = [&](auto&& matches) -> std::optional<sablemere::AlertReading> {
        for (const auto& [condition, reading] : measured_) {
            if (matches(condition)) return reading;
        }
        return std::nullopt;
    };
    const auto storedWhere = [&](auto&& matches) -> std::optional<sablemere::AlertReading> {
        for (const auto& stored : watch.rules()) {
            // The space watch holds rules for many places, so the path must match too. A matching
            // rule without a reading does not end the search.
            if (stored.path != rule.path || !matches(stored.condition)) continue;
            const auto found = watch.readings().find(stored.id);
            if (found != watch.readings().end()) return found->second;
        }
        return std::nullopt;
    };
    const auto same = [&](const Condition& condition) { return condition == rule.condition; };
    const auto sameKind = [&](const Condition& condition) { return condition.isSameKind(rule.condition); };
    if (auto found = measuredWhere(same)) return found;
    if (auto found = storedWhere(same)) return found;
    if (auto found = measuredWhere(sameKind)) return found;
    return storedWhere(sameKind);
}

void AlertEditor::measureReadings() {
    // One measuring at a time: typing a threshold would otherwise queue a decode of the history per key.
    if (measuring_) return;
    // A copy of the rules goes into the callback. The draft may change while the worker runs, and
    // the readings must be filed under the conditions they were measured for, not under those on
    // screen by then.
    auto rules = AlertEditorContent::rules(*draft_, content_);
    const bool allMeasured = std::all_of(rules.begin(), rules.end(), [this](const sablemere::SpaceAlert& rule) {
        return std::any_of(measured_.begin(), measured_.end(),
                           [&](const auto& measured) { return measured.first == rule.condition; });
    });
    if (allMeasured) return;
    auto started = model_.spaceWatch().measure(
        rules, this, [this, rules](std::vector<sablemere::AlertReading> readings) {
            // Cleared before `refresh`, or the guard at the top would stop the rows changed
            // meanwhile from being measured. For example, if 5 was being measured when the user
            // typed 50, this `refresh` starts the measuring for 50.
            measuring_ = {};
            // Only the latest measuring is kept, so going back to an earlier threshold measures it
            // again.
            measured_.clear();
            for (std::size_t i = 0; i < rules.size(); ++i) {
                // Relies on `measure` giving one reading per rule in the order of `rules`.
                measured_.emplace_back(rules[i].condition, std::move(readings[i]));
            }
            // Shows them, and measures the rows changed meanwhile.
            refresh();
        });
    // Measured at once, the readings are shown already.
    if (started) measuring_ = std::move(started);
}

void AlertEditor::save() {
    if (!content_.isPrimaryEnabled) return;
    // The space watch answers false once its model is gone, or when the rules could not be stored; the sheet
    // then stays, so that nothing typed is lost.
    SpaceWatch& watch = model_.spaceWatch();
    if (watch.apply(draft_->conditions(), draft_->target().path)) {
        // Set, and kept; the user hears that the file has it only once another process lets go of its lock.
        if (const auto& pending = watch.savePending()) presentPending(model_, *pending, *this);
        if (close_) close_();
    } else if (watch.saveFailure()) {
        // If `apply` fails with no failure text, no box appears and the sheet just stays open.
        presentNotSaved(model_, *this);
    }
}

// Does not wait for the user: `open` returns at once. The box deletes itself on closing, so the
// returned pointer must not be kept beyond that.
QMessageBox* AlertEditor::presentPending(AppModel& model, const UserDefaults::Written::Pending& pending, QWidget& over) {
    auto* box = new QMessageBox(over.window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    box->setText(qs(localized("The alert is set, but not saved yet")));
    // The box reads its informative text as markup whatever its text format: the message holds a path.
    box->setInformativeText(ItemStyle::plainToolTip(localized("Another process holds the lock of ") +
                                                    model.preferences().file().string() +
                                                    localized(". Ferrowind keeps the alert meanwhile, through a quit or a "
                                                              "crash, and it is ") +
                                                    UserDefaults::pendingText(pending) + "."));
    box->addButton(QMessageBox::Ok);
    box->open();
    return box;
}

// Takes its title and message from the settings pane's `notSaved`, so both places word the failure
// alike. Like the pending box, it returns at once and deletes itself when closed.
QMessageBox* AlertEditor::presentNotSaved(AppModel& model, QWidget& over) {
    const AppAlert alert = AlertsSettingsContent::notSaved(model);
    auto* box = new QMessageBox(over.window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    box->setText(qs(alert.title));
    // The box reads its informative text as markup whatever its text format: the message holds paths.
    box->setInformativeText(ItemStyle::plainToolTip(alert.message));
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
    return box;
}

}  // namespace ferrowind
