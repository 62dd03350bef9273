// The Runs pane on the sample project: several runs with marks, grouped by tag, filtered by the
// search, and the question before runs move to the Trash.
// The request has a member named like Qt's "signals" keyword, which another file of the batch may
// have defined already.
#pragma push_macro("signals")
#undef signals
#include "core/messages/RunRequest.h"
#pragma pop_macro("signals")

#include <algorithm>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <fstream>
#include <iterator>

#include "app/App/QuillmarApp.h"
#include "app/History/ComparisonView.h"
#include "app/History/HistoryPane.h"
#include "app/History/ReproAllSheet.h"
#include "app/History/TradeGroups.h"
#include "app/History/WhatChangedSection.h"
#include "app/Support/DifferenceRow.h"
#include "app/History/RunSearchField.h"
#include "app/History/RunTable.h"
#include "app/Design/Inspector.h"
#include "app/Run/RunNoteField.h"
#include "app/Run/RunRecipePanel.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/History/RunFilter.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRuns.h"

namespace qm::app {

namespace {

namespace fs = std::filesystem;

std::string historyShotText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two more rsi2_pullback runs with other entry levels and an ma_trend run with other starting
// cash, made once for all the history pictures of a theme (each theme starts from the project as
// it was before, so the runs are made again when their folders are gone).
void makeHistoryRuns(ShotContext& ctx) {
    static std::vector<fs::path> made;
    if (!made.empty() && std::all_of(made.begin(), made.end(), [](const fs::path& f) { return fs::exists(f); })) return;
    for (const auto& gone : made) ctx.runs.erase(std::remove(ctx.runs.begin(), ctx.runs.end(), gone), ctx.runs.end());
    made.clear();
    auto& engine = ctx.app.model().engine();
    kit::Project project = kit::Project::load(ctx.project);
    struct Job {
        const char* script;
        double entryLevel;
        std::optional<int64_t> cash;
        bool shorterHold = false;  // "max bars 6" for the script's "max bars 10"
    };
    int step = 1;
    for (const Job& job : {Job{"rsi2_pullback", 15, {}}, Job{"rsi2_pullback", 25, {}}, Job{"ma_trend", 0, 250000},
                           Job{"rsi2_pullback", 20, {}, true}}) {
        const fs::path source = ctx.project / (std::string(job.script) + ".qlm");
        if (!fs::exists(source)) continue;
        std::string text = historyShotText(source);
        if (job.shorterHold) {
            const size_t at = text.find("max bars   10");
            if (at == std::string::npos) continue;
            text.replace(at, 13, "max bars   6");
        }
        std::map<std::string, double> params;
        if (job.entryLevel > 0) params["entry_level"] = job.entryLevel;
        core::RunSettings settings = project.file.run;
        if (job.cash) settings.initialCash = core::Money::dollars(*job.cash);
        const auto out = project.newRunFolder(job.script, std::chrono::system_clock::now() + std::chrono::seconds(step++));
        auto run = engine.run(core::RunRequest::script(text, params, settings, out));
        ShotRegistry::waitFor([&] { return run.task.isFinished(); }, 120000);
        if (run.task.isFinished()) {
            ctx.runs.push_back(out);
            made.push_back(out);
        }
    }
}

// A widget that owns the project model its pane shows.
class HistoryShotFrame : public QWidget {
public:
    explicit HistoryShotFrame(ShotContext& ctx)
        : model_(std::make_unique<kit::ProjectModel>(kit::Project::load(ctx.project), ctx.app.model().library(),
                                                     ctx.app.model().engine())) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* toolbar = new QWidget(this);
        auto* row = new QHBoxLayout(toolbar);
        row->setContentsMargins(8, 6, 8, 6);
        row->addStretch();
        pane_ = new HistoryPane(HistoryPaneModels::of(*model_), this);
        pane_->searchField()->setParent(toolbar);
        pane_->searchField()->setFixedWidth(420);
        pane_->searchField()->show();
        row->addWidget(pane_->searchField());
        column->addWidget(toolbar);
        column->addWidget(pane_, 1);
        resize(ShotRegistry::width, ShotRegistry::height);
    }
    ~HistoryShotFrame() override {
        delete pane_;
        model_.reset();
    }
    kit::ProjectModel& model() { return *model_; }
    HistoryPane& pane() { return *pane_; }
    // Waits until every run's digest and sparkline are in.
    void settle() {
        const size_t n = model_->runs().size();
        ShotRegistry::waitFor([&] { return pane_->model().sparklines().size() >= n && !pane_->model().isLoading(); }, 30000);
        ShotRegistry::waitFor([] { return false; }, 100);
    }

private:
    std::unique_ptr<kit::ProjectModel> model_;
    HistoryPane* pane_ = nullptr;
};

// Marks on the runs as a user would leave them: one flagged, two kept, a note and a baseline.
void markRuns(kit::ProjectModel& m) {
    const auto& runs = m.runs();
    std::vector<std::string> rsi;
    for (const auto& r : runs)
        if (r.script == "rsi2_pullback") rsi.push_back(r.id());
    if (rsi.size() < 2) return;
    m.runsView().mark([&](kit::RunLibrary& l) {
        l.setFlag(true, {rsi[0]});
        l.addTag("keep", {rsi[0], rsi[1]});
        if (rsi.size() > 2) l.addTag("idea", {rsi[2]});
        // The newest run, entry level 20 with the shorter hold: the best of them.
        l.setNote("Entry level 20 with the shorter hold holds up best so far.", rsi[0]);
        l.setBaseline(rsi.back(), "rsi2_pullback");
    });
    m.runLibrary().setSelectedRunIDs({rsi[0]});
}

QWidget* historyFrame(ShotContext& ctx, const std::function<void(HistoryShotFrame&)>& arrange) {
    makeHistoryRuns(ctx);
    auto* frame = new HistoryShotFrame(ctx);
    // The marks live in the project: start each picture from none.
    std::error_code ec;
    fs::remove(ctx.project / kit::RunLibrary::fileName, ec);
    frame->model().contents().reloadRuns();
    markRuns(frame->model());
    arrange(*frame);
    frame->settle();
    return frame;
}

// The "Note" rows of three runs' inspectors: a short note, a long one wrapped, one waiting for one.
class RunNoteShotFrame : public QWidget {
public:
    explicit RunNoteShotFrame(ShotContext& ctx)
        : model_(std::make_unique<kit::ProjectModel>(kit::Project::load(ctx.project), ctx.app.model().library(),
                                                     ctx.app.model().engine())) {
        std::error_code ec;
        fs::remove(ctx.project / kit::RunLibrary::fileName, ec);
        model_->contents().reloadRuns();
        markRuns(*model_);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(14);
        std::vector<kit::RunEntry> rsi;
        for (const auto& r : model_->runs())
            if (r.script == "rsi2_pullback") rsi.push_back(r);
        if (rsi.size() > 2)
            model_->runsView().mark([&](kit::RunLibrary& l) {
                l.setNote("Entry level 15 trades twice as often but gives back most of the gain in the 2022 "
                          "drawdown; try it again with a trend filter.",
                          rsi[2].id());
            });
        // In the inspector's own type, as the runs' notes show there.
        auto* panel = new QWidget(this);
        inspectorStyle(panel);
        panel->setFixedWidth(360);
        auto* inner = new QVBoxLayout(panel);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(14);
        column->addWidget(panel);
        int shown = 0;
        for (const auto& run : rsi) {
            if (shown == 3) break;
            ++shown;
            auto* section = new InspectorSection(QString("Run %1").arg(model_->runNumber(run)), {}, panel);
            auto* script = new QLabel(QString::fromStdString(run.script));
            section->addRow("Script", script);
            section->addRow("Note", new RunNoteField(run, model_->runsView()));
            inner->addWidget(section);
        }
        column->addStretch();
        // A wrapped note takes its height once its width is known: settle the layout before the grab.
        setAttribute(Qt::WA_DontShowOnScreen);
        resize(ShotRegistry::width, ShotRegistry::height);
        show();
        for (int pass = 0; pass < 4; ++pass) {
            layout()->activate();
            ShotRegistry::waitFor([] { return false; }, 30);
        }
    }
    ~RunNoteShotFrame() override {
        // The fields save as they go: they must go before the runs view they write to.
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        model_.reset();
    }

private:
    std::unique_ptr<kit::ProjectModel> model_;
};

// Two runs' recipe panels side by side: an rsi2_pullback run with another entry level and the
// ma_trend run with other starting cash, each marked with what the project would use now.
class RecipeShotFrame : public QWidget {
public:
    explicit RecipeShotFrame(ShotContext& ctx)
        : model_(std::make_unique<kit::ProjectModel>(kit::Project::load(ctx.project), ctx.app.model().library(),
                                                     ctx.app.model().engine())) {
        model_->contents().reloadRuns();
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(1);
        std::vector<kit::RunEntry> shown;
        for (const char* script : {"rsi2_pullback", "ma_trend"})
            for (const auto& r : model_->runs())
                if (r.script == script) {
                    shown.push_back(r);
                    break;
                }
        for (const auto& run : shown) {
            auto& m = *model_;
            auto* panel = new RunRecipePanel(RunRecipeModels{m.contents(), m.folders(), m.previews(), m.params(), m.scriptChecks(),
                                                             m.unsaved(), m.projectData(), m.jobs(), m.reproChecks(), m.runPanel(),
                                                             m.runsView(), m.library()},
                                             run, this);
            panel->setFixedWidth(400);
            row->addWidget(panel);
            panels_.push_back(panel);
        }
        row->addStretch();
        setAttribute(Qt::WA_DontShowOnScreen);
        resize(ShotRegistry::width, ShotRegistry::height);
        show();
        ShotRegistry::waitFor([&] {
            for (auto* p : panels_)
                if (p->isLoading() || p->summaryLabel()->text().startsWith("Checking")) return false;
            return true;
        }, 30000);
        for (int pass = 0; pass < 4; ++pass) {
            layout()->activate();
            ShotRegistry::waitFor([] { return false; }, 30);
        }
    }
    ~RecipeShotFrame() override {
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        model_.reset();
    }

private:
    std::unique_ptr<kit::ProjectModel> model_;
    std::vector<RunRecipePanel*> panels_;
};

// The Check Runs Reproduce sheet over a copy of the sample project whose newest run had one
// cell of its trades changed by hand, checked by the engine on the project's data.
class ReproAllShotFrame : public QWidget {
public:
    explicit ReproAllShotFrame(ShotContext& ctx) {
        const fs::path copy = ctx.home / "Repro All" / ctx.project.filename();
        std::error_code ec;
        fs::remove_all(copy.parent_path(), ec);
        fs::create_directories(copy.parent_path());
        fs::copy(ctx.project, copy, fs::copy_options::recursive, ec);
        model_ = std::make_unique<kit::ProjectModel>(kit::Project::load(copy), ctx.app.model().library(),
                                                     ctx.app.model().engine());
        model_->contents().reloadRuns();
        for (const auto& r : model_->runs())
            if (r.script == "rsi2_pullback") {
                historyEditCell(r.url / "trades.csv");
                break;
            }
        auto& engine = ctx.app.model().engine();
        const auto project = kit::Project::load(copy);
        if (project.file.data) {
            auto opened = engine.ensureOpen(QString::fromStdString(ctx.app.model().library().store(*project.file.data).string()));
            ShotRegistry::waitFor([opened] { return opened.isFinished(); });
        }
        check_ = std::make_shared<kit::ReproAllModel>(copy);
        check_->check(engine);
        ShotRegistry::waitFor([&] { return !check_->running(); }, 240000);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        sheet_ = new ReproAllSheet(check_, model_->contents(), model_->runLibrary(), this);
        sheet_->setWindowFlags(Qt::Widget);
        column->addWidget(sheet_, 0, Qt::AlignHCenter | Qt::AlignTop);
        ShotRegistry::waitFor([this] {
            for (auto* row : sheet_->findChildren<DifferenceRow*>())
                if (!row->loaded()) return false;
            return true;
        }, 5000);
        // Shown (off screen) as the window shows it, the list takes its rows' settled height.
        resize(ShotRegistry::width, ShotRegistry::height);
        setAttribute(Qt::WA_DontShowOnScreen);
        show();
        ShotRegistry::waitFor([] { return false; }, 300);
    }
    ~ReproAllShotFrame() override {
        check_->cancel();
        delete sheet_;
        model_.reset();
    }

private:
    static void historyEditCell(const fs::path& file) {
        std::string text = historyShotText(file);
        // The second data line's entry price gains a digit.
        size_t at = text.find('\n');
        if (at == std::string::npos || (at = text.find('\n', at + 1)) == std::string::npos) return;
        for (int comma = 0; comma < 5 && at != std::string::npos; ++comma) at = text.find(',', at + 1);
        if (at == std::string::npos) return;
        text.insert(at, "7");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }

