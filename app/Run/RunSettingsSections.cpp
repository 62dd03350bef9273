/*
 * Builds the form for a project's run settings and writes what the user changes back to the
 * project file. The sections are filled from the current file when the form is constructed; the
 * handlers of the choice boxes, dates and switches then take a new copy of the settings, change it
 * and hand it to saveRunSettings, while number fields go through ProjectParams. What must outlast
 * a form, such as the typed ticker, the lookup's status and the fields' problems, sits in a shared
 * SettingsFormState. Handlers that change this state emit redrawNeeded where the form has to be
 * drawn again. A benchmark ticker is resolved asynchronously, and its answer is applied to the
 * model and the shared state, so it does not depend on the form that asked.
 */
#include "app/Run/RunSettingsSections.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Design/DateField.h"
#include "app/Design/Fonts.h"
#include "app/Design/Inspector.h"
#include "app/Design/Palette.h"
#include "app/Design/SegmentedChoice.h"
#include "app/Design/Symbols.h"
#include "app/Design/TextLabel.h"
#include "app/Run/InspectorPieces.h"
#include "app/Run/ScriptSection.h"
#include "kit/Design/DateText.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectParams.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/RunDefaults.h"
#include "kit/Run/BenchmarkLookup.h"
#include "kit/Run/PanelNotes.h"
#include "kit/Run/RunPanelMemory.h"

namespace qm::app {

namespace {

using F = kit::RunSettingsField;

QString rsText(const std::string& s) { return QString::fromStdString(s); }

// The colour comes from the parent's palette, not from the new label's own. With note false the
// label keeps its ordinary font, which the unit beside a number field needs to match the field.
QLabel* rsSecondary(const QString& text, QWidget* parent, bool note = true) {
    auto* l = new QLabel(text, parent);
    if (note) l->setFont(Fonts::note());
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(parent->palette()));
    l->setPalette(p);
    return l;
}

// A field's problem under it: the note font in the loss colour, wrapped.
QLabel* rsProblem(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setFont(Fonts::note());
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Palette::lossInk(parent->palette()));
    l->setPalette(p);
    return l;
}

// The benchmark the panel has named: its ticker in semibold, " · " and its name, on two lines at
// most; a name that goes on is cut at the second line's end with an ellipsis and shows whole in
// the tooltip. The separator stays on the line of the ticker before it.
class BenchmarkNameLabel : public QLabel {
public:
    // strong_ is the ticker's length in QChars, the unit that QTextLayout's format ranges count
    // in. The ticker stands first in full_, so the semibold range runs from 0 to strong_.
    BenchmarkNameLabel(const QString& ticker, const QString& name, QWidget* parent)
        : QLabel(parent), strong_(int(ticker.size())),
          full_(separatorsKeptWithTextBefore(ticker + QStringLiteral(" \u00b7 ") + name)) {
        // QLabel gets the whole text although paintEvent draws a cut version itself, so text() and
        // the accessible name carry the full name.
        setText(full_);
        setAccessibleName(full_);
        setWordWrap(true);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag a layout would not ask heightForWidth, and a name that wraps to a
        // second line would get the height of one.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    static constexpr int maxLines = 2;

    // The text as it shows at a width: whole, or its lines up to the last cut with an ellipsis.
    QString shown(int width) const {
        // prepare stops one line past maxLines, so a count of 3 here means "does not fit", not the
        // real number of lines. If the second line starts at character 20, characters 0 to 19 stay
        // as they are and everything from 20 on is elided to one line's width.
        QTextLayout layout(full_, font());
        prepare(layout, width);
        const int lines = layout.lineCount();
        if (lines <= maxLines) return full_;
        const int last = layout.lineAt(maxLines - 1).textStart();
        return full_.left(last) + fontMetrics().elidedText(full_.mid(last).trimmed(), Qt::ElideRight, std::max(1, width));
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QMargins m = contentsMargins();
        // A layout may ask with a width smaller than the margins; the floor of 1 keeps the line
        // width positive.
        const int inner = std::max(1, width - m.left() - m.right());
        // Measures the text as it will be drawn, after the cut, so the height reserved agrees with
        // what paintEvent lays out. With a line spacing of 16 and no margins the result is 16 for
        // one line and 32 for two; the clamp also holds it there for empty text or a cut text that
        // would wrap once more.
        QTextLayout layout(shown(inner), font());
        prepare(layout, inner);
        const int lines = std::clamp(layout.lineCount(), 1, maxLines);
        return lines * fontMetrics().lineSpacing() + m.top() + m.bottom();
    }
    QSize sizeHint() const override {
        // Measures the whole text in semibold although just the ticker is drawn so, which errs on
        // the wide side; the extra pixel covers rounding. At this width the name should stand on
        // one line.
        const int whole = QFontMetrics(boldFont()).horizontalAdvance(full_) + contentsMargins().left() +
                          contentsMargins().right() + 1;
        return {whole, heightForWidth(whole)};
    }
    QSize minimumSizeHint() const override {
        // Lets the layout squeeze the label to about six characters, far below the full name's
        // width; the wrapping and the ellipsis take up the rest.
        return {fontMetrics().averageCharWidth() * 6, fontMetrics().lineSpacing() + contentsMargins().top() +
                                                          contentsMargins().bottom()};
    }

protected:
    // Replaces QLabel's own painting, which could neither set the ticker apart in plain text nor
    // stop at two lines. It uses the same shown and prepare as heightForWidth; change them
    // together or the text will not fit the height it was given.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        const QString text = shown(area.width());
        QTextLayout layout(text, font());
        prepare(layout, area.width());
        layout.draw(&p, area.topLeft());
    }
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Whether the name is cut depends on the width, so the tooltip is decided again on each
        // resize: empty when the whole text shows, the full text otherwise.
        setToolTip(shown(contentsRect().width()) == full_ ? QString() : full_);
    }

