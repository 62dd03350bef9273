// Running a script in the window's engine and following the run to its end.
// Some members of the run records are named like a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "core/messages/RunRequest.h"
#pragma pop_macro("signals")

#include "kit/Model/ProjectRunning.h"

#include "kit/Design/Format.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Run/ParamSheet.h"
#include "kit/Support/WhenDone.h"

namespace qm::kit {

namespace fs = std::filesystem;

ProjectRunning::ProjectRunning(EngineClient& engine, const Reads& reads, Asks asks, QObject* parent)
    : QObject(parent),
      engine_(engine),
      scripts_(reads.scripts),
      checks_(reads.checks),
      openData_(reads.openData),
      activeRun_(reads.activeRun),
      asks_(std::move(asks)) {}

std::optional<ScriptFile> ProjectRunning::runTarget() const {
    if (auto s = asks_.selectedScript()) return s;
    if (auto r = asks_.selectedRun()) {
        for (const auto& s : scripts_)
            if (s.name() == r->script) return s;
    }
    return std::nullopt;
}

bool ProjectRunning::canRun() {
    auto target = runTarget();
    if (!target || !openData_ || activeRun_) return false;
    if (asks_.kind(*target) == core::ScriptKind::scan) return false;
    auto check = checks_.find(target->relativePath);
    if (check != checks_.end() && !check->second.errors().empty()) return false;
    return true;
}

void ProjectRunning::runCurrent(const ScriptFile& script, const core::RunSettings& settings) {
    // A scan script is scanned, not run.
    if (asks_.kind(script) == core::ScriptKind::scan) {
        const auto selected = asks_.selectedScript();
        if (selected && selected->relativePath == script.relativePath) asks_.scanSelectedScript();
        return;
    }
    asks_.setFailure(std::nullopt, std::nullopt);
    std::string text;
    try {
        text = asks_.source(script);
    } catch (const std::exception& e) {
        asks_.setFailure(EngineError::failure(core::EngineFailure{core::EngineErrorCode::notFound,
                                                                  std::string("The script can\u2019t be read: ") + e.what(),
                                                                  std::nullopt}),
                         script);
        return;
    }
    std::optional<std::vector<core::ParamInfo>> declared;
    if (auto check = asks_.goodCheck(script)) declared = check->params;
    startRun(script, text, ParamSheet::runValues(declared, asks_.savedParams(script)), settings);
}

void ProjectRunning::startRun(const ScriptFile& script, const std::string& text, const std::map<std::string, double>& params,
                              const core::RunSettings& settings) {
    if (activeRun_) return;
    asks_.setFailure(std::nullopt, std::nullopt);
    asks_.cancelPreview();
    fs::path runFolder;
    try {
        runFolder = asks_.newRunFolder(script, std::chrono::system_clock::now());
    } catch (const std::exception& e) {
        asks_.setFailure(EngineError::application(e.what()), script);
        return;
    }
    core::RunRequest request = core::RunRequest::script(text, params, asks_.jobSettings(settings), runFolder);
    request.lineStats = true;
    auto handle = engine_.run(request, asks_.jobData());
    ActiveRun active;
    active.script = script;
    active.folder = runFolder;
    active.started = std::chrono::system_clock::now();
    active.kind = JobKind::run;
    active.cancel = [handle]() mutable { handle.cancel(); };
    active.data = asks_.jobDataName();
    asks_.setActiveRun(active);
    const std::optional<std::string> data = active.data;
    whenDone(this, asks_.follow(handle, runFolder, script),
             [this, script, runFolder, data](QFuture<std::optional<core::RunSummary>> done) {
                 std::optional<core::RunSummary> summary = done.result();
                 if (!summary) return;
                 asks_.reloadRuns();
                 asks_.setSelection(SidebarItem::run(runFolder.filename().string()));
                 std::optional<double> cagr;
                 if (summary->summary) cagr = summary->summary->cagr;
                 asks_.announce(script.name() + " finished. CAGR " + Format::signedPercent(cagr, 1) + ".");
                 if (data) asks_.addTries(script.relativePath, *data, runFolder);
             });
}

}  // namespace qm::kit
