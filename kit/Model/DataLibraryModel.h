#pragma once
// The model behind the Data Library window: the library's entries and the selected one, and every
// flow that changes the library — imports, Sharadar tables, sample data, conversions, staged
// updates, moving an entry to the trash and saving the Norgate export script. One flow runs at a
// time (callers keep to that through `refusal` and `busy`). Lives on the main thread; its flows run
// there between their waits on the engine, and each returns a future that ends with the flow.
#include <QFuture>
#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/Model/ConversionSetup.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/DroppedData.h"
#include "kit/Model/ImportOutcome.h"

namespace qm::kit {

class EngineClient;

class DataLibraryModel : public QObject {
    Q_OBJECT
public:
    // What the model needs of the desktop: moving a folder to the trash (throws the reason) and the
    // save panel of the Norgate script (where the user chose to save it, or nothing when cancelled).
    struct Desktop {
        std::function<void(const std::filesystem::path&)> moveToTrash;
        std::function<std::optional<std::filesystem::path>(const std::string& proposedName)> chooseScriptDestination;
    };

    DataLibraryModel(DataLibrary library, EngineClient& engine, std::optional<std::filesystem::path> logFile,
                     QObject* parent = nullptr);

    const DataLibrary& library() const { return library_; }
    EngineClient& engine() const { return engine_; }
    const std::optional<std::filesystem::path>& logFile() const { return logFile_; }
    void setDesktop(Desktop desktop) { desktop_ = std::move(desktop); }
    // Where the application's resources hold the Norgate export script; nothing when it is missing.
    void setNorgateScript(std::optional<std::filesystem::path> script) { norgateScript_ = std::move(script); }
    const std::optional<std::filesystem::path>& norgateScript() const { return norgateScript_; }

    // ---- State ----
    const std::vector<DataEntry>& entries() const { return entries_; }
    // Folders whose description doesn't read: not entries, shown apart with their problem.
    const std::vector<DamagedEntry>& damaged() const { return damaged_; }
    const std::optional<std::string>& selection() const { return selection_; }
    const std::optional<std::string>& busy() const { return busy_; }
    const std::optional<ImportOutcome>& outcome() const { return outcome_; }
    const std::optional<ConversionSetup>& conversion() const { return conversion_; }
    const std::optional<StagedUpdate>& pendingUpdate() const { return pendingUpdate_; }
    const std::optional<std::string>& failure() const { return failure_; }
    const std::optional<ImportRetry>& retryAfterReport() const { return retryAfterReport_; }
    std::optional<DataEntry> selectedEntry() const;

    void setSelection(std::optional<std::string> name);
    void setOutcome(std::optional<ImportOutcome> outcome);
    void setConversion(std::optional<ConversionSetup> setup);
    void setFailure(std::optional<std::string> sentence);
    void setRetryAfterReport(std::optional<ImportRetry> retry);
    // Told the name of an entry whose data changed in place or that went away.
    std::function<void(const std::string&)> onChanged;

    // ---- Operations ----
    void reload();
    // The sentence refusing a drop of `name` while a flow or a sheet is under way.
    std::optional<std::string> refusal(const std::string& name) const;
    // Starts the flow for a dropped folder of a known kind; the refusal when one applies.
    std::optional<std::string> take(const std::filesystem::path& folder, DroppedFolder kind);
    QFuture<void> importFolder(const std::filesystem::path& folder);
    QFuture<void> importSharadar(const std::filesystem::path& folder);
    QFuture<void> generateSample();
    void deleteEntry(const DataEntry& entry);
    std::optional<std::filesystem::path> saveNorgateScript();
    // Clears the outcome and runs the flow the retry names; a finished future when it starts none.
    QFuture<void> importAgain(const ImportRetry& retry);

    // ---- Conversions ----
    void beginConversion(const std::filesystem::path& folder, bool futures);
    QFuture<void> convert();

    // ---- Staged updates ----
    QFuture<void> beginUpdate(const DataEntry& entry, const std::optional<std::filesystem::path>& from,
                              std::optional<bool> partial);
    QFuture<void> applyUpdate();
    QFuture<void> applyUpdateAsNewEntry();
    void useUpdateSource();
    // Cancels the update sheet: the staged store is discarded.
    void cancelUpdate();

    // The flow that took a drop or a retry, until it ends (for callers that wait on it).
    const QFuture<void>& lastFlow() const { return lastFlow_; }

signals:
    void entriesChanged();
    void selectionChanged();
    void busyChanged();
    void outcomeChanged();
    void conversionChanged();
    void pendingUpdateChanged();
    void failureChanged();
    void retryAfterReportChanged();

private:
    void setEntries(std::vector<DataEntry> entries);
    void setBusy(std::optional<std::string> busy);
    void setPendingUpdate(std::optional<StagedUpdate> update);
    void show(std::exception_ptr error, const std::string& name, const std::filesystem::path& source,
              std::optional<ImportRetry> retry);
    bool refreshed(const std::filesystem::path& folder, const std::string& name);

    DataLibrary library_;
    EngineClient& engine_;
    std::optional<std::filesystem::path> logFile_;
    Desktop desktop_;
    std::optional<std::filesystem::path> norgateScript_;
    std::vector<DataEntry> entries_;
    std::vector<DamagedEntry> damaged_;
    std::optional<std::string> selection_;
    std::optional<std::string> busy_;
    std::optional<ImportOutcome> outcome_;
    std::optional<ConversionSetup> conversion_;
    std::optional<StagedUpdate> pendingUpdate_;
    std::optional<std::string> failure_;
    std::optional<ImportRetry> retryAfterReport_;
    QFuture<void> lastFlow_;
};

}  // namespace qm::kit
