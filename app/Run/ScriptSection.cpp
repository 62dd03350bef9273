/*
 * Builds the panel section for one script: its title and path, its errors, and a row for each
 * parameter with a field, a stepper and a strip of the values earlier runs tried. The constructor
 * lays everything out once from the latest check, the saved values and the run digests, and later
 * changes do not alter the rows. A typed or stepped value goes from ParamRow through its commit
 * callback to save, and save, reset and forget all write through edit, which records a refusal or
 * clears it. Run digests not yet cached are read in the background, and digestsRead tells when
 * they are done.
 */
#include "app/Run/ScriptSection.h"

#include <QFutureWatcher>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOption>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

#include "app/Design/ElidedLabel.h"
#include "app/Design/Fonts.h"
#include "app/Design/Inspector.h"
#include "app/Design/LineLimitedLabel.h"
#include "app/Design/Palette.h"
#include "app/Design/Stepper.h"
#include "app/Design/Symbols.h"
#include "kit/Design/TextMarks.h"
#include "kit/Design/Format.h"
#include "kit/History/RunDigestCache.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectParams.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Run/PanelNotes.h"

namespace qm::app {

namespace {

QString ssText(const std::string& s) { return QString::fromStdString(s); }

// The colour goes into the label's own palette as WindowText, the role a QLabel draws its text
// with, so the parent's colours stay as they are.
QLabel* ssNote(const QString& text, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Fonts::note());
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// The accent colour is read from the parent's palette, so the parent must not be null.
QPushButton* ssLink(const QString& title, const QString& help, QWidget* parent) {
    auto* b = new QPushButton(title, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(help);
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, Palette::accentInk(parent->palette()));
    b->setPalette(p);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    return b;
}

}  // namespace

// The action may be null, and then the text stands alone. A given action sits under the text and
// becomes a child of this widget through the layout, so it is deleted along with the hint.
HintText::HintText(const QString& text, QWidget* action, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* icon = new QLabel(this);
    icon->setPixmap(Symbols::pixmap(QStringLiteral("info.circle"), Palette::warningInk(palette()), 12, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(2);
    text_ = ssNote(text, Palette::warningInk(palette()), this);
    stack->addWidget(text_);
    if (action) stack->addWidget(action, 0, Qt::AlignLeft);
    row->addLayout(stack, 1);
}

// ---- Tried strip ----

TriedStrip::TriedStrip(Tried tried, core::ParamInfo info, double current, QWidget* parent)
    : QWidget(parent), tried_(std::move(tried)), info_(std::move(info)), current_(current) {
    // The strip's drawing uses fixed heights, with its base line at 21 and the current value's
    // marker from 0 to 22, so a different height here needs new numbers in y and paintEvent too.
    setMinimumHeight(22);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Three values with two other runs give "3 values tried · 2 other runs differ in more"; with no
// other runs the second half is left out.
std::string TriedStrip::caption(const kit::ParamTries& tries) {
    const size_t n = tries.tries.size();
    std::string text = n == 1 ? "1 value tried" : std::to_string(n) + " values tried";
    if (tries.others == 1) text += " \u00b7 1 other run differs in more";
    else if (tries.others > 1) text += " \u00b7 " + std::to_string(tries.others) + " other runs differ in more";
    return text;
}

// Maps a Sharpe ratio to a height between 5 for the best and 17 for the worst, which keeps a dot
// of radius 3 above the base line at 21. Among 0.5, 1.0 and 1.5, the value 1.0 lands at (1.5 -
// 1.0) / (1.5 - 0.5) * 12 + 5 = 11.
double TriedStrip::y(std::optional<double> sharpe, const std::vector<kit::ParamTries::Try>& among) {
    std::optional<double> lo, hi;
    for (const auto& t : among) {
        // A missing or non-finite ratio must not enter the bounds: one infinite value would spoil
        // the scale for every other dot.
        if (!t.sharpe || !std::isfinite(*t.sharpe)) continue;
        lo = lo ? std::min(*lo, *t.sharpe) : *t.sharpe;
        hi = hi ? std::max(*hi, *t.sharpe) : *t.sharpe;
    }
    // Requiring lo below hi avoids a division by zero when all ratios are equal. Those dots, and
    // dots without a usable ratio, sit at the middle height of 11.
    if (sharpe && std::isfinite(*sharpe) && lo && hi && *lo < *hi) return (*hi - *sharpe) / (*hi - *lo) * 12 + 5;
    return 11;
}

// Leaves 6 pixels free at both ends so that the outermost dots are not cut off. In a strip 112
// wide with a range of 0 to 50, the value 25 lands at 100 * 0.5 + 6 = 56.
double TriedStrip::x(double value) const {
    const double w = width();
    // An empty or reversed range would make the division below meaningless, so everything goes to
    // the middle.
    if (!(info_.lo < info_.hi)) return w / 2;
    // A run may have used a value outside the present range; it is pinned to the nearer end
    // instead of being drawn off the strip.
    const double f = std::clamp((value - info_.lo) / (info_.hi - info_.lo), 0.0, 1.0);
    return (w - 12) * f + 6;
}

// Without a title callback the run's identifier stands in for its title.
std::string TriedStrip::description(const kit::ParamTries::Try& t) const {
    return info_.name + " " + kit::Format::paramValue(t.value) + " \u00b7 " + (tried_.title ? tried_.title(t) : t.run) +
           " \u00b7 Sharpe " + kit::Format::ratio(t.sharpe, 2) + " \u00b7 CAGR " + kit::Format::signedPercent(t.cagr, 1);
}

// Returns the dot nearest to the point, or null if none is close enough. The pointer leads into
// tried_, so it holds only as long as that list is unchanged.
const kit::ParamTries::Try* TriedStrip::tryAt(QPoint at) const {
    const kit::ParamTries::Try* best = nullptr;
    // The reach is wider than the drawn radius of 3, which makes the small dots easier to hit. The
    // comparison is strict, so of two equally near dots the earlier in the list wins.
    double bestDistance = 7;
    for (const auto& t : tried_.tries.tries) {
        const double d = std::hypot(at.x() - x(t.value), at.y() - y(t.sharpe, tried_.tries.tries));
        if (d < bestDistance) {
            bestDistance = d;
            best = &t;
        }
    }
    return best;
}

void TriedStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 21, width(), 1), Palette::quaternary(palette()));
    // Drawn before the dots, so that a dot at the current value covers the marker line rather than
    // being crossed by it.
    p.fillRect(QRectF(x(current_) - 0.5, 0, 1, 22), Palette::withAlpha(Palette::accent(palette()), 0.5));
    for (const auto& t : tried_.tries.tries) {
        // The comparison is exact: a try that differs from the current value by a mere rounding
        // error gets the secondary colour.
        const QColor c = t.value == current_ ? Palette::accent(palette()) : Palette::secondary(palette());
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(x(t.value), y(t.sharpe, tried_.tries.tries)), 3, 3);
    }
}

