// The scan pane on the sample project, scanned by the engine: the scan script's last day with a
// row selected and its values beside, a month with Every Member sorted by a column, and a
// strategy's candidates.
#include <QHBoxLayout>
#include <QHeaderView>

#include "app/App/QuillmarApp.h"
#include "app/Scan/ScanPane.h"
#include "app/Scan/ScanTableView.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/App/AppModel.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectScans.h"

namespace qm::app {

namespace {

// The pane of one script of the sample project, with its own window model on the app's engine.
class ScanShot : public QWidget {
public:
    ScanShot(ShotContext& c, const std::string& scriptName, bool inspector) {
        model_ = new kit::ProjectModel(kit::Project::load(c.project), c.app.model().library(), c.app.model().engine(), this);
        auto started = model_->start();
        ShotRegistry::waitFor([&] { return started.isFinished(); }, 120000);
        for (const auto& s : model_->scripts())
            if (s.name() == scriptName) script_ = s;
        model_->setSelection(kit::SidebarItem::script(script_.relativePath));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        pane_ = new ScanPane(script_, {model_->scans(), model_->selectionState(), model_->scriptChecks(), model_->unsaved(),
                                       model_->projectData(), model_->lockbox(), model_->contents()});
        row->addWidget(pane_, 1);
        if (inspector) {
            section_ = new ScanRowSection(pane_->state());
            section_->setFixedWidth(300);
            auto* column = new QVBoxLayout;
            column->setContentsMargins(0, 8, 8, 0);
            column->addWidget(section_);
            column->addStretch();
            row->addLayout(column);
        }
        settle();
    }
    ~ScanShot() override {
        delete section_;
        delete pane_;
    }
    // Waits for the scan in flight (the first one starts once the script's check is back).
    void settle() {
        const auto& state = pane_->state();
        ShotRegistry::waitFor([&] { return state->running() || state->result() || state->failure(); }, 60000);
        ShotRegistry::waitFor([&] { return !state->running(); }, 120000);
    }
    kit::ProjectModel& model() { return *model_; }
    ScanPane& pane() { return *pane_; }

private:
    kit::ProjectModel* model_ = nullptr;
    kit::ScriptFile script_;
    ScanPane* pane_ = nullptr;
    ScanRowSection* section_ = nullptr;
};

}  // namespace

void registerScanShots(ShotRegistry& r) {
    // Drawn with its own inspector column beside it.
    r.setPlace(ShotPlace::besideNavigator);
    r.add("scan", "scan-day", [](ShotContext& c) -> QWidget* {
        auto* shot = new ScanShot(c, "oversold_above_trend", true);
        const auto& state = shot->pane().state();
        if (state->table() && !state->table()->empty()) state->setSelectedRow(0);
        return shot;
    });
    r.setPlace(ShotPlace::scan);
    r.add("scan", "scan-range-every", [](ShotContext& c) -> QWidget* {
        auto* shot = new ScanShot(c, "oversold_above_trend", false);
        const auto& state = shot->pane().state();
        if (!state->result()) return shot;
        const core::Day last = state->result()->to.day;
        state->setEvery(true);  // the pane scans again at each change
        shot->settle();
        state->setSpan(kit::ScanState::Span::range);
        state->setFrom(core::Day::fromDaysSinceEpoch(last.daysSinceEpoch() - 30));
        state->setTo(last);
        shot->settle();
        if (auto score = state->table() ? state->table()->column("rsi2") : std::nullopt)
            state->setSortOrder({{static_cast<int>(*score), false}});
        return shot;
    });
    r.add("scan", "scan-candidates", [](ShotContext& c) -> QWidget* {
        auto* shot = new ScanShot(c, "rsi2_pullback", false);
        shot->model().scans().scanCandidates();
        shot->settle();
        return shot;
    });
}

}  // namespace qm::app
