// The texts of a library entry's detail pane.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/io/Files.h"
#include "kit/Model/DataEntryFacts.h"
#include "support/TestLocales.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

using qmtest::english;

// Only the fields behind the always-shown rows are filled. Optional ones such as barMinutes,
// exchanges and forex stay unset, so each test adds just what it needs to its own copy.
DataEntry factsEntry() {
    DataEntry e;
    e.name = "Alpha";
    e.fingerprint = "ab12";
    e.securities = 12345;
    e.dates = 2516;
    e.bars = 1234567;
    e.actions = 3;
    e.firstDate = core::Day::fromIso("2015-01-02");
    e.lastDate = core::Day::fromIso("2024-12-31");
    return e;
}

std::vector<std::string> labels(const std::vector<EntryFact>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.label);
    return out;
}

// The pointer points into the caller's vector and is null if no row has the label. Used on a
// temporary, it is good only until the end of that full expression.
const EntryFact* row(const std::vector<EntryFact>& rows, const std::string& label) {
    for (const auto& r : rows)
        if (r.label == label) return &r;
    return nullptr;
}

TEST(DataEntryFacts, TheAlwaysShownRowsGroupCounts) {
    auto rows = DataEntryFacts::facts(factsEntry(), english);
    // Comparing the whole list fixes the order too, which the indexes below rely on.
    EXPECT_EQ(labels(rows), (std::vector<std::string>{"Securities", "Trading days", "Bars", "Corporate actions", "Dates"}));
    EXPECT_EQ(rows[0].value, "12,345");
    EXPECT_EQ(rows[2].value, "1,234,567");
    EXPECT_EQ(rows[4].value, "Jan 2, 2015 \u2013 Dec 31, 2024");
    // With one end missing the Dates row stays but shows a dash, not half a range.
    auto noEnd = factsEntry();
    noEnd.lastDate.reset();
    EXPECT_EQ(row(DataEntryFacts::facts(noEnd, english), "Dates")->value, "\u2014");
}

TEST(DataEntryFacts, OptionalRowsFollowTheirFields) {
    auto e = factsEntry();
    e.barMinutes = 1440;
    e.sessionOpen = "09:30";
    // The opening time is already set here but isn't shown until the closing time is there as
    // well.
    EXPECT_EQ(row(DataEntryFacts::facts(e, english), "Intraday")->value, "1440-minute bars");  // no grouping
    e.sessionClose = "16:00";
    EXPECT_EQ(row(DataEntryFacts::facts(e, english), "Intraday")->value, "1440-minute bars, 09:30\u201316:00");

    // The first tradable day shows only when it comes after the first day.
    for (auto [tradable, shown] : {std::pair{"2016-01-04", true}, {"2015-01-02", false}, {"2014-06-02", false}}) {
        // The entry's first day is 2015-01-02, so the three cases fall after it, on it and before
        // it; only the first gives a row.
        e.firstTradableDate = core::Day::fromIso(tradable);
        // The rows need a name here because r is read in later statements, after a temporary would
        // be gone.
        const auto rows = DataEntryFacts::facts(e, english);
        const auto* r = row(rows, "Stocks and ETFs");
        EXPECT_EQ(r != nullptr, shown) << tradable;
        if (r) { EXPECT_EQ(r->value, "From Jan 4, 2016"); }
    }

    // A list that is set but empty still gives its row, with an empty value, whereas an unset list
    // gives no row at all.
    e.exchanges = std::vector<std::string>{};
    e.currencies = std::vector<core::Currency>{*core::Currency::fromRaw("USD"), *core::Currency::fromRaw("EUR")};
    auto rows = DataEntryFacts::facts(e, english);
    ASSERT_TRUE(row(rows, "Exchanges"));
    EXPECT_EQ(row(rows, "Exchanges")->value, "");
    EXPECT_EQ(row(rows, "Currencies")->value, "USD and EUR");

    e.forex = 3;
    EXPECT_EQ(row(DataEntryFacts::facts(e, english), "Forex pairs")->value, "3, no interest rates");
    EXPECT_TRUE(row(DataEntryFacts::facts(e, english), "Forex pairs")->tooltip->starts_with("Without rates.csv"));
    // Zero rates is not the same as unset rates: the value goes from "no interest rates" to "0
    // interest rates" and the tooltip changes with it.
    e.rates = 0;
    EXPECT_EQ(row(DataEntryFacts::facts(e, english), "Forex pairs")->value, "3, 0 interest rates");
    EXPECT_TRUE(row(DataEntryFacts::facts(e, english), "Forex pairs")->tooltip->starts_with("Pairs earn or pay carry"));
}

