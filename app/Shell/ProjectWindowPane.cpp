#include "app/Shell/ProjectWindowPane.h"

#include <algorithm>
#include <limits>

#include <QDateTime>
#include <QFile>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Design/ChoiceButtons.h"
#include "app/Design/Bars.h"
#include "app/Design/Fonts.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Design/VerticalSplit.h"
#include "app/Editor/EditorPane.h"
#include "app/Editor/ScriptTextView.h"
#include "app/Results/ResultSection.h"
#include "app/Results/ResultsAreaModels.h"
#include "kit/Design/TextMarks.h"
#include "kit/Design/DateText.h"
#include "kit/History/RunDigestCache.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/RegularFile.h"

namespace qm::app {

namespace {

QString paneText(const std::string& s) { return QString::fromStdString(s); }
// A name the user gave, fenced off so its writing direction can't reorder what is around it.
QString paneName(const std::string& s) { return kit::TextMarks::isolated(QString::fromStdString(s)); }

QString readText(const std::filesystem::path& file) {
    try {
        const std::string bytes = kit::RegularFile::read(file);
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    } catch (const std::exception&) {
        return {};
    }
}

// "Mar 4, 15:07": month and day, then the time of day, as the runs table writes a run's time.
QString menuDate(const kit::TimePoint& t) {
    return QString::fromStdString(kit::DateText::compact(t));
}

const QString separator = QStringLiteral(" \u00B7 ");

}  // namespace

// ---- Results menu ----

ResultsMenu::ResultsMenu(kit::ProjectModel& model, QToolButton* button) : QObject(button), model_(model), button_(button) {
    button_->setPopupMode(QToolButton::InstantPopup);
    button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button_->setAutoRaise(true);
    button_->setMenu(new QMenu(button_));
    connect(button_->menu(), &QMenu::aboutToShow, this, &ResultsMenu::build);
    connect(&model_, &kit::ProjectModel::changed, this, [this](const QString&) {
        walkDigests();
        refresh();
    });
    walkDigests();
    refresh();
}

QString ResultsMenu::runLabel(const QString& params, int number, const std::optional<QString>& date) {
    QStringList parts{QStringLiteral("Run %1").arg(number)};
    if (!params.isEmpty()) parts << params;
    if (date) parts << *date;
    return parts.join(separator);
}

namespace {

QString digestParams(const kit::RunEntry& run) {
    if (auto d = kit::RunDigestCache::shared().cached(run.url)) return QString::fromStdString(d->paramsText());
    return {};
}

QString studyLabelOf(const kit::ProjectModel& model, const kit::SearchEntry& entry, bool dated) {
    QString kind = QStringLiteral("Search");
    auto it = model.folders().studyCache().find(entry.id());
    if (it != model.folders().studyCache().end()) {
        if (auto* wf = it->second.walkForward())
            kind = QStringLiteral("Walk-forward, %1 folds").arg(wf->folds.size());
        else if (auto* s = it->second.search())
            kind = QStringLiteral("Search, ") + QLocale().toString(qlonglong(s->trials.size())) + QStringLiteral(" trials");
    }
    QStringList parts{kind};
    if (dated && entry.created) parts << menuDate(*entry.created);
    return parts.join(separator);
}

}  // namespace

QString ResultsMenu::studyLabel(const kit::ProjectModel& model, const kit::SearchEntry& entry, bool dated) {
    return studyLabelOf(model, entry, dated);
}

QString ResultsMenu::title() const {
    if (model_.scans().showsScan()) {
        const auto script = model_.selectedScript();
        const bool isScan = script && model_.scriptChecks().kind(*script) == core::ScriptKind::scan;
        return isScan ? QStringLiteral("Scan") : QStringLiteral("Candidates \u00B7 scan");
    }
    if (auto search = model_.selectedSearch()) return studyLabelOf(model_, *search, false);
    auto run = model_.selectedRun();
    if (!run) return QStringLiteral("No runs");
    if (model_.isPreview(*run)) return QStringLiteral("Preview \u00B7 not saved");
    const auto runs = model_.ownerRuns();
    int number = int(runs.size());
    for (size_t i = 0; i < runs.size(); ++i)
        if (runs[i] == *run) {
            number = int(runs.size() - i);
            break;
        }
    return runLabel(digestParams(*run), number, std::nullopt);
}

void ResultsMenu::refresh() {
    button_->setText(title());
    const QString symbol = model_.scans().showsScan()         ? QStringLiteral("line.3.horizontal.decrease")
                           : model_.selectedSearch() ? QStringLiteral("square.grid.3x3")
                                                     : QStringLiteral("chart.xyaxis.line");
    button_->setIcon(Symbols::icon(symbol, Palette::secondary(button_->palette())));
    const auto owner = model_.ownerName();
    button_->setToolTip(QStringLiteral("Show another run or search of ") +
                        (owner ? paneName(*owner) : QStringLiteral("this script")));
    button_->setAccessibleDescription(kit::TextMarks::plain(button_->toolTip()));
    const bool empty = model_.ownerRuns().empty() && model_.ownerSearches().empty() && !model_.shownPreview() &&
                       !model_.selectedScript();
    const auto script = model_.selectedScript();
    const bool scanScript = script && model_.scriptChecks().kind(*script) == core::ScriptKind::scan;
    button_->setEnabled(!empty && !scanScript);
}

void ResultsMenu::walkDigests() {
    std::vector<std::filesystem::path> folders;
    for (const auto& run : model_.ownerRuns()) folders.push_back(run.url);
    if (folders == walkFolders_ && walk_ > 0) return;
    walkFolders_ = std::move(folders);
    walkNext_ = 0;
    walkNext(++walk_);
}

void ResultsMenu::walkNext(int walk) {
    // A walk that a newer one replaced stops here, before its next folder.
    if (walk != walk_) return;
    auto& cache = kit::RunDigestCache::shared();
    while (walkNext_ < walkFolders_.size()) {
        const auto folder = walkFolders_[walkNext_++];
        if (cache.cached(folder)) continue;
        asked_.push_back(folder);
        auto* watcher = new QFutureWatcher<kit::RunDigest>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, walk] {
            watcher->deleteLater();
            // The labels take the params once they are in; a folder that can't be read keeps its
            // number and date, and is asked for again by the next walk.
            refresh();
            walkNext(walk);
        });
        watcher->setFuture(cache.digest(folder));
        return;
    }
}

