/*
 * Lets a person choose the day or range a scan covers and whether members that don't pass are
 * listed, and shows the result's summary with an export button. Edits go to the shared scan state,
 * while day steps and the export go through the project's scans; when the state reports a change,
 * `refresh` writes it back into the widgets. The `refreshing_` flag keeps those writes from
 * counting as edits. Days the state leaves unset are filled in for display from the open data, or
 * today when there is none. Each refresh or resize of the bar measures it again and may move Every
 * Member and the summary to a second line.
 */
#include "app/Scan/ScanControls.h"

#include "kit/Model/ProjectData.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "app/Design/Alert.h"
#include "app/Design/Bars.h"
#include "app/Design/ChoiceButtons.h"
#include "app/Design/DateField.h"
#include "app/Design/ElidedLabel.h"
#include "app/Design/SegmentedChoice.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Support/Desktop.h"
#include "kit/Design/DateText.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Results/ScanFormat.h"

namespace qm::app {

QDate scanDate(const core::Day& day) { return QDate(day.year, day.month, day.day); }
core::Day scanDay(const QDate& date) { return core::Day{date.year(), date.month(), date.day()}; }

namespace {

// The name is set as text too, though only the icon is drawn. The button has no parent until a bar
// or row takes it in.
QToolButton* scanIconButton(const QString& name, const QString& symbol, const QString& help) {
    auto* b = new QToolButton;
    b->setAutoRaise(true);
    b->setText(name);
    b->setAccessibleName(name);
    b->setToolTip(help);
    b->setIcon(Symbols::icon(symbol, Palette::primary(b->palette()), 16));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return b;
}

// Today is only a starting value: `refresh` sets the range and the date at the end of the
// constructor.
DateField* scanDateField(const QString& label) {
    auto* f = new DateField(QDate::currentDate());
    f->setAccessibleName(label);
    f->setCalendarPopup(true);
    f->setDisplayFormat(QString::fromStdString(kit::DateText::fieldFormat()));
    // A date typed digit by digit is taken when it is complete (Return, or leaving the field), not
    // at each keystroke, each of which would be another day to scan; the arrows step at once.
    f->setKeyboardTracking(false);
    // Its range is the open data's days (and the day the scan holds).
    f->setRangeReason(QStringLiteral("Not in the data"));
    return f;
}

}  // namespace

ScanControls::ScanControls(kit::ScriptFile script, std::shared_ptr<kit::ScanState> state, kit::ProjectScans& scans,
                           const kit::ProjectData& data, QWidget* parent)
    : QWidget(parent), script_(std::move(script)), state_(std::move(state)), scans_(scans), data_(data) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bar = new PaneBar;
    bar_ = bar;
    bar_->installEventFilter(this);
    outer->addWidget(bar);

    // The design system's segmented control: the chosen span filled with the accent in either
    // appearance.
    span_ = new SegmentedChoice({QStringLiteral("One Day"), QStringLiteral("Range")},
                                state_->span() == kit::ScanState::Span::range ? 1 : 0, [this](int i) {
                                    state_->setSpan(i == 1 ? kit::ScanState::Span::range : kit::ScanState::Span::day);
                                });
    AccessibleRole::name(span_, QAccessible::Grouping, QStringLiteral("Days"));
    span_->setToolTip("Scan one day, or every day of a range");
    oneDay_ = static_cast<QPushButton*>(span_->segment(0));
    range_ = static_cast<QPushButton*>(span_->segment(1));
    bar->addWidget(span_);