TEST(DataEntryFacts, SourceSentencesAndTooltips) {
    auto e = factsEntry();
    e.source = DataSource::sharadar("/data/sf1");
    // Only the start and end of the sentence are checked; what stands between them is left open.
    EXPECT_TRUE(DataEntryFacts::source(e, english).starts_with("Converted "));
    EXPECT_TRUE(DataEntryFacts::source(e, english).ends_with(" from the Sharadar tables in /data/sf1"));
    e.source = DataSource::converted("/data/files", std::nullopt);
    EXPECT_TRUE(DataEntryFacts::source(e, english).ends_with(" from the per-symbol files in /data/files"));
    e.source = DataSource::synthetic(core::SynthPreset::sample);
    EXPECT_TRUE(DataEntryFacts::source(e, english).starts_with("Synthetic sample data, generated "));
    EXPECT_EQ(DataEntryFacts::updateTooltip(e), "Read the source again for new days");
    // The path is built from the current home folder so that the shortening to ~ can be checked on
    // whichever machine runs the test.
    e.source = DataSource::csv(QDir::homePath().toStdString() + "/prices");
    EXPECT_EQ(DataEntryFacts::updateTooltip(e), "Read ~/prices again for new days");
}

TEST(DataEntryFacts, UpdateLinesNeedTheirFiles) {
    QTemporaryDir dir;
    auto library = DataLibrary::inHome(fs::path(dir.path().toStdString()));
    auto e = factsEntry();
    // Setting the update time makes the entry count as updated, yet without a report or lineage in
    // its store there is still nothing to say.
    e.updated = e.created;
    fs::create_directories(library.store(e.name));
    EXPECT_TRUE(DataEntryFacts::updateLines(e, library, english).empty());  // no report, no lineage
    // Two earlier versions are listed, through 2023-05-01 and 2021-02-01, but they make one line
    // that names only the one reaching furthest back.
    core::writeFileAtomically(library.store(e.name) / "lineage.json",
                              R"({"extends":[{"fingerprint":"b","through":"2023-05-01"},{"fingerprint":"a","through":"2021-02-01"}]})");
    auto lines = DataEntryFacts::updateLines(e, library, english);
    // This has to stop the test on failure, since back() on an empty vector is undefined.
    ASSERT_EQ(lines.size(), 1u);  // updated, but no update report to tell what it added
    EXPECT_EQ(lines.back(), "Runs made on its earlier versions, back to the one ending Feb 1, 2021, reproduce on it.");
}

TEST(DataEntryFacts, QualityCountsAndWarnings) {
    core::QualityReport report;
    EXPECT_EQ(DataEntryFacts::findingsCount(report, english), "No findings");
    report.total = 1;
    // One finding, as the look-up counts one.
    EXPECT_EQ(DataEntryFacts::findingsCount(report, english), "1 finding");
    report.total = 12000;
    EXPECT_EQ(DataEntryFacts::findingsCount(report, english), "12,000 findings");
    // No warnings means no label at all, unlike findings, which say so in words.
    EXPECT_EQ(DataEntryFacts::warningsLabel(0), std::nullopt);
    EXPECT_EQ(DataEntryFacts::warningsLabel(1), std::optional<std::string>("1 import warning"));
    // This count is not grouped, unlike the 12,000 findings above: warningsLabel takes no locale.
    EXPECT_EQ(DataEntryFacts::warningsLabel(12345), std::optional<std::string>("12345 import warnings"));
}

}  // namespace
