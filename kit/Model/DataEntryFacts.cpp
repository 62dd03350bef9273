/*
 * Builds the texts that describe a library entry. Most functions are pure formatting of a
 * DataEntry or a report with the caller's locale; updateLines() also reads the update report and
 * lineage from disk through the DataLibrary it is given. Optional fields decide which rows and
 * lines appear, so a fact the entry does not record is mostly left out rather than shown as zero.
 */
#include "kit/Model/DataEntryFacts.h"

#include <QDateTime>
#include <QDir>
#include <QStringList>
#include <algorithm>

#include "kit/Design/DateText.h"
#include "kit/Model/UpdateWords.h"

namespace qm::kit {

namespace {

// The cast picks one QLocale overload whatever type int64_t is on the platform.
std::string groupedCount(int64_t n, const QLocale& locale) {
    return locale.toString(static_cast<qlonglong>(n)).toStdString();
}

// The locale supplies the separators and the final joining word, so items are not joined by hand.
std::string joinedList(const std::vector<std::string>& items, const QLocale& locale) {
    QStringList list;
    for (const auto& i : items) list << QString::fromStdString(i);
    return locale.createSeparatedList(list).toStdString();
}

}  // namespace

std::string DataEntryFacts::stamp(TimePoint time, const QLocale& locale) {
    return DateText::formatted(time, locale);
}

std::string DataEntryFacts::shortPath(const std::string& path) {
    const std::string home = QDir::homePath().toStdString();
    // The slash after the home path matters: with a home of /home/u, the path /home/u/data becomes
    // ~/data, but /home/u2/data is left alone. A home of "/" is excluded so that the root is not
    // shown as "~".
    if (!home.empty() && home != "/" && (path == home || path.starts_with(home + "/")))
        return "~" + path.substr(home.size());
    return path;
}

std::string DataEntryFacts::source(const DataEntry& entry, const QLocale& locale) {
    const std::string when = stamp(entry.created, locale);
    const std::string& path = entry.source.path;
    // Synthetic data has no path to name, so it leaves the switch for the last return. With no
    // default case, a compiler can warn when a new kind is not handled here.
    switch (entry.source.kind) {
        case DataSource::Kind::csv: return "Imported " + when + " from " + path;
        case DataSource::Kind::converted: return "Converted " + when + " from the per-symbol files in " + path;
        case DataSource::Kind::sharadar: return "Converted " + when + " from the Sharadar tables in " + path;
        case DataSource::Kind::synthetic: break;
    }
    return "Synthetic sample data, generated " + when;
}

// Returns zero, one or two lines, the update line first. The two parts are independent: an
// unreadable report drops only its own line.
std::vector<std::string> DataEntryFacts::updateLines(const DataEntry& entry, const DataLibrary& library,
                                                     const QLocale& locale) {
    std::vector<std::string> lines;
    auto dayWords = [&locale](const core::Day& d) { return DateText::day(d, locale); };
    if (entry.updated)
        if (auto report = library.lastUpdate(entry.name))
            lines.push_back("Updated " + stamp(*entry.updated, locale) + ". " +
                            UpdateWords::added(report->diff, dayWords, locale));
    auto lineage = library.lineage(entry.name);
    if (!lineage.empty()) {
        // Searches for the earliest last day instead of trusting the order of the lineage. The
        // emptiness check above is needed, since min_element would return the end iterator for an
        // empty list.
        auto earliest = std::min_element(lineage.begin(), lineage.end(),
                                         [](const auto& a, const auto& b) { return a.through < b.through; });
        lines.push_back("Runs made on its earlier versions, back to the one ending " +
                        DateText::day(earliest->through, locale) + ", reproduce on it.");
    }
    return lines;
}

// Synthetic entries get neutral words in place of a path; for others the home folder is shortened
// to keep the tooltip brief.
std::string DataEntryFacts::updateTooltip(const DataEntry& entry) {
    const std::string where = entry.source.isSynthetic() ? "the source" : shortPath(entry.source.path);
    return "Read " + where + " again for new days";
}

// Rows are pushed in the order they are returned, so moving a block moves its row. The first
// three, corporate actions and dates are there for every entry; the others depend on optional
// fields.
std::vector<EntryFact> DataEntryFacts::facts(const DataEntry& e, const QLocale& locale) {
    std::vector<EntryFact> rows;
    rows.push_back({"Securities", groupedCount(e.securities, locale), std::nullopt});
    rows.push_back({"Trading days", groupedCount(e.dates, locale), std::nullopt});
    rows.push_back({"Bars", groupedCount(e.bars, locale), std::nullopt});
    if (e.barMinutes) {
        std::string value = std::to_string(*e.barMinutes) + "-minute bars";
        // Hours need both ends: 5 minutes with 09:30 and 16:00 gives "5-minute bars, 09:30–16:00",
        // while a single end gives just "5-minute bars".
        if (e.sessionOpen && e.sessionClose) value += ", " + *e.sessionOpen + "\u2013" + *e.sessionClose;
        rows.push_back({"Intraday", value,
                        "Hours are the exchange\u2019s local time. Half days and other short sessions keep their own "
                        "hours; lookbacks count bars."});
    }
    rows.push_back({"Corporate actions", groupedCount(e.actions, locale), std::nullopt});
    // The row stays even when no range can be formed, with a dash as its value.
    rows.push_back({"Dates", DateText::range(e.firstDate, e.lastDate, locale).value_or("\u2014"), std::nullopt});
    // Strictly earlier only: when both dates are equal there are no index-only days to explain,
    // and a missing date leaves nothing to compare.
    if (e.firstDate && e.firstTradableDate && *e.firstDate < *e.firstTradableDate) {
        const std::string from = DateText::day(*e.firstTradableDate, locale);
        rows.push_back({"Stocks and ETFs", "From " + from,
                        "The earlier days hold only index bars. Runs start on " + from +
                            " at the earliest, the first day a stock or ETF trades."});
    }
    if (e.exchanges)
        rows.push_back({"Exchanges", joinedList(*e.exchanges, locale),
                        "Each exchange trades on its own days; a run is on the days of the exchanges its strategies "
                        "can hold."});
    if (e.currencies) {
        std::vector<std::string> codes;
        for (const auto& c : *e.currencies) codes.push_back(c.rawValue());
        rows.push_back({"Currencies", joinedList(codes, locale),
                        "The currencies its securities are priced in or its forex pairs name. An account in one "
                        "converts the others at the pairs\u2019 rates."});
    }
    if (e.forex) {
        // Tests whether a rate count is recorded, not whether it is above zero; a recorded 0
        // therefore reads "0 interest rates" and takes this branch.
        if (e.rates)
            rows.push_back({"Forex pairs",
                            groupedCount(*e.forex, locale) + ", " + groupedCount(*e.rates, locale) + " interest rates",
                            "Pairs earn or pay carry from each currency\u2019s interest rate in rates.csv."});
        else
            rows.push_back({"Forex pairs", groupedCount(*e.forex, locale) + ", no interest rates",
                            "Without rates.csv, pairs earn and pay no carry, and their trades are flagged."});
    }
    return rows;
}

std::string DataEntryFacts::fingerprintTooltip(const std::string& fingerprint) {
    return "SHA-256 of the market data, " + fingerprint + ". Every run records the fingerprint it ran on.";
}

std::string DataEntryFacts::findingsCount(const core::QualityReport& report, const QLocale& locale) {
    // Zero and one are handled apart because their wording differs; larger totals are grouped by
    // the locale, so 1200 reads "1,200 findings" in US English.
    if (report.total == 0) return "No findings";
    return report.total == 1 ? std::string("1 finding") : groupedCount(report.total, locale) + " findings";
}

std::optional<std::string> DataEntryFacts::warningsLabel(int64_t warnings) {
    // Negative counts are treated like zero, so the caller can hide the label by the empty result
    // alone.
    if (warnings < 1) return std::nullopt;
    return warnings == 1 ? std::string("1 import warning") : std::to_string(warnings) + " import warnings";
}

}  // namespace qm::kit
