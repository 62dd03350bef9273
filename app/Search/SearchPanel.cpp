/*
 * Builds the controls that set up a parameter search and a walk-forward, and turns each edit into
 * a stored setting. The constructors read the current plan or setup from the studies and lay out
 * the widgets once; apart from the step field, a handler doesn't update them in place, so a
 * changed setting shows when the section is built again. Handlers copy the setup, change one value
 * and pass the whole to a save method, which stores it and records success or failure in the run
 * panel's memory. The ranking formula takes a slower path through typeFormula: a pause, a check
 * off to the side, then a save. The FormulaDraft that a section shares with its successors carries
 * the typed text and the check count across those rebuilds.
 */
#include "app/Search/SearchPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "app/Design/Fonts.h"
#include "app/Design/Inspector.h"
#include "app/Design/Palette.h"
#include "app/Design/SegmentedChoice.h"
#include "app/Design/Stepper.h"
#include "app/Design/Symbols.h"
#include "kit/Design/Format.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Run/OptimizeGroups.h"
#include "kit/Run/PanelNotes.h"
#include "kit/Run/RunPanelMemory.h"

namespace qm::app {

namespace {

QString spText(const std::string& s) { return QString::fromStdString(s); }

// With note false the label keeps the widget's default font, which lets callers set a caption or
// figures font of their own afterwards.
QLabel* spToned(const QString& text, const QColor& color, QWidget* parent, bool note = true) {
    auto* l = new QLabel(text, parent);
    if (note) l->setFont(Fonts::note());
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// The icon is aligned to the top so that it stays beside the first line when the text wraps. The
// pixmap is asked for at the widget's pixel ratio to stay sharp on dense screens.
QWidget* spSymbolLine(const QString& symbol, const QString& text, const QColor& color, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* icon = new QLabel(w);
    icon->setPixmap(Symbols::pixmap(symbol, color, 12, w->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(spToned(text, color, w), 1);
    return w;
}

QString spNumber(double v) { return spText(kit::Format::paramValue(v)); }

// Reads a number as the user's locale writes it. Group separators are dropped first, so with a
// comma as separator "1,250.5" gives 1250.5. Text that doesn't parse gives nullopt, and the
// callers then leave the stored value alone.
std::optional<double> spReadNumber(const QString& text) {
    QString t = text.trimmed();
    t.remove(QLocale().groupSeparator());
    bool ok = false;
    const double v = QLocale().toDouble(t, &ok);
    return ok ? std::optional(v) : std::nullopt;
}

// The whole-number counterpart of spReadNumber: a fraction such as "2.5" or a number beyond 64
// signed bits gives nullopt rather than a rounded or cut value. Zero and negative numbers pass, so
// callers must set their own floor.
std::optional<int64_t> spReadWhole(const QString& text) {
    QString t = text.trimmed();
    t.remove(QLocale().groupSeparator());
    bool ok = false;
    const qlonglong v = QLocale().toLongLong(t, &ok);
    return ok ? std::optional<int64_t>(v) : std::nullopt;
}

// True when a genetic or CMA-ES search has to choose among the combinations. Its trial limit must
// lie below the grid size: 300 trials over 400 combinations adapt, 400 or more don't, as the limit
// then covers the whole grid. A grid without a size counts as larger than the limit.
bool spAdapts(const kit::SearchPlan& plan) {
    const auto k = plan.setup.kind;
    if (k != kit::SearchSetup::Kind::genetic && k != kit::SearchSetup::Kind::cmaes) return false;
    const auto grid = plan.gridSize();
    return !grid || plan.setup.trials < *grid;
}

// A width of 0 leaves the field's width to its layout, as the range fields of axisRow need; a
// positive one fixes it.
QLineEdit* spNumberField(const QString& text, int width, QWidget* parent) {
    auto* f = new QLineEdit(text, parent);
    f->setAlignment(Qt::AlignRight);
    f->setFont(Fonts::figures(f->font()));
    if (width > 0) f->setFixedWidth(width);
    return f;
}

}  // namespace

// ---- Optimize section ----

std::string OptimizeSection::summary(const kit::SearchPlan::Axis& axis, std::optional<double> fixed) {
    // An axis that is off shows the value it's held at: the plan's fixed value if there is one,
    // else the parameter's default. Portfolio weights carry a percent sign.
    if (!axis.on) {
        return "held at " + kit::Format::paramValue(fixed.value_or(axis.info.defaultValue)) + (axis.isWeight ? "%" : "");
    }
    // The list of values may be counted only once the range is known to be good, so this test has
    // to come first.
    if (!axis.values.ok()) return "check the range";
    const size_t n = axis.values.list.size();
    return n == 1 ? "1 value" : QLocale().toString(qlonglong(n)).toStdString() + " values";
}

// Words the size of the search for the headline. A grid of two axes with 5 and 4 values reads "5 ×
// 4 = 20 trials", a single axis of 5 just "5 trials", a random sample "200 trials at random" and
// an adaptive search "Up to 500 trials". A walk-forward says settings instead of trials.
std::string OptimizeSection::trialCountText(const kit::SearchPlan& plan, bool walkForward, const QLocale& locale) {
    const std::string one = walkForward ? "setting" : "trial";
    const std::string many = walkForward ? "settings" : "trials";
    const auto searched = plan.searched();
    // One bad range makes the total meaningless, so a dash stands in for the number, as it does
    // when the plan can't give a count.
    const bool problem = std::any_of(searched.begin(), searched.end(), [](const auto& a) { return !a.values.ok(); });
    const auto count = plan.trialCount();
    if (problem || !count) return "\u2014 " + many;
    std::string text = *count == 1 ? "1 " + one : locale.toString(qlonglong(*count)).toStdString() + " " + many;
    // The order of these cases matters. A genetic or CMA-ES search whose limit covers the whole
    // grid isn't adaptive by spAdapts, so it falls through and is worded like a grid.
    if (spAdapts(plan)) return "Up to " + text + (walkForward ? " in each window" : "");
    if (plan.setup.kind == kit::SearchSetup::Kind::random) return text + " at random";
    if (searched.size() < 2) return text;
    std::string product;
    for (const auto& a : searched) {
        if (!product.empty()) product += " \u00d7 ";
        product += locale.toString(qlonglong(a.values.list.size())).toStdString();
    }
    return product + " = " + text;
}

OptimizeSection::OptimizeSection(kit::ProjectContents& contents, kit::ProjectStudies& studies, kit::RunPanelMemory& memory,
                                 kit::SearchSubject subject, bool walkForward, std::shared_ptr<FormulaDraft> draft, QWidget* parent)
    : QWidget(parent),
      contents_(contents),
      studies_(studies),
      memory_(memory),
      subject_(std::move(subject)),
      walkForward_(walkForward),
      draft_(std::move(draft)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    const auto plan = studies_.searchPlan();
    // Without a plan the constructor ends early, with either a reason or a busy line, and formula_
    // stays null; callers of formulaField must expect that.
    if (!plan) {
        // Forgetting that the draft was shown makes trialsSection load the formula from the stored
        // fitness again once a plan is there.
        draft_->shown = false;
        // A plan that can't come until the user acts says why, rather than waiting for ever.
        if (auto reason = kit::OptimizeGroups::missingPlanReason(studies_, subject_)) {
            auto* why = spToned(spText(*reason), Palette::lossInk(palette()), this, false);
            why->setObjectName(QStringLiteral("noPlanReason"));
            col->addWidget(why);
            return;
        }
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* busy = new QProgressBar(this);
        // Equal minimum and maximum put a Qt progress bar in its busy state, with no percentage to
        // show.
        busy->setRange(0, 0);
        busy->setFixedSize(16, 6);
        busy->setTextVisible(false);
        row->addWidget(busy);
        row->addWidget(spToned(QStringLiteral("Reading parameters\u2026"), Palette::secondary(palette()), this, false));
        row->addStretch(1);
        col->addLayout(row);
        return;
    }
    // A group per strategy of a portfolio, one group for a script; the note under the first.
    const bool portfolio = subject_.asPortfolio() != nullptr;
    // The groups come in the order OptimizeGroups gives them, and a group without parameters still
    // gets its section, with a line saying so in place of the rows.
    for (const auto& group : kit::OptimizeGroups::of(contents_, studies_, subject_, *plan)) {
        auto* section = new InspectorSection(group.title ? spText(*group.title) : QStringLiteral("Parameters to vary"),
                                             group.index == 0 ? spText(kit::OptimizeGroups::note(portfolio)) : QString(), this);
        if (auto none = kit::OptimizeGroups::noParametersLine(group, portfolio))
            section->addWidget(spToned(spText(*none), Palette::secondary(palette()), section, false));
        for (const auto& axis : group.axes)
            section->addWidget(axisRow(axis, spText(kit::OptimizeGroups::axisTitle(axis, group.title.has_value()))));
        col->addWidget(section);
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setForegroundRole(QPalette::Mid);
        col->addWidget(divider);
    }
    col->addWidget(trialsSection(*plan));
}

// One parameter's row: a checkbox, the name and a summary, and below them the range fields when
// the axis is on. The handlers capture the axis by value, because the plan it came from is gone by
// the time the user edits.
QWidget* OptimizeSection::axisRow(const kit::SearchPlan::Axis& axis, const QString& title) {
    auto* w = new QWidget(this);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 2, 0, 2);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    auto* toggle = new QCheckBox(w);
    toggle->setChecked(axis.on);
    toggle->setAccessibleName(title);
    head->addWidget(toggle);
    auto* name = new QLabel(title, w);
    QFont mono = Fonts::style(TextStyle::body);
    mono.setFamily(QStringLiteral("monospace"));
    name->setFont(mono);
    head->addWidget(name);
    head->addStretch(1);
    // Only the axis is handed in, so the plan is read again for the value this parameter is held
    // at. If the plan has no entry under its name, summary falls back to the default.
    std::optional<double> fixed;
    if (auto it = [&] { return std::optional(axis.name()); }(); it) {
        auto plan = studies_.searchPlan();
        if (plan) {
            auto f = plan->fixed.find(axis.name());
            if (f != plan->fixed.end()) fixed = f->second;
        }
    }
    auto* summaryLabel = spToned(spText(summary(axis, fixed)),
                               axis.on && !axis.values.ok() ? Palette::warningInk(palette()) : Palette::secondary(palette()), w, false);
    summaryLabel->setFont(Fonts::figures(Fonts::style(TextStyle::caption)));
    summaryLabel->setWordWrap(false);
    head->addWidget(summaryLabel);
    col->addLayout(head);
    // Connected after setChecked, so building the row doesn't save anything. The range goes along
    // unchanged, which keeps it for when the axis is switched on again.
    connect(toggle, &QCheckBox::toggled, this, [this, axis](bool on) { save(axis, kit::SpaceAxis{axis.range, on}); });
    if (!axis.on) return w;

    // Three equal columns, each its caption over its field, so the row fits the narrowest column.
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(2);
    // The number passed as which is both the grid column and the part of the range the field
    // edits: 0 for the low end, 1 for the high end, 2 for the step.
    const auto field = [&](const QString& label, double value, int which) {
        auto* l = spToned(label, Palette::secondary(palette()), w, false);
        l->setFont(Fonts::style(TextStyle::caption));
        l->setWordWrap(false);
        fields->addWidget(l, 0, which);
        auto* f = spNumberField(spNumber(value), 0, w);
        f->setAccessibleName(label);
        f->setMinimumWidth(36);
        f->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        fields->addWidget(f, 1, which);
        fields->setColumnStretch(which, 1);
        connect(f, &QLineEdit::editingFinished, this, [this, f, axis, which] {
            // editingFinished also comes when the field merely loses focus, so only text the user
            // changed goes on. Clearing the flag keeps Enter followed by a loss of focus from
            // saving twice.
            if (!f->isModified()) return;
            f->setModified(false);
            auto v = spReadNumber(f->text());
            if (!v) return;
            // A whole-number parameter's step is shown as the whole step it takes, also when
            // that step is already stored and nothing is rebuilt.
            if (which == 2) v = kit::OptimizeGroups::takenStep(axis, *v);
            // The save may end with this field deleted by a rebuild, so it's watched through a
            // guarded pointer and tested before its text is set.
            const QPointer<QLineEdit> shown(f);
            // Starts from the range the row was built with and replaces one part. With 10 to 50 by
            // 5, typing 20 in From stores 20 to 50 by 5. The entry is stored as on, since these
            // fields exist only for an axis that is on.
            core::SearchRange r = axis.range;
            (which == 0 ? r.lo : which == 1 ? r.hi : r.step) = *v;
            save(axis, kit::SpaceAxis{r, true});
            if (shown && which == 2) shown->setText(spNumber(*v));
        });
    };
    field(QStringLiteral("From"), axis.range.lo, 0);
    field(QStringLiteral("To"), axis.range.hi, 1);
    field(QStringLiteral("Step"), axis.range.step, 2);
    col->addLayout(fields);
    if (!axis.values.ok()) col->addWidget(spToned(spText(axis.values.problem->description()), Palette::warningInk(palette()), w));
    return w;
}

// storedEntry decides what is written for the axis. An exception is caught here because the
// callers are Qt signal handlers, which must not let one escape into the event loop. A successful
// save also clears a problem left by an earlier one.
void OptimizeSection::save(const kit::SearchPlan::Axis& axis, const kit::SpaceAxis& entry) {
    try {
        studies_.setSpace(axis.name(), kit::OptimizeGroups::storedEntry(axis, entry), subject_);
        memory_.setSettingsProblem(std::nullopt);
    } catch (const std::exception& e) {
        memory_.setSettingsProblem(std::string(e.what()));
    }
}

// Stores the setup as a whole, not a single change, so callers must start from a full copy and
// alter just their own part. Failures are handled as in save.
void OptimizeSection::saveSetup(const kit::SearchSetup& setup) {
    try {
        studies_.setSearchSetup(setup, subject_);
        memory_.setSettingsProblem(std::nullopt);
    } catch (const std::exception& e) {
        memory_.setSettingsProblem(std::string(e.what()));
    }
}

// Lays out the method, the rows that method needs, the ranking, and the trial count with its
// notes. Which rows exist depends on the stored kind: samples for a random search, a trial limit
// for genetic and CMA-ES, and a seed for every kind but the grid.
QWidget* OptimizeSection::trialsSection(const kit::SearchPlan& plan) {
    auto* section = new InspectorSection(walkForward_ ? QStringLiteral("Settings searched in each fold") : QStringLiteral("Trials"), QString(), this);
    section->setObjectName(QStringLiteral("trials"));
    const auto setup = plan.setup;
    using K = kit::SearchSetup::Kind;
    auto* method = new QComboBox(section);
    method->addItems({QStringLiteral("Every combination"), QStringLiteral("Random sample"), QStringLiteral("Genetic"), QStringLiteral("CMA-ES")});
    // The kind's number serves as the item index here, and the handler below looks the chosen
    // index up in allKinds. The item texts, the enum and allKinds must therefore keep the same
    // order, or a choice would store another method than the one named.
    method->setCurrentIndex(int(setup.kind));
    method->setAccessibleName(QStringLiteral("Method"));
    // Its natural width beside its caption; in a column narrower than that it takes the column's
    // width and cuts its text at the end, as every row of the section keeps its caption beside it.
    method->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    method->setMinimumWidth(72);
    // activated comes from a user's choice and not from setCurrentIndex, so filling the box
    // doesn't save. The same holds for the ranking box below.
    connect(method, &QComboBox::activated, this, [this, setup](int i) {
        auto s = setup;
        s.kind = kit::SearchSetup::allKinds[size_t(i)];
        saveSetup(s);
    });
    auto* methodRow = new InspectorRow(QStringLiteral("Method"), method, section);
    methodRow->setToolTip(QStringLiteral("Every combination of the values; a seeded random sample of them; or a genetic or CMA-ES search, which picks each generation from how the earlier ones did"));
    section->addWidget(methodRow);

    // A captioned field for a whole number. Text that can't be read is dropped without a call to
    // commit, and commit has to bring the number into range itself.
    const auto wholeRow = [&](const QString& label, int64_t value, bool grouping, const QString& help,
                              std::function<void(int64_t)> commit) {
        auto* f = spNumberField(grouping ? QLocale().toString(qlonglong(value)) : QString::number(value), 80, section);
        f->setAccessibleName(label);
        connect(f, &QLineEdit::editingFinished, this, [f, commit] {
            if (!f->isModified()) return;
            f->setModified(false);
            if (auto v = spReadWhole(f->text())) commit(*v);
        });
        auto* row = new InspectorRow(label, f, section);
        if (!help.isEmpty()) row->setToolTip(help);
        section->addWidget(row);
    };
    if (setup.kind == K::random)
        wholeRow(QStringLiteral("Samples"), setup.samples, true, {}, [this, setup](int64_t v) {
            auto s = setup;
            // At least one sample: 0 or -5 typed here is stored as 1. The trial limit below has
            // the same floor.
            s.samples = std::max<int64_t>(1, v);
            saveSetup(s);
        });
    if (setup.kind == K::genetic || setup.kind == K::cmaes)
        wholeRow(QStringLiteral("Trials"), setup.trials, true,
                 QStringLiteral("The most trials it runs; it stops sooner when it finds nothing new"), [this, setup](int64_t v) {
                     auto s = setup;
                     s.trials = std::max<int64_t>(1, v);
                     saveSetup(s);
                 });
    if (setup.kind != K::grid) {
        // Any unsigned 64-bit seed, shown and read without grouping.
        auto* f = spNumberField(QString::number(qulonglong(setup.seed)), 80, section);
        f->setAccessibleName(QStringLiteral("Seed"));
        connect(f, &QLineEdit::editingFinished, this, [this, f, setup] {
            if (!f->isModified()) return;
            f->setModified(false);
            bool ok = false;
            // Read as unsigned on purpose: spReadWhole stops at 9223372036854775807, while a seed
            // may use the full 64 bits.
            const qulonglong v = f->text().trimmed().toULongLong(&ok);
            if (!ok) return;
            auto s = setup;
            s.seed = uint64_t(v);
            saveSetup(s);
        });
        auto* row = new InspectorRow(QStringLiteral("Seed"), f, section);
        row->setToolTip(QStringLiteral("The same seed picks the same trials every time"));
        section->addWidget(row);
    }

    // Rank by.
    auto* rank = new QComboBox(section);
    const QStringList titles{"Sharpe", "Sortino", "CAGR", "MAR", "UPI", "Total return"};
    const auto& presets = core::SearchFitness::presets();
    // Titles and presets are paired by position, so a new preset needs its title at the same place
    // in the list, which must be at least as long. Each item carries the preset's text as its
    // data, by which the current choice is found and a new one is read back.
    for (size_t i = 0; i < presets.size(); ++i) rank->addItem(titles[int(i)], spText(std::string(core::SearchFitness::presetText(presets[i]))));
    rank->insertSeparator(rank->count());
    rank->addItem(QStringLiteral("Formula\u2026"), QStringLiteral("formula"));
    rank->setAccessibleName(QStringLiteral("Rank by"));
    // Its natural width beside its caption, cut like Method's in a narrower column.
    rank->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    rank->setMinimumWidth(72);
    const auto fitness = setup.fitness;
    // Formula is the last item, after the separator, which takes up an index too. A preset is
    // found by its text.
    rank->setCurrentIndex(fitness.isFormula() ? rank->count() - 1 : rank->findData(spText(fitness.text())));
    connect(rank, &QComboBox::activated, this, [this, rank, setup](int i) {
        const QString tag = rank->itemData(i).toString();
        auto s = setup;
        if (tag == QLatin1String("formula")) {
            // Switching from a preset to Formula starts the formula from that preset's own text,
            // so the ranking has something to edit. A fitness that is already a formula is left as
            // it is.
            if (!s.fitness.isFormula()) s.fitness = core::SearchFitness::formula(s.fitness.text());
        } else {
            s.fitness = core::SearchFitness::fromText(tag.toStdString());
        }
        ++draft_->checks;  // a check under way must not put the formula back
        saveSetup(s);
    });
    auto* rankRow = new InspectorRow(QStringLiteral("Rank by"), rank, section);
    rankRow->setToolTip(QStringLiteral("What picks the best trial, highest first. PBO judges the search by the same measure."));
    section->addWidget(rankRow);

    if (fitness.isFormula()) {
        // The stored formula is copied into the draft only when the editor first appears. Later
        // rebuilds keep the typed text, which may be ahead of the stored one while a check is
        // pending; reloading it each time would undo the user's typing.
        if (!draft_->shown) {
            draft_->text = fitness.text();
            draft_->shown = true;
        }
        auto* editor = new QWidget(section);
        auto* ec = new QVBoxLayout(editor);
        ec->setContentsMargins(0, 0, 0, 0);
        ec->setSpacing(4);
        formula_ = new QLineEdit(spText(draft_->text), editor);
        formula_->setPlaceholderText(QStringLiteral("cagr / max_drawdown"));
        QFont mono = Fonts::style(TextStyle::body);
        mono.setFamily(QStringLiteral("monospace"));
        formula_->setFont(mono);
        formula_->setAccessibleName(QStringLiteral("Fitness formula"));
        QStringList names;
        for (auto n : core::SearchFitness::formulaNames()) names << spText(std::string(n));
        formula_->setToolTip(QStringLiteral("Names: ") + names.join(QStringLiteral(", ")) +
                             QStringLiteral(". Max drawdown is positive. Combine them with numbers, + \u2212 * / and parentheses."));
        // textEdited reports typing but not text set by code, so filling the field doesn't start a
        // check.
        connect(formula_, &QLineEdit::textEdited, this, [this](const QString& t) { typeFormula(t.toStdString()); });
        ec->addWidget(formula_);
        // Check results are looked up by the exact text, which gives three states: no result yet,
        // refused with its error or a general line, and accepted.
        const auto& checks = memory_.fitnessChecks();
        auto it = checks.find(draft_->text);
        if (it == checks.end()) {
            ec->addWidget(spSymbolLine(QStringLiteral("ellipsis"), QStringLiteral("Checking\u2026"), Palette::secondary(palette()), editor));
            // Asks for a check only if this draft has had none, as when a stored formula is first
            // opened. Asking on every rebuild would raise the count and so drop the check already
            // under way.
            if (draft_->checks == 0) typeFormula(draft_->text);
        } else if (!it->second.ok) {
            ec->addWidget(spSymbolLine(QStringLiteral("exclamationmark.triangle.fill"),
                                     it->second.error ? spText(*it->second.error) : QStringLiteral("Not a formula the search accepts."),
                                     Palette::warningInk(palette()), editor));
        } else {
            ec->addWidget(spSymbolLine(QStringLiteral("checkmark.circle"), QStringLiteral("Ranks trials by this formula, highest first."),
                                     Palette::secondary(palette()), editor));
        }
        section->addWidget(new InspectorRow(QString(), editor, section));
    } else {
        // With a preset in force the draft is out of use, so the next formula editor starts from
        // the stored fitness.
        draft_->shown = false;
    }

    // Trial count and what the search reports.
    auto* count = new QLabel(spText(trialCountText(plan, walkForward_)), section);
    QFont cf = Fonts::style(TextStyle::headline);
    count->setFont(Fonts::figures(cf));
    count->setWordWrap(true);  // a product of many axes' counts must not widen the panel
    section->addWidget(new InspectorRow(QString(), count, section));
    // Something that blocks the search is shown alone; the notes on what it would report come only
    // when it can run.
    if (auto b = plan.blocker()) {
        section->addWidget(new InspectorRow(QString(), spSymbolLine(QStringLiteral("exclamationmark.triangle.fill"), spText(*b), Palette::warningInk(palette()), section), section));
    } else {
        QStringList lines;
        if (auto out = kit::PanelNotes::leftOutNote(plan)) lines << spText(*out);
        if (spAdapts(plan)) {
            lines << (walkForward_ ? QStringLiteral("Each window runs its own search of its in-sample days, with the same seed.")
                                   : QStringLiteral("It picks its trials as it goes, so there\u2019s no PBO: the verdict rests on the Deflated Sharpe. A walk-forward with the same method tests it fairly."));
        } else if (!walkForward_ && plan.trialCount() &&
                   *plan.trialCount() - plan.leftOut().value_or(0) < kit::SearchSpace::pboMinTrials) {
            // Trials left out don't count towards the minimum: of 32 trials with 4 left out, 28
            // remain, too few for 30. The number in this sentence is fixed text, so it must be
            // changed together with pboMinTrials.
            lines << QStringLiteral("PBO needs at least 30 trials, so this search reports only the Deflated Sharpe.");
        }
        for (const auto& l : lines)
            section->addWidget(new InspectorRow(QString(), spSymbolLine(QStringLiteral("info.circle"), l, Palette::secondary(palette()), section), section));
    }
    return section;
}

// Runs in three steps: note the text, wait for a pause in typing, then check and save. The draft
// is updated at once, so a rebuild in between shows what was typed.
void OptimizeSection::typeFormula(const std::string& text) {
    draft_->text = text;
    // The raised count is this request's ticket. Three keystrokes in quick succession draw 1, 2
    // and 3, the draft then holds 3, and the first two timers find a different number and stop.
    const uint64_t ask = ++draft_->checks;
    // The check and its save outlive the section: they hang on the studies, which live as long as
    // the window's model.
    kit::ProjectStudies* studies = &studies_;
    kit::RunPanelMemory* memory = &memory_;
    // Held weakly so that a pending check doesn't keep the draft alive: once the last section and
    // the panel let go of it, the lock fails and nothing is saved.
    std::weak_ptr<FormulaDraft> weakDraft = draft_;
    const kit::SearchSubject subject = subject_;
    QPointer<OptimizeSection> self(this);
    // With the studies as context object, Qt drops the timer's call if they are destroyed first,
    // so the raw pointer isn't used after its end.
    QTimer::singleShot(250, studies, [studies, memory, weakDraft, ask, text, subject, self] {
        auto draft = weakDraft.lock();
        if (!draft || draft->checks != ask) return;  // a newer keystroke or a preset came meanwhile
        // The studies own the watcher, so it goes with them if the check never finishes; otherwise
        // it deletes itself after the finished signal.
        auto* watcher = new QFutureWatcher<void>(studies);
        QObject::connect(watcher, &QFutureWatcherBase::finished, studies, [watcher, studies, memory, weakDraft, ask, text, subject, self] {
            watcher->deleteLater();
            // A check overtaken by a keystroke or a preset, or whose panel is gone, never commits.
            auto draft = weakDraft.lock();
            if (!draft || draft->checks != ask) return;
            auto plan = studies->searchPlan();
            // The plan is read afresh, so settings changed during the check are kept. The formula
            // is written only if the search still ranks by one and the stored text differs, which
            // spares a needless save. The check's outcome isn't read here; the line under the
            // field takes it from fitnessChecks.
            if (plan && plan->setup.fitness.isFormula() && plan->setup.fitness.text() != text) {
                auto s = plan->setup;
                s.fitness = core::SearchFitness::formula(text);
                try {
                    studies->setSearchSetup(s, subject);
                    memory->setSettingsProblem(std::nullopt);
                } catch (const std::exception& e) {
                    memory->setSettingsProblem(std::string(e.what()));
                }
            }
        });
        // The future is set after the connection is made, so that even a check that finishes at
        // once is heard.
        watcher->setFuture(studies->checkFitness(text));
    });
}

// ---- Walk-forward section ----

WalkForwardSection::WalkForwardSection(kit::ProjectStudies& studies, kit::RunPanelMemory& memory, kit::SearchSubject subject,
                                       QWidget* parent)
    : QWidget(parent), studies_(studies), memory_(memory), subject_(std::move(subject)) {
    // Needs no search plan, unlike the optimize section: the setup is read directly, and the fold
    // preview and the note on searched settings appear only when there is something to show.
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto* section = new InspectorSection(QStringLiteral("Walk forward"), QStringLiteral("Search one window, trade the next with the winner, step on."), this);
    section->setObjectName(QStringLiteral("walkForward"));
    const auto setup = studies_.walkForwardSetup();
    const bool anchored = setup.scheme == kit::WalkForwardScheme::anchored;

    // Segment 0 is rolling and 1 is anchored, both here and in the handler. The handler reads the
    // setup again at the click, so it changes the scheme and keeps the day counts as they are
    // stored then.
    auto* windows = new SegmentedChoice({QStringLiteral("Rolling"), QStringLiteral("Anchored")}, anchored ? 1 : 0, [this](int id) {
        auto s = studies_.walkForwardSetup();
        s.scheme = id == 1 ? kit::WalkForwardScheme::anchored : kit::WalkForwardScheme::rolling;
        saveSetup(s);
    }, false, section);
    auto* windowsRow = new InspectorRow(QStringLiteral("Windows"), windows, section);
    windowsRow->setToolTip(QStringLiteral("Rolling: each search uses the same number of days before its window. Anchored: everything from the start."));
    // Beside its caption at every width: in the narrowest column the segments narrow the room
    // beside their titles.
    section->addWidget(windowsRow);

    // The markets' days per year decide how long a month is for the steppers and how the captions
    // put the day counts.
    const int year = studies_.subjectMarkets().daysPerYear();
    section->addWidget(daysRow(anchored ? QStringLiteral("First in-sample") : QStringLiteral("In-sample"), setup.inSampleDays, year, true));
    section->addWidget(daysRow(QStringLiteral("Out-of-sample"), setup.outOfSampleDays, year, false));

    // The preview needs the run's day count; until that is known the section goes without it. The
    // setup itself works out the folds from that count.
    if (auto days = studies_.runTradingDays()) {
        const auto folds = setup.folds(days->days);
        auto* preview = new QWidget(section);
        auto* pc = new QVBoxLayout(preview);
        pc->setContentsMargins(0, 0, 0, 0);
        pc->setSpacing(4);
        auto* head = new QLabel(spText(kit::PanelNotes::foldsHeadline(folds.count)), preview);
        head->setFont(Fonts::figures(Fonts::style(TextStyle::headline)));
        pc->addWidget(head);
        QString line = spText(kit::PanelNotes::foldsLine(folds.count, folds.traded, days->days, days->exact));
        // The run's day count keeps its "of" on its line, never a number left alone on the next.
        if (const qsizetype last = line.lastIndexOf(QLatin1Char(' ')); folds.count > 0 && last > 0) line[last] = QChar(0x00A0);
        pc->addWidget(spToned(line, folds.count > 0 ? Palette::secondary(palette()) : Palette::warningInk(palette()), preview));
        section->addWidget(new InspectorRow(QString(), preview, section));
    }
    const auto searched = studies_.searchedSettings();
    if (!searched.empty()) {
        std::vector<std::string> labels;
        for (const auto& s : searched) labels.push_back(studies_.paramLabel(s));
        // The verb follows the number of settings: one label "sets" a statement, several joined
        // labels "set" one.
        const std::string text = kit::PanelNotes::andList(labels) + (searched.size() == 1 ? " sets" : " set") +
                                 " a statement: each fold trades its winner\u2019s setting, and open positions switch to it on the fold\u2019s first day.";
        section->addWidget(spSymbolLine(QStringLiteral("arrow.triangle.2.circlepath"), spText(text), Palette::secondary(palette()), section));
    }
    col->addWidget(section);
}

// Serves both windows; inSample decides which commit method the field and the stepper call. Title
// and caption are set by the caller's values, so the row itself keeps no state.
QWidget* WalkForwardSection::daysRow(const QString& title, int64_t days, int year, bool inSample) {
    auto* w = new QWidget(this);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    auto* field = spNumberField(QLocale().toString(qlonglong(days)), 70, w);
    field->setAccessibleName(title);
    connect(field, &QLineEdit::editingFinished, this, [this, field, inSample] {
        if (!field->isModified()) return;
        field->setModified(false);
        if (auto v = spReadWhole(field->text())) inSample ? commitInSample(*v) : commitOutOfSample(*v);
    });
    line->addWidget(field);
    const int64_t step = kit::PanelNotes::monthStep(year);
    const QString help = year == 252 ? QStringLiteral("A month of trading days (21) more or less")
                                     : QStringLiteral("A month of days (%1) more or less").arg(step);
    // The stepper a parameter's field has: a month of days more above, fewer below.
    auto* stepper = new Stepper(
        [this, days, step, inSample](int sign) {
            // Counts from the days the row was built with, not from the text in the field, so a
            // further step relies on the row having been rebuilt with the new value.
            const int64_t next = kit::PanelNotes::steppedDays(days, sign * step);
            inSample ? commitInSample(next) : commitOutOfSample(next);
        },
        w);
    stepper->mirror(field->text(), double(days));
    // The lower bound of 1 matches the floor in the commit methods.
    stepper->setBounds(1, double(std::numeric_limits<int>::max()), double(step));
    stepper->setToolTip(help);
    stepper->setAccessibleName(QStringLiteral("Step ") + title);
    line->addWidget(stepper);
    line->addStretch(1);
    col->addLayout(line);
    auto* cap = spToned(spText(kit::PanelNotes::daysCaption(days, year)), Palette::secondary(palette()), w);
    cap->setFont(Fonts::figures(Fonts::note()));
    col->addWidget(cap);
    return new InspectorRow(title, w, this);
}

// Reads the stored setup anew and changes one number, so the scheme and the other window stay as
// they are. The floor is needed because spReadWhole lets zero and negative numbers through.
void WalkForwardSection::commitInSample(int64_t days) {
    auto s = studies_.walkForwardSetup();
    s.inSampleDays = std::max<int64_t>(1, days);
    saveSetup(s);
}

// The same steps for the window that is traded, with the same floor of one day.
void WalkForwardSection::commitOutOfSample(int64_t days) {
    auto s = studies_.walkForwardSetup();
    s.outOfSampleDays = std::max<int64_t>(1, days);
    saveSetup(s);
}

// Both day counts and the scheme are stored through here in one piece. As in the optimize section,
// an exception becomes the settings problem and a good save clears it.
void WalkForwardSection::saveSetup(const kit::WalkForwardSetup& setup) {
    try {
        studies_.setWalkForwardSetup(setup, subject_);
        memory_.setSettingsProblem(std::nullopt);
    } catch (const std::exception& e) {
        memory_.setSettingsProblem(std::string(e.what()));
    }
}

}  // namespace qm::app
