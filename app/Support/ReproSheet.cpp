/*
 * Shows a check that runs a saved folder again and compares the files, from progress to verdict.
 * The model's changed signal leads to refresh, which passes the model to CheckSheetBody::show; on
 * a change of state that calls rebuildBody for the running, finished or stopped content. When a
 * result has differing files whose headers are needed, refresh first reads them on a worker thread
 * and draws after they arrive. ReproVerdictView then words the verdict and, for a different
 * result, lists a row per file, asking the sheet to fit its height as the rows settle.
 */
#include "app/Support/ReproSheet.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QVBoxLayout>

#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Support/DifferenceRow.h"
#include "app/Support/ReportSheetParts.h"
#include "kit/Design/DateText.h"

namespace qm::app {

namespace {

constexpr int kSheetWidth = 560;

QString reproText(const std::string& s) { return QString::fromStdString(s); }

// Identical and provenance get colours of their own; the other verdicts share the warning colour,
// as they share the triangle in symbol.
QColor reproColor(core::ReproVerdict verdict, const QPalette& p) {
    switch (verdict) {
        case core::ReproVerdict::identical: return Palette::gain(p);
        case core::ReproVerdict::provenance: return Palette::accent(p);
        default: return Palette::warning(p);
    }
}

// The time a folder was made as an abbreviated date with a short time, in local time.
QString reproCreated(std::chrono::system_clock::time_point when) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secs);
    const auto day = core::Day::fromIso(local.date().toString(Qt::ISODate).toStdString());
    if (!day) return {};
    // The time is held as minutes since midnight: 14:05 becomes 14 * 60 + 5 = 845.
    core::Moment moment{*day, local.time().hour() * 60 + local.time().minute()};
    return reproText(kit::DateText::formatted(moment));
}

}  // namespace

// ---- The verdict ----

QString ReproVerdictView::title(core::ReproVerdict verdict) {
    switch (verdict) {
        case core::ReproVerdict::identical: return QStringLiteral("Reproduced byte for byte");
        case core::ReproVerdict::provenance: return QStringLiteral("Same results, from another engine version");
        case core::ReproVerdict::different: return QStringLiteral("It doesn\u2019t reproduce");
        case core::ReproVerdict::data: return QStringLiteral("The data has changed since");
        case core::ReproVerdict::lockbox: return QStringLiteral("Made behind another lockbox");
    }
    return {};
}

QString ReproVerdictView::symbol(core::ReproVerdict verdict) {
    switch (verdict) {
        case core::ReproVerdict::identical: return QStringLiteral("checkmark.seal.fill");
        case core::ReproVerdict::provenance: return QStringLiteral("info.circle.fill");
        default: return QStringLiteral("exclamationmark.triangle.fill");
    }
}

// Builds the text under the title from the result. Optional facts change the wording rather than
// leaving a gap: no data reads as the same data, a missing folder engine as "?", and no madeOn as
// the version without a name.
QString ReproVerdictView::detail(const core::ReproResult& result, const QString& noun,
                                 const std::optional<kit::ReproModel::MadeOn>& madeOn) {
    const QString now = reproText(result.engine.now);
    switch (result.verdict) {
        case core::ReproVerdict::identical: {
            const QString data =
                result.data ? QStringLiteral("on the project\u2019s data as it stood on ") +
                                  reproText(kit::DateText::day(result.data->through)) + QStringLiteral(", before its update")
                            : QStringLiteral("on the same data");
            // arg fills the literal before data and the engine name are joined on, so a percent
            // sign in either is left alone.
            return QStringLiteral("All %1 files came out the same, ").arg(qlonglong(result.files.size())) + data +
                   QStringLiteral(", with engine ") + now + QStringLiteral(".");
        }
        case core::ReproVerdict::provenance:
            return QStringLiteral("Made by engine ") + reproText(result.engine.folder.value_or("?")) +
                   QStringLiteral("; this is ") + now +
                   QStringLiteral(". Only the version stamp in the manifest differs.");
        case core::ReproVerdict::different:
            return QStringLiteral("%1 of %2 files came out differently with engine ")
                       .arg(qlonglong(result.differing().size()))
                       .arg(qlonglong(result.files.size())) +
                   now + QStringLiteral(". If no one edited the folder, ") +
                   (noun == QStringLiteral("run") ? QStringLiteral("tell support with Report a Wrong Result.")
                                                  : QStringLiteral("tell support, with the folder."));
        case core::ReproVerdict::data:
            // The data library knows the data it was made on: it is named, with the day it ran to.
            if (madeOn)
                return QStringLiteral("This ") + noun + QStringLiteral(" was made on \u201c") + reproText(madeOn->name) +
                       QStringLiteral("\u201d") +
                       (madeOn->through ? QStringLiteral(" as of ") + reproText(kit::DateText::day(*madeOn->through)) : QString()) +
                       QStringLiteral(", other data than the project\u2019s now, so nothing was run. Open that data to "
                                      "check it.");
            return QStringLiteral("This ") + noun +
                   QStringLiteral(" was made on other data than the project\u2019s now, so nothing was run. Open the data "
                                  "it was made on to check it.");
        case core::ReproVerdict::lockbox:
            return QStringLiteral("The project\u2019s lockbox has changed since this ") + noun +
                   QStringLiteral(" was made, so the data it could see isn\u2019t the same. Nothing was run.");
    }
    return {};
}

