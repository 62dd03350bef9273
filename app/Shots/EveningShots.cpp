// The evening routine sheet on the sample project after a run the engine made: the data step
// skipped for generated data, the scan of the data's last day filed in the project, and a scan of
// a script that is gone, which stopped; the form at its top and scrolled to its schedule; and the
// sheet while a Run Now waits behind a search of the window.
#include <QScrollArea>
#include <optional>
#include <QVBoxLayout>
#include <QScrollBar>

#include "app/App/QuillmarApp.h"
#include "app/Evening/EveningSheet.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/App/AppModel.h"
#include "kit/Model/ProjectEvening.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectModel.h"

namespace qm::app {

namespace {

// The sheet over a window model of the sample project, after one run of its routine.
class EveningShot : public QWidget {
public:
    enum class Shown { top, scrolled, waiting };

    EveningShot(ShotContext& c, Shown shown) {
        const bool scrolled = shown == Shown::scrolled;
        model_ = new kit::ProjectModel(kit::Project::load(c.project), c.app.model().library(), c.app.model().engine(), this);
        auto started = model_->start();
        ShotRegistry::waitFor([&] { return started.isFinished(); }, 120000);
        kit::EveningRoutine routine;
        routine.orders = kit::EveningRoutine::Orders{"~/Documents/Orders", "default"};
        for (const auto& path : model_->evening().scanPaths()) routine.scans.push_back({path});
        routine.scans.push_back({"scans/weekly_breakout.qlm"});
        auto run = model_->evening().runEvening(routine);
        ShotRegistry::waitFor([&] { return run.isFinished(); }, 300000);
        // Shown with the project's live accounts switched on (the run itself reads no broker file).
        for (const auto& account : model_->live().liveAccounts())
            routine.accounts.push_back({account.id(), (c.home / "broker").string(), "U1234567*.csv"});
        // Each picture runs the routine anew, a little later than the one before: all show the
        // time of the first, so that a light and a dark picture a minute apart show one state.
        auto result = kit::EveningResult::read(c.project);
        static std::optional<kit::EveningResult> first;
        if (result && !first) first = result;
        if (result && first) {
            result->started = first->started;
            result->finished = first->finished;
        }
        auto sheet = std::make_shared<kit::EveningSheetModel>(routine, result,
                                                              model_->live().liveAccounts(), model_->evening().scanPaths(),
                                                              kit::EveningAgent{c.project}, c.home / "no-units");
        sheet->setScheduleOn(true);
        sheet->setTime({21, 15});
        auto* view = new EveningSheet(
            sheet, EveningSheet::Project{model_->evening(), model_->projectData(), model_->jobs(), model_->folder()}, this);
        view->readPermission = [] { return kit::EveningSheetModel::Permission::denied; };
        sheet->setNotifications(kit::EveningSheetModel::Permission::denied);
        view->setWindowFlags(Qt::Widget);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        setFixedSize(view->sizeHint());
        if (scrolled) {
            view->form()->widget()->adjustSize();
            view->form()->verticalScrollBar()->setValue(view->form()->verticalScrollBar()->maximum());
        }
        if (shown == Shown::waiting) {
            // A search of the window holds the engine: the routine's run waits behind it.
            kit::ActiveRun search;
            search.kind = kit::JobKind::search;
            if (!model_->scripts().empty()) search.script = model_->scripts().front();
            search.folder = c.project / "searches" / "waiting";
            model_->jobs().setActiveRun(search);
            model_->evening().setEveningRunning(true);
        }
    }
    ~EveningShot() override {
        model_->evening().setEveningRunning(false);
        model_->jobs().setActiveRun(std::nullopt);
    }

private:
    kit::ProjectModel* model_ = nullptr;
};

}  // namespace

void registerEveningShots(ShotRegistry& r) {
    r.add("evening", "evening-sheet", [](ShotContext& c) -> QWidget* { return new EveningShot(c, EveningShot::Shown::top); });
    r.add("evening", "evening-schedule",
          [](ShotContext& c) -> QWidget* { return new EveningShot(c, EveningShot::Shown::scrolled); });
    r.add("evening", "evening-waiting",
          [](ShotContext& c) -> QWidget* { return new EveningShot(c, EveningShot::Shown::waiting); });
}

}  // namespace qm::app
