/*
 * Compares the data a result was made on with the data open now and words the difference.
 * Fingerprints are compared first: equal ones leave only the lockbox cut-off to differ, while
 * unequal ones lead to a search for an update and then for names in the data library. What is
 * found is stored as optional fields, and message picks its sentence by which of them are set, the
 * most specific first.
 */
#include "kit/Results/DataMismatch.h"

#include <filesystem>

#include "kit/Design/DateText.h"
#include "kit/Model/DataLibrary.h"

namespace qm::kit {

namespace {

// An open store lies in its library entry's folder ("<library>/<name>/store"): names the open
// entry, and the entry whose data has the result's fingerprint.
void nameEntries(DataMismatch& m, const std::string& store) {
    const std::filesystem::path path(store);
    // A relative path can't be traced to a library folder, so the names stay unset and the banner
    // speaks of other data.
    if (store.empty() || !path.is_absolute()) return;
    // For "/lib/prices/store" the entry folder is "/lib/prices", the library "/lib" and the
    // entry's name "prices".
    const std::filesystem::path entryFolder = path.parent_path();
    const DataLibrary library{entryFolder.parent_path()};
    const auto open = library.entry(entryFolder.filename().string());
    // The folder alone proves nothing: the entry must also carry the open data's fingerprint, or
    // the banner could name the wrong data.
    if (!open || open->fingerprint != m.current) return;
    // Once this is set, message takes a missing runName to mean that the library was searched and
    // no longer holds the result's data.
    m.currentName = open->name;
    for (const auto& entry : library.entries())
        if (entry.fingerprint == m.run) {
            m.runName = entry.name;
            return;
        }
    // Tried only after the search for an entry that holds the result's data now; such an entry is
    // the better name, as its data can still be opened.
    if (auto last = library.lastUpdate(open->name); last && last->diff.old.fingerprint == m.run) {
        m.runName = open->name;
        m.beforeLastUpdate = true;
        m.historyChangedFrom = last->diff.historyChangedFrom;
    }
}

}  // namespace

std::optional<DataMismatch> DataMismatch::of(const std::string& fingerprint,
                                             const std::optional<core::LockboxStamp>& lockbox,
                                             const std::optional<core::OpenInfo>& open) {
    if (!open) return std::nullopt;
    DataMismatch m;
    m.run = fingerprint;
    m.current = open->fingerprint;
    if (fingerprint == open->fingerprint) {
        // No lockbox and a lockbox without a cut-off both come out as none, so they count as
        // equal.
        const auto runCut = lockbox ? lockbox->cutoff() : std::nullopt;
        const auto openCut = open->lockbox ? open->lockbox->cutoff() : std::nullopt;
        if (runCut == openCut) return std::nullopt;
        m.lockboxMoved = true;
        m.runCutoff = runCut;
        m.currentCutoff = openCut;
        return m;
    }
    if (auto entry = open->extendsFingerprint(fingerprint)) m.updatedThrough = entry->through;
    m.currentLast = open->lastDate;
    // Needs updatedThrough and currentLast set first. The library is read only when the sentence
    // about new days won't be used, since that one names no entry. With an update from March 5 and
    // shown data that also ends March 5, names are looked up.
    if (!m.showsNewDays()) nameEntries(m, open->store);
    return m;
}

// Sets neither dates nor names, so message falls through to its general sentence.
std::optional<DataMismatch> DataMismatch::of(const std::string& run, const std::optional<std::string>& current) {
    if (!current || *current == run) return std::nullopt;
    DataMismatch m;
    m.run = run;
    m.current = *current;
    return m;
}

// The parameters hide the fields of the same names, so the wording is the caller's; the shorter
// overload passes the fields.
std::string DataMismatch::message(const std::string& subject, const std::string& again, const QLocale& locale) const {
    auto D = [&](const core::Day& d) {
        return DateText::day(d, locale);
    };
    const std::string project = "project\u2019s";
    const std::string s = "This " + subject;
    if (showsNewDays()) {
        std::string out = s + " used the " + project + " data as it stood on " + D(*updatedThrough) + ", before its last update.";
        if (currentLast) out += " The data now runs to " + D(*currentLast) + ".";
        return out + " " + again + " to include the new days.";
    }
    // Differing cut-offs mean that at least one is set, so for a mismatch made by of one of these
    // three sentences is returned.
    if (lockboxMoved) {
        if (runCutoff && currentCutoff)
            return s + " saw data through " + D(*runCutoff) + "; the lockbox now lets data through " + D(*currentCutoff) +
                   ". " + again + " to compare like with like.";
        if (runCutoff)
            return s + " was made behind the lockbox, on data through " + D(*runCutoff) + ". The lockbox is open now. " +
                   again + " to compare like with like.";
        if (currentCutoff)
            return s + " saw the data the lockbox now holds back: the " + project + " data now ends " + D(*currentCutoff) +
                   ". " + again + " to compare like with like.";
    }
    // The name is tested too, as the sentence is built on it.
    if (beforeLastUpdate && runName) {
        std::string out = s + " used \u201c" + *runName + "\u201d as it stood before its last update";
        if (historyChangedFrom) out += ", which changed its history from " + D(*historyChangedFrom);
        return out + ". " + again + " to compare like with like.";
    }
    // Data is named by its library entry; its fingerprint is no name for a reader.
    const std::string used = runName ? " used \u201c" + *runName + "\u201d"
                                     : currentName ? " used data that is no longer in the library" : " used other data";
    const std::string now = currentName ? " (\u201c" + *currentName + "\u201d)" : "";
    return s + used + ", not the " + project + " data now" + now + ". " + again + " to compare like with like.";
}

}  // namespace qm::kit
