/*
 * Words what a look-up shows about a security and about its quality findings. Days go through
 * DateText and counts through the caller's locale, while the words around them are fixed English.
 * The functions keep no state: findings picks one security's entries from a report, and
 * findingLine then words a single entry.
 */
#include "kit/Model/LookupWords.h"

#include <QString>

#include "kit/Design/DateText.h"
#include "kit/Model/DataAge.h"

namespace qm::kit {

std::string LookupWords::kindWord(const std::string& kind) {
    // Without this case the loop below would give "Etf".
    if (kind == "etf") return "ETF";
    // Unicode-aware: each word's first letter upper-cased, the others lower-cased.
    QString text = QString::fromStdString(kind).toLower();
    // True at the beginning and after each space, so only whitespace opens a new word: "large-cap
    // fund" becomes "Large-cap Fund".
    bool start = true;
    for (auto& c : text) {
        if (c.isSpace()) {
            start = true;
        } else if (start) {
            c = c.toUpper();
            start = false;
        }
    }
    return text.toStdString();
}

std::string LookupWords::factsLine(const core::FoundSecurity& security, std::optional<size_t> bars, const QLocale& locale) {
    std::string line = kindWord(security.kind) + " \u00B7 " + DateText::day(security.first, locale) + " to " +
                       DateText::day(security.last, locale);
    // Only an absent count drops this part; a known count of zero is still shown.
    if (bars) line += " \u00B7 " + locale.toString(qulonglong(*bars)).toStdString() + " bars";
    return line;
}

std::string LookupWords::nothingFound(const std::string& query) {
    if (query.empty()) return "The data holds no securities.";
    return "Nothing in the data matches \u201C" + query + "\u201D.";
}

std::vector<core::QualityFinding> LookupWords::findings(const core::QualityReport& report, core::SecurityID security) {
    std::vector<core::QualityFinding> out;
    // A finding that names no security is left out, whichever security is asked for.
    for (const auto& f : report.findings)
        if (f.security && *f.security == security) out.push_back(f);
    return out;
}

std::string LookupWords::findingsCount(size_t count, const QLocale& locale) {
    // Zero takes the plural, "0 findings".
    return count == 1 ? std::string("1 finding") : locale.toString(qulonglong(count)).toStdString() + " findings";
}

std::string LookupWords::findingLine(const core::QualityFinding& finding, const QLocale& locale) {
    const std::string said = QualityFindingInfo::of(finding.code).title + ": " + DateText::isoDays(finding.message, locale);
    return finding.date ? DateText::day(*finding.date, locale) + " \u00B7 " + said : said;
}

std::string LookupWords::chartName(const core::FoundSecurity& security, const QLocale& locale) {
    return security.ticker + "\u2019s closes from " + DateText::day(security.first, locale) + " to " +
           DateText::day(security.last, locale);
}

}  // namespace qm::kit
