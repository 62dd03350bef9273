/*
 * Keeps the state shown for the data library and runs imports, conversions, updates and deletions
 * on it. take() and beginUpdate() start work or open the conversion sheet, convert() runs what the
 * sheet describes, and a staged update waits in pendingUpdate_ until it is applied, dropped or
 * cancelled. Engine work comes back through afterLibraryStep(), whose callbacks set the result
 * first and clear busy_ last. busy_, conversion_ and pendingUpdate_ together decide whether a new
 * drop is refused. Changes go through the setters, which emit the signals.
 */
#include "kit/Model/DataLibraryModel.h"

#include <QDir>
#include <QFutureWatcher>
#include <QPromise>
#include <QUuid>
#include <memory>
#include <system_error>

#include "core/protocol/EngineFailure.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Engine/EngineError.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

// Stores `value` in `field` and tells whether it changed.
template <class T>
bool libraryReplaced(T& field, T value) {
    if (value == field) return false;
    field = std::move(value);
    return true;
}

}  // namespace

// Gives the outcome a fresh id, so two outcomes with the same content still differ.
ImportOutcome ImportOutcome::make(std::string name, fs::path source, std::optional<core::ImportReport> report,
                                  std::optional<core::ConvertReport> conversion, bool failed,
                                  std::optional<ImportRetry> retry) {
    return ImportOutcome{QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(),
                         std::move(name),
                         std::move(source),
                         std::move(report),
                         std::move(conversion),
                         failed,
                         std::move(retry)};
}

namespace {

// How a library operation ended: its value, or the error it ended with (nothing for both when it
// was cancelled).
template <class T>
struct LibraryStep {
    std::optional<T> value;
    std::exception_ptr error;
    bool cancelled() const { return !value && !error; }
};

// Called once the future has finished, so waitForFinished() doesn't block; it is there to rethrow
// the error the future holds. The result count is checked because a cancelled future may have no
// result to ask for, and then both members stay empty.
template <class T>
LibraryStep<T> libraryStepOf(QFuture<T>& future) {
    LibraryStep<T> step;
    try {
        future.waitForFinished();
        if (future.resultCount() > 0) step.value = future.result();
    } catch (...) {
        step.error = std::current_exception();
    }
    return step;
}

// Calls `done` on the context's thread once the future has finished; then ends the flow's promise.
template <class T, class Done>
QFuture<void> afterLibraryStep(QObject* context, QFuture<T> future, Done done) {
    // QPromise can't be copied, so the callback shares it through a pointer.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // The watcher belongs to `context` and goes with it. If that happens before the future
    // finishes, `done` isn't called, and the promise, destroyed unfinished, cancels the returned
    // future.
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, future, done, promise]() mutable {
        watcher->deleteLater();
        auto step = libraryStepOf(future);
        // The state is updated before the promise ends, so whoever waits for the returned future
        // finds the model up to date.
        done(step);
        promise->finish();
    });
    // Set after connecting, so the signal of a future that has already finished isn't missed.
    watcher->setFuture(future);
    return promise->future();
}

// For calls that end without engine work: callers get a future they can wait for as usual, and it
// is finished already.
QFuture<void> finishedFlow() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// Rethrowing is how the exception behind the pointer is reached. `error` must not be null, so
// callers check it first or pass the exception they have just caught.
std::string reasonOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}

// Gives null for other exceptions and for an EngineError without an engine failure. failureIn()
// copies the result at once instead of keeping the pointer.
const core::EngineFailure* engineFailureOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EngineError& e) {
        return e.engineFailure() ? &*e.engineFailure() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// The engine's failure, kept alive beside the error it came from.
std::optional<core::EngineFailure> failureIn(const std::exception_ptr& error) {
    if (auto* f = engineFailureOf(error)) return *f;
    return std::nullopt;
}

// A path with a trailing slash has an empty filename, so the parent is asked: "/data/prices/" has
// the parent "/data/prices" and gives "prices". For "/" the result is empty.
std::string folderName(const fs::path& folder) {
    auto name = folder.filename();
    if (name.empty()) name = folder.parent_path().filename();
    return name.string();
}

std::string quoted(const std::string& text) { return "\u201C" + text + "\u201D"; }

// The home folder is matched with a "/" behind it. With the home "/home/me", "/home/me/data"
// becomes "~/data" while "/home/me2/data" stays whole. A home that is empty or "/" shortens
// nothing.
std::string withTilde(const fs::path& path) {
    const std::string home = QDir::homePath().toStdString();
    const std::string text = path.string();
    if (!home.empty() && home != "/" && (text == home || text.starts_with(home + "/")))
        return "~" + text.substr(home.size());
    return text;
}

}  // namespace