    std::unique_ptr<kit::ProjectModel> model_;
    std::shared_ptr<kit::ReproAllModel> check_;
    ReproAllSheet* sheet_ = nullptr;
};

// Selects the oldest rsi2_pullback run and the newest (another entry level, a shorter hold) and
// waits for What Changed.
// Scrolls the comparison until `target` stands just below its top, once the layout has stopped
// moving it: sections that fill in late would otherwise leave one picture scrolled short of the other.
void scrollComparisonTo(HistoryShotFrame& f, const std::function<QWidget*()>& target) {
    auto* scroll = f.pane().comparisonScroll();
    if (!scroll) return;
    int last = -1, still = 0;
    ShotRegistry::waitFor(
        [&] {
            QWidget* w = target();
            if (!w) return true;
            scroll->widget()->layout()->activate();
            const int y = w->mapTo(scroll->widget(), QPoint(0, 0)).y() - 8;
            QScrollBar* bar = scroll->verticalScrollBar();
            bar->setValue(y);
            still = y == last && bar->value() == std::min(y, bar->maximum()) ? still + 1 : 0;
            last = y;
            return still >= 20;
        },
        10000);
}

// Shows the frame off screen at the picture's size and waits for its runs' figures, so that what
// is scrolled next is scrolled as the picture shows it.
void showAtPictureSize(HistoryShotFrame& f) {
    f.setAttribute(Qt::WA_DontShowOnScreen);
    f.resize(ShotRegistry::width, ShotRegistry::height);
    f.show();
    f.layout()->activate();
    f.settle();
}

// The runs table shows the run it was last moved to, as it scrolls to it whenever its rows are
// filled again while shown: settled there, the light and dark pictures show one scroll.
void showCurrentRun(HistoryShotFrame& f) {
    RunTable* table = f.pane().table();
    if (const QModelIndex current = table->currentIndex(); current.isValid()) table->scrollTo(current);
}

void compareChangedPair(HistoryShotFrame& f) {
    std::vector<std::string> rsi;
    for (const auto& r : f.model().runs())
        if (r.script == "rsi2_pullback") rsi.push_back(r.id());
    if (rsi.size() < 2) return;
    f.model().runLibrary().setSelectedRunIDs({rsi.front(), rsi.back()});
    ShotRegistry::waitFor([&] {
        const auto& m = f.pane().model();
        return m.comparison() && !m.isComparing() && m.changes() && !m.changes()->loading();
    }, 60000);
}

}  // namespace