private:
    QFont boldFont() const {
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        return f;
    }
    // Lays the text out at the width, the ticker in semibold, broken between words as a label is.
    void prepare(QTextLayout& layout, int width) const {
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        QTextCharFormat strong;
        strong.setFontWeight(QFont::DemiBold);
        // The range always starts at 0, which also holds for a cut text: shown shortens the second
        // line and leaves the start of the text in place.
        layout.setFormats({QTextLayout::FormatRange{0, strong_, strong}});
        layout.beginLayout();
        qreal y = 0;
        // createLine returns an invalid line once the text is used up, which ends the loop for
        // short names.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, y));
            y += fontMetrics().lineSpacing();
            // One line beyond the limit is enough to tell the caller that the text overflows;
            // laying out the rest of a long name would be wasted. The break still reaches
            // endLayout, which must close beginLayout.
            if (layout.lineCount() > maxLines) break;
        }
        layout.endLayout();
    }

    int strong_;
    QString full_;
};

// Turns a stored day into a QDate even when the calendar has no such day. The month is held to 1
// to 12 and the day is added as an offset from the first, so 30 February 2023 becomes 1 February
// plus 29 days, 2 March 2023. A year QDate rejects, such as 0, gives a null date.
QDate rsDate(const core::Day& d) {
    // A day the month does not have lands on a later real day.
    const QDate first(d.year, std::clamp(d.month, 1, 12), 1);
    return first.isValid() ? first.addDays(d.day - 1) : QDate();
}

core::Day rsDay(const QDate& d) { return core::Day{d.year(), d.month(), d.day()}; }

// A day in a sentence: its words held together on one line ("31. Dez. 2024" never leaves "2024"
// alone on the next).
QString rsAbbreviated(const core::Day& d) {
    return QString::fromStdString(kit::DateText::day(d)).replace(QLatin1Char(' '), QChar(0x00A0));
}

// Makes the group's heading and optional note; the caller appends its rows through the returned
// widget's layout(), and must also place the widget in a column itself.
QWidget* rsGroup(const QString& title, const QString& note, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(7);
    auto* t = new QLabel(title, w);
    QFont f = Fonts::style(TextStyle::callout);
    f.setWeight(QFont::Medium);
    t->setFont(f);
    col->addWidget(t);
    if (!note.isEmpty()) col->addWidget(rsSecondary(note, w));
    return w;
}

}  // namespace

// The common way for this form's choices to reach the project file. Settings equal to the current
// ones are not written. A failed save leaves the model as it was and puts the message into the
// panel's memory; success, or nothing to write, clears an earlier message.
void saveRunSettings(kit::ProjectContents& contents, kit::RunPanelMemory& memory, const core::RunSettings& settings) {
    kit::ProjectFile copy = contents.file();
    copy.run = settings;
    // The ticker is kept as the companion of the benchmark's id, so it goes when the id goes;
    // otherwise the file would still name a benchmark that the run no longer has.
    if (!settings.benchmark) copy.benchmarkTicker.reset();
    if (!(copy == contents.file())) {
        try {
            // The disk comes before the model: if save throws, setFile is not reached, and the
            // project in memory goes on matching the file that is really there.
            kit::Project{contents.folder(), copy}.save();
        } catch (const std::exception& e) {
            memory.setSettingsProblem(std::string(e.what()));
            return;
        }
        contents.setFile(copy);
    }
    memory.setSettingsProblem(std::nullopt);
}

// ---- SettingField ----

SettingField::SettingField(kit::RunSettingsField field, kit::ProjectContents& contents, kit::ProjectParams& params,
                           SettingsFormState& state, QWidget* parent)
    : QWidget(parent), field_(field), contents_(contents), params_(params), state_(state) {
    // Filled from the file once, at construction. The references to the contents, the params and
    // the form state are kept, so these must outlive the field.
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    edit_ = new QLineEdit(this);
    edit_->setFixedWidth(76);
    edit_->setAlignment(Qt::AlignRight);
    edit_->setFont(Fonts::figures(edit_->font()));
    edit_->setAccessibleName(rsText(kit::SettingText::title(field)));
    edit_->setPlaceholderText(rsText(kit::SettingText::prompt(field)));
    const auto& run = contents_.file().run;
    // A setting that has no value leaves the edit empty, and the placeholder set above shows
    // instead.
    if (auto v = kit::RunSettingsFields::value(field, run)) edit_->setText(rsText(kit::SettingText::formatted(field, *v)));
    line->addWidget(edit_);
    line->addWidget(rsSecondary(rsText(kit::SettingText::suffix(field, run.accountCurrency())), this, false));
    line->addStretch(1);
    col->addLayout(line);
    problem_ = rsProblem(this);
    col->addWidget(problem_);
    // The state may hold a problem from a field of an earlier form, so a message survives the form
    // being drawn again.
    showProblem();
    connect(edit_, &QLineEdit::editingFinished, this, &SettingField::take);
}

void SettingField::showProblem() {
    // The map has an entry just for fields whose last accepted text was refused; no entry hides
    // the label, which then takes no room in the column.
    auto it = state_.fieldProblems.find(field_);
    problem_->setVisible(it != state_.fieldProblems.end());
    if (it != state_.fieldProblems.end()) problem_->setText(rsText(it->second));
}

void SettingField::take() {
    // editingFinished also comes when the focus leaves an untouched field. The modified flag is
    // set by typing and not by setText, so passing through a field saves nothing.
    if (!edit_->isModified()) return;
    // Cleared before the value is used, because Return and the later loss of focus both emit
    // editingFinished; the second one then returns above and does not store the same text again.
    edit_->setModified(false);
    const auto typed = kit::SettingText::parse(edit_->text().toStdString());
    // Text that does not parse changes nothing: the stored setting stays, and so does a problem
    // already shown.
    if (!typed.parses) return;
    try {
        // Refused values come back as exceptions. Only when the call returns is the field's
        // earlier problem removed; otherwise the message is stored under the field, for this form
        // and the next.
        params_.setRunSetting(field_, typed.value);
        state_.fieldProblems.erase(field_);
    } catch (const kit::RunSettingsError& e) {
        state_.fieldProblems[field_] = e.message();
    } catch (const std::exception& e) {
        state_.fieldProblems[field_] = e.what();
    }
    showProblem();
}

