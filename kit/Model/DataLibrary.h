#pragma once
// The data library: one entry folder per data set in the home folder's "Data", each holding
// "library.json" (written here) and the engine's store in "store". A staged update waits in
// "store.new"; "store.old" exists only while a commit swaps the stores.
//
// The synchronous operations touch only the file system; the flows that create entries and apply
// updates go through the engine client handed to them and return futures. A flow's future holds
// its result, or the first failure (the engine's EngineError, a ProjectError, or the file
// system's std::system_error), or ends cancelled when one of its engine requests was cancelled.
// Cancelling a flow's future cancels its pending engine request; the flow then cleans up as after
// any other failure. Flows run on the client's thread and need its event loop.
#include <QFuture>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/ConversionOptions.h"
#include "core/messages/ConvertReport.h"
#include "core/messages/ImportReport.h"
#include "core/messages/LineageEntry.h"
#include "core/messages/SynthPreset.h"
#include "core/messages/UpdateReport.h"
#include "kit/Model/DataEntry.h"

namespace qm::kit {

class EngineClient;

// An update built beside an entry's store, waiting to be committed or discarded.
struct StagedUpdate {
    std::string name;      // the entry being updated
    DataSource source;     // where the update's data came from
    core::UpdateReport report;
    std::filesystem::path staged;  // the entry folder's "store.new"
    std::optional<std::vector<std::string>> notes;  // the conversion's notes, when converted first
    bool partial = false;  // may be changed before the commit

    const std::filesystem::path& id() const { return staged; }
    friend bool operator==(const StagedUpdate&, const StagedUpdate&) = default;
};

// A folder of the library whose "library.json" is there but can't be read as a description: not
// an entry (nothing lists or opens it), shown apart so the user can mend or remove it.
struct DamagedEntry {
    std::string name;             // the folder's name
    std::filesystem::path file;   // its "library.json"
    std::string problem;          // "Sample’s description can’t be read: bars: expected an integer."
    std::string advice;           // what the user can do about it
    friend bool operator==(const DamagedEntry&, const DamagedEntry&) = default;
};

struct DataLibrary {
    std::filesystem::path folder;

    // The library of the home folder: its "Data".
    static DataLibrary inHome(const std::filesystem::path& home) { return DataLibrary{home / "Data"}; }

    // Not empty, no "/", neither "." nor "..".
    static bool isEntryName(std::string_view name);

    // One entry per folder whose "library.json" reads, named by its folder (a folder renamed in the
    // file manager renames its entry), sorted by name in file-browser order.
    // Unreadable entries are skipped; a library that can't be listed gives no entries.
    std::vector<DataEntry> entries() const;
    // The entry of that folder's name, or nothing (a name that isn't an entry name is not looked up).
    std::optional<DataEntry> entry(const std::string& name) const;
    // The folders whose "library.json" exists but doesn't read, sorted like the entries.
    std::vector<DamagedEntry> damagedEntries() const;
    // The folder of that name when its "library.json" exists but doesn't read; nothing otherwise.
    std::optional<DamagedEntry> damaged(const std::string& name) const;
    // root/name and root/name/store; any name is accepted.
    std::filesystem::path entryFolder(const std::string& name) const { return folder / name; }
    std::filesystem::path store(const std::string& name) const { return folder / name / "store"; }
    std::filesystem::path store(const DataEntry& entry) const { return store(entry.name); }
    // A name nothing in the library uses yet: "/" and ":" become "-", spaces and tabs trimmed,
    // leading dots dropped, "Data" when nothing is left, then "Name 2", "Name 3", … until free.
    std::string availableName(const std::string& base) const;

    // The bytes of "library.json": pretty-printed, keys sorted, "/" not escaped, no final newline.
    static std::string encode(const DataEntry& entry);
    // Writes the entry's "library.json" atomically; its folder must exist.
    void write(const DataEntry& entry) const;
    // The versions the entry's store extends; empty when nothing can be read.
    std::vector<core::LineageEntry> lineage(const std::string& name) const;
    // The entry named by each data fingerprint the library knows: every entry's data now, the
    // older versions its store extends and its data as it stood before its last update. Where two entries share a fingerprint, the one whose data
    // is that now names it, else the first in order.
    std::map<std::string, std::string> namesByFingerprint() const;
    // The last day each of those versions holds, where the library can tell it: what a person
    // knows two versions of one entry apart by.
    std::map<std::string, core::Day> lastDaysByFingerprint() const;
    // The report of the update last applied to the entry's store; nothing when none can be read.
    std::optional<core::UpdateReport> lastUpdate(const std::string& name) const;
    // Replaces the entry's source and rewrites its file. Throws ProjectError when there is no such
    // entry.
    DataEntry setSource(const DataSource& source, const std::string& name) const;
    // Hands the entry's folder to `remove` (which deletes it or moves it to the trash). Throws
    // ProjectError, calling nothing, when the name is not a plain entry name.
    void deleteEntry(const std::string& name, const std::function<void(const std::filesystem::path&)>& remove) const;

    // ---- Creating entries through the engine ----
    struct Imported {
        DataEntry entry;
        core::ImportReport report;
    };
    struct ConvertedImport {
        DataEntry entry;
        core::ConvertReport conversion;
        core::ImportReport report;
    };
    // An import-format folder.
    QFuture<Imported> importFolder(const std::filesystem::path& source, const std::string& name, EngineClient& engine,
                                   bool strict) const;
    // Per-symbol price files or futures contracts (the options tell which), converted, then imported.
    QFuture<ConvertedImport> importPerSymbolFiles(const std::filesystem::path& source, const std::string& name,
                                                  const core::ConversionOptions& options, EngineClient& engine) const;
    // Sharadar tables, converted, then imported.
    QFuture<ConvertedImport> importSharadar(const std::filesystem::path& source, const std::string& name,
                                            EngineClient& engine) const;
    QFuture<DataEntry> createSynthetic(const std::string& name, core::SynthPreset preset, EngineClient& engine) const;

    // ---- Updates ----
    // Builds the updated copy in the entry's "store.new" (an earlier staged copy is removed
    // first). Sharadar tables or per-symbol files are converted first.
    QFuture<StagedUpdate> stageUpdate(const std::string& name, const std::filesystem::path& from,
                                      std::optional<core::ConversionOptions> conversion, bool sharadar, bool partial,
                                      EngineClient& engine) const;
    // Swaps the staged store in and rewrites "library.json".
    QFuture<DataEntry> commit(const StagedUpdate& update, EngineClient& engine) const;
    // Moves the staged store into a new entry; the entry it was staged for stays as it was.
    QFuture<DataEntry> commitAsNewEntry(const StagedUpdate& update, const std::string& name,
                                        EngineClient& engine) const;
    // Removes the staged store; never fails.
    void discard(const StagedUpdate& update) const;

    friend bool operator==(const DataLibrary&, const DataLibrary&) = default;
};

}  // namespace qm::kit