// A press away from the dots does nothing, and neither does one on a dot when no open callback was
// given. The base handler is not called, so the press does not travel on to the parent.
void TriedStrip::mousePressEvent(QMouseEvent* e) {
    if (const auto* t = tryAt(e->position().toPoint()); t && tried_.open) tried_.open(*t);
}

bool TriedStrip::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        // The tooltip depends on the dot under the pointer, so it is looked up for each request;
        // between dots a tooltip still showing is taken away.
        if (const auto* t = tryAt(help->pos())) QToolTip::showText(help->globalPos(), ssText(description(*t)), this);
        else QToolTip::hideText();
        // Marks the request as handled even when there was no dot, so that the base class does not
        // act on it.
        return true;
    }
    return QWidget::event(e);
}

// ---- Parameter row ----

QString ParamRow::format(const core::ParamInfo& info, double value) {
    // Uses the default locale, the same one take reads with, so that a shown number can be read
    // back.
    QLocale locale;
    if (info.wholeRange()) return locale.toString(std::round(value), 'f', 0);
    return ssText(kit::Format::paramValue(value, locale));
}

// A range of whole numbers from 5 to 50 in steps of 5, with default 20 and value 30, reads "5…50
// step 5 · default 20". At the default itself the last part is left out. The no-break space keeps
// the word and its number on one line.
QString ParamRow::caption(const kit::ParamSheet::Row& row) {
    const auto& i = row.info;
    QString text = format(i, i.lo) + QStringLiteral("\u2026") + format(i, i.hi) + QStringLiteral(" step ") + format(i, i.step);
    if (row.value != i.defaultValue) text += QStringLiteral(" \u00b7 default\u00a0") + format(i, i.defaultValue);
    return text;
}

