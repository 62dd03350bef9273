/*
 * Builds the sheet that reports whether a project's runs give the same results when run again. A
 * static hook listens for changes of the project's check and puts a sheet over the window when
 * there is one. The sheet redraws its body from the model's state: running, finished, stopped, or
 * with a problem added below. A finished result becomes a list widget with a headline, counts by
 * verdict and a scrolling column of folder rows. Row heights are known only after layout, so the
 * list measures itself again from zero timers and then asks the sheet to fit its height.
 */
#include "app/History/ReproAllSheet.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <QVBoxLayout>

#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Support/DifferenceRow.h"
#include "app/Support/ReportSheetParts.h"
#include "kit/Design/DateText.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectRepro.h"
#include "kit/Model/ProjectRuns.h"

namespace qm::app {

namespace {

using Verdict = core::ReproAllVerdict;
// The sheet's width; the body takes 48 less, 552, and the list measures its rows at that same
// width, so the two must change together.
constexpr int reproAllWidth = 600;

QString allText(const std::string& s) { return QString::fromStdString(s); }

QString allSymbol(Verdict v) {
    switch (v) {
        case Verdict::different: return QStringLiteral("exclamationmark.triangle.fill");
        case Verdict::unchecked: return QStringLiteral("questionmark.circle");
        case Verdict::provenance: return QStringLiteral("info.circle.fill");
        case Verdict::identical: return QStringLiteral("checkmark.seal.fill");
    }
    return {};
}

QColor allColor(Verdict v, const QPalette& p) {
    switch (v) {
        case Verdict::different: return Palette::warning(p);
        case Verdict::unchecked: return Palette::secondary(p);
        case Verdict::provenance: return Palette::accent(p);
        case Verdict::identical: return Palette::gain(p);
    }
    return Palette::secondary(p);
}

// Turns a time point into the day and minute of day on the user's local clock, so 14:35 becomes 14
// * 60 + 35 = 875. Seconds are dropped. Gives nothing when there is no time or the date does not
// parse as a day.
std::optional<core::Moment> allMoment(std::optional<std::chrono::system_clock::time_point> when) {
    if (!when) return std::nullopt;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(when->time_since_epoch()).count();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secs);
    const auto day = core::Day::fromIso(local.date().toString(Qt::ISODate).toStdString());
    if (!day) return std::nullopt;
    return core::Moment{*day, local.time().hour() * 60 + local.time().minute()};
}

// The pixmap is drawn at the parent's device pixel ratio so that it stays sharp on high-density
// screens; without a parent the ratio is 1.
QLabel* allIcon(const QString& name, const QColor& color, int size, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(Symbols::pixmap(name, color, size, parent ? parent->devicePixelRatioF() : 1.0));
    return l;
}

// Colours the text through the widget's own palette, which leaves its font and the other palette
// roles as they were. Plain frames draw their line in the same role, so the dividers use this too.
void allInk(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

// One folder of the list: its verdict's symbol, its name, when it was made and the verdict's
// words, the first differing file, and "Show in Runs" for a differing run the project knows.
QWidget* folderVerdictRow(const core::ReproAllFolder& folder, const std::optional<kit::RunEntry>& run,
                          const std::filesystem::path& saved, std::function<void()> reveal, QWidget* parent,
                          QString& visibleName) {
    auto* row = new QWidget(parent);
    row->setObjectName("folderVerdictRow");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(8);
    const QPalette pal = row->palette();
    auto* icon = allIcon(allSymbol(folder.verdict), allColor(folder.verdict, pal), 14, row);
    icon->setFixedWidth(18);
    line->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    // The script's name is preferred because it is what the user knows; a folder with no matching
    // run shows its folder name and gets no date. The caller receives the same text for its list
    // of row names.
    visibleName = allText(run ? run->script : folder.name());
    auto* name = new QLabel(visibleName, row);
    name->setObjectName("folderName");
    name->setTextFormat(Qt::PlainText);
    QFont semibold = Fonts::style(TextStyle::callout);
    semibold.setWeight(QFont::DemiBold);
    name->setFont(semibold);
    name->setToolTip(allText(folder.folder));
    top->addWidget(name);
    const auto moment = run ? allMoment(run->created) : std::nullopt;
    if (moment) {
        auto* when = new QLabel(allText(kit::DateText::compact(*moment)), row);
        when->setFont(Fonts::style(TextStyle::callout));
        allInk(when, Palette::secondary(pal));
        top->addWidget(when);
    }
    const QString verdict = allText(kit::ReproAllModel::verdictWords(folder));
    auto* status = new QLabel(row);
    status->setObjectName("folderStatus");
    status->setFont(Fonts::style(TextStyle::callout));
    status->setToolTip(verdict);
    // The ways of setting the text differ: only the provenance verdict needs markup, to grey the
    // engine beside normal "Same results" text, while the other verdicts take one ink for the
    // whole label.
    switch (folder.verdict) {
        case Verdict::different: {
            QFont f = status->font();
            f.setWeight(QFont::DemiBold);
            status->setFont(f);
            allInk(status, Palette::warningInk(pal));
            status->setText(allText(kit::ReproAllModel::status(folder)));
            break;
        }
        case Verdict::unchecked:
            status->setTextFormat(Qt::PlainText);
            allInk(status, Palette::secondary(pal));
            status->setText(allText(kit::ReproAllModel::status(folder)));
            break;
        case Verdict::provenance:
            status->setTextFormat(Qt::RichText);
            // The engine's name goes into rich text, so it is escaped first. Passing both values
            // to one arg call fills the places in a single pass, so a "%1" inside the engine's
            // name would stay as it is.
            status->setText(QStringLiteral("Same results<span style='color:%1'> \u00b7 engine %2</span>")
                                .arg(Palette::secondary(pal).name(), allText(folder.engine.value_or("?")).toHtmlEscaped()));
            break;
        case Verdict::identical:
            allInk(status, Palette::gainInk(pal));
            status->setText(allText(kit::ReproAllModel::status(folder)));
            break;
    }
    top->addWidget(status);
    top->addStretch(1);
    column->addLayout(top);
    // Screen readers get the row as one phrase, name, then date if known, then the full verdict
    // words, rather than the shorter status on screen.
    QString spoken = run ? allText(run->script) : allText(folder.name());
    if (run && moment) spoken += QStringLiteral(" \u00b7 ") + allText(kit::DateText::formatted(*moment));
    row->setAccessibleName(spoken + QStringLiteral(": ") + verdict);
    if (folder.first) column->addWidget(new DifferenceRow(*folder.first, saved, row));
    line->addLayout(column, 1);
    // An empty function means no button, so the caller alone decides which rows can be revealed.
    if (reveal) {
        auto* show = new QPushButton("Show in Runs", row);
        show->setObjectName("showInRuns");
        show->setFont(Fonts::style(TextStyle::callout));
        QObject::connect(show, &QPushButton::clicked, row, [reveal] { reveal(); });
        line->addWidget(show, 0, Qt::AlignTop);
    }
    return row;
}

// Once laid out, rows may take another height than they said (a wrapped line, a row that read
// its file's header): the list takes the height its last row ends at, up to its greatest
// height, so that every row shows while they fit and no blank is left below them.
void reproAllSettle(QScrollArea* scroll, int tries) {
    // A zero timer runs once control is back in the event loop, after pending layout work has had
    // a chance to happen. The scroll area is its context, so nothing runs if the list is destroyed
    // first.
    QTimer::singleShot(0, scroll, [scroll, tries] {
        QWidget* list = scroll->widget();
        const auto rows = list ? list->findChildren<QWidget*>("folderVerdictRow", Qt::FindDirectChildrenOnly) : QList<QWidget*>{};
        if (!rows.isEmpty() && scroll->isVisible()) {
            // QRect's bottom is the last pixel inside, hence the + 1: a row from 150 with height
            // 50 has bottom 199 and ends at 200. The result is kept within 40 and 360, beyond
            // which the list scrolls.
            const int bottom = rows.last()->geometry().bottom() + 1 + list->layout()->contentsMargins().bottom();
            const int wanted = std::clamp(bottom, 40, 360);
            // Acting only on a real change keeps a settled list from making the sheet fit its
            // height again on each pass.
            if (wanted != scroll->height()) {
                scroll->setFixedHeight(wanted);
                if (auto* sheet = qobject_cast<ReproAllSheet*>(scroll->window())) sheet->fitHeight();
            }
        }
        // Each pass may move the rows again, so the check repeats, but a bounded number of times:
        // a start with 4 makes four passes and then stops. A pass that finds the list hidden still
        // counts.
        if (tries > 1) reproAllSettle(scroll, tries - 1);
    });
}

}  // namespace

// The worst finding picks the header's symbol. Unchecked folders give the information symbol here,
// not the question mark their own rows carry, and provenance alone still counts as success: 0
// different, 0 unchecked and 3 provenance shows the seal.
QString ReproAllList::symbol(const core::ReproAllResult::Counts& c) {
    if (c.different >= 1) return allSymbol(Verdict::different);
    if (c.unchecked >= 1) return allSymbol(Verdict::provenance);
    return allSymbol(Verdict::identical);
}

// Takes a finished result and does not follow the model; a new state needs a new list. The header
// is built first, then the rows in a scroll area whose height is corrected once the event loop
// runs.
ReproAllList::ReproAllList(const core::ReproAllResult& result, const kit::ProjectContents& contents,
                           std::function<void(const std::string&)> reveal, QWidget* parent)
    : QWidget(parent) {
    setObjectName("reproAllList");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QPalette pal = palette();
    const auto& c = result.counts;

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    // The same thresholds as in symbol(), so colour and symbol agree; change both together.
    const QColor headColor = c.different >= 1 ? Palette::warning(pal) : c.unchecked >= 1 ? Palette::accent(pal) : Palette::gain(pal);
    header->addWidget(allIcon(symbol(c), headColor, 18, this), 0, Qt::AlignVCenter);
    auto* title = new QLabel(allText(kit::ReproAllModel::title(c)), this);
    title->setObjectName("reproAllTitle");
    title->setFont(Fonts::sectionTitle());
    header->addWidget(title);
    header->addSpacing(12);
    header->addStretch(1);
    auto* counts = new QWidget(this);
    counts->setObjectName("reproAllCounts");
    auto* strip = new QHBoxLayout(counts);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(12);
    const QFont callout = Fonts::figures(Fonts::style(TextStyle::callout));
    QStringList countTexts;
    // Worst verdict first, leaving out those with no folders: counts of 1, 0, 2 and 7 show three
    // pairs, reading 1, 2 and 7.
    for (auto [verdict, n] : {std::pair{Verdict::different, c.different}, std::pair{Verdict::unchecked, c.unchecked},
                              std::pair{Verdict::provenance, c.provenance}, std::pair{Verdict::identical, c.identical}}) {
        if (n <= 0) continue;
        auto* pair = new QHBoxLayout;
        pair->setSpacing(4);
        pair->addWidget(allIcon(allSymbol(verdict), allColor(verdict, pal), 12, counts));
        auto* number = new QLabel(QLocale().toString(qlonglong(n)), counts);
        number->setFont(callout);
        allInk(number, Palette::secondary(pal));
        pair->addWidget(number);
        strip->addLayout(pair);
        countTexts << number->text();
    }
    auto* engine = new QLabel(QStringLiteral("\u00b7 engine ") + allText(result.engine), counts);
    engine->setTextFormat(Qt::PlainText);
    engine->setFont(callout);
    allInk(engine, Palette::secondary(pal));
    strip->addWidget(engine);
    // The tooltip also serves as the widget's accessible description below, so it has to read as a
    // full sentence.
    counts->setToolTip(allText(result.total) + QStringLiteral(", with engine ") + allText(result.engine) +
                       QStringLiteral("."));
    header->addWidget(counts, 0, Qt::AlignVCenter);
    column->addLayout(header);
    setAccessibleName(title->text());
    setAccessibleDescription(counts->toolTip());

    // Made without a parent because the scroll area takes ownership in setWidget further down.
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    // Room at the right for the scroll bar, so that it never covers a row's button.
    rows->setContentsMargins(0, 0, style()->pixelMetric(QStyle::PM_ScrollBarExtent), 0);
    rows->setSpacing(0);
    bool first = true;
    for (const auto& folder : kit::ReproAllModel::ordered(result.folders)) {
        std::optional<kit::RunEntry> run;
        // Matches a folder to the project's run by folder name, the first match winning. The entry
        // is copied, so the row does not depend on the project's list staying unchanged.
        for (const auto& r : contents.runs())
            if (r.url.filename().string() == folder.name()) {
                run = r;
                break;
            }
        std::function<void()> showIt;
        // Revealing needs all three: a differing verdict, a run the project lists, and a caller
        // that can reveal it. The name is captured by value since the run lives only for this turn
        // of the loop.
        if (folder.verdict == Verdict::different && run && reveal) {
            const std::string name = run->url.filename().string();
            showIt = [reveal, name] { reveal(name); };
        }
        // The line goes above every row but the first, so none is left hanging after the last.
        if (!first) {
            auto* divider = new QFrame(list);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            allInk(divider, Palette::quaternary(pal));
            rows->addWidget(divider);
        }
        first = false;
        QString name;
        rows->addWidget(folderVerdictRow(folder, run, contents.folder() / folder.folder, showIt, list, name));
        names_ << name;
    }
    // Takes up spare height so that the rows keep their own height at the top instead of spreading
    // out.
    rows->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("reproAllRows");
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list's height follows its rows once their layouts have settled (a differing file's row
    // changes height when it has read the saved file's header).
    auto fit = [scroll, list] {
        // Deferred so that rows which have just changed are measured after their own updates. The
        // layout is invalidated first because it caches its size hints and could otherwise answer
        // with the old height.
        QTimer::singleShot(0, scroll, [scroll, list] {
            list->layout()->invalidate();
            list->layout()->activate();
            QLayout* rows = list->layout();
            // The rows' width is the sheet's content width, whether or not the sheet is laid out yet.
            const int width = reproAllWidth - 48;
            // Wrapped text makes the height depend on the width, so when the layout supports it
            // the height is asked for at 552; the plain size hint could assume another width.
            const int wanted = rows->hasHeightForWidth() ? rows->totalHeightForWidth(width) : rows->totalSizeHint().height();
            // Should a row still grow after this, the list scrolls rather than hide it.
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            scroll->setFixedHeight(std::clamp(wanted, 40, 360));
            // The cast gives null when the list stands in some other window, and then only the
            // list's own height changes.
            if (auto* sheet = qobject_cast<ReproAllSheet*>(scroll->window())) sheet->fitHeight();
            reproAllSettle(scroll, 4);
        });
    };
    // A first estimate, so that the list has a sensible size until the deferred fit replaces it.
    scroll->setFixedHeight(std::clamp(list->sizeHint().height(), 40, 360));
    fit();
    // The rows are nested inside the folder rows, so the recursive search is needed to reach them.
    // Each one that loads triggers a new fit with its own settling passes.
    for (auto* r : list->findChildren<DifferenceRow*>()) connect(r, &DifferenceRow::rowLoaded, scroll, fit);
    column->addWidget(scroll);
}

// Has text only while folders are being worked through and their total is known; with no progress,
// another phase or a total below 1 it is empty.
QString ReproAllSheet::progressLabel(const kit::ReproAllModel& model) {
    const auto& p = model.progress();
    if (!p || p->phase != core::RunPhase::folders || p->total < 1) return {};
    return QStringLiteral("%1 of %2 checked").arg(p->done).arg(p->total);
}

// The sheet shares ownership of the model, but holds the contents and the run library by
// reference, so both must outlive it. refresh() comes last because it draws into the body that
// build() has set up.
ReproAllSheet::ReproAllSheet(std::shared_ptr<kit::ReproAllModel> model, const kit::ProjectContents& contents,
                             kit::ProjectRuns& runLibrary, QWidget* parent)
    : CheckSheet(parent), model_(std::move(model)), contents_(contents), runLibrary_(runLibrary) {
    setObjectName("reproAllSheet");
    const auto [column, header] = sheetHead(this, QStringLiteral("Check Runs Reproduce"));
    auto* sub = secondaryText(allText(contents_.folder().filename().string()), this, false);
    sub->setObjectName("subtitle");
    header->addWidget(sub);
    check_.build(this, column, [this] { return model_->running(); }, [this] { model_->cancel(); });
    connect(model_.get(), &kit::ReproAllModel::changed, this, &ReproAllSheet::refresh);
    refresh();
}

// The order of the cases matters: a running check hides any result, and a result wins over the
// cancelled state. A problem is added after whichever case applied, so it can stand below a result
// or alone.
void ReproAllSheet::rebuildBody() {
    // Cleared before the body is replaced, so list() gives null in every state but the one with a
    // result.
    list_ = nullptr;
    auto* content = check_.fresh(reproAllWidth - 48, this);
    if (model_->running()) {
        check_.addRunning(content, QStringLiteral("Running each run again from its folder\u2026"),
                          QStringLiteral("On the project\u2019s data, each with the settings and lockbox it was "
                                         "made with. Nothing in the project changes."));
    } else if (model_->result()) {
        // Revealing a run may lead to the sheet being destroyed, so it is held by a guarded
        // pointer and tested afterwards. The library is captured on its own so that the call does
        // not go through the sheet.
        QPointer<ReproAllSheet> self(this);
        kit::ProjectRuns* runLibrary = &runLibrary_;
        list_ = new ReproAllList(*model_->result(), contents_, [self, runLibrary](const std::string& name) {
            runLibrary->revealInLibrary(name);
            if (self) self->accept();
        }, check_.content());
        content->addWidget(list_);
    } else if (model_->cancelled()) {
        check_.addStopped(content, QStringLiteral("Stopped before it finished. Nothing was listed."));
    }
    if (model_->problem()) check_.addProblem(content, allText(*model_->problem()));
    check_.finish();
}

// Runs at construction and on each change of the model. The height is fitted afterwards because
// the body may have grown or shrunk.
void ReproAllSheet::refresh() {
    check_.show(*model_, [this] { rebuildBody(); }, &ReproAllSheet::progressLabel);
    fitHeight();
}

bool ReproAllSheet::checkRunning() const { return model_->running(); }

void ReproAllSheet::stopCheck() { model_->cancel(); }

// Call once per window: each call adds its own listener with its own sheet. The references are
// kept as pointers in the connection, so they must live as long as it does. A check already
// present is not shown until the next change signal.
void ReproAllSheet::follow(kit::ProjectRepro& checks, const kit::ProjectContents& contents, kit::ProjectRuns& runLibrary,
                           QWidget* window) {
    // Both handlers below need the same record of the sheet on screen, and it must outlast this
    // call, hence the shared holder. The guarded pointer inside becomes null by itself when the
    // sheet is deleted.
    auto sheet = std::make_shared<QPointer<ReproAllSheet>>();
    kit::ProjectRepro* repro = &checks;
    const kit::ProjectContents* listed = &contents;
    kit::ProjectRuns* library = &runLibrary;
    // The connection ends with the window, so no sheet is made for one that is gone.
    QObject* context = window ? static_cast<QObject*>(window) : static_cast<QObject*>(&checks);
    QObject::connect(&checks, &kit::ProjectRepro::changed, context, [repro, listed, library, window, sheet](const QString& member) {
        if (member != "reproAll") return;
        auto check = repro->reproAll();
        // The check was cleared or replaced by another, so the old sheet goes. The record is
        // emptied before close() because closing can run the finished handler below.
        if (*sheet && (!check || &(*sheet)->model() != check.get())) {
            ReproAllSheet* old = *sheet;
            *sheet = nullptr;
            old->close();
        }
        // A repeated signal for the check already on screen ends here, which prevents a second
        // sheet.
        if (!check || *sheet) return;
        auto* made = new ReproAllSheet(check, *listed, *library, window);
        made->setAttribute(Qt::WA_DeleteOnClose);
        *sheet = made;
        QPointer<ReproAllSheet> shown = made;
        // Done (or closing the sheet) ends the check on screen.
        QObject::connect(made, &QDialog::finished, made, [repro, shown, sheet] {
            // Only the sheet of the current check may clear it. When an old sheet closes because a
            // new check took its place, the models differ and the new check stays.
            if (shown && repro->reproAll() && &shown->model() == repro->reproAll().get()) repro->setReproAll(nullptr);
            if (*sheet == shown) *sheet = nullptr;
        });
        // open() makes the sheet modal to its window and returns at once, so signals keep being
        // handled.
        made->open();
    });
}

}  // namespace qm::app