void ResultsMenu::build() {
    QMenu* menu = button_->menu();
    menu->clear();
    auto selectedRun = model_.selectedRun();
    auto selectedSearch = model_.selectedSearch();
    // A strategy's candidates: the scan of the securities its filter lets through on the last day.
    if (auto script = model_.selectedScript(); script && model_.scriptChecks().kind(*script) != core::ScriptKind::scan) {
        auto* a = menu->addAction(QStringLiteral("Candidates \u00B7 scan"));
        a->setObjectName(QStringLiteral("candidatesScan"));
        a->setCheckable(true);
        const bool shows = model_.scans().showsScan();
        a->setChecked(shows);
        a->setEnabled(shows || model_.scans().canScanCandidates());
        connect(a, &QAction::triggered, this, [this, shows] {
            if (!shows) model_.scans().scanCandidates();
        });
        menu->addSeparator();
    }
    if (auto preview = model_.shownPreview()) {
        auto* a = menu->addAction(QStringLiteral("Preview \u00B7 not saved"));
        a->setCheckable(true);
        const bool shown = selectedRun && selectedRun->id() == preview->id();
        a->setChecked(shown);
        // The item already checked is what shows: choosing it changes nothing.
        connect(a, &QAction::triggered, this, [this, shown] {
            if (!shown) model_.selectionState().show(kit::ResultsItem::preview());
        });
        menu->addSeparator();
    }
    const auto runs = model_.ownerRuns();
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto& run = runs[i];
        std::optional<QString> date;
        if (run.created) date = menuDate(*run.created);
        auto* a = menu->addAction(runLabel(digestParams(run), int(runs.size() - i), date));
        a->setCheckable(true);
        const bool shown = !selectedSearch && selectedRun && selectedRun->id() == run.id();
        a->setChecked(shown);
        const std::string id = run.id();
        connect(a, &QAction::triggered, this, [this, id, shown] {
            if (!shown) model_.setSelection(kit::SidebarItem::run(id));
        });
    }
    const auto searches = model_.ownerSearches();
    if (!searches.empty()) menu->addSeparator();
    for (const auto& s : searches) {
        auto* a = menu->addAction(studyLabelOf(model_, s, true));
        a->setCheckable(true);
        const bool shown = selectedSearch && selectedSearch->id() == s.id();
        a->setChecked(shown);
        const std::string id = s.id();
        connect(a, &QAction::triggered, this, [this, id, shown] {
            if (!shown) model_.setSelection(kit::SidebarItem::search(id));
        });
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Show All Runs")), &QAction::triggered, this,
            [this] { model_.tabs().showNavigator(kit::NavigatorTab::runs); });
}