// The row keeps the value it was built with: take and step hand a new value to commit but never
// write it to row_. A row that starts from the new value has to be built anew.
ParamRow::ParamRow(kit::ParamSheet::Row row, std::optional<TriedStrip::Tried> tried, std::function<void(double)> commit,
                   QWidget* parent)
    : QWidget(parent), row_(std::move(row)), commit_(std::move(commit)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    field_ = new QLineEdit(format(row_.info, row_.value), this);
    field_->setFixedWidth(64);
    field_->setAlignment(Qt::AlignRight);
    field_->setAccessibleName(ssText(row_.info.name));
    field_->setFont(Fonts::figures(field_->font()));
    // The accent colour marks a value that differs from the script's default.
    if (row_.value != row_.info.defaultValue) {
        QPalette p = field_->palette();
        p.setColor(QPalette::Text, Palette::accentInk(palette()));
        field_->setPalette(p);
    }
    // This signal comes both on Return and on losing focus, so it can arrive twice for one entry;
    // take relies on the modified flag to act once.
    connect(field_, &QLineEdit::editingFinished, this, &ParamRow::take);
    line->addWidget(field_);
    auto* stepper = new Stepper([this](int by) { step(by); }, this);
    stepper->mirror(field_->text(), row_.value);
    // The parameter's range and step, which assistive technology reads as the stepper's bounds.
    stepper->setBounds(row_.info.lo, row_.info.hi, row_.info.step);
    // Named apart from the field: the field takes the value, the stepper steps it.
    stepper->setAccessibleName(QStringLiteral("Step ") + ssText(row_.info.name));
    // textChanged also fires when the program sets the text, which textEdited does not, so the
    // stepper follows the rewriting done in take as well.
    connect(field_, &QLineEdit::textChanged, stepper, [this, stepper](const QString& text) { stepper->mirror(text, row_.value); });
    line->addWidget(stepper);
    line->addStretch(1);
    stack->addLayout(line);
    // The captions wrap in a narrow column rather than widen the form past it.
    auto* cap = new QLabel(caption(row_), this);
    cap->setWordWrap(true);
    cap->setFont(Fonts::figures(Fonts::note()));
    cap->setForegroundRole(QPalette::PlaceholderText);
    QPalette cp = cap->palette();
    cp.setColor(QPalette::WindowText, Palette::secondary(palette()));
    cap->setPalette(cp);
    stack->addWidget(cap);
    if (tried) {
        // The strip gets a copy because the caption below still reads the tries.
        auto* strip = new TriedStrip(*tried, row_.info, row_.value, this);
        stack->addWidget(strip);
        auto* sc = new QLabel(ssText(TriedStrip::caption(tried->tries)), this);
        sc->setWordWrap(true);
        sc->setFont(Fonts::note());
        sc->setPalette(cp);
        stack->addWidget(sc);
    }
    // A saved value that was refused is named with the default that replaces it, since the field
    // above shows only the value in use.
    if (row_.rejected) {
        stack->addWidget(ssNote(QStringLiteral("The saved ") + format(row_.info, *row_.rejected) +
                                       QStringLiteral(" is outside this range, so it runs at ") +
                                       format(row_.info, row_.info.defaultValue) + QStringLiteral("."),
                                   Palette::warningInk(palette()), this));
    }
}