// ---- The form ----

RunSettingsSections::RunSettingsSections(RunSettingsModels models, std::shared_ptr<SettingsFormState> state, QWidget* parent)
    : QWidget(parent), m_(models), state_(std::move(state)) {
    // Read from the home folder once per state, not once per form, so redrawing does not go to the
    // disk. useAsDefaults and resetDefaults read it again after they change it.
    if (!state_->defaultsRead) {
        state_->savedDefaults = kit::RunDefaults::read(m_.home);
        state_->defaultsRead = true;
    }
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    const auto divider = [this, col] {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setForegroundRole(QPalette::Mid);
        col->addWidget(line);
    };
    col->addWidget(periodSection());
    divider();
    col->addWidget(accountSection());
    divider();
    col->addWidget(costsSection());
    divider();
    col->addWidget(benchmarkSection());
    divider();
    col->addWidget(advancedSection());
    divider();
    col->addWidget(defaultsSection());
}

QWidget* RunSettingsSections::fieldRow(kit::RunSettingsField field) {
    return new InspectorRow(rsText(kit::SettingText::title(field)), new SettingField(field, m_.contents, m_.params, *state_, this), this);
}

// Names the kinds of security in a set of markets for use in a sentence. With stocks and crypto
// the singular gives "stock, ETF or coin" and the plural "Stocks, ETFs and coins". An empty set
// gives an empty string.
QString RunSettingsSections::periodWords(const core::Markets& m, bool plural) {
    QStringList words;
    if (m.contains(core::Markets::exchange())) words << (plural ? QStringList{"Stocks", "ETFs"} : QStringList{"stock", "ETF"});
    if (m.contains(core::Markets::crypto())) words << (plural ? "coins" : "coin");
    if (m.contains(core::Markets::futures())) words << (plural ? "futures" : "futures chain");
    if (m.contains(core::Markets::forex())) words << (plural ? "forex pairs" : "forex pair");
    if (words.isEmpty()) return {};
    QString text = words.last();
    if (words.size() > 1) {
        QStringList head = words.mid(0, words.size() - 1);
        text = head.join(QStringLiteral(", ")) + (plural ? QStringLiteral(" and ") : QStringLiteral(" or ")) + words.last();
    }
    // The plural opens a line, so a list that starts with a lower-case word needs this: futures
    // alone becomes "Futures".
    if (plural && !text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

// Shows the start and end within the days the open data has for the project's markets, and one
// remark below them that depends on how the saved dates lie to those days.
QWidget* RunSettingsSections::periodSection() {
    auto* section = new InspectorSection(QStringLiteral("Period"), QString(), this);
    const auto& data = m_.data.openData();
    const core::Markets markets = m_.studies.subjectMarkets();
    // There is no span without open data, or when the data offers no days for these markets; the
    // section then shows a note in place of the pickers.
    const auto span = data ? kit::RunPeriod::days(*data, markets) : std::nullopt;
    if (!span) {
        section->addWidget(new InspectorNote(QStringLiteral("The dates are chosen once the project\u2019s data is open."), section));
        return section;
    }
    const auto& run = m_.contents.file().run;
    // Only the dates shown are moved into the span. The file keeps what was saved until the user
    // edits a date, and the remarks further down test the saved dates, not these.
    const auto clamp = [&](core::Day d) {
        if (d < span->lower) d = span->lower;
        if (span->upper < d) d = span->upper;
        return d;
    };
    const core::Day shownStart = clamp(run.start.value_or(span->lower));
    const core::Day shownEnd = clamp(run.end.value_or(span->upper));
    // True when the data begins before the project's markets do, for instance data from 1998 with
    // a first coin in 2014. The remarks then explain the span's first day by the markets and not
    // by the data.
    const bool late = data->firstDate && *data->firstDate < span->lower;

    const auto picker = [&](const core::Day& shown, QDate lo, QDate hi, bool start) {
        auto* box = new QWidget(section);
        auto* c = new QVBoxLayout(box);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(2);
        auto* edit = new DateField(rsDate(shown), box);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QString::fromStdString(kit::DateText::fieldFormat()));
        // Impossible stored dates can turn the limits round: keep them ordered.
        if (hi < lo) lo = hi;
        edit->setDateRange(lo, hi);
        // The Start goes up to the End, the End back to the Start; else the data's days bound them.
        const QString data = QStringLiteral("Not in the data");
        if (start) edit->setRangeReasons(data, hi < rsDate(span->upper) ? QStringLiteral("After the End") : data);
        else edit->setRangeReasons(rsDate(span->lower) < lo ? QStringLiteral("Before the Start") : data, data);
        edit->setAccessibleName(start ? QStringLiteral("Start") : QStringLiteral("End"));
        edit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        c->addWidget(edit, 0, Qt::AlignLeft);
        // A typed text that is no date stays in the field, and this says why; nothing is saved.
        c->addWidget(dateProblemLabel(edit, box));
        // The span is captured by value because the one in periodSection is gone by the time the
        // user edits a date.
        connect(edit, &QDateEdit::editingFinished, this, [this, edit, start, span = *span] {
            if (!edit->problem().isEmpty()) return;
            const core::Day day = rsDay(edit->date());
            // Reads the file again at the moment of the edit, so that settings changed elsewhere
            // since this form was drawn are not overwritten with old ones.
            core::RunSettings s = m_.contents.file().run;
            if (start) s.start = kit::RunPeriod::storedStart(day, span);
            else s.end = kit::RunPeriod::storedEnd(day, span);
            saveRunSettings(m_.contents, m_.memory, s);
        });
        return box;
    };
    // The two pickers bound each other: the start may go up to the end shown and the end back to
    // the start shown, so a date picked within these ranges cannot turn the period round.
    section->addRow(QStringLiteral("Start"), picker(shownStart, rsDate(span->lower), rsDate(shownEnd), true));
    section->addRow(QStringLiteral("End"), picker(shownEnd, rsDate(shownStart), rsDate(span->upper), false));

    // Applies to a saved start inside the data but before these markets' first day. With data from
    // 1998, a first trading day in 2014 and a saved start in 2005, the hint names the day in 2014.
    // A start in 1990 lies before the data itself and goes on to the next test.
    if (run.start && *run.start < span->lower && late && !(*run.start < *data->firstDate)) {
        section->addWidget(new InspectorRow(QString(), new HintText(QStringLiteral("The saved start is before any ") + periodWords(markets, false) +
                                                                        QStringLiteral(" trades, so the run starts on ") + rsAbbreviated(span->lower) +
                                                                        QStringLiteral(", when the first one does.")), section));
    } else if (kit::RunPeriod::isOutside(run.start, *span) || kit::RunPeriod::isOutside(run.end, *span)) {
        section->addWidget(new InspectorRow(QString(), new HintText(QStringLiteral("A saved date is outside the data, so the run uses the nearest trading date.")), section));
    } else if (!run.start && !run.end) {
        // With neither date saved the run covers the whole span, and the note says whether that is
        // the whole data or begins with the markets' first day.
        section->addWidget(new InspectorNote(late ? QStringLiteral("From ") + rsAbbreviated(span->lower) + QStringLiteral(", the first day a ") +
                                                        periodWords(markets, false) + QStringLiteral(" trades, to the data\u2019s last day.")
                                                  : QStringLiteral("The whole history of the data."),
                                             section));
    } else {
        // Reached when at least one date is saved and neither lies outside: the line gives the
        // span to choose from, and the button removes the limits.
        auto* box = new QWidget(section);
        auto* c = new QVBoxLayout(box);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(2);
        c->addWidget(rsSecondary((late ? periodWords(markets, true) : QStringLiteral("Data")) + QStringLiteral(": ") +
                                        rsAbbreviated(span->lower) + QStringLiteral("\u00a0\u2013 ") + rsAbbreviated(span->upper),
                                    box));
        auto* full = new QPushButton(QStringLiteral("Full History"), box);
        full->setFlat(true);
        full->setFont(Fonts::note());
        full->setCursor(Qt::PointingHandCursor);
        full->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
                                .arg(Palette::accentInk(palette()).name()));
        connect(full, &QPushButton::clicked, this, [this] {
            // An unset date stands for the span's own end, so clearing both gives the full history
            // and lets it follow the data if that grows.
            core::RunSettings s = m_.contents.file().run;
            s.start.reset();
            s.end.reset();
            saveRunSettings(m_.contents, m_.memory, s);
        });
        c->addWidget(full, 0, Qt::AlignLeft);
        section->addWidget(new InspectorRow(QString(), box, section));
    }
    return section;
}

