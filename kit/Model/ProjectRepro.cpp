// Checks that a saved run or study folder reproduces.
#include <system_error>

#include "kit/Model/ProjectRepro.h"

namespace qm::kit {

// Single checks of a run or a study both end in startRepro, which puts the model on screen before
// starting it; the check of all runs does the same with a model of its own. Results come back
// through each model's ended signal, and the handlers add to the window only when there is a
// result. Whether checks may run is asked before each start, while wrong-result reports need no
// such condition.
ProjectRepro::ProjectRepro(ReproWindow& window, QObject* parent) : ObservedModel(parent), window_(window) {}

void ProjectRepro::checkReproduces(std::optional<RunEntry> run) {
    if (!run) run = window_.selectedRun();
    if (!run) return;
    startRepro(std::make_shared<ReproModel>(ReproModel::Kind::run, run->script, run->created, run->url));
}

void ProjectRepro::checkReproduces(const SearchEntry& study) {
    std::error_code ec;
    // With the error code, a folder that can't be looked at counts as one without the file and is
    // checked as a search, instead of throwing.
    const bool walkForward = std::filesystem::is_regular_file(study.url / "folds.csv", ec);
    startRepro(std::make_shared<ReproModel>(walkForward ? ReproModel::Kind::walkForward : ReproModel::Kind::search,
                                            study.script, study.created, study.url));
}

bool ProjectRepro::canReportWrongResult() const {
    if (window_.selectedRun()) return true;
    auto live = window_.selectedLive();
    return live && live->hasReplay();
}

void ProjectRepro::reportWrongResult(std::optional<RunEntry> run) {
    if (!run) {
        if (auto live = window_.selectedLive(); live && live->hasReplay()) {
            setWrongResult(WrongResultTarget{RunEntry{live->replay(), std::nullopt, live->name}, true});
            return;
        }
        run = window_.selectedRun();
    }
    if (!run) return;
    setWrongResult(WrongResultTarget{*run, false});
}

void ProjectRepro::startRepro(std::shared_ptr<ReproModel> model) {
    if (!canCheckReproduces()) return;
    model->setMadeOn(ReproModel::dataOf(model->folder(), window_.library()));
    setRepro(model);
    // The handler holds the model weakly: a shared pointer kept in the model's own connection
    // would keep the model alive for good.
    std::weak_ptr<ReproModel> weak = model;
    connect(model.get(), &ReproModel::ended, this, [this, weak] {
        auto checked = weak.lock();
        if (!checked || !checked->result() || !checked->result()->reproduced) return;
        window_.reproduced();
    });
    model->check(window_.engine());
}

void ProjectRepro::checkRunsReproduce() {
    if (!canCheckReproduces() || !window_.hasRuns()) return;
    auto model = std::make_shared<ReproAllModel>(window_.folder());
    setReproAll(model);
    std::weak_ptr<ReproAllModel> weak = model;
    connect(model.get(), &ReproAllModel::ended, this, [this, weak] {
        auto checked = weak.lock();
        if (!checked || !checked->result()) return;
        // Starts from the names already judged, so a later check adds to them: with {a} held and b
        // judged now, {a, b} is set.
        std::set<std::string> judged = reproChecked();
        for (const auto& f : checked->result()->folders)
            if (f.verdict != core::ReproAllVerdict::unchecked) judged.insert(f.name());
        setReproChecked(std::move(judged));
    });
    model->check(window_.engine());
}

}  // namespace qm::kit