DataLibraryModel::DataLibraryModel(DataLibrary library, EngineClient& engine, std::optional<fs::path> logFile,
                                   QObject* parent)
    : QObject(parent), library_(std::move(library)), engine_(engine), logFile_(std::move(logFile)) {
    // Starts out finished, so waiting for lastFlow_ before the first import doesn't hang.
    lastFlow_ = finishedFlow();
}

// Returns a copy looked up by name, or nothing when no entry is selected or the selected name
// isn't listed.
std::optional<DataEntry> DataLibraryModel::selectedEntry() const {
    if (!selection_) return std::nullopt;
    for (const auto& e : entries_)
        if (e.name == *selection_) return e;
    return std::nullopt;
}

void DataLibraryModel::setEntries(std::vector<DataEntry> entries) {
    if (libraryReplaced(entries_, std::move(entries))) emit entriesChanged();
}

void DataLibraryModel::setSelection(std::optional<std::string> name) {
    if (libraryReplaced(selection_, std::move(name))) emit selectionChanged();
}

void DataLibraryModel::setBusy(std::optional<std::string> busy) {
    if (libraryReplaced(busy_, std::move(busy))) emit busyChanged();
}

// Emits without comparing, unlike the setters that use libraryReplaced(), so setting the same
// outcome again, or none twice, signals each time.
void DataLibraryModel::setOutcome(std::optional<ImportOutcome> outcome) {
    outcome_ = std::move(outcome);
    emit outcomeChanged();
}

void DataLibraryModel::setConversion(std::optional<ConversionSetup> setup) {
    if (libraryReplaced(conversion_, std::move(setup))) emit conversionChanged();
}

void DataLibraryModel::setPendingUpdate(std::optional<StagedUpdate> update) {
    if (libraryReplaced(pendingUpdate_, std::move(update))) emit pendingUpdateChanged();
}

void DataLibraryModel::setFailure(std::optional<std::string> sentence) {
    if (libraryReplaced(failure_, std::move(sentence))) emit failureChanged();
}

void DataLibraryModel::setRetryAfterReport(std::optional<ImportRetry> retry) {
    retryAfterReport_ = std::move(retry);
    emit retryAfterReportChanged();
}

// Keeps the selection if its name is still listed; otherwise the first entry is selected, or none
// when the list is empty. Callers that want a certain entry selected call setSelection()
// afterwards.
void DataLibraryModel::reload() {
    auto damaged = library_.damagedEntries();
    const bool damageChanged = damaged != damaged_;
    // Stored before setEntries(), so listeners to entriesChanged already see the new damaged list.
    damaged_ = std::move(damaged);
    setEntries(library_.entries());
    // setEntries() stays quiet when the good entries are the same, so a change in the damaged ones
    // is signalled here. When both lists changed, the signal goes out twice.
    if (damageChanged) emit entriesChanged();
    if (selection_)
        for (const auto& e : entries_)
            if (e.name == *selection_) return;
    setSelection(entries_.empty() ? std::nullopt : std::optional(entries_.front().name));
}

// Nothing means that a new drop may start. An open conversion sheet and a staged update awaiting a
// decision block it just as running work does.
std::optional<std::string> DataLibraryModel::refusal(const std::string& name) const {
    if (!busy_ && !conversion_ && !pendingUpdate_) return std::nullopt;
    return "Finish the import under way first, then drop " + quoted(name) + " again.";
}

// Returns the sentence to show when the drop is refused, or nothing when it was accepted. Errors
// of the import itself aren't returned; they arrive through the failure or the outcome.
std::optional<std::string> DataLibraryModel::take(const fs::path& folder, DroppedFolder kind) {
    if (auto refused = refusal(folderName(folder))) return refused;
    switch (kind) {
        case DroppedFolder::importFormat:
            setBusy("Importing " + quoted(folderName(folder)) + "\u2026");
            lastFlow_ = importFolder(folder);
            break;
        case DroppedFolder::sharadar:
            setBusy("Converting " + quoted(folderName(folder)) + " from Sharadar\u2019s tables\u2026");
            lastFlow_ = importSharadar(folder);
            break;
        // These folders need settings first, so the sheet opens and no flow starts; lastFlow_
        // keeps its earlier value.
        case DroppedFolder::futures: beginConversion(folder, true); break;
        default: beginConversion(folder, false); break;
    }
    return std::nullopt;
}