QWidget* RunSettingsSections::accountSection() {
    auto* section = new InspectorSection(QStringLiteral("Account"), QString(), this);
    const auto& run = m_.contents.file().run;
    const auto& data = m_.data.openData();
    section->addWidget(fieldRow(F::initialCash));
    // A choice needs two currencies; with fewer the row is left out.
    const auto list = kit::PanelNotes::currencies(run, data);
    if (list.size() >= 2) {
        auto* box = new QComboBox(section);
        box->setAccessibleName(QStringLiteral("Currency"));
        for (const auto& c : list) box->addItem(rsText(c.rawValue()));
        box->setCurrentText(rsText(run.accountCurrency().rawValue()));
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // activated comes from the user's choice and not from setCurrentText above, so filling the
        // box saves nothing. The list is captured by value, which keeps index i pointing at the
        // currency that the box shows there.
        connect(box, &QComboBox::activated, this, [this, list](int i) {
            saveRunSettings(m_.contents, m_.memory, kit::SettingsRules::withCurrency(m_.contents.file().run, list[size_t(i)]));
        });
        auto* row = new InspectorRow(QStringLiteral("Currency"), box, section);
        row->setToolTip(QStringLiteral("The currency of the account\u2019s cash, costs and results. Each security\u2019s prices stay in its own, converted at the data\u2019s forex rates."));
        section->addWidget(row);
    }
    // A project file without an account counts as a cash account here.
    const bool regT = run.account && run.account->isRegT();
    section->addRow(QStringLiteral("Type"), new SegmentedChoice({QStringLiteral("Cash"), QStringLiteral("Reg T")}, regT ? 1 : 0, [this](int i) {
                        const auto kind = i == 1 ? kit::AccountKind::regT : kit::AccountKind::cash;
                        saveRunSettings(m_.contents, m_.memory, kit::AccountKinds::applied(kind, m_.contents.file().run));
                    }));
    section->addWidget(new InspectorNote(rsText(kit::PanelNotes::accountNote(run, data)), section));
    section->addWidget(fieldRow(F::cashRate));
    auto* margin = fieldRow(F::marginRate);
    // The rate stays visible for a cash account but cannot be edited, since it is tied to the Reg
    // T type.
    margin->setEnabled(regT);
    section->addWidget(margin);

    const auto quantity = run.quantityInForce();
    // Builds one row for either shares or coins; the flag picks the choices, the current value and
    // the captions.
    const auto stepRow = [&](bool coins) {
        std::vector<int> options;
        if (coins) options.assign(core::QuantitySteps::coinChoices.begin(), core::QuantitySteps::coinChoices.end());
        else options.assign(core::QuantitySteps::shareChoices.begin(), core::QuantitySteps::shareChoices.end());
        const int current = int(coins ? quantity.coins() : quantity.shares());
        const auto offered = kit::PanelNotes::choices(options, current);
        auto* box = new QComboBox(section);
        box->setAccessibleName(coins ? QStringLiteral("Coin step") : QStringLiteral("Share step"));
        // The number itself goes along as item data, so the handler and findData work with it and
        // not with the formatted text.
        for (int d : offered) box->addItem(rsText(core::QuantitySteps::step(d)), d);
        box->setCurrentIndex(box->findData(current));
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(box, &QComboBox::activated, this, [this, box, coins](int i) {
            // applied takes both steps at once, so the one this box does not show is read from the
            // file again and passed through. With 0 for shares and 8 for coins, picking 3 in the
            // share box passes 3 and 8.
            const auto q = m_.contents.file().run.quantityInForce();
            const int d = box->itemData(i).toInt();
            saveRunSettings(m_.contents, m_.memory, core::QuantitySteps::applied(coins ? int(q.shares()) : d, coins ? d : int(q.coins()),
                                                                    m_.contents.file().run));
        });
        auto* row = new InspectorRow(coins ? QStringLiteral("Coin step") : QStringLiteral("Share step"), box, section);
        row->setToolTip(coins ? QStringLiteral("The smallest part of a coin the strategy trades")
                              : QStringLiteral("The smallest part of a share the strategy trades. Shorts stay in whole shares."));
        section->addWidget(row);
    };
    stepRow(false);
    // The coin step matters only to data that has coins, so its row waits for such data to be
    // open.
    if (data && data->hasCoins()) stepRow(true);
    return section;
}