    dayGroup_ = new QWidget;
    auto* dayRow = new QHBoxLayout(dayGroup_);
    dayRow->setContentsMargins(0, 0, 0, 0);
    dayRow->setSpacing(2);
    previous_ = scanIconButton("Previous Day", "chevron.left", "Scan the day before");
    day_ = scanDateField("Day");
    next_ = scanIconButton("Next Day", "chevron.right", "Scan the day after");
    dayRow->addWidget(previous_);
    dayRow->addWidget(day_);
    dayRow->addWidget(next_);
    bar->addWidget(dayGroup_);
    connect(previous_, &QToolButton::clicked, this, [this] { scans_.stepScan(false); });
    connect(next_, &QToolButton::clicked, this, [this] { scans_.stepScan(true); });
    // `refresh` sets this field too, and that also emits `dateChanged`. Without the guard, a day
    // shown only as a fallback would be stored as the person's choice, and the field would stop
    // following the open data's last day.
    connect(day_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (!refreshing_) state_->setDay(scanDay(d));
    });

    rangeGroup_ = new QWidget;
    auto* rangeRow = new QHBoxLayout(rangeGroup_);
    rangeRow->setContentsMargins(0, 0, 0, 0);
    rangeRow->setSpacing(4);
    from_ = scanDateField("From");
    to_ = scanDateField("To");
    auto* toWord = new QLabel("to");
    toWord->setStyleSheet(QStringLiteral("color: %1").arg(Palette::secondary(palette()).name()));
    rangeRow->addWidget(from_);
    rangeRow->addWidget(toWord);
    rangeRow->addWidget(to_);
    bar->addWidget(rangeGroup_);
    connect(from_, &QDateEdit::dateChanged, this, [this](const QDate& d) { editRange(true, d); });
    connect(to_, &QDateEdit::dateChanged, this, [this](const QDate& d) { editRange(false, d); });

    every_ = new QCheckBox("Every Member");
    every_->setToolTip("List the members that don’t pass too, after the ones that do");
    bar->addWidget(every_);
    connect(every_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) state_->setEvery(on);
    });

    bar->addStretch();
    progress_ = new QProgressBar;
    // An empty range from 0 to 0 makes Qt draw a moving busy bar, as no share of the work is known
    // here.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(60, 8);
    bar->addWidget(progress_);
    summary_ = new ElidedLabel;
    summary_->setFont(Fonts::figures(summary_->font()));
    QPalette secondary = summary_->palette();
    secondary.setColor(QPalette::WindowText, Palette::secondary(palette()));
    summary_->setPalette(secondary);
    bar->addWidget(summary_);
    export_ = scanIconButton("Export CSV…", "square.and.arrow.up", "Save these rows as a CSV for a spreadsheet");
    bar->addWidget(export_);
    second_ = new PaneBar;
    // The stretch divides the second line: `arrange` puts Every Member before it and the summary
    // after it, so they stand at opposite ends.
    second_->addStretch();
    second_->hide();
    outer->addWidget(second_);
    // A typed text that is no date stays in its field, and a sentence under the bar says why; the
    // state keeps its day until the text is one.
    auto* problems = new QWidget;
    auto* problemRows = new QVBoxLayout(problems);
    problemRows->setContentsMargins(10, 4, 10, 4);
    problemRows->setSpacing(2);
    for (DateField* field : {day_, from_, to_}) {
        // The range's two sentences stand together: each names its field.
        problemRows->addWidget(dateProblemLabel(field, problems, field == day_ ? QString() : field->accessibleName()));
        // A change in one field checks all three, because the box has to stay open while another
        // field still has a problem.
        connect(field, &DateField::problemChanged, problems, [this, problems] {
            problems->setVisible(!(day_->problem().isEmpty() && from_->problem().isEmpty() && to_->problem().isEmpty()));
        });
    }
    problems->hide();
    outer->addWidget(problems);
    connect(export_, &QToolButton::clicked, this, &ScanControls::exportRows);

    connect(state_.get(), &kit::ScanState::changed, this, &ScanControls::refresh);
    // The open data is all that is read from the project here, for the fields' ranges and fallback
    // days, so other changes are ignored.
    connect(&data_, &kit::ProjectData::changed, this, [this](const QString& member) {
        if (member == "openData") refresh();
    });
    refresh();
}

core::Day ScanControls::lastDay() const {
    const auto& open = data_.openData();
    if (open && open->lastDate) return *open->lastDate;
    return scanDay(QDate::currentDate());
}

// Gives a range that is never reversed. A missing first day, or one later than the last, becomes
// the last day, so with no open data both ends are today.
std::pair<core::Day, core::Day> ScanControls::dataDays() const {
    const core::Day last = lastDay();
    const auto& open = data_.openData();
    core::Day first = open && open->firstDate ? *open->firstDate : last;
    if (last < first) first = last;
    return {first, last};
}