QFuture<void> DataLibraryModel::importFolder(const fs::path& folder) {
    const std::string name = library_.availableName(folderName(folder));
    setBusy("Importing " + quoted(name) + "\u2026");
    QFuture<DataLibrary::Imported> future;
    try {
        // The catch below covers errors thrown before there is a future. Errors the future ends
        // with reach the callback as step.error.
        future = library_.importFolder(folder, name, engine_, false);
    } catch (const std::exception& e) {
        setFailure(e.what());
        setBusy(std::nullopt);
        return finishedFlow();
    }
    return afterLibraryStep(this, future, [this, name, folder](LibraryStep<DataLibrary::Imported>& step) {
        if (step.value) {
            reload();
            // Comes after reload(), so the new entry is already in entries_ and selectedEntry()
            // finds it.
            setSelection(step.value->entry.name);
            const auto& report = step.value->report;
            // A successful import shows its report when there are issues or futures were left out;
            // otherwise the new selection is all the user sees.
            if (!report.issues.empty() || report.futuresLeftOut)
                setOutcome(ImportOutcome::make(name, folder, report, std::nullopt, false, std::nullopt));
        } else if (step.error) {
            // A failure that carries an import report becomes an outcome with a way to try again;
            // without a report there is just the reason as a sentence.
            auto failure = failureIn(step.error);
            if (auto report = failure ? failure->importReport<core::ImportReport>() : std::nullopt)
                setOutcome(ImportOutcome::make(name, folder, *report, std::nullopt, true,
                                               ImportRetry::importFolder(folder)));
            else
                setFailure(reasonOf(step.error));
        }
        // Cleared last, and after a cancellation too, so refusal() holds off new drops until the
        // result is in place.
        setBusy(std::nullopt);
    });
}

QFuture<void> DataLibraryModel::importSharadar(const fs::path& folder) {
    const std::string name = library_.availableName(folderName(folder));
    setBusy("Converting " + quoted(folderName(folder)) + " from Sharadar\u2019s tables\u2026");
    QFuture<DataLibrary::ConvertedImport> future;
    try {
        future = library_.importSharadar(folder, name, engine_);
    } catch (...) {
        show(std::current_exception(), name, folder, ImportRetry::sharadar(folder));
        setBusy(std::nullopt);
        return finishedFlow();
    }
    return afterLibraryStep(this, future, [this, name, folder](LibraryStep<DataLibrary::ConvertedImport>& step) {
        if (step.value) {
            reload();
            setSelection(step.value->entry.name);
            // Converting and importing each have their own issues; issues in either are enough to
            // show both reports.
            if (!step.value->report.issues.empty() || !step.value->conversion.issues.empty())
                setOutcome(ImportOutcome::make(name, folder, step.value->report, step.value->conversion, false,
                                               std::nullopt));
        } else if (step.error) {
            show(step.error, name, folder, ImportRetry::sharadar(folder));
        }
        setBusy(std::nullopt);
    });
}

// Works like an import but has no folder and gets no report back, so a failure is shown as a plain
// sentence.
QFuture<void> DataLibraryModel::generateSample() {
    const std::string name = library_.availableName("Sample");
    setBusy("Generating " + quoted(name) + ": about 500 securities over ten years\u2026");
    QFuture<DataEntry> future;
    try {
        future = library_.createSynthetic(name, core::SynthPreset::sample, engine_);
    } catch (const std::exception& e) {
        setFailure(e.what());
        setBusy(std::nullopt);
        return finishedFlow();
    }
    return afterLibraryStep(this, future, [this](LibraryStep<DataEntry>& step) {
        if (step.value) {
            reload();
            setSelection(step.value->name);
        } else if (step.error) {
            setFailure(reasonOf(step.error));
        }
        setBusy(std::nullopt);
    });
}

void DataLibraryModel::deleteEntry(const DataEntry& entry) {
    try {
        // The library hands back the folder to move. Without a trash function this throws, so the
        // deletion ends with a message and the selection stays as it was.
        library_.deleteEntry(entry.name, [this](const fs::path& folder) {
            if (!desktop_.moveToTrash) throw std::runtime_error("There is no trash to move the entry to.");
            desktop_.moveToTrash(folder);
        });
    } catch (const std::exception& e) {
        setFailure(e.what());
        return;
    }
    // Cleared first, so reload() finds nothing to keep and selects the first remaining entry.
    setSelection(std::nullopt);
    reload();
    if (onChanged) onChanged(entry.name);
}

