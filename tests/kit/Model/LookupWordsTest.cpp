// The look-up's words: kinds, the facts line, the empty detail, and a security's findings.
#include <gtest/gtest.h>

#include "kit/Model/DataAge.h"
#include "kit/Model/LookupWords.h"
#include "support/TestLocales.h"

using namespace qm;
using kit::LookupWords;

namespace {

using qmtest::english;

// Builds one finding from literals. A null `date` or an empty `security` leaves that field as the
// struct's own default, which is how the tests make findings that belong to no security or carry
// no day.
core::QualityFinding finding(const char* code, std::optional<int64_t> security, const char* date, const char* message) {
    core::QualityFinding f;
    f.code = code;
    if (security) f.security = core::SecurityID{*security};
    if (date) f.date = core::Day::fromIso(date);
    f.message = message;
    return f;
}

}  // namespace

TEST(LookupWords, KindWords) {
    // Each word gets a capital and the rest goes to lower case, so "INDEX" gives "Index", while
    // "etf" is written in full capitals. An empty kind stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"etf", "ETF"}, {"stock", "Stock"}, {"common stock", "Common Stock"}, {"INDEX", "Index"}, {"", ""}};
    for (const auto& [kind, word] : cases) EXPECT_EQ(LookupWords::kindWord(kind), word) << kind;
}

TEST(LookupWords, FactsLineCountsBarsOnceKnown) {
    core::FoundSecurity s{core::SecurityID{7}, "SYNA", "Synthetic A", "etf", *core::Day::fromIso("2015-01-02"),
                          *core::Day::fromIso("2024-12-31")};
    // Without a count the line ends after the dates, with no dangling separator.
    EXPECT_EQ(LookupWords::factsLine(s, std::nullopt, english), "ETF \u00B7 Jan 2, 2015 to Dec 31, 2024");
    EXPECT_EQ(LookupWords::factsLine(s, 2516, english), "ETF \u00B7 Jan 2, 2015 to Dec 31, 2024 \u00B7 2,516 bars");
    // Zero is a known count, unlike std::nullopt, so it is written out.
    EXPECT_EQ(LookupWords::factsLine(s, 0, english), "ETF \u00B7 Jan 2, 2015 to Dec 31, 2024 \u00B7 0 bars");
    EXPECT_EQ(LookupWords::chartName(s, english), "SYNA\u2019s closes from Jan 2, 2015 to Dec 31, 2024");
}

TEST(LookupWords, NothingFoundTellsAnEmptyQueryFromSpaces) {
    EXPECT_EQ(LookupWords::nothingFound(""), "The data holds no securities.");
    // The query isn't trimmed: two spaces are quoted back as typed, and only a query of length
    // zero gets the sentence about empty data.
    EXPECT_EQ(LookupWords::nothingFound("  "), "Nothing in the data matches \u201C  \u201D.");
    EXPECT_EQ(LookupWords::nothingFound("zzz"), "Nothing in the data matches \u201Czzz\u201D.");
}

TEST(LookupWords, FindingsAreTheSecuritysOwnInTheReportsOrder) {
    core::QualityReport report;
    report.findings = {finding("gap", 3, "2024-03-05", "first"), finding("gap", 4, "2024-03-06", "other"),
                       finding("stale", std::nullopt, nullptr, "no security"), finding("zero_volume", 3, nullptr, "second")};
    // Of the four findings two carry security 3. The one for security 4 and the one with no
    // security must both drop out.
    const auto mine = LookupWords::findings(report, core::SecurityID{3});
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].message, "first");
    EXPECT_EQ(mine[1].message, "second");
    EXPECT_EQ(LookupWords::findingsCount(1), "1 finding");
    EXPECT_EQ(LookupWords::findingsCount(12), "12 findings");
    EXPECT_EQ(LookupWords::findingsCount(1200, english), "1,200 findings");
    const std::string title = kit::QualityFindingInfo::of("gap").title;
    EXPECT_EQ(LookupWords::findingLine(mine[0], english), "Mar 5, 2024 \u00B7 " + title + ": first");
    // A code with no known title stands for itself, and a finding without a day starts directly
    // with the title part.
    EXPECT_EQ(LookupWords::findingLine(finding("not_a_code", 3, nullptr, "x"), english), "not_a_code: x");
    // The engine's sentence writes its days as the line's own day is written.
    EXPECT_EQ(LookupWords::findingLine(finding("gap", 3, "2017-10-12", "GUX has no bars on 8 trading days from 2017-10-12."),
                                       english),
              "Oct 12, 2017 \u00B7 " + title + ": GUX has no bars on 8 trading days from Oct 12, 2017.");
}