// ---- Script page ----

ProjectPane::ProjectPane(kit::ProjectModel& model, kit::ResultsCache& cache, QWidget* parent)
    : QWidget(parent), model_(model) {
    column_ = new QVBoxLayout(this);
    AccessibleRole::name(this, QAccessible::Pane, QStringLiteral("Main pane"));
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    menu_ = new PathMenuButton;
    menu_->setObjectName(QStringLiteral("resultsMenu"));
    menuModel_ = new ResultsMenu(model_, menu_);
    trailing_ = new QWidget;
    auto* row = new QHBoxLayout(trailing_);
    row->setContentsMargins(0, 0, 0, 0);
    keep_ = new QToolButton;
    keep_->setText(QStringLiteral("Keep"));
    keep_->setObjectName(QStringLiteral("keepPreview"));
    connect(keep_, &QToolButton::clicked, this, [this] { model_.previews().keepPreview(); });
    lineResults_ = new QToolButton;
    lineResults_->setCheckable(true);
    lineResults_->setAutoRaise(true);
    lineResults_->setAccessibleName(QStringLiteral("What Each Line Did"));
    lineResults_->setIcon(Symbols::icon(QStringLiteral("text.line.last.and.arrowtriangle.forward"),
                                        Palette::secondary(palette())));
    connect(lineResults_, &QToolButton::clicked, this, [this](bool on) { model_.tabs().setShowsLineResults(on); });
    // Whatever width the bar gives, the buttons keep to its trailing end.
    row->addStretch(1);
    row->addWidget(keep_);
    row->addWidget(lineResults_);
    results_ = new ResultsArea(resultsAreaModels(model_), cache, this);
    connect(&model_, &kit::ProjectModel::changed, this, &ProjectPane::update);
    update({});
}

ProjectPane::~ProjectPane() {
    // The editor goes after this body, and as it closes it lets go of being the model's active
    // editor: the pane, half gone by then, no longer follows the model.
    disconnect(&model_, nullptr, this, nullptr);
    for (const QPointer<QWidget>& w : retired_) delete w.data();
}

void ProjectPane::setEditorFactory(EditorFactory factory) {
    editorFactory_ = std::move(factory);
    sourceKey_.clear();
    rebuildSource();
}

void ProjectPane::setPortfolioFactory(PortfolioFactory factory) {
    portfolioFactory_ = std::move(factory);
    sourceKey_.clear();
    rebuildSource();
}

QString ProjectPane::sourceText() const { return sourceText_ ? sourceText_->toPlainText() : QString(); }

void ProjectPane::update(const QString& member) {
    static const QStringList relevant = {QString(), "selection", "scripts", "portfolios", "runs", "searches",
                                         "checks", "dataEntry", "file", "editorHidden", "showsLineResults",
                                         "resultsHeight", "chosenResults"};
    if (!relevant.contains(member)) return;
    rebuildPath();
    rebuildSource();
    arrange();
}

void ProjectPane::rebuildPath() {
    std::vector<PathCrumb> crumbs;
    const QPalette pal = palette();
    QString data = model_.projectData().dataEntry() ? paneName(model_.projectData().dataEntry()->name)
                   : model_.file().data ? paneName(*model_.file().data)
                                        : QStringLiteral("No data");
    crumbs.push_back({data, QStringLiteral("cylinder.split.1x2"), Palette::rgb(0x0a84ff)});
    if (auto script = model_.selectedScript()) {
        crumbs.push_back({QStringLiteral("Scripts"), QStringLiteral("folder.fill"), std::nullopt});
        crumbs.push_back({paneName(script->url.filename().string()), QStringLiteral("doc.text"), Palette::accent(pal)});
        auto check = model_.scriptChecks().checks().find(script->relativePath);
        if (check != model_.scriptChecks().checks().end() && check->second.strategy)
            crumbs.push_back({paneName(*check->second.strategy), QStringLiteral("s.square.fill"), Palette::rgb(0xbf5af2)});
    } else if (auto portfolio = model_.selectedPortfolio()) {
        crumbs.push_back({QStringLiteral("Portfolios"), QStringLiteral("folder.fill"), std::nullopt});
        crumbs.push_back({paneName(portfolio->url.filename().string()), QStringLiteral("square.stack.3d.up"),
                          Palette::rgb(0xff9f0a)});
    } else if (auto owner = model_.ownerName()) {
        crumbs.push_back({paneName(*owner), QStringLiteral("doc.text"), std::nullopt});
    }
    auto run = model_.selectedRun();
    keep_->setVisible(run && model_.isPreview(*run));
    if (run) {
        keep_->setToolTip(QStringLiteral("This preview shows ") + paneName(run->script) +
                          QStringLiteral(" as it is now, not saved. Keep saves it as a run."));
        keep_->setAccessibleDescription(kit::TextMarks::plain(keep_->toolTip()));
    }
    lineResults_->setVisible(model_.selectedScript().has_value());
    lineResults_->setChecked(model_.tabs().showsLineResults());
    lineResults_->setToolTip(model_.tabs().showsLineResults() ? QStringLiteral("Hide What Each Line Did")
                                                       : QStringLiteral("Show What Each Line Did"));
    menuModel_->refresh();
    auto* next = new PathBar(crumbs, menu_, trailing_);
    if (path_) {
        column_->replaceWidget(path_, next);
        menu_->setParent(next);
        trailing_->setParent(next);
        path_->hide();
        path_->deleteLater();
    } else {
        column_->insertWidget(0, next);
    }
    path_ = next;
}