// An empty result has two meanings: the user chose no destination or there is no chooser, which is
// silent, or something failed, which also sets the failure.
std::optional<fs::path> DataLibraryModel::saveNorgateScript() {
    std::error_code ec;
    if (!norgateScript_ || !fs::is_regular_file(*norgateScript_, ec)) {
        setFailure("The Norgate export script is missing from the app.");
        return std::nullopt;
    }
    if (!desktop_.chooseScriptDestination) return std::nullopt;
    auto chosen = desktop_.chooseScriptDestination(norgateScript_->filename().string());
    if (!chosen || chosen->empty()) return std::nullopt;
    // Copied beside the chosen place first and renamed over it, so a failed copy leaves a file
    // already there as it was.
    const fs::path temporary =
        chosen->parent_path() /
        ("." + chosen->filename().string() + "." +
         QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toStdString() + ".tmp");
    // The temporary file lies in the destination's own folder, so the rename doesn't cross file
    // systems. For a chosen "export.py" its name looks like ".export.py.1a2b3c4d.tmp".
    try {
        fs::copy_file(*norgateScript_, temporary, fs::copy_options::overwrite_existing);
        fs::rename(temporary, *chosen);
    } catch (const fs::filesystem_error& e) {
        // The copy may have failed before the file existed; with the error code, a removal that
        // fails doesn't throw out of this handler.
        fs::remove(temporary, ec);
        setFailure("Couldn\u2019t save the script: " + std::error_code(e.code()).message() + ".");
        return std::nullopt;
    }
    return chosen;
}

// Picks the most detailed form the error allows: a conversion report, then an import report, then
// the plain reason. `retry` goes along with a report and is dropped when just a sentence is shown.
// Updates pass none, so their outcome offers no second try.
void DataLibraryModel::show(std::exception_ptr error, const std::string& name, const fs::path& source,
                            std::optional<ImportRetry> retry) {
    if (auto failure = failureIn(error)) {
        if (auto conversion = failure->convertReport<core::ConvertReport>()) {
            setOutcome(ImportOutcome::make(name, source, std::nullopt, *conversion, true, std::move(retry)));
            return;
        }
        if (auto report = failure->importReport<core::ImportReport>()) {
            setOutcome(ImportOutcome::make(name, source, *report, std::nullopt, true, std::move(retry)));
            return;
        }
    }
    setFailure(reasonOf(error));
}

// On false the failure is already set, and the caller must stop rather than read the old copies.
bool DataLibraryModel::refreshed(const fs::path& folder, const std::string& name) {
    try {
        LooseFiles::refresh(folder);
    } catch (const std::exception& e) {
        setFailure("The files of " + quoted(name) + " couldn\u2019t be copied again from where they are, so nothing was "
                   "imported: " + e.what());
        return false;
    }
    return true;
}

QFuture<void> DataLibraryModel::importAgain(const ImportRetry& retry) {
    setOutcome(std::nullopt);
    switch (retry.kind) {
        case ImportRetry::Kind::folder:
            setBusy("Importing " + quoted(folderName(retry.folder)) + "\u2026");
            return lastFlow_ = importFolder(retry.folder);
        case ImportRetry::Kind::sharadar:
            setBusy("Converting " + quoted(folderName(retry.folder)) + " from Sharadar\u2019s tables\u2026");
            return lastFlow_ = importSharadar(retry.folder);
        case ImportRetry::Kind::conversion:
            // Opens the sheet with the settings of the earlier attempt instead of converting at
            // once, so the returned flow is already finished. If the files can't be copied again,
            // the sheet stays closed.
            if (retry.setup && refreshed(retry.setup->source, retry.setup->name)) setConversion(retry.setup);
            break;
    }
    return finishedFlow();
}

// Fills in the sheet and starts nothing; convert() does the work from these settings.
void DataLibraryModel::beginConversion(const fs::path& folder, bool futures) {
    ConversionSetup setup;
    setup.source = folder;
    setup.name = library_.availableName(folderName(folder));
    setup.futures = futures;
    setConversion(std::move(setup));
}