QWidget* RunSettingsSections::costsSection() {
    auto* section = new InspectorSection(QStringLiteral("Commission and slippage"), QString(), this);
    for (auto f : {F::commissionPerShare, F::commissionPerTrade, F::commissionPercent, F::commissionMinimum, F::slippage})
        section->addWidget(fieldRow(f));
    return section;
}

// Draws the ticker field and a status line under it. The benchmark can be known in three ways: by
// the ticker in the project file, by the open data's answer for that ticker, and by the name the
// panel remembers for an id.
QWidget* RunSettingsSections::benchmarkSection() {
    auto* section = new InspectorSection(QStringLiteral("Benchmark"), QString(), this);
    const auto& run = m_.contents.file().run;
    const auto& remembered = m_.memory.benchmark();
    // The remembered name may belong to an earlier benchmark, so it counts only when its id equals
    // the one in the file.
    const bool named = run.benchmark && remembered && remembered->id == *run.benchmark;
    // A benchmark chosen by its ticker is what the open data has under that ticker.
    const auto chosen = m_.contents.file().benchmarkTickerNow();
    // An answer is tied to the data and the ticker it was given for. The fingerprint and the
    // chosen ticker are checked together, so an answer from data opened before is not shown for
    // the present one.
    const auto& inData = m_.data.benchmarkInData();
    const bool lookedUp = chosen && inData && m_.data.openData() &&
                          inData->answers(m_.data.openData()->fingerprint, *chosen);
    // The field follows the file only while no lookup is pending or has gone wrong; in the other
    // states the typed text stays, so the user can correct it. The ticker in the file takes
    // precedence over the remembered one.
    if (state_->status == SettingsFormState::BenchmarkStatus::idle) {
        if (!run.benchmark) state_->ticker.clear();
        else if (chosen) state_->ticker = rsText(*chosen);
        else if (named) state_->ticker = rsText(remembered->ticker);
    }

    auto* line = new QWidget(section);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* field = new QLineEdit(state_->ticker, line);
    field->setPlaceholderText(QStringLiteral("None"));
    field->setAlignment(Qt::AlignRight);
    field->setFixedWidth(76);
    field->setAccessibleName(QStringLiteral("Ticker"));
    row->addWidget(field);
    auto* clear = new QToolButton(line);
    clear->setAutoRaise(true);
    clear->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), Palette::secondary(palette()), 16));
    clear->setIconSize(QSize(16, 16));
    clear->setToolTip(QStringLiteral("Run without a benchmark"));
    clear->setAccessibleName(QStringLiteral("Clear Benchmark"));
    // Also enabled for typed text that has not become a benchmark, so that a failed ticker can be
    // cleared away.
    clear->setEnabled(run.benchmark || !state_->ticker.isEmpty());
    row->addWidget(clear);
    row->addStretch(1);
    // textEdited reports the user's typing, not text set by code. The text goes into the shared
    // state at once, and the clear button is updated in place without a redraw.
    connect(field, &QLineEdit::textEdited, this, [this, clear](const QString& t) {
        state_->ticker = t;
        clear->setEnabled(m_.contents.file().run.benchmark || !t.isEmpty());
        // "Not found" was said of the old text, so the first change to it takes the message away.
        if (state_->status == SettingsFormState::BenchmarkStatus::notFound) {
            state_->status = SettingsFormState::BenchmarkStatus::idle;
            emit redrawNeeded();
        }
    });
    // The lookup waits for Return; leaving the field does not start one.
    connect(field, &QLineEdit::returnPressed, this, [this, field] {
        field->setModified(false);  // taken: the panel may draw again
        resolveBenchmark(field->text());
    });
    connect(clear, &QToolButton::clicked, this, [this] { clearBenchmark(); });
    section->addRow(QStringLiteral("Ticker"), line);

    using S = SettingsFormState::BenchmarkStatus;
    QWidget* status = nullptr;
    switch (state_->status) {
    case S::resolving: {
        status = new QWidget(section);
        auto* r = new QHBoxLayout(status);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(8);
        auto* busy = new QProgressBar(status);
        // An empty range makes QProgressBar show activity without a known end.
        busy->setRange(0, 0);
        busy->setFixedSize(16, 6);
        busy->setTextVisible(false);
        r->addWidget(busy);
        r->addWidget(rsSecondary(QStringLiteral("Looking up ") + state_->ticker.trimmed().toUpper() + QStringLiteral("\u2026"), status));
        r->addStretch(1);
        break;
    }
    case S::notFound:
        // A failed lookup does not touch the file, so the earlier benchmark is still in force; the
        // hint says so when its name is known.
        status = new HintText(named ? QStringLiteral("No security with that ticker. The benchmark is still ") + rsText(remembered->ticker) + QStringLiteral(".")
                                    : QStringLiteral("No security with that ticker."));
        break;
    case S::failed: status = new HintText(state_->failure); break;
    // The order of these tests matters: no benchmark, then no open data, then a ticker the data
    // lacks, then a known name, and last the bare id. Testing the remembered name before the
    // data's answer would show a benchmark as found although the open data does not have it.
    case S::idle:
        if (!run.benchmark) status = rsSecondary(QStringLiteral("Results show no benchmark comparison."), section);
        // No data open: the benchmark is its ticker alone, whatever security the data opened
        // next has under it (the id names a security only in the data it was chosen in).
        else if (chosen && !m_.data.openData()) status = rsSecondary(rsText(*chosen), section);
        else if (lookedUp && !inData->found) {
            status = new HintText(rsText(kit::BenchmarkInData::missingLine(*chosen, m_.contents.file().data.value_or(""))));
        } else if (lookedUp || named) {
            // The open data's answer comes before the remembered name, which may have been learned
            // from other data.
            const kit::BenchmarkName shown = lookedUp ? *inData->found : *remembered;
            status = new QWidget(section);
            auto* r = new QHBoxLayout(status);
            r->setContentsMargins(0, 0, 0, 0);
            r->setSpacing(4);
            auto* mark = new QLabel(status);
            mark->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.circle.fill"), Palette::gain(palette()), 12, devicePixelRatioF()));
            r->addWidget(mark, 0, Qt::AlignTop);
            auto* words = new BenchmarkNameLabel(rsText(shown.ticker), rsText(shown.name), status);
            words->setObjectName(QStringLiteral("benchmarkName"));
            words->setFont(Fonts::note());
            // The status line's secondary colour, as its other states have.
            QPalette ink = words->palette();
            ink.setColor(QPalette::WindowText, Palette::secondary(palette()));
            words->setPalette(ink);
            r->addWidget(words, 1);
        } else {
            status = rsSecondary(QStringLiteral("Security ") + QString::number(run.benchmark->rawValue), section);
            // The name is asked for once per id. Without this mark each redraw that still lacks
            // the name would send another request; the break leaves the bare id standing as the
            // status.
            if (state_->named == run.benchmark->rawValue || !m_.data.openData()) break;
            state_->named = run.benchmark->rawValue;
            auto f = m_.params.nameBenchmark();
            auto* watcher = new QFutureWatcher<void>(this);
            // Connected before setFuture, so that a future which is already finished is not
            // missed. The watcher does nothing but delete itself; the result is not read here.
            connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
            watcher->setFuture(f);
        }
        break;
    }
    section->addWidget(new InspectorRow(QString(), status, section));
    return section;
}