QWidget* ProjectPane::makeSource() {
    sourceText_ = nullptr;
    auto readOnly = [this](const QString& text) {
        sourceText_ = new QPlainTextEdit;
        sourceText_->setReadOnly(true);
        sourceText_->setObjectName(QStringLiteral("sourceText"));
        // The monospaced face at the callout size, padded 12 points on every side, never wrapped:
        // the text scrolls both ways.
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setStyleHint(QFont::Monospace);
        mono.setPointSizeF(Fonts::style(TextStyle::callout).pointSizeF());
        sourceText_->setFont(mono);
        sourceText_->document()->setDocumentMargin(12);
        sourceText_->setLineWrapMode(QPlainTextEdit::NoWrap);
        sourceText_->setPlainText(text);
        return sourceText_;
    };
    if (auto script = model_.selectedScript()) {
        if (editorFactory_)
            if (QWidget* w = editorFactory_(*script)) return w;
        QString text;
        try {
            text = paneText(model_.unsaved().source(*script));
        } catch (const std::exception& e) {
            text = paneText(e.what());
        }
        return readOnly(text);
    }
    if (auto portfolio = model_.selectedPortfolio()) {
        if (portfolioFactory_)
            if (QWidget* w = portfolioFactory_(*portfolio)) return w;
        return readOnly(readText(portfolio->url));
    }
    if (auto run = model_.selectedRun()) {
        // The script as it ran: its file is no longer in the project.
        auto* w = new QWidget;
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        if (kit::Project::madeFromSignals(run->url)) {
            v->addWidget(new NoticeBar(kit::NoticeKind::info,
                                       QStringLiteral("This run ran from a signals folder, so it has no script. These are the settings it ran with.")));
            v->addWidget(readOnly(readText(run->url / "config.json")), 1);
        } else {
            v->addWidget(new NoticeBar(kit::NoticeKind::warning,
                                       paneName(run->script) +
                                           QStringLiteral(".qlm is no longer in the project. This is the script as it ran.")));
            v->addWidget(readOnly(readText(run->url / "script.qlm")), 1);
        }
        return w;
    }
    if (auto search = model_.selectedSearch(); search && kit::Project::madeFromSignals(search->url)) {
        auto* w = new QWidget;
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(new NoticeBar(kit::NoticeKind::info,
                                   QStringLiteral("This search ran from a signals folder, so it has no script. These are the settings it ran with.")));
        v->addWidget(readOnly(readText(search->url / "config.json")), 1);
        return w;
    }
    // A search whose script has left the project, or a selection that names nothing listed.
    const auto owner = model_.ownerName();
    auto* gone = centredNotice(QStringLiteral("This Script Is Gone"),
                               (owner ? paneName(*owner) : QStringLiteral("Its script")) +
                                   QStringLiteral(" is no longer in the project."),
                               QStringLiteral("questionmark.folder"));
    gone->setObjectName(QStringLiteral("scriptGone"));
    // Nothing here to read or edit: the placeholder keeps the least height that shows it whole and
    // the study below takes the rest of the page.
    gone->setMinimumHeight(gone->minimumSizeHint().height());
    return gone;
}