void ParamRow::take() {
    // Leaving the field without typing must not commit anything: its text may be a rounded form of
    // the stored value, and reading it back would change that value.
    if (!field_->isModified()) return;
    // Cleared before anything else, so that a further editingFinished for the same entry stops at
    // the check above.
    field_->setModified(false);
    bool ok = false;
    QString text = field_->text().trimmed();
    // Where the locale groups digits with commas, "1,500" becomes "1500" before it is read.
    text.remove(QLocale().groupSeparator());
    const double v = QLocale().toDouble(text, &ok);
    // Text that is no number is replaced by the row's value, and nothing is committed.
    if (!ok) {
        field_->setText(format(row_.info, row_.value));
        return;
    }
    // The field shows the value after coercion, so what the user sees is what gets committed. This
    // happens for every readable entry, even one equal to the present value.
    const double fitted = kit::ParamRules::coerced(row_.info, v);
    field_->setText(format(row_.info, fitted));
    if (commit_) commit_(fitted);
}

// Counts from the row's stored value, not from text typed in the field but not yet taken, and
// leaves the field's text as it is.
void ParamRow::step(int by) {
    if (commit_) commit_(kit::ParamRules::stepped(row_.info, row_.value, by));
}

// ---- Script section ----

ScriptSection::ScriptSection(ScriptSectionModels models, kit::ScriptFile script, QWidget* parent)
    : QWidget(parent), m_(std::move(models)), memory_(m_.memory), script_(std::move(script)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(7);
    // Must come before the rows are built, because tried compares against digests_.
    readDigests();

    const auto& checks = m_.checks.checks();
    // Three states follow from this look-up: no check yet, a check with parameters, and a check
    // without them, as a broken script may give.
    const auto currentIt = checks.find(script_.relativePath);
    const core::ScriptCheck* current = currentIt == checks.end() ? nullptr : &currentIt->second;
    // While the latest check has no parameters, the remembered good one supplies the title and
    // rows, so the form does not vanish during an edit. The errors further down still come from
    // the latest check alone. Null means there is neither.
    const core::ScriptCheck* shown = current && current->params ? current : memory_.goodCheck(script_.relativePath);
    const auto saved = m_.params.savedParams(script_);

    // Header.
    auto* header = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    // Two lines at most; a longer name ends in an ellipsis and shows whole in its tooltip.
    auto* title = new LineLimitedLabel(kit::TextMarks::isolated(ssText(shown && shown->strategy ? *shown->strategy : script_.name())), 2, this);
    title->setObjectName(QStringLiteral("scriptTitle"));
    title->setAccessibleName(kit::TextMarks::plain(title->fullText()));
    QFont tf = Fonts::style(TextStyle::callout);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    names->addWidget(title);
    // One line, cut in its middle only where the header has no room for the whole path.
    auto* path = new ElidedLabel(ssText(script_.relativePath), this);
    path->setObjectName(QStringLiteral("scriptPath"));
    path->setFont(Fonts::style(TextStyle::caption));
    path->setElideMode(Qt::ElideMiddle);
    path->setToolTip(ssText(script_.relativePath));
    QPalette sp = path->palette();
    sp.setColor(QPalette::WindowText, Palette::secondary(palette()));
    path->setPalette(sp);
    names->addWidget(path);
    header->addLayout(names, 1);
    // Tests for saved values, not for differences from the defaults, so the link also appears when
    // a saved value equals its default.
    if (!saved.empty()) {
        auto* reset = ssLink(QStringLiteral("Reset"), QStringLiteral("Return every parameter to the script\u2019s default"), this);
        connect(reset, &QPushButton::clicked, this, [this] { this->reset(); });
        header->addWidget(reset, 0, Qt::AlignTop);
    }
    stack->addLayout(header);

    // Errors.
    if (current && !current->errors().empty()) {
        const auto n = current->errors().size();
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(this);
        icon->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), Palette::loss(palette()), 14, devicePixelRatioF()));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        words->addWidget(new QLabel(QStringLiteral("Fix the script to run it"), this));
        auto* count = new QLabel(n == 1 ? QStringLiteral("1 error") : QString::number(n) + QStringLiteral(" errors"), this);
        count->setFont(Fonts::style(TextStyle::caption));
        count->setPalette(sp);
        words->addWidget(count);
        row->addLayout(words, 1);
        stack->addLayout(row);
    }

    if (shown && shown->params) {
        // A check may list a parameter twice: the first declaration counts.
        std::vector<core::ParamInfo> params;
        std::set<std::string> seen;
        for (const auto& p : *shown->params)
            if (seen.insert(p.name).second) params.push_back(p);
        const kit::ParamSheet sheet(params, saved);
        if (sheet.rows.empty()) stack->addWidget(new InspectorNote(QStringLiteral("This script has no parameters."), this));
        // Filled completely before the first row is made, because each strip compares runs by the
        // values of all parameters, not just its own.
        std::map<std::string, double> values;
        for (const auto& r : sheet.rows) values[r.info.name] = r.value;
        // Rows taken from the remembered check are shown but locked: the latest check does not
        // confirm that those parameters still exist.
        const bool editable = current && current->params;
        for (const auto& r : sheet.rows) {
            // A copy, because the callback below outlives both the loop and the sheet, which is
            // local to the constructor.
            const std::string name = r.info.name;
            auto* row = new ParamRow(r, tried(name, values), [this, name](double v) { save(name, v); }, this);
            auto* labelled = new InspectorRow(ssText(name), row, this);
            QFont mono = Fonts::style(TextStyle::callout);
            mono.setFamily(QStringLiteral("monospace"));
            labelled->label()->setFont(mono);
            // The name on its one line, its start and its end kept; whole in its tooltip.
            labelled->setOneLineLabel(Qt::ElideMiddle);
            labelled->label()->setToolTip(ssText(name));
            labelled->setEnabled(editable);
            if (!editable) {
                auto* fade = new QGraphicsOpacityEffect(labelled);
                fade->setOpacity(0.5);
                labelled->setGraphicsEffect(fade);
            }
            stack->addWidget(labelled);
        }
        // Saved values the script does not declare have no row of their own, so they are gathered
        // in one hint with a link to remove them.
        if (!sheet.undeclared.empty()) {
            // Copied for the click handler, which runs long after the sheet is gone.
            const auto undeclared = sheet.undeclared;
            auto* forget = ssLink(undeclared.size() == 1 ? QStringLiteral("Forget It") : QStringLiteral("Forget Them"),
                                      QStringLiteral("Remove the saved values the script no longer uses"), this);
            connect(forget, &QPushButton::clicked, this, [this, undeclared] { this->forget(undeclared); });
            stack->addWidget(new InspectorRow(QString(), new HintText(ssText(kit::PanelNotes::undeclaredHint(undeclared)), forget), this));
        }
        // Looked up by the relative path, the same key edit stores a refusal under; the two must
        // stay alike or the message is not found.
        const auto& problems = memory_.paramProblems();
        if (auto it = problems.find(script_.relativePath); it != problems.end())
            stack->addWidget(ssNote(ssText(it->second), Palette::lossInk(palette()), this));
    } else if (!current && m_.engineFailure) {
        // No engine reads the parameters: the reason, not a bar that would move for ever.
        auto* note = ssNote(*m_.engineFailure, Palette::lossInk(palette()), this);
        note->setObjectName(QStringLiteral("paramsEngineProblem"));
        stack->addWidget(note);
    } else if (!current) {
        // Reached only while there is no check and no engine failure. A check without parameters
        // and without a remembered good one matches no branch, so only the header and the errors
        // show.
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* busy = new QProgressBar(this);
        // An equal minimum and maximum of 0 turns the bar into a busy indicator without a
        // percentage.
        busy->setRange(0, 0);
        busy->setFixedSize(16, 6);
        busy->setTextVisible(false);
        row->addWidget(busy);
        auto* reading = new QLabel(QStringLiteral("Reading parameters\u2026"), this);
        reading->setPalette(sp);
        row->addWidget(reading);
        row->addStretch(1);
        stack->addLayout(row);
    }
}