// Looks the ticker up in the open data and, if it is found, saves it as the benchmark. The work
// after the answer runs in the callback below, possibly long after this method has returned.
void RunSettingsSections::resolveBenchmark(const QString& typed) {
    // " spy " is asked for as "SPY"; the state keeps the text as typed until the answer supplies
    // the ticker's own form.
    const QString ticker = typed.trimmed().toUpper();
    // Return in an empty field means no benchmark, the same as the clear button.
    if (ticker.isEmpty()) return clearBenchmark();
    state_->ticker = typed;
    if (!m_.data.openData()) {
        state_->status = SettingsFormState::BenchmarkStatus::failed;
        state_->failure = QStringLiteral("Open the project\u2019s data to look up tickers.");
        emit redrawNeeded();
        return;
    }
    state_->status = SettingsFormState::BenchmarkStatus::resolving;
    // Each Return takes the next number. If a first lookup has 1 and a second 2, the answer to the
    // first finds 2 in the state and is dropped, in whatever order they arrive. Clearing the
    // benchmark counts up too.
    const uint64_t lookup = ++state_->lookups;
    // The answer is applied through the model and the state the panel keeps, so it lands even
    // when this form has been drawn again meanwhile; an answer to an older Return is dropped.
    kit::ProjectContents* contents = &m_.contents;
    kit::ProjectData* data = &m_.data;
    kit::RunPanelMemory* memory = &m_.memory;
    // Weak, so that a pending lookup does not keep the state alive after the panel has let go of
    // it; the callback then finds nothing and stops.
    std::weak_ptr<SettingsFormState> weakState = state_;
    QPointer<RunSettingsSections> self(this);
    // The watcher belongs to the contents, not to the form, because a redraw may delete the form
    // while the lookup runs. The contents are also the connection's context, so the callback
    // cannot run after they are gone; the data and the memory are plain pointers and must live as
    // long.
    auto* watcher = new QFutureWatcher<core::TickerResolution>(contents);
    connect(watcher, &QFutureWatcherBase::finished, contents, [watcher, contents, data, memory, weakState, lookup, self] {
        // Stands before the early return, so that the watchers of dropped answers are deleted as
        // well.
        watcher->deleteLater();
        auto state = weakState.lock();
        if (!state || lookup != state->lookups) return;
        using S = SettingsFormState::BenchmarkStatus;
        auto future = watcher->future();
        try {
            // An exception stored in the future is thrown again here and ends in the outer catch,
            // which turns a failed lookup into a message.
            future.waitForFinished();
            const auto& reply = future.result();
            // A result without an id is a ticker the data does not know; this is an ordinary
            // answer, not an error. One ticker was asked for, so the first result is the one that
            // counts.
            if (reply.results.empty() || !reply.results.front().id) {
                state->status = S::notFound;
            } else {
                const auto& match = reply.results.front();
                // Copies the file as it is now, not as it was at Return, so that settings edited
                // during the lookup are kept.
                kit::ProjectFile copy = contents->file();
                copy.run.benchmark = *match.id;
                // The ticker is kept beside the id: in other data the id names another security.
                copy.benchmarkTicker = kit::BenchmarkTicker{*match.id, match.ticker};
                bool saved = true;
                // Looking up the benchmark that is already set writes nothing and goes straight on
                // to remembering its name.
                if (!(copy == contents->file())) {
                    try {
                        kit::Project{contents->folder(), copy}.save();
                        // Looked up in the open data just now: jobs take it at once.
                        if (data->openData())
                            data->setBenchmarkInData(kit::BenchmarkInData::of(data->openData()->fingerprint, match.ticker, reply));
                        // Set last, after the save and after the data has the answer: a failed
                        // save leaves the model alone, and whoever follows the file's change can
                        // already read the matching answer.
                        contents->setFile(copy);
                    } catch (const std::exception& e) {
                        // Keeps the failure from being overwritten: without this flag the steps
                        // below would set the status back to idle and remember a name for a
                        // benchmark that was not saved.
                        saved = false;
                        state->status = S::failed;
                        state->failure = QString::fromStdString(e.what());
                    }
                }
                // The name is remembered only for a benchmark the file now holds.
                if (saved) {
                    memory->setBenchmark(kit::BenchmarkName{*match.id, match.ticker, match.name.value_or("")});
                    // The field takes the ticker as the data writes it, in place of the user's
                    // typing.
                    state->ticker = QString::fromStdString(match.ticker);
                    state->status = S::idle;
                }
            }
        } catch (const std::exception& e) {
            state->status = S::failed;
            state->failure = QString::fromStdString(e.what());
        }
        // The form that asked may have been replaced by now. The model and the state are already
        // up to date, so only the signal is left out.
        if (self) emit self->redrawNeeded();
    });
    watcher->setFuture(m_.engine.resolve({ticker.toStdString()}));
    // Draws the "Looking up" line while the answer is on its way.
    emit redrawNeeded();
}