// A script renamed (from the navigator or the Editor menu) comes back in a new editor: it opens where
// the old one stood, its insertion point and scroll kept, rather than at the first line. The old
// editor's file is gone from disk and the new one holds the same text.
void ProjectPane::keepPlace(QWidget* old, QWidget* now) {
    // The place of the editor going, kept until an editor comes (a rename may pass through a
    // selection of nothing on its way to the renamed script).
    if (auto* was = qobject_cast<EditorPane*>(old)) {
        ScriptTextView* from = was->textView();
        place_ = Place{was->script().url, from->toPlainText(), from->textCursor().anchor(), from->textCursor().position(),
                       from->verticalScrollBar()->value()};
    }
    auto* next = qobject_cast<EditorPane*>(now);
    if (!next) return;
    const std::optional<Place> kept = std::exchange(place_, std::nullopt);
    if (!kept || kept->url == next->script().url) return;
    std::error_code error;
    if (std::filesystem::exists(kept->url, error)) return;
    ScriptTextView* to = next->textView();
    if (kept->text != to->toPlainText()) return;
    QTextCursor cursor = to->textCursor();
    cursor.setPosition(kept->anchor);
    cursor.setPosition(kept->position, QTextCursor::KeepAnchor);
    to->setTextCursor(cursor);
    // The scroll applies once the new editor is laid out and its range known.
    QTimer::singleShot(0, to, [view = QPointer<ScriptTextView>(to), scrolled = kept->scrolled] {
        if (view) view->verticalScrollBar()->setValue(scrolled);
    });
}

void ProjectPane::rebuildSource() {
    std::string key;
    if (auto script = model_.selectedScript()) key = "script:" + script->relativePath;
    else if (auto portfolio = model_.selectedPortfolio()) key = "portfolio:" + portfolio->relativePath;
    else if (auto run = model_.selectedRun()) key = "run:" + run->id();
    else if (auto search = model_.selectedSearch()) key = "search:" + search->id();
    if (key == sourceKey_ && source_) return;
    sourceKey_ = key;
    QWidget* old = source_;
    // Keys that were in the editor going stay with the script shown next (a script or run chosen
    // in Open Quickly, Back and Forward), rather than passing to the first control of the window.
    // The window may not be active yet (the panel it was chosen in just closed): its focus child
    // is the one that takes the keys once it is.
    QWidget* keys = window() ? window()->focusWidget() : nullptr;
    const bool keysInOld = old && keys && (keys == old || old->isAncestorOf(keys));
    source_ = makeSource();
    keepPlace(old, source_);
    if (split_) {
        // The split keeps the results area; a new split takes the new source.
        results_->setParent(this);
        if (old) old->setParent(nullptr);
        column_->removeWidget(split_);
        split_->hide();
        split_->deleteLater();
        split_ = nullptr;
    }
    if (old) {
        // Kept until it goes, so that a pane going first takes it along: it never outlives the
        // window and the engine its editor checks with.
        retired_.erase(std::remove(retired_.begin(), retired_.end(), nullptr), retired_.end());
        retired_.emplace_back(old);
        old->deleteLater();
    }
    hidden_ = !hidden_;  // force arrange to rebuild
    arrange();
    if (keysInOld && !hidden_)
        if (auto* editor = qobject_cast<EditorPane*>(source_)) editor->textView()->setFocus(Qt::OtherFocusReason);
}

void ProjectPane::arrange() {
    const bool hidden = model_.tabs().editorHidden() || !source_;
    // Over a study whose script is gone the results take all the page the placeholder leaves; a
    // drag there moves this split alone and keeps the height the editors' split comes back at.
    const bool gone = source_ && source_->objectName() == QLatin1String("scriptGone");
    const double bottom = gone ? std::numeric_limits<double>::max() : model_.tabs().resultsHeight();
    if (hidden == hidden_ && (hidden || split_)) {
        if (split_ && !gone) split_->setBottomHeight(bottom);
        return;
    }
    hidden_ = hidden;
    if (split_) {
        results_->setParent(this);
        if (source_) source_->setParent(this);
        column_->removeWidget(split_);
        split_->hide();
        split_->deleteLater();
        split_ = nullptr;
    }
    column_->removeWidget(results_);
    if (hidden) {
        if (source_) source_->hide();
        column_->addWidget(results_, 1);
        results_->show();
    } else {
        split_ = new VerticalSplit(source_, results_, bottom);
        if (!gone)
            connect(split_, &VerticalSplit::bottomHeightChanged, this, [this](double h) { model_.tabs().setResultsHeight(h); });
        column_->addWidget(split_, 1);
        source_->show();
        results_->show();
        // Shown now, not from the event loop as a widget put in a shown layout is: the results
        // and their tabs are on screen (and in the accessibility tree) as soon as the pane changes.
        split_->show();
    }
}

}  // namespace qm::app
