#pragma once
// The texts of a library entry's detail pane: where its data came from, its update lines, the
// grid of facts with their tooltips, and the quality section's count and warnings label.
#include <QLocale>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/QualityReport.h"
#include "kit/Model/DataEntry.h"
#include "kit/Model/DataLibrary.h"

namespace qm::kit {

struct EntryFact {
    std::string label;
    std::string value;
    std::optional<std::string> tooltip;
    friend bool operator==(const EntryFact&, const EntryFact&) = default;
};

struct DataEntryFacts {
    // A time stamp: the abbreviated local date and the short time.
    static std::string stamp(TimePoint time, const QLocale& locale = QLocale());
    // A path with the user's home folder written as "~".
    static std::string shortPath(const std::string& path);

    // "Imported … from …", "Converted … from the per-symbol files in …", and so on.
    static std::string source(const DataEntry& entry, const QLocale& locale = QLocale());
    // The last update's sentence (only when the entry was updated and its report reads) and the
    // earlier versions' line (only when it has a lineage).
    static std::vector<std::string> updateLines(const DataEntry& entry, const DataLibrary& library,
                                                const QLocale& locale = QLocale());
    // "Read … again for new days".
    static std::string updateTooltip(const DataEntry& entry);
    // Every row of the facts grid but the last, "Fingerprint", whose texts are below.
    static std::vector<EntryFact> facts(const DataEntry& entry, const QLocale& locale = QLocale());
    static std::string fingerprintTooltip(const std::string& fingerprint);

    // "No findings" or "12 findings".
    static std::string findingsCount(const core::QualityReport& report, const QLocale& locale = QLocale());
    // "5 import warnings"; nothing for none.
    static std::optional<std::string> warningsLabel(int64_t warnings);
};

}  // namespace qm::kit