void RunSettingsSections::clearBenchmark() {
    state_->ticker.clear();
    state_->status = SettingsFormState::BenchmarkStatus::idle;
    // Makes a pending lookup's answer out of date; otherwise it would set a benchmark just after
    // the user has removed it.
    ++state_->lookups;
    core::RunSettings s = m_.contents.file().run;
    s.benchmark.reset();
    // Saving without a benchmark also drops the stored ticker. If there was none, the settings are
    // equal and nothing is written.
    saveRunSettings(m_.contents, m_.memory, s);
    emit redrawNeeded();
}

QWidget* RunSettingsSections::advancedSection() {
    auto* w = new QWidget(this);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(7);
    // The click handler below captures this reference, so the panel's memory must outlive the
    // form. The fold is remembered there and not in the form, which is made again on a redraw.
    auto& memory = m_.memory;
    // A disclosure, not a toggle: open or closed, it stands flat on the panel like every other fold;
    // its arrow says which.
    auto* disclosure = new QToolButton(w);
    disclosure->setText(QStringLiteral("Advanced"));
    disclosure->setArrowType(memory.showsAdvanced() ? Qt::DownArrow : Qt::RightArrow);
    disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure->setAutoRaise(true);
    disclosure->setToolTip(memory.showsAdvanced() ? QStringLiteral("Hides the advanced settings")
                                                  : QStringLiteral("Shows the advanced settings"));
    disclosure->setAccessibleDescription(disclosure->toolTip());
    QFont f = Fonts::style(TextStyle::callout);
    f.setWeight(QFont::DemiBold);
    disclosure->setFont(f);
    connect(disclosure, &QToolButton::clicked, this, [&memory] { memory.setShowsAdvanced(!memory.showsAdvanced()); });
    col->addWidget(disclosure);
    // While folded, the groups below are not built at all.
    if (!memory.showsAdvanced()) return w;

    const auto& run = m_.contents.file().run;
    const auto& data = m_.data.openData();
    // Appends the fields to a group and the group to the column, so call it once per group; rows
    // that belong above the fields must be in the group before.
    const auto add = [&](QWidget* g, std::initializer_list<F> fields) {
        for (auto field : fields) g->layout()->addWidget(fieldRow(field));
        col->addWidget(g);
    };

    auto* shorts = rsGroup(QStringLiteral("Shorts"), QString(), w);
    const auto source = kit::SettingsRules::borrowSource(run);
    auto* borrow = new QComboBox(shorts);
    borrow->addItems({QStringLiteral("Flat rate"), QStringLiteral("From the data")});
    borrow->setCurrentIndex(source == kit::BorrowSource::data ? 1 : 0);
    borrow->setAccessibleName(QStringLiteral("Borrow cost"));
    // Its natural width beside its caption; in a narrower column it cuts its text at the end.
    borrow->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    borrow->setMinimumWidth(72);
    // The series names are read when the choice is made, not when the form is drawn. Without open
    // data the list is empty, and withBorrowSource has to decide without them.
    connect(borrow, &QComboBox::activated, this, [this](int i) {
        std::vector<std::string> series;
        if (m_.data.openData() && m_.data.openData()->series)
            series = *m_.data.openData()->series;
        saveRunSettings(m_.contents, m_.memory, kit::SettingsRules::withBorrowSource(m_.contents.file().run,
                                                                        i == 1 ? kit::BorrowSource::data : kit::BorrowSource::flat, series));
    });
    shorts->layout()->addWidget(new InspectorRow(QStringLiteral("Borrow cost"), borrow, shorts));
    if (source == kit::BorrowSource::flat) {
        shorts->layout()->addWidget(fieldRow(F::borrowRate));
    } else {
        // The conditional makes a temporary vector, and binding it to the reference keeps it alive
        // to the end of this block.
        const auto& series = data && data->series ? *data->series : std::vector<std::string>{};
        const bool hasRate = std::find(series.begin(), series.end(), "borrow_rate") != series.end();
        const bool hasHtb = std::find(series.begin(), series.end(), "htb") != series.end();
        // borrow_rate decides first: without it the warning shows even if htb is there. With it,
        // htb adds the words about blocked shorts.
        QString text = !hasRate ? QStringLiteral("The data has no borrow_rate series, so every short borrows for free, with a warning.")
                       : hasHtb ? QStringLiteral("Each stock\u2019s borrow_rate from the data; htb blocks new shorts.")
                                : QStringLiteral("Each stock\u2019s borrow_rate from the data.");
        // The missing series is shown as a hint, the other two texts as quiet secondary lines. The
        // cast gives both arms of the conditional one pointer type.
        shorts->layout()->addWidget(new InspectorRow(QString(), !hasRate ? static_cast<QWidget*>(new HintText(text))
                                                                         : rsSecondary(text, shorts), shorts));
    }
    // Puts the group into the column only now, so the borrow rows above stand before the rebate.
    add(shorts, {F::shortRebate});
    add(rsGroup(QStringLiteral("Exposure limits"), QStringLiteral("As a share of equity. Empty means no limit."), w),
        {F::exposureLong, F::exposureShort, F::exposureGross, F::exposureNet});
    add(rsGroup(QStringLiteral("Liquidity"), QStringLiteral("The rest of an entry beyond the cap is cancelled."), w), {F::volumeCap});
    auto* delist = rsGroup(QStringLiteral("Delistings"), QStringLiteral("Haircut on a performance delisting, by exchange."), w);
    add(delist, {F::haircutNyseAmex, F::haircutNasdaq, F::haircutOther});
    QWidget* stressRow = nullptr;
    auto* stress = inspectorCheck(QStringLiteral("Price them as a total loss"), stressRow, delist);
    // Set before the connection is made, because toggled also fires when code changes the box; the
    // other way round, drawing the form could save the settings.
    stress->setChecked(kit::SettingsRules::stressDelistings(run));
    connect(stress, &QCheckBox::toggled, this, [this](bool on) {
        saveRunSettings(m_.contents, m_.memory, kit::SettingsRules::withStressDelistings(m_.contents.file().run, on));
    });
    // The group already stands in the column; the row still lands under the haircuts because it is
    // appended to the group's own layout.
    delist->layout()->addWidget(new InspectorRow(QString(), stressRow, delist));

    // The margin groups show for a Reg T account only; the code inside reads the account's margins
    // without a further test and relies on this condition.
    const bool regT = run.account && run.account->isRegT();
    if (regT) {
        const auto* m = run.account->margins();
        add(rsGroup(QStringLiteral("Margin"), QStringLiteral("Initial margin opens a position; maintenance applies to longs."), w),
            {F::initialLong, F::initialShort, F::maintLong});
        // Shown when the open data has futures or the account already holds a futures margin, so
        // that a saved value can still be seen and changed with other data or none open. Forex
        // below follows the same rule.
        if ((data && data->hasFutures()) || m->futures)
            add(rsGroup(QStringLiteral("Futures margin"), QStringLiteral("As a share of each future\u2019s value at the day\u2019s mark, long or short."), w),
                {F::futuresInitial, F::futuresMaint});
        if ((data && data->hasForex()) || m->forex)
            add(rsGroup(QStringLiteral("Forex margin"), QStringLiteral("As a share of each pair\u2019s value at the day\u2019s mark, long or short."), w),
                {F::forexInitial, F::forexMaint});
    }
    auto* closing = rsSecondary(QStringLiteral("Short maintenance tiers, per-security margin overrides and tick sizes are set in the project file."), w);
    closing->setContentsMargins(0, 8, 0, 0);
    col->addWidget(closing);
    return w;
}

