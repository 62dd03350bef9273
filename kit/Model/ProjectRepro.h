#pragma once
// A project window's reproduce checks (of one run or study, and of all runs) and its wrong-result
// reports: the check or report on screen, and the runs a check of all runs has judged.
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "kit/History/ReproAllModel.h"
#include "kit/Model/LiveAccount.h"
#include "kit/Model/Observed.h"
#include "kit/Model/RunEntry.h"
#include "kit/Support/ReproModel.h"

namespace qm::kit {

struct DataLibrary;
class EngineClient;

// What a wrong-result report covers: a run folder, or a live account's replay (`live`), whose
// entry then names the account.
struct WrongResultTarget {
    RunEntry run;
    bool live = false;
    friend bool operator==(const WrongResultTarget&, const WrongResultTarget&) = default;
};

// What the checks and reports need of the project window.
class ReproWindow {
public:
    virtual ~ReproWindow() = default;
    virtual EngineClient& engine() = 0;
    virtual const DataLibrary& library() const = 0;
    virtual const std::filesystem::path& folder() const = 0;
    // No job is active and the project's data is open in the window's engine.
    virtual bool mayCheck() const = 0;
    virtual bool hasRuns() const = 0;
    virtual std::optional<RunEntry> selectedRun() const = 0;
    virtual std::optional<LiveAccountEntry> selectedLive() const = 0;
    // A check found a run that reproduces (a step of the first session).
    virtual void reproduced() = 0;
};

class ProjectRepro : public ObservedModel {
    Q_OBJECT
public:
    // `window` outlives the checks.
    explicit ProjectRepro(ReproWindow& window, QObject* parent = nullptr);

    // ---- Reproduce checks ----
    // No job is active and the project's data is open in the window's engine.
    bool canCheckReproduces() const { return window_.mayCheck(); }
    // Checks the given run, or the one shown when none is given; nothing with neither.
    void checkReproduces(std::optional<RunEntry> run = std::nullopt);
    // Checks a study folder: a walk-forward when it holds "folds.csv", else a search.
    void checkReproduces(const SearchEntry& study);
    // The check on screen (its sheet shows while this is set); the window clears it on Done.
    QM_OBSERVED(std::shared_ptr<ReproModel>, repro, setRepro);

public:
    // ---- Wrong-result reports ----
    // A run is shown, or a live account with a replay is selected.
    bool canReportWrongResult() const;
    // Reports the given run; with none, the selected live account's replay, else the shown run;
    // nothing with neither. The report's sheet shows while `wrongResult` is set.
    void reportWrongResult(std::optional<RunEntry> run = std::nullopt);
    QM_OBSERVED(std::optional<WrongResultTarget>, wrongResult, setWrongResult);

public:
    // ---- Check of all runs ----
    // Opens the check that every run of the project reproduces and starts it, when checks may run
    // and the project has runs; the runs it judged join `reproChecked` once it has a result.
    void checkRunsReproduce();
    // The check of all runs on screen (its sheet shows while this is set); cleared on Done.
    QM_OBSERVED(std::shared_ptr<ReproAllModel>, reproAll, setReproAll);
    QM_OBSERVED(std::set<std::string>, reproChecked, setReproChecked);

private:
    void startRepro(std::shared_ptr<ReproModel> model);
    ReproWindow& window_;
};

}  // namespace qm::kit
