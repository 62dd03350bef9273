#pragma once
// Whether a result was made on the data the project has open now, behind the same lockbox cut-off;
// when not, how the data differs and the sentence of the result's data banner.
#include <optional>
#include <string>

#include <QLocale>

#include "core/messages/LockboxStamp.h"
#include "core/messages/OpenInfo.h"
#include "core/run/RunManifest.h"

namespace qm::kit {

struct DataMismatch {
    std::string run;      // the fingerprint the result was made on
    std::string current;  // the open data's fingerprint
    bool lockboxMoved = false;
    std::optional<core::Day> runCutoff;
    std::optional<core::Day> currentCutoff;
    std::optional<core::Day> updatedThrough;  // the open data is a later update of the run's
    std::optional<core::Day> currentLast;
    // The data library's names of the two, when the open data is an entry of a library: the
    // entry the result's data is (nothing when none is, as after its removal) and the open one.
    std::optional<std::string> runName;
    std::optional<std::string> currentName;
    // The result's data is the open entry as it stood before its last update, one that changed
    // history already held (from `historyChangedFrom`, when the update says).
    bool beforeLastUpdate = false;
    std::optional<core::Day> historyChangedFrom;

    // What the banner calls the result and what brings it to the project's data: a run is re-run;
    // a live account's replay is brought there by updating the account.
    std::string subject = "run";
    std::string again = "Re-run";

    bool isUpdate() const { return updatedThrough.has_value(); }
    // Whether the update's new days are open to a result made again: not when the data the
    // project shows ends on or before the day the result's data ran to, as behind a sealed lockbox
    // whose cut-off lies before the update's first new day. A result made again there sees the
    // days this one saw, so its banner says only that the data differs.
    bool showsNewDays() const { return updatedThrough && (!currentLast || *currentLast > *updatedThrough); }

    static std::optional<DataMismatch> of(const std::string& fingerprint, const std::optional<core::LockboxStamp>& lockbox,
                                          const std::optional<core::OpenInfo>& open);
    static std::optional<DataMismatch> of(const core::RunManifest& manifest, const std::optional<core::OpenInfo>& open) {
        return of(manifest.dataFingerprint, manifest.lockbox, open);
    }
    // Fingerprints only.
    static std::optional<DataMismatch> of(const std::string& run, const std::optional<std::string>& current);

    // The banner's sentence; dates as "Mar 5, 2024" in the given locale's words.
    std::string message(const std::string& subject, const std::string& again, const QLocale& locale = QLocale()) const;
    std::string message(const QLocale& locale = QLocale()) const { return message(subject, again, locale); }

    friend bool operator==(const DataMismatch&, const DataMismatch&) = default;
};

}  // namespace qm::kit