// With `updating` set, the result is staged as an update of that entry; otherwise it becomes a new
// entry. conversion_ stays set while the engine works and is cleared at the end, unless the date
// order has to be asked for.
QFuture<void> DataLibraryModel::convert() {
    if (!conversion_) return finishedFlow();
    // A copy, because conversion_ is replaced or cleared while the callbacks still need the
    // settings.
    const ConversionSetup setup = *conversion_;
    // The dates were ambiguous: the sheet stays up asking for their order; true when so.
    auto askForDateOrder = [this, setup](const std::exception_ptr& error) {
        auto failure = failureIn(error);
        auto conversion = failure ? failure->convertReport<core::ConvertReport>() : std::nullopt;
        // False for any other error, which tells the caller to close the sheet and show it.
        if (!conversion || !conversion->needsDateOrder()) return false;
        auto again = setup;
        again.needsDateOrder = true;
        setConversion(std::move(again));
        return true;
    };

    if (setup.updating) {
        const std::string entry = *setup.updating;
        setBusy("Converting " + quoted(folderName(setup.source)) + " to update " + quoted(entry) + "\u2026");
        QFuture<StagedUpdate> future;
        try {
            future = library_.stageUpdate(entry, setup.source, setup.options(), false, false, engine_);
        } catch (...) {
            setConversion(std::nullopt);
            show(std::current_exception(), entry, setup.source, std::nullopt);
            setBusy(std::nullopt);
            return finishedFlow();
        }
        return afterLibraryStep(this, future, [this, setup, entry, askForDateOrder](LibraryStep<StagedUpdate>& step) {
            if (step.value) {
                setPendingUpdate(*step.value);
                setConversion(std::nullopt);
            } else if (step.error && !askForDateOrder(step.error)) {
                setConversion(std::nullopt);
                show(step.error, entry, setup.source, std::nullopt);
            } else if (step.cancelled()) {
                // When the date order is being asked for, step.error is still set, so cancelled()
                // is false and no branch closes the sheet.
                setConversion(std::nullopt);
            }
            setBusy(std::nullopt);
        });
    }

    // Asked for again, because the name may have been taken since the sheet was opened.
    const std::string name = library_.availableName(setup.name);
    setBusy("Converting and importing " + quoted(name) + "\u2026");
    QFuture<DataLibrary::ConvertedImport> future;
    try {
        future = library_.importPerSymbolFiles(setup.source, name, setup.options(), engine_);
    } catch (...) {
        setConversion(std::nullopt);
        show(std::current_exception(), name, setup.source, ImportRetry::conversion(setup));
        setBusy(std::nullopt);
        return finishedFlow();
    }
    return afterLibraryStep(this, future, [this, setup, name, askForDateOrder](LibraryStep<DataLibrary::ConvertedImport>& step) {
        if (step.value) {
            setConversion(std::nullopt);
            reload();
            setSelection(step.value->entry.name);
            // Shown after a successful conversion whether or not there are issues, unlike the
            // outcome of importFolder().
            setOutcome(ImportOutcome::make(name, setup.source, step.value->report, step.value->conversion, false,
                                           std::nullopt));
        } else if (step.error && !askForDateOrder(step.error)) {
            setConversion(std::nullopt);
            show(step.error, name, setup.source, ImportRetry::conversion(setup));
        } else if (step.cancelled()) {
            setConversion(std::nullopt);
        }
        setBusy(std::nullopt);
    });
}

// Finds the folder and the way to read it, then has the update staged; the entry's live data
// changes later, in applyUpdate(). An explicit `from` comes before the recorded source, and it is
// the one way to update generated data.
QFuture<void> DataLibraryModel::beginUpdate(const DataEntry& entry, const std::optional<fs::path>& from,
                                            std::optional<bool> partial) {
    // The argument comes first, then what the entry remembers, then a full update. An argument of
    // false therefore wins over a remembered true.
    const bool isPartial = partial.value_or(entry.partialUpdates.value_or(false));
    fs::path folder;
    if (from) {
        folder = *from;
    } else if (entry.source.isSynthetic()) {
        setFailure(quoted(entry.name) + " is generated sample data, so there is nothing to update it from.");
        return finishedFlow();
    } else {
        folder = fs::path(entry.source.path);
    }
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        setFailure("The folder " + quoted(entry.name) + " came from, " + withTilde(folder) +
                   ", isn\u2019t there any more. Choose Update from Folder\u2026 to update it from another.");
        return finishedFlow();
    }
    // Files are copied again just for the recorded folder; one the user has chosen now is read as
    // it is.
    if (!from && !refreshed(folder, entry.name)) return finishedFlow();

    std::optional<core::ConversionOptions> options;
    bool sharadar = false;
    // The recorded source decides how the folder is read, even when `from` names a different one.
    // The default covers a CSV source, and also generated data given a folder: both are read
    // without conversion.
    switch (entry.source.kind) {
        case DataSource::Kind::converted:
            if (!entry.source.options) {
                // Without recorded options there is nothing to convert with, so the sheet asks for
                // them. `updating` makes convert() stage an update instead of creating an entry.
                ConversionSetup setup;
                setup.source = folder;
                setup.name = entry.name;
                setup.updating = entry.name;
                setConversion(std::move(setup));
                return finishedFlow();
            }
            options = entry.source.options;
            break;
        case DataSource::Kind::sharadar: sharadar = true; break;
        default: break;
    }
    const std::string name = entry.name;
    setBusy("Reading " + quoted(folderName(folder)) + " to update " + quoted(name) + "\u2026");
    QFuture<StagedUpdate> future;
    try {
        future = library_.stageUpdate(name, folder, options, sharadar, isPartial, engine_);
    } catch (...) {
        show(std::current_exception(), name, folder, std::nullopt);
        setBusy(std::nullopt);
        return finishedFlow();
    }
    return afterLibraryStep(this, future, [this, name, folder](LibraryStep<StagedUpdate>& step) {
        if (step.value)
            setPendingUpdate(*step.value);
        else if (step.error)
            show(step.error, name, folder, std::nullopt);
        setBusy(std::nullopt);
    });
}