// Matches runs by the script's name, not its path, and leaves out those that belong to a
// portfolio.
std::vector<std::string> ScriptSection::runIDs() const {
    std::vector<std::string> ids;
    const auto& portfolioRuns = m_.contents.portfolioRunIDs();
    for (const auto& run : m_.contents.runs())
        if (run.script == script_.name() && !portfolioRuns.count(run.id())) ids.push_back(run.id());
    return ids;
}

void ScriptSection::readDigests() {
    // Digests already read are used now; the others are read off the GUI thread and announced.
    std::vector<kit::RunDigest> found;
    std::vector<std::filesystem::path> missing;
    const auto ids = runIDs();
    const std::set<std::string> wanted(ids.begin(), ids.end());
    for (const auto& run : m_.contents.runs()) {
        if (!wanted.count(run.id())) continue;
        if (auto d = kit::RunDigestCache::shared().cached(run.url)) found.push_back(*d);
        else missing.push_back(run.url);
    }
    // Replaces the whole list, in the order of the project's runs. Until the rest is read, the
    // strips show only the runs found here.
    digests_ = std::move(found);
    if (missing.empty()) return;
    // Shared by all the callbacks so that the signal comes once, after the last read: with three
    // missing digests, the third to finish emits it. The callbacks run on this object's thread, so
    // a plain counter is enough.
    auto left = std::make_shared<size_t>(missing.size());
    for (const auto& url : missing) {
        // Owned by the section, so if the section goes away first, the watcher goes too and no
        // callback reaches a deleted object.
        auto* watcher = new QFutureWatcher<kit::RunDigest>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, left] {
            watcher->deleteLater();
            if (--*left == 0) emit digestsRead();
        });
        // Set after connecting, so that a future which finishes at once is not missed.
        watcher->setFuture(kit::RunDigestCache::shared().digest(url));
    }
}