void registerHistoryShots(ShotRegistry& registry) {
    registry.setPlace(ShotPlace::detail);
    registry.add("history", "runs", [](ShotContext& ctx) { return historyFrame(ctx, [](HistoryShotFrame&) {}); });
    registry.add("history", "runs-grouped-by-tag", [](ShotContext& ctx) {
        return historyFrame(ctx, [](HistoryShotFrame& f) {
            f.model().runsView().setGrouping(kit::RunGrouping::tag);
            ShotRegistry::waitFor([&] { return f.pane().model().comparison() && !f.pane().model().isComparing(); }, 30000);
        });
    });
    registry.add("history", "runs-filtered", [](ShotContext& ctx) {
        return historyFrame(ctx, [](HistoryShotFrame& f) {
            f.model().runsView().setSearchTokens({*kit::RunFilter::token("script:rsi2_pullback")});
            f.model().runsView().setSearchText("trades > 10");
            f.model().runsView().setGrouping(kit::RunGrouping::script);
            // The selected run's figures have been read, in the light picture as in the dark.
            ShotRegistry::waitFor([&] { return f.pane().model().comparison() && !f.pane().model().isComparing(); }, 30000);
        });
    });
    registry.add("history", "comparison-two", [](ShotContext& ctx) {
        return historyFrame(ctx, [](HistoryShotFrame& f) {
            std::set<std::string> two;
            // Two of rsi2_pullback's runs where there are two, else the two newest runs.
            for (const auto& r : f.model().runs())
                if (r.script == "rsi2_pullback" && two.size() < 2) two.insert(r.id());
            if (two.size() < 2)
                for (const auto& r : f.model().runs())
                    if (two.size() < 2) two.insert(r.id());
            f.model().runLibrary().setSelectedRunIDs(two);
            ShotRegistry::waitFor([&] { return f.pane().model().comparison() && !f.pane().model().isComparing(); }, 30000);
            // What changed between the two runs has come back from the engine (or failed).
            ShotRegistry::waitFor([&] {
                auto* view = f.pane().comparisonView();
                auto* section = view ? view->whatChanged() : nullptr;
                return !section || section->shown() != WhatChangedSection::Shown::loading;
            }, 60000);
            // Laid out at its size before it is drawn: the metrics' wrapped note under them settles
            // where it stands in both pictures.
            showAtPictureSize(f);
        });
    });
    registry.add("history", "what-changed", [](ShotContext& ctx) {
        return historyFrame(ctx, [](HistoryShotFrame& f) {
            compareChangedPair(f);
            showAtPictureSize(f);
            // Scrolled down to What Changed, below the chart and the metrics.
            scrollComparisonTo(f, [&f]() -> QWidget* { return f.pane().comparisonView()->whatChanged(); });
            showCurrentRun(f);
        });
    });
    registry.add("history", "what-changed-trades", [](ShotContext& ctx) {
        return historyFrame(ctx, [](HistoryShotFrame& f) {
            compareChangedPair(f);
            showAtPictureSize(f);
            scrollComparisonTo(f, [&f]() -> QWidget* {
                auto* section = f.pane().comparisonView()->whatChanged();
                return section ? section->trades() : nullptr;
            });
            showCurrentRun(f);
        });
    });
    registry.add("history", "check-runs-reproduce", [](ShotContext& ctx) -> QWidget* {
        makeHistoryRuns(ctx);
        return new ReproAllShotFrame(ctx);
    });
    registry.add("history", "comparison-all-log", [](ShotContext& ctx) {
        return historyFrame(ctx, [](HistoryShotFrame& f) {
            std::set<std::string> all;
            for (const auto& r : f.model().runs()) all.insert(r.id());
            f.model().runLibrary().setSelectedRunIDs(all);
            f.pane().model().setLogScale(true);
            ShotRegistry::waitFor([&] { return f.pane().model().comparison() && !f.pane().model().isComparing(); }, 30000);
        });
    });
    registry.add("history", "run-note", [](ShotContext& ctx) -> QWidget* {
        makeHistoryRuns(ctx);
        return new RunNoteShotFrame(ctx);
    });
    registry.add("history", "run-recipe", [](ShotContext& ctx) -> QWidget* {
        makeHistoryRuns(ctx);
        return new RecipeShotFrame(ctx);
    });
    registry.add("history", "deletion-prompt", [](ShotContext& ctx) -> QWidget* {
        // The runs asked about are the ones chosen in the table behind the question.
        std::vector<kit::RunEntry> chosen;
        auto* frame = static_cast<HistoryShotFrame*>(historyFrame(ctx, [&chosen](HistoryShotFrame& f) {
            const auto& runs = f.model().runs();
            chosen.assign(runs.begin(), runs.begin() + std::ptrdiff_t(std::min<size_t>(2, runs.size())));
            std::set<std::string> ids;
            for (const auto& r : chosen) ids.insert(r.id());
            f.model().runLibrary().setSelectedRunIDs(ids);
            ShotRegistry::waitFor([&] { return f.pane().model().comparison() && !f.pane().model().isComparing(); }, 30000);
        }));
        const auto prompt =
            kit::RunTableText::deletionPrompt(chosen, [frame](const kit::RunEntry& r) { return frame->model().runNumber(r); });
        frame->show();
        // Shown, the pane lays out at its size (the chart's date labels, the scroll area's bars)
        // before it is grabbed.
        ShotRegistry::waitFor([] { return false; }, 100);
        const QPixmap below = frame->grab();
        auto box = HistoryPane::deletionQuestion(prompt, nullptr);
        box->show();
        box->adjustSize();
        const QPixmap above = box->grab();
        delete frame;
        return new LayeredShot(below, above, QPoint((ShotRegistry::width - above.width()) / 2, 120), true);
    });
}

}  // namespace qm::app
