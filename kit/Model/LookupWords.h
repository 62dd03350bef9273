#pragma once
// The texts of the security look-up: a security's kind as a word, its facts line, what the empty
// detail says, and the quality findings about one security with their lines.
#include <QLocale>
#include <optional>
#include <string>
#include <vector>

#include "core/assist/FoundSecurities.h"
#include "core/messages/QualityReport.h"

namespace qm::kit {

struct LookupWords {
    // Findings listed under a security; the count takes in all of them.
    static constexpr size_t listedFindings = 8;

    // "ETF" for "etf"; otherwise each word capitalised ("common stock" → "Common Stock").
    static std::string kindWord(const std::string& kind);
    // "Stock · Jan 2, 2015 to Dec 31, 2024", then " · 2,516 bars" once the history's count is known.
    static std::string factsLine(const core::FoundSecurity& security, std::optional<size_t> bars,
                                 const QLocale& locale = QLocale());
    // The empty detail's description for a search that found nothing.
    static std::string nothingFound(const std::string& query);
    // The report's findings about this security, in the report's order.
    static std::vector<core::QualityFinding> findings(const core::QualityReport& report, core::SecurityID security);
    // "1 finding", "12 findings", "1,200 findings".
    static std::string findingsCount(size_t count, const QLocale& locale = QLocale());
    // "Mar 5, 2024 · Gap in the bars: …", or without a date "Gap in the bars: …".
    static std::string findingLine(const core::QualityFinding& finding, const QLocale& locale = QLocale());
    // "’s closes from … to …" after the ticker: the chart's accessible name.
    static std::string chartName(const core::FoundSecurity& security, const QLocale& locale = QLocale());
};

}  // namespace qm::kit
