#pragma once
// What the project keeps of a script's parameters and of its run settings, as actions: a value set,
// forgotten or reset, a parameter renamed (in the project file and in the portfolios that run the
// script, with its undo), a run setting typed, and a run's script, values or settings put in place
// of the project's. Each writes the project file through the window, which holds it. Also a run's
// recipe against the project now, and the name of the project's benchmark for the settings form.
#include <QFuture>
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/messages/OpenInfo.h"
#include "core/messages/ScriptCheck.h"
#include "core/records/PortfolioSpec.h"
#include "core/settings/RunSettings.h"
#include "core/values/Decimal.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Model/ProjectFile.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/ScriptEditorLink.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Model/ScriptSettings.h"
#include "kit/Run/BenchmarkName.h"
#include "kit/Run/RunRecipe.h"
#include "kit/Run/RunSettingsField.h"
#include "kit/Support/WhenDone.h"

namespace qm::core {
struct RunFolder;
}

namespace qm::kit {

class EngineClient;
class ProjectPreviews;
class RunPanelMemory;
class UnsavedEdits;

class ProjectParams : public QObject {
    Q_OBJECT
public:
    using SpecMap = std::map<std::string, core::PortfolioSpec>;
    using UndoRegistrar = std::function<void(const std::string& actionName, std::function<void()> undo)>;

    // What the actions read of the project window, as it is at each call.
    struct Reads {
        const ProjectFile& file;
        const std::vector<ScriptFile>& scripts;
        const std::vector<PortfolioFile>& portfolios;
        const SpecMap& portfolioSpecs;
        const std::vector<RunEntry>& runs;
        // The folder names of the runs made from a portfolio.
        const std::set<std::string>& portfolioRunIDs;
        const std::optional<core::OpenInfo>& openData;
        // The last check of each script, by relative path.
        const std::map<std::string, core::ScriptCheck>& checks;
        // The visible script editor; none while no editor is shown.
        const std::shared_ptr<ScriptEditorLink>& editorLink;
        RunPanelMemory& runPanel;
        ProjectPreviews& previews;
        UnsavedEdits& unsaved;
    };
    // What they ask of it.
    struct Asks {
        // Saves the project file when the copy differs; throws the write error.
        std::function<void(const ProjectFile&)> saveIfChanged;
        // Writes a portfolio's content; throws the write error.
        std::function<void(const core::PortfolioSpec&, const PortfolioFile&)> setSpec;
        // The unsaved editor text, else the file; throws the reading error.
        std::function<std::string(const ScriptFile&)> source;
        // The script's text changed here: its check no longer holds.
        std::function<void(const std::string& relativePath)> forgetCheck;
        // How many script moves the window has recorded, and the listed script that `script` became
        // through those from a count on; none when it is no longer in the project.
        std::function<size_t()> scriptMoves;
        std::function<std::optional<ScriptFile>(const ScriptFile&, size_t movesBefore)> scriptNow;
        // Registers an undo action with the notice offering it.
        std::function<void(const std::string& actionName, const std::string& notice, std::function<void()> undo)>
            registerUndo;
        // An undo could not be done: its reason shows in the undo notice.
        std::function<void(const std::string& reason)> undoFailed;
        // Reads the run folder off the GUI thread, once; the reader's error is thrown unchanged.
        std::function<QFuture<std::shared_ptr<const core::RunFolder>>(const RunEntry&)> runFolder;
        // The settings a job takes to the engine.
        std::function<core::RunSettings(const core::RunSettings&)> jobSettings;
    };

    ProjectParams(EngineClient& engine, const Reads& reads, Asks asks, QObject* parent = nullptr);

    // ---- Parameters ----
    // The values the project file keeps for the script's parameters (none when it has no entry).
    std::map<std::string, double> savedParams(const ScriptFile& script) const;
    // The script's last check when it declares its parameters, else the run panel's last one that did.
    std::optional<core::ScriptCheck> goodCheck(const ScriptFile& script) const;

    // ---- Each throws the project file's write error ----
    void setParam(const std::string& name, std::optional<double> value, const ScriptFile& script);
    void forgetParams(const std::vector<std::string>& names, const ScriptFile& script);
    void resetParams(const ScriptFile& script);
    // Never throws: a failed save lands in the run panel's parameter problems. The way back is
    // registered on `undo` (none: no undo), the stack of the action the rename is part of: the
    // editor's, where the rename of the name in the text is the other half of the same step.
    void renameParam(const std::string& from, const std::string& to, const ScriptFile& script, const UndoRegistrar& undo);
    // Throws RunSettingsError for a refused value.
    void setRunSetting(RunSettingsField field, const std::optional<core::Decimal>& value);
    void useRunScript(const std::string& text, const ScriptFile& script);
    // Saves the values the run used for every parameter the recipe lists as changed.
    void useRunParams(const RunRecipe& recipe, const std::vector<core::ParamInfo>& declared, const ScriptFile& script);
    // Puts a run's settings in place of the project's, with the ticker its benchmark had in the
    // run's data when known, so that other data resolves the benchmark by that ticker; throws the
    // project file's write error.
    void useRunSettings(const core::RunSettings& run, const std::optional<std::string>& benchmarkTicker = std::nullopt);

    // The project file with `change` applied to the script's entry (made when absent, dropped when
    // it ends up empty).
    ProjectFile withEntry(const ScriptFile& script, const std::function<void(ScriptSettings&)>& change) const;

    // A run's recipe against the project now: read from its folder; the current settings only while
    // its script is a script of the project.
    QFuture<RunRecipe> recipe(const RunEntry& run);
    // Names the project's benchmark for the settings form (stored in the run panel's memory): the
    // engine resolves the common benchmark tickers, else the runs' symbol lists name it. A
    // benchmark chosen before its ticker was kept gets the ticker so named.
    QFuture<void> nameBenchmark();

private:
    template <class T, class F>
    void whenDone(QFuture<T> future, F then) {
        kit::whenDone(this, std::move(future), std::move(then));
    }
    // Remembers the benchmark's name for the run panel, and its ticker in the project file when
    // the file has none for it.
    void named(const BenchmarkName& name);

    EngineClient& engine_;
    const Reads reads_;
    const Asks asks_;
    uint64_t benchmarkLookups_ = 0;
};

}  // namespace qm::kit