// Qt shortens the day to fit the month: a last day of 31 March 2023 gives 28 February 2023. If no
// valid date comes out, the range starts on the last day itself.
core::Day ScanControls::defaultFrom() const {
    const QDate last = scanDate(lastDay());
    const QDate back = last.addMonths(-1);
    return scanDay(back.isValid() ? back : last);
}

// A day held by the state comes first, then the day of a one-day result, then the last day of the
// data. A result over several days is passed over, as it has no single day to show.
core::Day ScanControls::shownDay() const {
    if (state_->day()) return *state_->day();
    if (state_->result() && state_->result()->days == 1) return state_->result()->to.day;
    return lastDay();
}

// Both ends are stored at the first edit, since until then the other end may be only a displayed
// fallback. With data ending on 31 March 2023, setting To to 20 March also stores From as 28
// February.
void ScanControls::editRange(bool from, const QDate& date) {
    if (refreshing_) return;
    if (!state_->from()) state_->setFrom(defaultFrom());
    if (!state_->to()) state_->setTo(lastDay());
    if (from) state_->setFrom(scanDay(date));
    else state_->setTo(scanDay(date));
}

// The forms run from longer to shortest, and `arrange` relies on the last being the shortest. For
// 12 rows they are "12 rows of 500 members" then "12 rows" for one day, and "12 rows · 30 days"
// then "12 rows" for a range.
std::vector<std::string> ScanControls::shorterSummaries(const core::ScanResult& result, const QLocale& locale) {
    const auto count = [&locale](int64_t n) { return locale.toString(static_cast<qlonglong>(n)).toStdString(); };
    const std::string rows = count(result.rows) + (result.rows == 1 ? " row" : " rows");
    if (result.days == 1) return {rows + " of " + count(result.members) + " members", rows};
    return {rows + " · " + count(result.days) + " days", rows};
}

std::string ScanControls::summary(const core::ScanResult& result, const QLocale& locale) {
    const auto count = [&locale](int64_t n) { return locale.toString(static_cast<qlonglong>(n)).toStdString(); };
    std::string line = count(result.rows) + (result.rows == 1 ? " row" : " rows");
    if (result.days == 1) {
        line += " of " + count(result.members) + " members · " + kit::ScanFormat::moment(result.to, locale);
    } else {
        line += " · " + count(result.days) + " days · " + kit::ScanFormat::moment(result.from, locale) + " to " +
                kit::ScanFormat::moment(result.to, locale);
    }
    return line;
}

void ScanControls::refresh() {
    refreshing_ = true;
    const bool isRange = state_->span() == kit::ScanState::Span::range;
    span_->setChosen(isRange ? 1 : 0);
    dayGroup_->setVisible(!isRange);
    rangeGroup_->setVisible(isRange);
    const auto [first, last] = dataDays();
    // A field shows the day the state holds even when the open data doesn't reach it (none is
    // open, or it ends earlier now): a date field would put today, or the data's end, in its place.
    const auto show = [first = first, last = last](DateField* field, core::Day day) {
        // A text being typed stays the person's until it is a date or they leave it.
        if (field->typing()) return;
        // The range is widened before the date is set, since a date edit holds its date within its
        // range. With data from 2 to 20 March and a state day of 25 March, the range becomes 2 to
        // 25 March.
        field->setDateRange(scanDate(std::min(first, day)), scanDate(std::max(last, day)));
        field->setDate(scanDate(day));
    };
    show(day_, shownDay());
    show(from_, state_->from().value_or(defaultFrom()));
    show(to_, state_->to().value_or(lastDay()));
    const auto& result = state_->result();
    const bool running = state_->running();
    // Stepping needs a result that has something before or after it, and waits while a scan runs.
    // Next also needs a one-day result.
    previous_->setEnabled(result && result->before && !running);
    next_->setEnabled(result && result->after && !running && result->days == 1);
    every_->setChecked(state_->every());
    progress_->setVisible(running);
    summary_->setText(result ? QString::fromStdString(summary(*result)) : QString());
    QStringList forms;
    if (result)
        for (const auto& form : shorterSummaries(*result)) forms << QString::fromStdString(form);
    summary_->setShorterForms(forms);
    summary_->setVisible(result.has_value());
    // The text, shorter forms and visibility must be set by now, because the fitting measures all
    // three.
    fitSummary();
    export_->setEnabled(result.has_value());
    refreshing_ = false;
}