std::optional<TriedStrip::Tried> ScriptSection::tried(const std::string& name,
                                                      const std::map<std::string, double>& current) const {
    kit::ParamTries tries(name, digests_, current);
    // A single value leaves nothing to compare, so the row gets no strip.
    if (tries.tries.size() < 2) return std::nullopt;
    // The callbacks hold pointers to the models instead of the section itself; the models must
    // outlive the strip that stores the callbacks.
    const kit::ProjectFolders* folders = &m_.folders;
    kit::ProjectSelection* selection = &m_.selection;
    return TriedStrip::Tried{std::move(tries),
                             [folders](const kit::ParamTries::Try& t) {
                                 // A run the project folders do not know keeps its plain
                                 // identifier as title.
                                 if (auto run = folders->runEntry(t.run)) return "Run " + std::to_string(folders->runNumber(*run));
                                 return t.run;
                             },
                             [selection](const kit::ParamTries::Try& t) { selection->setSelection(kit::SidebarItem::run(t.run)); }};
}

// Runs a change at once and stores its outcome under the script's path: success clears an earlier
// refusal, and a std::exception leaves its message there. Other kinds of exception pass through to
// the caller.
void ScriptSection::edit(const std::function<void()>& change) {
    // The key and the memory are taken into locals first, so that nothing after change() reads a
    // member, even if the change leads to this section being removed.
    const std::string key = script_.relativePath;
    kit::RunPanelMemory& memory = memory_;
    try {
        change();
        memory.storeParamProblem(key, std::nullopt);
    } catch (const std::exception& e) {
        memory.storeParamProblem(key, std::string(e.what()));
    }
}

// Capturing by reference is enough here and in the two methods below, because edit calls the
// change before it returns.
void ScriptSection::save(const std::string& name, double value) {
    edit([&] { m_.params.setParam(name, value, script_); });
}

void ScriptSection::reset() {
    edit([&] { m_.params.resetParams(script_); });
}

// Takes the names from the hint's link, so it removes exactly the values that were listed when the
// section was built.
void ScriptSection::forget(const std::vector<std::string>& names) {
    edit([&] { m_.params.forgetParams(names, script_); });
}

}  // namespace qm::app