QFuture<void> DataLibraryModel::applyUpdate() {
    if (!pendingUpdate_) return finishedFlow();
    const StagedUpdate update = *pendingUpdate_;
    // Cleared before the work starts, so the same update can't be applied a second time; `update`
    // is a copy and stays valid for the callback.
    setPendingUpdate(std::nullopt);
    setBusy("Updating " + quoted(update.name) + "\u2026");
    QFuture<DataEntry> future;
    try {
        future = library_.commit(update, engine_);
    } catch (const std::exception& e) {
        library_.discard(update);
        setFailure(e.what());
        setBusy(std::nullopt);
        return finishedFlow();
    }
    return afterLibraryStep(this, future, [this, update](LibraryStep<DataEntry>& step) {
        if (step.value) {
            reload();
            setSelection(step.value->name);
            if (onChanged) onChanged(step.value->name);
        } else {
            // Reached after an error and after a cancellation. Both give up the staged store, but
            // a cancellation sets no sentence.
            library_.discard(update);
            if (step.error) setFailure(reasonOf(step.error));
        }
        setBusy(std::nullopt);
    });
}

// Takes the pending update as applyUpdate() does, but puts it beside the existing entry, whose
// store stays as it is. onChanged isn't called, since no existing entry has changed.
QFuture<void> DataLibraryModel::applyUpdateAsNewEntry() {
    if (!pendingUpdate_) return finishedFlow();
    const StagedUpdate update = *pendingUpdate_;
    setPendingUpdate(std::nullopt);
    setBusy("Importing " + quoted(update.name) + " as a new entry\u2026");
    // The entry the update was staged for still holds its own name, so a free one is asked for.
    const std::string name = library_.availableName(update.name);
    QFuture<DataEntry> future;
    try {
        future = library_.commitAsNewEntry(update, name, engine_);
    } catch (const std::exception& e) {
        library_.discard(update);
        setFailure(e.what());
        setBusy(std::nullopt);
        return finishedFlow();
    }
    return afterLibraryStep(this, future, [this, update](LibraryStep<DataEntry>& step) {
        if (step.value) {
            reload();
            setSelection(step.value->name);
        } else {
            // When the open fails, commitAsNewEntry() tries to move the store back to its staged
            // place first; the update is then given up here.
            library_.discard(update);
            if (step.error) setFailure(reasonOf(step.error));
        }
        setBusy(std::nullopt);
    });
}

// Leaves the entry's data alone and records just where the staged update came from. The staged
// store is dropped before that, so no update is pending any more even if recording the source
// fails.
void DataLibraryModel::useUpdateSource() {
    if (!pendingUpdate_) return;
    const StagedUpdate update = *pendingUpdate_;
    library_.discard(update);
    setPendingUpdate(std::nullopt);
    try {
        library_.setSource(update.source, update.name);
    } catch (const std::exception& e) {
        setFailure(e.what());
        return;
    }
    reload();
    if (onChanged) onChanged(update.name);
}

// Staging left the live store alone, so dropping the staged one is all there is to undo.
void DataLibraryModel::cancelUpdate() {
    if (!pendingUpdate_) return;
    library_.discard(*pendingUpdate_);
    setPendingUpdate(std::nullopt);
}

}  // namespace qm::kit
