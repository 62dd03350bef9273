/*
 * Builds the phrases shown for an entry from its fields and, for the count, a locale; nothing is
 * stored or changed. The row's tip extends the summary and the update message is built around the
 * expected folder, so rewording either shared phrase changes both places.
 */
#include "kit/Model/DataLibraryWords.h"

namespace qm::kit {

std::string DataLibraryWords::summary(const DataEntry& entry, const QLocale& locale) {
    std::string out = locale.toString(qlonglong(entry.securities)).toStdString() + " securities";
    if (entry.firstDate && entry.lastDate) {
        const int first = entry.firstDate->year, last = entry.lastDate->year;
        out += " \u00B7 " + std::to_string(first);
        // Data from 2004 to 2024 reads 2004–2024, while data that starts and ends within 2024
        // reads just 2024.
        if (last != first) out += "\u2013" + std::to_string(last);
    }
    const auto kind = entry.source.kind;
    if (kind == DataSource::Kind::converted || kind == DataSource::Kind::sharadar) out += " \u00B7 converted";
    return out;
}

std::string DataLibraryWords::rowTooltip(const DataEntry& entry, const QLocale& locale) {
    std::string out = entry.name + "\n" + summary(entry, locale);
    // An entry without a fingerprint gets no third line. One shorter than eight characters is
    // shown whole, as substr stops at the end.
    if (!entry.fingerprint.empty()) out += "\nFingerprint " + entry.fingerprint.substr(0, 8);
    return out;
}

std::string DataLibraryWords::expectedFolder(const DataEntry& entry) {
    switch (entry.source.kind) {
        case DataSource::Kind::csv: return "a folder in the Quillmar format";
        case DataSource::Kind::sharadar: return "a folder of Sharadar\u2019s tables";
        case DataSource::Kind::converted:
            if (entry.source.options && entry.source.options->futures) return "a folder of futures contracts";
            return "a folder of per-symbol files";
        // Synthetic data leaves the switch and takes the general per-symbol wording below.
        case DataSource::Kind::synthetic: break;
    }
    return "a folder of per-symbol files";
}

std::string DataLibraryWords::updateTitle(const DataEntry& entry) { return "Update \u201C" + entry.name + "\u201D"; }

std::string DataLibraryWords::updateMessage(const DataEntry& entry) {
    return "Choose " + expectedFolder(entry) + " with the data\u2019s new version.";
}

std::string DataLibraryWords::partialTooltip(const DataEntry& entry) {
    if (!partialAllowed(entry)) return "Intraday data updates from a whole new export.";
    return "Lay it over the data instead of reading a whole new export. Rows for days the data has must match; a "
           "file that changes history is refused.";
}

}  // namespace qm::kit
