// The data library's flows through the engine: creating entries and applying updates.
#include <QString>
#include <QUuid>
#include <chrono>

#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/Flow.h"
#include "kit/Model/JobFolderOwner.h"
#include "kit/Model/ProjectError.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

QString dataFlowPath(const fs::path& p) { return QString::fromStdString(p.string()); }

// Uses the error-code overload, so a failed removal is ignored rather than thrown and a missing
// path is fine. Cleanup handlers can call it without replacing the error they are passing on.
void dataFlowRemove(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

// Looks at the path itself without following a symlink, so a dangling link also counts as
// existing. When the status can't be read at all, the answer is false.
bool dataFlowExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

TimePoint dataFlowNow() {
    return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

// A folder in the temporary directory for the engine to convert into; not created here.
fs::path dataFlowConversionFolder() {
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    // The random UUID gives each conversion its own folder, so two running at once don't mix their
    // files.
    return tmp / ("quillmar-convert-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
}

ProjectError dataFlowNameTaken(const std::string& name) {
    return ProjectError("The data library already has an entry named \u201c" + name + "\u201d.");
}

int64_t dataFlowWarnings(const core::ImportReport& report) { return int64_t(report.warnings().size()); }

// The figures an entry takes from the opened store.
void dataFlowTakeOpenInfo(DataEntry& e, const core::OpenInfo& info) {
    e.securities = info.securities;
    e.dates = info.dates;
    e.firstDate = info.firstDate;
    e.lastDate = info.lastDate;
    e.firstTradableDate = info.firstTradableDate;
    e.exchanges = info.exchanges;
    e.currencies = info.currencies;
    e.forex = info.forex;
    e.barMinutes = info.barMinutes;
    e.sessionOpen = info.sessionOpen;
    e.sessionClose = info.sessionClose;
}

// Takes the counts that come with the import rather than with the opened store. Of the warnings,
// just their number is kept in the entry.
void dataFlowTakeReport(DataEntry& e, const core::ImportReport& report) {
    e.bars = report.bars;
    e.actions = report.actions;
    e.rates = report.rates;
    e.warnings = dataFlowWarnings(report);
}

using BuildRequest = std::function<QFuture<core::ImportResult>(const fs::path& store)>;
using OnFailure = std::function<void(std::exception_ptr)>;

// Makes the entry folder, has the engine build the store in it and open it, and writes
// "library.json" last. Any failure after the folder exists removes the folder.
template <class R>
void dataFlowCreateEntry(const std::shared_ptr<Flow<R>>& flow, const DataLibrary& library, const std::string& name,
                         DataSource source, std::optional<std::vector<std::string>> notes, EngineClient* engine,
                         BuildRequest build, std::function<void(DataEntry, core::ImportReport)> done,
                         OnFailure failed) {
    // Until `cleanup` exists below, problems leave this function as exceptions and `failed` isn't
    // called from here; a future that fails later goes through `cleanup`. A caller has to be ready
    // for both.
    const fs::path folder = library.entryFolder(name);
    const fs::path store = library.store(name);
    if (dataFlowExists(folder)) throw dataFlowNameTaken(name);
    fs::create_directories(library.folder);
    // Claimed for this process first, so that a folder left unfinished by a process that ended
    // mid-import (Ctrl+Q, a crash) is swept at the next start; the claim goes with the flow.
    if (!JobFolderOwner::claim(folder)) throw dataFlowNameTaken(name);
    // Exclusive: a folder made meanwhile by someone else is not taken over.
    try {
        // create_directory returns false, without an error, when the directory is already there.
        // That is how a folder made after the check above is noticed.
        if (!fs::create_directory(folder)) throw dataFlowNameTaken(name);
    } catch (...) {
        // Just the claim is given back. A folder at this path, if there is one, belongs to someone
        // else and must stay.
        JobFolderOwner::release(folder);
        throw;
    }

    // Captures copies, because it runs after this function has returned. The folder goes before
    // its claim, so the claim isn't given up while remains of the import are still there.
    auto cleanup = [folder, failed](std::exception_ptr e) {
        dataFlowRemove(folder);
        JobFolderOwner::release(folder);
        failed(e);
    };
    // The store can be opened once it is built, so the second wait starts in the first one's
    // callback. Capturing by value copies the DataLibrary behind the `library` reference too, so
    // the caller's object needn't last. `engine` is copied as a pointer, so the client must
    // outlive the flow.
    flow->await(
        build(store),
        [=](core::ImportResult built) {
            flow->await(
                engine->open(dataFlowPath(store)),
                [=](core::OpenInfo info) {
                    DataEntry e;
                    e.name = name;
                    e.created = dataFlowNow();
                    e.source = source;
                    e.fingerprint = built.fingerprint;
                    dataFlowTakeReport(e, built.report);
                    dataFlowTakeOpenInfo(e, info);
                    e.notes = notes;
                    library.write(e);
                    // Until the write above the folder is an unfinished import; from here on it is
                    // a complete entry and needs no claim.
                    JobFolderOwner::release(folder);
                    done(std::move(e), built.report);
                },
                cleanup);
        },
        cleanup);
}

// Converts `source` into a fresh conversion folder, then runs `then` with the folder and the
// report; the folder is removed whatever happens afterwards (`then` gets a finisher to call).
template <class R>
void dataFlowConvert(const std::shared_ptr<Flow<R>>& flow, QFuture<core::ConvertReport> conversion,
                     const fs::path& converted,
                     std::function<void(core::ConvertReport, OnFailure)> then, OnFailure failed) {
    // Used by the wait below when the conversion fails, and by `then` for its own failures. On
    // success nothing here removes the folder, so `then` has to do it.
    OnFailure failAndRemove = [converted, failed](std::exception_ptr e) {
        dataFlowRemove(converted);
        failed(e);
    };
    flow->await(
        conversion, [then, failAndRemove](core::ConvertReport report) { then(std::move(report), failAndRemove); },
        failAndRemove);
}

template <class R>
OnFailure dataFlowFailer(const std::shared_ptr<Flow<R>>& flow) {
    return [flow](std::exception_ptr e) { flow->fail(e); };
}

}  // namespace

// Has the engine read `source` in place, with no conversion folder and therefore no notes. The
// report is handed back beside the entry, so the caller can show its issues even after a
// successful import.
QFuture<DataLibrary::Imported> DataLibrary::importFolder(const fs::path& source, const std::string& name,
                                                         EngineClient& engine, bool strict) const {
    auto flow = Flow<Imported>::start();
    auto failed = dataFlowFailer(flow);
    EngineClient* client = &engine;
    // The function given to run captures locals by reference, so it must be called before this
    // method returns. The callbacks that wait for the engine capture by value instead.
    flow->run(
        [&] {
            dataFlowCreateEntry<Imported>(
                flow, *this, name, DataSource::csv(source.string()), std::nullopt, client,
                [client, source, strict](const fs::path& store) {
                    return client->importData(dataFlowPath(source), dataFlowPath(store), strict);
                },
                [flow](DataEntry e, core::ImportReport report) { flow->succeed(Imported{std::move(e), std::move(report)}); },
                failed);
        },
        failed);
    return flow->future();
}

namespace {

// Converts into a temporary folder, then imports that folder as a new entry. `options` also
// selects the converter: with a value the general one runs with it, without one Sharadar's does.
// `recorded` is the source the entry remembers, which names the user's folder and not the
// temporary one.
QFuture<DataLibrary::ConvertedImport> dataFlowConvertAndImport(const DataLibrary& library, const fs::path& source,
                                                               const std::string& name, DataSource recorded,
                                                               std::optional<core::ConversionOptions> options,
                                                               EngineClient& engine) {
    using R = DataLibrary::ConvertedImport;
    auto flow = Flow<R>::start();
    auto failed = dataFlowFailer(flow);
    EngineClient* client = &engine;
    const fs::path converted = dataFlowConversionFolder();
    flow->run(
        [&] {
            auto conversion = options ? client->convert(dataFlowPath(source), dataFlowPath(converted), *options)
                                      : client->convertSharadar(dataFlowPath(source), dataFlowPath(converted));
            dataFlowConvert<R>(
                flow, conversion, converted,
                [=](core::ConvertReport report, OnFailure failAndRemove) {
                    // The entry folder is made after the conversion has succeeded, so a failed
                    // conversion leaves nothing in the library. If the import's future fails, the
                    // handlers run from the inside out: `cleanup` removes the entry folder,
                    // failAndRemove the converted files, and `failed` ends the flow.
                    dataFlowCreateEntry<R>(
                        flow, library, name, recorded, report.notes, client,
                        [client, converted](const fs::path& store) {
                            return client->importData(dataFlowPath(converted), dataFlowPath(store), false);
                        },
                        [flow, converted, report](DataEntry e, core::ImportReport imported) {
                            // failAndRemove isn't called on success, so the converted files are
                            // removed here, after the entry has been written.
                            dataFlowRemove(converted);
                            flow->succeed(R{std::move(e), report, std::move(imported)});
                        },
                        failAndRemove);
                },
                failed);
        },
        failed);
    return flow->future();
}

}  // namespace

// The options are used twice: to run the conversion, and inside the recorded source, where a later
// update finds them and converts new files the same way.
QFuture<DataLibrary::ConvertedImport> DataLibrary::importPerSymbolFiles(const fs::path& source, const std::string& name,
                                                                        const core::ConversionOptions& options,
                                                                        EngineClient& engine) const {
    return dataFlowConvertAndImport(*this, source, name, DataSource::converted(source.string(), options), options,
                                    engine);
}

QFuture<DataLibrary::ConvertedImport> DataLibrary::importSharadar(const fs::path& source, const std::string& name,
                                                                  EngineClient& engine) const {
    return dataFlowConvertAndImport(*this, source, name, DataSource::sharadar(source.string()), std::nullopt, engine);
}

// The engine generates the store directly, so there is no folder to read or clean up. The report
// is dropped at the end, as its counts are already in the entry.
QFuture<DataEntry> DataLibrary::createSynthetic(const std::string& name, core::SynthPreset preset,
                                                EngineClient& engine) const {
    auto flow = Flow<DataEntry>::start();
    auto failed = dataFlowFailer(flow);
    EngineClient* client = &engine;
    flow->run(
        [&] {
            dataFlowCreateEntry<DataEntry>(
                flow, *this, name, DataSource::synthetic(preset), std::nullopt, client,
                [client, preset](const fs::path& store) { return client->synth(dataFlowPath(store), preset); },
                [flow](DataEntry e, core::ImportReport) { flow->succeed(std::move(e)); }, failed);
        },
        failed);
    return flow->future();
}

// Builds the updated store beside the live one and leaves the entry's description alone. The
// resulting StagedUpdate is then given to commit or commitAsNewEntry, or discarded. `sharadar`
// wins over `conversion`; with neither, `from` is read directly.
QFuture<StagedUpdate> DataLibrary::stageUpdate(const std::string& name, const fs::path& from,
                                               std::optional<core::ConversionOptions> conversion, bool sharadar,
                                               bool partial, EngineClient& engine) const {
    auto flow = Flow<StagedUpdate>::start();
    auto failed = dataFlowFailer(flow);
    EngineClient* client = &engine;
    // Inside the entry's own folder, so commit can put it in place by renaming. The path is the
    // same for each update, so an entry has room for one staged store at a time.
    const fs::path staged = entryFolder(name) / "store.new";
    const fs::path live = store(name);

    // The last step of both routes below. `finish` runs when the engine is done with the input and
    // before success is reported, so a temporary folder is gone by then; on failure that is the
    // task of `onFailure`.
    auto update = [=](DataSource source, std::optional<std::vector<std::string>> notes, fs::path updateFrom,
                      OnFailure onFailure, std::function<void()> finish) {
        flow->await(
            client->update(dataFlowPath(updateFrom), dataFlowPath(live), dataFlowPath(staged), partial),
            [=](core::UpdateReport report) {
                finish();
                flow->succeed(StagedUpdate{name, source, std::move(report), staged, notes, partial});
            },
            onFailure);
    };
    flow->run(
        [&] {
            // Only a plain name inside the library: "" or ".." would make the library's own
            // folder, or the one above it, the entry whose "store.new" is removed and rebuilt.
            if (!isEntryName(name))
                throw ProjectError("The data library has no entry named \u201c" + name + "\u201d.");
            dataFlowRemove(staged);
            if (sharadar || conversion) {
                const fs::path converted = dataFlowConversionFolder();
                DataSource source = sharadar ? DataSource::sharadar(from.string())
                                             : DataSource::converted(from.string(), conversion);
                auto request = sharadar ? client->convertSharadar(dataFlowPath(from), dataFlowPath(converted))
                                        : client->convert(dataFlowPath(from), dataFlowPath(converted), *conversion);
                dataFlowConvert<StagedUpdate>(
                    flow, request, converted,
                    [=](core::ConvertReport report, OnFailure failAndRemove) {
                        update(source, report.notes, converted, failAndRemove, [converted] { dataFlowRemove(converted); });
                    },
                    failed);
            } else {
                // `from` belongs to the user, so nothing may be removed here: `finish` is empty
                // and the failure handler is the plain one.
                update(DataSource::csv(from.string()), std::nullopt, from, failed, [] {});
            }
        },
        failed);
    return flow->future();
}

// Swaps the staged store in by two renames, opens it, and then rewrites the entry's description.
// Name and creation time stay; source, fingerprint, notes and figures come from the update and the
// opened store.
QFuture<DataEntry> DataLibrary::commit(const StagedUpdate& update, EngineClient& engine) const {
    auto flow = Flow<DataEntry>::start();
    auto failed = dataFlowFailer(flow);
    EngineClient* client = &engine;
    const DataLibrary library = *this;
    flow->run(
        [&] {
            auto existing = entry(update.name);
            if (!existing) throw ProjectError("The data library has no entry named \u201c" + update.name + "\u201d.");
            const fs::path live = store(update.name);
            const fs::path old = entryFolder(update.name) / "store.old";
            if (dataFlowExists(old)) {
                // A leftover of an interrupted commit. When the live store is missing, that
                // leftover is the only copy of the data: put it back rather than remove it.
                if (!dataFlowExists(live)) {
                    std::error_code ec;
                    fs::rename(old, live, ec);
                }
                dataFlowRemove(old);
            }
            // The live store is moved aside, not deleted, so there is a copy to return to if the
            // next rename fails. An interruption between the two renames leaves the state handled
            // above: "store.old" present and no live store.
            fs::rename(live, old);
            try {
                fs::rename(update.staged, live);
            } catch (...) {
                std::error_code ec;
                fs::rename(old, live, ec);
                throw;
            }
            dataFlowRemove(old);
            const TimePoint created = existing->created;
            // The entry describes the whole store. A project window's engine holds it behind the
            // project's lockbox: it reads it once without, and goes back behind the lockbox with
            // the open queued right after, before any job that comes later.
            const QString path = dataFlowPath(live);
            const std::optional<core::LockboxRequest> held = client->lockbox(path);
            QFuture<core::OpenInfo> whole = held ? client->open(path, std::nullopt) : client->open(path);
            // This second open isn't waited for, so its result stays out of the flow; the entry is
            // written from `whole`.
            if (held) (void)client->open(path, held);
            flow->await(
                whole,
                [flow, library, update, created](core::OpenInfo info) {
                    DataEntry e;
                    e.name = update.name;
                    e.created = created;
                    e.source = update.source;
                    e.fingerprint = update.report.fingerprint;
                    dataFlowTakeReport(e, update.report.report);
                    dataFlowTakeOpenInfo(e, info);
                    e.notes = update.notes;
                    e.updated = dataFlowNow();
                    // The entry is filled from scratch, so after a full update the flag is unset
                    // even if it was true before. beginUpdate then takes the next update as a full
                    // one unless told otherwise.
                    if (update.partial) e.partialUpdates = true;
                    library.write(e);
                    flow->succeed(std::move(e));
                },
                failed);
        },
        failed);
    return flow->future();
}

// Moves the staged store into a new entry; the entry it was staged for keeps its live store. Since
// the store is moved and not copied, the same update can't be committed again after a success.
QFuture<DataEntry> DataLibrary::commitAsNewEntry(const StagedUpdate& update, const std::string& name,
                                                 EngineClient& engine) const {
    auto flow = Flow<DataEntry>::start();
    auto failed = dataFlowFailer(flow);
    EngineClient* client = &engine;
    const DataLibrary library = *this;
    flow->run(
        [&] {
            const fs::path folder = entryFolder(name);
            const fs::path newStore = store(name);
            if (dataFlowExists(folder)) throw dataFlowNameTaken(name);
            fs::create_directories(this->folder);
            if (!fs::create_directory(folder)) throw dataFlowNameTaken(name);
            try {
                fs::rename(update.staged, newStore);
            } catch (...) {
                // The rename failed, so the staged store is still in its old place and the new
                // folder holds nothing worth keeping.
                dataFlowRemove(folder);
                throw;
            }
            // On a later failure the staged store goes back where it was, so that the update
            // can still be committed or discarded; then the new folder is removed.
            OnFailure undo = [folder, newStore, staged = update.staged, failed](std::exception_ptr e) {
                std::error_code ec;
                // The check keeps the move back from colliding with another update staged there in
                // the meantime.
                if (!dataFlowExists(staged)) fs::rename(newStore, staged, ec);
                dataFlowRemove(folder);
                failed(e);
            };
            const TimePoint created = dataFlowNow();
            flow->await(
                client->open(dataFlowPath(newStore)),
                [flow, library, update, name, created](core::OpenInfo info) {
                    DataEntry e;
                    e.name = name;
                    e.created = created;
                    e.source = update.source;
                    e.fingerprint = update.report.fingerprint;
                    dataFlowTakeReport(e, update.report.report);
                    dataFlowTakeOpenInfo(e, info);
                    e.notes = update.notes;
                    library.write(e);
                    flow->succeed(std::move(e));
                },
                undo);
        },
        failed);
    return flow->future();
}

}  // namespace qm::kit
