#pragma once
// A project window's scans: one state per script (the days to scan, the last rows, whether a scan
// runs), sending the selected script's scan, stepping its day, exporting its rows, and the home
// folder's scan outputs.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/messages/OpenInfo.h"
#include "core/messages/ScriptKind.h"
#include "kit/Model/Observed.h"
#include "kit/Model/ScanState.h"
#include "kit/Model/ScriptFile.h"

namespace qm::kit {

class EngineClient;
class EngineError;

// What the scans need of the project window.
class ScanWindow {
public:
    virtual ~ScanWindow() = default;
    virtual EngineClient& engine() = 0;
    virtual const std::optional<core::OpenInfo>& openData() const = 0;
    virtual bool hasActiveRun() const = 0;
    virtual std::optional<ScriptFile> selectedScript() const = 0;
    // The selection is the script itself (not one of its runs or studies).
    virtual bool selects(const ScriptFile& script) const = 0;
    // The script's last check (if any) has errors.
    virtual bool checkFailed(const ScriptFile& script) const = 0;
    virtual std::optional<core::ScriptKind> kind(const ScriptFile& script) = 0;
    // The script's chosen results are its scan; shows the scan as the selected script's results.
    virtual bool scanChosen(const ScriptFile& script) const = 0;
    virtual void showScanResults() = 0;
    // The unsaved editor text, else the file; throws the reading error.
    virtual std::string source(const ScriptFile& script) const = 0;
    // The values a run of the script takes for its parameters.
    virtual std::map<std::string, double> runValues(const ScriptFile& script) const = 0;
};

class ProjectScans : public ObservedModel {
    Q_OBJECT
public:
    using ScanMap = std::map<std::string, std::shared_ptr<ScanState>>;

    // `window` outlives the scans.
    explicit ProjectScans(ScanWindow& window, QObject* parent = nullptr);
    // Each script's last scan output is only shown by this window: it goes with it.
    ~ProjectScans() override;

    // The states by script relative path; an entry is made on first ask and kept while the window is open.
    // Each change of the map, and each start and end of a scan, notifies changed("scans").
    const ScanMap& scans() const { return scans_; }
    std::shared_ptr<ScanState> scanState(const ScriptFile& script);
    // A script is selected, the data is open, no job is active, the script's scan is not running
    // and its last check (if any) has no errors.
    bool canScan() const;
    bool canScanCandidates();
    // The selection is the script itself and it is a scan, or its chosen results are its scan.
    bool showsScan();
    // Sends the selected script's scan; the answer lands in its state, also if the selection moves.
    void scanSelectedScript();
    // Shows a strategy script's scan results and scans it.
    void scanCandidates();
    // Moves the selected script's one-day scan to the day after (true) or before the last result.
    void stepScan(bool forward);
    // Copies the script's last scan output, as the engine wrote it, to `destination` through a
    // temporary file beside it, so a failed copy leaves an existing file whole. False without a
    // result; throws the copy's error.
    bool exportScan(const ScriptFile& script, const std::filesystem::path& destination);
    // Forgets the rows of the script at `relativePath` (removing their output unless a scan runs).
    void forget(const std::string& relativePath);
    // The open data changed: each state fits its days to the data's.
    void openDataChanged();
    // The sentence shown for a failed scan.
    static std::string scanMessage(const EngineError& error);
    // Where the next scan writes its rows: the home's "scans" folder and a fresh name.
    static std::filesystem::path newScanOutput();
    // Removes scan outputs in the home's "scans" folder last changed over a day ago.
    static void removeStaleScanOutputs(const std::filesystem::path& home);

signals:
    // Relays the open data's changes to the states.
    void dataChanged();

private:
    ScanWindow& window_;
    ScanMap scans_;
};

}  // namespace qm::kit