// Lays out the mark and words for a verdict, then the list of rows for a different one. headers
// maps a file name to the header read for it; a name that isn't in the map is passed on as no
// header, while headers absent altogether builds the rows from file and folder alone.
ReproVerdictView::ReproVerdictView(core::ReproResult result, QString noun, std::filesystem::path folder,
                                   std::optional<std::map<std::string, std::optional<std::string>>> headers,
                                   QWidget* parent, std::optional<kit::ReproModel::MadeOn> madeOn)
    : QWidget(parent) {
    setObjectName(QStringLiteral("repro-verdict"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    auto* mark = new QLabel(this);
    const int size = QFontMetrics(Fonts::style(TextStyle::title3)).height() + 4;
    mark->setPixmap(Symbols::pixmap(symbol(result.verdict), reproColor(result.verdict, palette()), size,
                                    devicePixelRatioF()));
    mark->setAccessibleName(QString());
    row->addWidget(mark, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout();
    words->setSpacing(2);
    auto* heading = new QLabel(title(result.verdict), this);
    heading->setObjectName(QStringLiteral("verdict-title"));
    heading->setFont(Fonts::sectionTitle());
    auto* sentence = secondaryText(detail(result, noun, madeOn), this, false);
    sentence->setObjectName(QStringLiteral("verdict-detail"));
    sentence->setWordWrap(true);
    words->addWidget(heading);
    words->addWidget(sentence);
    words->addStretch(1);
    row->addLayout(words, 1);
    column->addLayout(row);
    setAccessibleName(heading->text() + QStringLiteral(". ") + sentence->text());

    if (result.verdict != core::ReproVerdict::different) return;
    // No parent yet: setWidget below hands the list to the scroll area, which then owns it.
    auto* list = new QWidget();
    list->setObjectName(QStringLiteral("difference-list"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    for (const auto& file : result.differing()) {
        if (headers) {
            auto it = headers->find(file.file);
            rows->addWidget(new DifferenceRow(file, folder, it == headers->end() ? std::nullopt : it->second, list));
        } else {
            rows->addWidget(new DifferenceRow(file, folder, list));
        }
    }
    rows->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("differences"));
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(260);
    // The list's height follows its rows once their layouts have settled (a row that loaded its
    // cells shrinks from its headline and two lines to its changes).
    auto fit = [scroll, list] {
        // Runs once control is back in the event loop, and not at all if the scroll area is gone
        // by then.
        QTimer::singleShot(0, scroll, [scroll, list] {
            int wanted = 0, count = 0;
            for (auto* r : list->findChildren<DifferenceRow*>(Qt::FindDirectChildrenOnly)) {
                if (r->layout()) r->layout()->activate();
                wanted += r->sizeHint().height();
                ++count;
            }
            // Adds the 12-point gaps between rows: three rows of 40 need 120 + 24 = 144 and get
            // that height without a scroll bar, while eight need 320 + 84 = 404 and are held at
            // 260 with one. The max keeps an empty list at 0 instead of -12.
            wanted += 12 * std::max(0, count - 1);
            scroll->setVerticalScrollBarPolicy(wanted > 260 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            scroll->setFixedHeight(std::min(260, wanted));
            // In a window of another type the cast gives null and the height is left to that
            // window.
            if (auto* sheet = qobject_cast<ReproSheet*>(scroll->window())) sheet->fitHeight();
        });
    };
    fit();
    for (auto* r : list->findChildren<DifferenceRow*>()) connect(r, &DifferenceRow::rowLoaded, scroll, fit);
    column->addWidget(scroll);
}

// ---- The sheet ----

QString ReproSheet::subtitle(const kit::ReproModel& model) {
    // Leaves out a part that is empty, so the separator appears only between two real ones and the
    // result may be empty.
    QStringList parts;
    if (!model.name().empty()) parts << reproText(model.name());
    if (model.created()) {
        const QString when = reproCreated(*model.created());
        if (!when.isEmpty()) parts << when;
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString ReproSheet::progressLabel(const kit::ReproModel& model) {
    const auto& p = model.progress();
    // An empty label makes the bar move without an amount. CheckSheetBody::show reads
    // progress()->fraction() when the label isn't empty, so a label must not be returned while
    // progress is missing. A total below 1 counts as nothing to show yet.
    if (!p || p->phase != core::RunPhase::trials || p->total < 1) return {};
    const QString unit = model.kind() == kit::ReproModel::Kind::walkForward ? QStringLiteral("in-sample runs")
                                                                            : QStringLiteral("trials");
    return QStringLiteral("%1 of %2 ").arg(p->done).arg(p->total) + unit;
}

ReproSheet::ReproSheet(std::shared_ptr<kit::ReproModel> model, QWidget* parent) : CheckSheet(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("repro-sheet"));
    const auto [column, header] = sheetHead(this, QStringLiteral("Check It Reproduces"));

    const QString sub = subtitle(*model_);
    if (!sub.isEmpty()) {
        auto* subLabel = secondaryText(sub, this, false);
        subLabel->setObjectName(QStringLiteral("subtitle"));
        header->addWidget(subLabel);
    }

    // The check's place and button must exist before the first refresh, which uses both. The
    // lambdas read the model when called, so the button follows its current state.
    check_.build(this, column, [this] { return model_->running(); }, [this] { model_->cancel(); });

    connect(model_.get(), &kit::ReproModel::changed, this, &ReproSheet::refresh);
    refresh();
}

void ReproSheet::rebuildBody() {
    // The sheet's width less the 24-point margins on both sides: 560 - 48 = 512.
    auto* content = check_.fresh(kSheetWidth - 48, this);
    const QString noun = reproText(kit::ReproModel::noun(model_->kind()));
    if (model_->running()) {
        check_.addRunning(content, QStringLiteral("Running the ") + noun + QStringLiteral(" again from its folder\u2026"),
                          QStringLiteral("On the project\u2019s data, with the settings and lockbox it was made "
                                         "with. Nothing in the project changes."));
    } else if (model_->result()) {
        // refresh fills headers_ before it draws a result, so the rows get their headers at once.
        content->addWidget(
            new ReproVerdictView(*model_->result(), noun, model_->folder(), headers_, check_.content(), model_->madeOn()));
    } else if (model_->cancelled()) {
        check_.addStopped(content, QStringLiteral("Stopped before it finished. Nothing was compared."));
    }
    // Tested apart from the chain above, so a problem is shown below whatever content the state
    // brought.
    if (model_->problem()) check_.addProblem(content, reproText(*model_->problem()));
    check_.finish();
}

void ReproSheet::refresh() {
    // A different result waits for the saved headers of its CSV files (read off the GUI thread), so
    // that its rows are laid out once with their changed cells.
    if (!model_->running() && model_->result() && !headers_) {
        // A read is under way; its finished handler calls refresh again, and until then the sheet
        // keeps what it last showed.
        if (readingHeaders_) return;
        std::vector<std::pair<std::string, std::filesystem::path>> wanted;
        const std::optional<std::filesystem::path> folder = model_->folder();
        for (const auto& f : model_->result()->differing())
            if (DifferenceRow::needsHeader(f, folder)) wanted.emplace_back(f.file, model_->folder() / f.file);
        if (!wanted.empty()) {
            readingHeaders_ = true;
            // The watcher is a child of the sheet, so it goes with the sheet and the handler can't
            // run on a destroyed one. It is connected before setFuture, so a read that ends at
            // once is still noticed.
            auto* watcher = new QFutureWatcher<std::map<std::string, std::optional<std::string>>>(this);
            connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
                headers_ = watcher->future().result();
                watcher->deleteLater();
                // headers_ and this flag must both be set before refresh runs, which would
                // otherwise wait or start a second read.
                readingHeaders_ = false;
                refresh();
            });
            // The worker gets its own copy of the names and paths and touches neither the sheet
            // nor the model.
            watcher->setFuture(QtConcurrent::run([wanted] {
                std::map<std::string, std::optional<std::string>> read;
                for (const auto& [name, path] : wanted) read[name] = DifferenceRow::header(path);
                return read;
            }));
            return;
        }
        // An empty map means there was nothing to read, which differs from not having looked;
        // later refreshes skip the search.
        headers_.emplace();
    }
    // rebuildBody runs just when the state differs from the last one shown; other calls update the
    // bar and the button.
    check_.show(*model_, [this] { rebuildBody(); }, &ReproSheet::progressLabel);
    fitHeight();
}

bool ReproSheet::checkRunning() const { return model_->running(); }

// The same request the sheet's button makes while the check runs.
void ReproSheet::stopCheck() { model_->cancel(); }

}  // namespace qm::app