QWidget* RunSettingsSections::defaultsSection() {
    auto* section = new InspectorSection(QStringLiteral("New projects"), QString(), this);
    // Reduces the current settings to the part that serves as defaults, so the comparison with the
    // saved ones ignores the rest, such as the period and the benchmark.
    const auto kept = kit::RunDefaults::kept(m_.contents.file().run);
    auto* use = new QPushButton(QStringLiteral("Use as Defaults for New Projects"), section);
    // Nothing to do when the saved defaults already equal this project's; with none saved the
    // button stays enabled.
    use->setEnabled(!(state_->savedDefaults && *state_->savedDefaults == kept));
    connect(use, &QPushButton::clicked, this, [this] { useAsDefaults(); });
    section->addWidget(use);
    // A reset makes sense only when something has been saved, so without it the button is left
    // out.
    if (state_->savedDefaults) {
        auto* reset = new QPushButton(QStringLiteral("Reset to Quillmar\u2019s Defaults"), section);
        connect(reset, &QPushButton::clicked, this, [this] { resetDefaults(); });
        section->addWidget(reset);
    }
    QString note;
    // A failed save or reset takes the place of the usual note, and stays until a later attempt
    // succeeds.
    if (state_->defaultsProblem) note = rsText(*state_->defaultsProblem);
    else {
        if (!state_->savedDefaults) note = QStringLiteral("New projects start with Quillmar\u2019s own account and costs.");
        else if (*state_->savedDefaults == kept) note = QStringLiteral("New projects start with this account and these costs.");
        else note = QStringLiteral("New projects start with the account and costs you saved from a project.");
        note += QStringLiteral(" The period and benchmark stay with each project.");
    }
    section->addWidget(new InspectorNote(note, section));
    return section;
}

// Saves this project's settings as the defaults. A failure is kept as text in the shared state, so
// the redrawn form can show it.
void RunSettingsSections::useAsDefaults() {
    try {
        kit::RunDefaults::save(m_.contents.file().run, m_.home);
        state_->defaultsProblem.reset();
    } catch (const std::exception& e) {
        state_->defaultsProblem = e.what();
    }
    // Read back from the disk after success and failure alike, so the buttons and the note follow
    // what is really stored and not what was meant to be.
    state_->savedDefaults = kit::RunDefaults::read(m_.home);
    emit redrawNeeded();
}

// The counterpart of useAsDefaults: it removes the saved defaults and, like it, reads them back,
// so that a failed removal still shows them as saved.
void RunSettingsSections::resetDefaults() {
    try {
        kit::RunDefaults::clear(m_.home);
        state_->defaultsProblem.reset();
    } catch (const std::exception& e) {
        state_->defaultsProblem = e.what();
    }
    state_->savedDefaults = kit::RunDefaults::read(m_.home);
    emit redrawNeeded();
}

}  // namespace qm::app
