#include "app/Editor/EditorPane.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/Editor/EditorBars.h"
#include "app/Editor/FindBar.h"
#include "app/Editor/ScriptTextView.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Results/SummaryFigures.h"

namespace qm::app {

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    return line;
}

}  // namespace

EditorPane::EditorPane(kit::ProjectModel& project, kit::ScriptFile script, QWidget* parent)
    : QWidget(parent), project_(project), script_(std::move(script)) {
    editor_ = std::make_unique<kit::ScriptEditor>(script_, project_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    view_ = new ScriptTextView(this);
    diskBar_ = new DiskChangeBar(*editor_, this);
    diskDivider_ = divider(this);
    find_ = new FindBar(*view_, this);
    find_->hide();
    issues_ = new IssueList(*editor_, this);
    issuesDivider_ = divider(this);
    status_ = new EditorStatusBar(*editor_, this);
    column->addWidget(diskBar_);
    column->addWidget(diskDivider_);
    column->addWidget(find_);
    column->addWidget(view_, 1);
    column->addWidget(issuesDivider_);
    column->addWidget(issues_);
    column->addWidget(divider(this));
    column->addWidget(status_);
    status_->openSummary = [this] {
        if (openSummary) openSummary();
    };
    editor_->openHelp = [this](const std::string& anchor) {
        if (openHelp) openHelp(anchor);
    };
    view_->attach(editor_.get());

    connect(editor_.get(), &kit::ScriptEditor::changed, this, [this](const QString& member) {
        if (member == QLatin1String("changedOnDisk") || member == QLatin1String("issues")) arrange();
        if (member == QLatin1String("issues")) carryOutReveal();
    });
    connect(&project_, &kit::ProjectModel::changed, this, [this](const QString& member) {
        if (member == QLatin1String("checks")) takeProjectCheck();
        else if (member == QLatin1String("revealRequest")) carryOutReveal();
        else if (member == QLatin1String("selection") || member == QLatin1String("runs")) followSelectedRun();
        else if (member == QLatin1String("compareChoices")) followComparedRun();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) editor_->appDidBecomeActive();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { editor_->appWillTerminate(); });
    arrange();
    followSelectedRun();
    carryOutReveal();
}

EditorPane::~EditorPane() {
    editor_->close();
}

void EditorPane::arrange() {
    const bool disk = editor_->changedOnDisk();
    diskBar_->setVisible(disk);
    diskDivider_->setVisible(disk);
    const bool issues = !editor_->issues().empty();
    issues_->setVisible(issues);
    issuesDivider_->setVisible(issues);
}

void EditorPane::takeProjectCheck() {
    auto it = project_.checks().find(script_.relativePath);
    if (it == project_.checks().end()) return;
    if (editor_->check() != it->second) editor_->show(it->second);
}

void EditorPane::carryOutReveal() {
    const auto& request = project_.revealRequest();
    if (!request || request->script != script_.relativePath || !editor_->check()) return;
    const kit::RevealRequest r = *request;
    project_.setRevealRequest(std::nullopt);
    for (const auto& issue : editor_->issues())
        if (issue.diagnostic.span.line == r.line && issue.diagnostic.span.col == r.column) {
            editor_->reveal(issue, r.explains);
            return;
        }
}

void EditorPane::followSelectedRun() {
    auto selected = project_.selectedRun();
    const std::string name = selected && selected->script == script_.name() ? selected->id() : std::string();
    if (name == shownRunName_) return;
    shownRunName_ = name;
    const uint64_t load = ++runLoads_;
    if (name.empty()) {
        shownRun_.reset();
        editor_->shownRun.reset();
        followComparedRun();
        refreshHeadline();
        return;
    }
    auto* watcher = new QFutureWatcher<std::shared_ptr<const core::RunFolder>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, load] {
        watcher->deleteLater();
        if (load != runLoads_) return;
        std::shared_ptr<const core::RunFolder> folder;
        try {
            folder = watcher->future().result();
        } catch (const std::exception&) {
        }
        shownRun_ = folder;
        editor_->shownRun = folder;
        followComparedRun();
        refreshHeadline();
    });
    watcher->setFuture(project_.runFolder(*selected));
}

void EditorPane::followComparedRun() {
    std::optional<kit::RunEntry> entry;
    if (auto shown = project_.runEntry(shownRunName_); shown && shownRun_) entry = project_.comparedRun(*shown);
    const std::string name = entry ? entry->id() : std::string();
    if (name == comparedRunName_) return;
    comparedRunName_ = name;
    comparedRun_.reset();
    const uint64_t load = ++comparedLoads_;
    refreshHeadline();
    if (!entry) return;
    auto* watcher = new QFutureWatcher<std::shared_ptr<const core::RunFolder>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, load] {
        watcher->deleteLater();
        if (load != comparedLoads_) return;
        try {
            comparedRun_ = watcher->future().result();
        } catch (const std::exception&) {
            comparedRun_.reset();
        }
        refreshHeadline();
    });
    watcher->setFuture(project_.runFolder(*entry));
}

std::optional<RunHeadline> EditorPane::headline() const {
    if (!shownRun_ || !shownRun_->metrics) return std::nullopt;
    auto entry = project_.runEntry(shownRunName_);
    if (!entry) return std::nullopt;
    RunHeadline h;
    h.title = project_.isPreview(*entry) ? QStringLiteral("Preview")
                                         : QStringLiteral("Run %1").arg(project_.runNumber(*entry));
    std::optional<core::Metrics> compared;
    auto comparedEntry = project_.comparedRun(*entry);
    if (comparedEntry && comparedRun_ && comparedRun_->url.filename() == comparedEntry->url.filename() &&
        comparedRun_->metrics) {
        compared = comparedRun_->metrics;
        h.compared = QStringLiteral("Run %1").arg(project_.runNumber(*comparedEntry));
    }
    h.rows = kit::SummaryFigures::headline(*shownRun_->metrics, compared);
    return h;
}

void EditorPane::refreshHeadline() { status_->setHeadline(headline()); }

}  // namespace qm::app
