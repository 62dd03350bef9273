// Checks that a saved run or study folder reproduces.
#include <system_error>

#include "kit/Model/ProjectModel.h"

namespace qm::kit {

// Starts reproduction checks for a saved run, a study or the project's runs, and picks the target
// of a wrong-result report. Both checkReproduces overloads build a ReproModel and hand it to
// startRepro, which publishes it on the window before the engine begins. Results come back through
// each model's ended signal, where only a finished result changes the window's state.
void ProjectModel::checkReproduces(std::optional<RunEntry> run) {
    if (!run) run = selectedRun();
    if (!run) return;
    startRepro(std::make_shared<ReproModel>(ReproModel::Kind::run, run->script, run->created, run->url));
}

// The kind comes from the folder itself: a regular folds.csv in it means a walk-forward, otherwise
// a plain search. With the error code passed in, an unreadable folder counts as a search instead
// of throwing.
void ProjectModel::checkReproduces(const SearchEntry& study) {
    std::error_code ec;
    const bool walkForward = std::filesystem::is_regular_file(study.url / "folds.csv", ec);
    startRepro(std::make_shared<ReproModel>(walkForward ? ReproModel::Kind::walkForward : ReproModel::Kind::search,
                                            study.script, study.created, study.url));
}

bool ProjectModel::canReportWrongResult() const {
    if (selectedRun()) return true;
    auto live = selectedLive();
    return live && live->hasReplay();
}

// A run passed in wins. Without one, a live entry that has a replay comes before the selected run,
// and its flag is true.
void ProjectModel::reportWrongResult(std::optional<RunEntry> run) {
    if (!run) {
        if (auto live = selectedLive(); live && live->hasReplay()) {
            setWrongResult(WrongResultTarget{RunEntry{live->replay(), std::nullopt, live->name}, true});
            return;
        }
        run = selectedRun();
    }
    if (!run) return;
    setWrongResult(WrongResultTarget{*run, false});
}

void ProjectModel::startRepro(std::shared_ptr<ReproModel> model) {
    if (!canCheckReproduces()) return;
    model->setMadeOn(ReproModel::dataOf(model->folder(), library()));
    setRepro(model);
    // The handler sits on the model's own signal, so holding a shared pointer there would keep the
    // model alive through itself.
    std::weak_ptr<ReproModel> weak = model;
    // Connected before check starts, so that an early end is still heard.
    connect(model.get(), &ReproModel::ended, this, [this, weak] {
        auto checked = weak.lock();
        if (!checked || !checked->result() || !checked->result()->reproduced) return;
        if (firstSessionStep) firstSessionStep(FirstSessionStep::reproduce);
    });
    model->check(engine_);
}

void ProjectModel::checkRunsReproduce() {
    if (!canCheckReproduces() || runs().empty()) return;
    auto model = std::make_shared<ReproAllModel>(folder());
    setReproAll(model);
    std::weak_ptr<ReproAllModel> weak = model;
    connect(model.get(), &ReproAllModel::ended, this, [this, weak] {
        auto checked = weak.lock();
        if (!checked || !checked->result()) return;
        // Begins with the folders already judged, because setReproChecked replaces the whole set.
        // Folders left unchecked this time are not added, but keep an earlier mark.
        std::set<std::string> judged = reproChecked();
        for (const auto& f : checked->result()->folders)
            if (f.verdict != core::ReproAllVerdict::unchecked) judged.insert(f.name());
        setReproChecked(std::move(judged));
    });
    model->check(engine_);
}

}  // namespace qm::kit