// The bar is watched because its width is what the fitting measures. The event is only observed
// and goes on to the bar as usual.
bool ScanControls::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bar_ && event->type() == QEvent::Resize) fitSummary();
    return QWidget::eventFilter(watched, event);
}

// `arrange` runs first because it decides which line holds the summary. The room is the bar's
// width less everything else on that line: with a bar of 600, a line asking for 520 and a summary
// asking for 200 of it, the others take 320 and the summary gets 280. A hidden summary isn't in
// the line's size, so nothing is taken off for it.
void ScanControls::fitSummary() {
    arrange();
    PaneBar* line = wrapped_ ? second_ : bar_;
    const int others = line->strip()->layout()->sizeHint().width() - (summary_->isHidden() ? 0 : summary_->sizeHint().width());
    summary_->setRoom(bar_->width() - others);
}

// The width needed is worked out as if both movable widgets were on the first line, wherever they
// are now, so a given width gives the same answer either way and the line doesn't flip back and
// forth. Say the spacing is 8, the first line asks for 700 and the summary for 260 of that: 700 -
// 268 leaves 432, and a shortest form of 60 brings it to 500. At 500 all stays on one line; at 499
// it wraps.
void ScanControls::arrange() {
    auto* first = static_cast<QBoxLayout*>(bar_->strip()->layout());
    auto* second = static_cast<QBoxLayout*>(second_->strip()->layout());
    const int spacing = first->spacing();
    // What the first line takes with Every Member and the summary's shortest form on it.
    const bool summaryShown = !summary_->isHidden();
    int need = first->sizeHint().width();
    if (first->indexOf(summary_) >= 0 && summaryShown) need -= summary_->sizeHint().width() + spacing;
    if (first->indexOf(every_) < 0) need += every_->sizeHint().width() + spacing;
    if (summaryShown) {
        const QStringList forms = summary_->shorterForms();
        need += spacing + summary_->fontMetrics().horizontalAdvance(forms.isEmpty() ? summary_->text() : forms.back()) +
                summary_->contentsMargins().left() + summary_->contentsMargins().right();
    }
    const bool wrap = need > bar_->width();
    // Widgets move only when the answer changes, not at each step of a resize.
    if (wrap == wrapped_) return;
    wrapped_ = wrap;
    first->removeWidget(every_);
    first->removeWidget(summary_);
    second->removeWidget(every_);
    second->removeWidget(summary_);
    if (wrap) {
        second->insertWidget(0, every_, 0, Qt::AlignVCenter);
        second->addWidget(summary_, 0, Qt::AlignVCenter);
    } else {
        // Both places are looked up at the time of insertion, which restores the constructor's
        // order: Every Member after the range, the summary just before Export.
        first->insertWidget(first->indexOf(rangeGroup_) + 1, every_, 0, Qt::AlignVCenter);
        first->insertWidget(first->indexOf(export_), summary_, 0, Qt::AlignVCenter);
    }
    // Moved to the other line, they would show only once the event loop turns: till then that
    // line's width leaves them out, and the summary would be given their room.
    every_->show();
    summary_->setVisible(summaryShown);
    second_->setVisible(wrap);
}

// Without a result, or when the dialog is cancelled, nothing is written. The chosen place is noted
// before the export, so it is kept even if writing fails. The file is shown only when the export
// returns true; a false return ends quietly, and an exception becomes a warning with its text.
void ScanControls::exportRows() {
    if (!state_->result()) return;
    QFileDialog dialog(window(), "Export", Desktop::panelFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setLabelText(QFileDialog::Accept, "Export");
    dialog.setNameFilter("CSV files (*.csv)");
    dialog.setDefaultSuffix("csv");
    dialog.selectFile(QString::fromStdString(script_.name() + ".csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    Desktop::notePanelChoice(dialog.selectedFiles().front());
    const std::filesystem::path to = dialog.selectedFiles().front().toStdString();
    try {
        if (scans_.exportScan(script_, to)) Desktop::showInFiles(to);
    } catch (const std::exception& e) {
        Alert::showWarning(QStringLiteral("The rows couldn\u2019t be exported."), QString::fromStdString(e.what()), window());
    }
}

}  // namespace qm::app
