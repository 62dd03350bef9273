#pragma once
// The data library window's own words about an entry: the line under its name in the list, and
// the folder an update from a chosen folder asks for.
#include <QLocale>
#include <string>

#include "kit/Model/DataEntry.h"

namespace qm::kit {

struct DataLibraryWords {
    // "503 securities · 2004–2024 · converted": the count in the locale's grouping; the years only
    // when both the first and the last day are known (one year once); "converted" for per-symbol,
    // futures and Sharadar sources.
    static std::string summary(const DataEntry& entry, const QLocale& locale = QLocale());
    // The tip of an entry's row: its name, the summary, and the fingerprint's first eight digits,
    // the one place the list shows it ("Fingerprint 2e5c4411").
    static std::string rowTooltip(const DataEntry& entry, const QLocale& locale = QLocale());
    // What "Update from Folder…" asks for: "a folder in the Quillmar format", "a folder of
    // Sharadar’s tables", "a folder of futures contracts" or "a folder of per-symbol files".
    static std::string expectedFolder(const DataEntry& entry);
    // The update panel's title and message.
    static std::string updateTitle(const DataEntry& entry);
    static std::string updateMessage(const DataEntry& entry);
    // The partial-update checkbox: whether it can be ticked (not for intraday data), how it starts,
    // and its tooltip.
    static bool partialAllowed(const DataEntry& entry) { return !entry.barMinutes.has_value(); }
    static bool partialStartsOn(const DataEntry& entry) {
        return partialAllowed(entry) && entry.partialUpdates.value_or(false);
    }
    static std::string partialTooltip(const DataEntry& entry);
};

}  // namespace qm::kit
