/*
 * Checks the sentences that describe a run's warnings, provenance and script. Small values are
 * handed straight to the text functions, while provenance gathers a whole run folder into rows,
 * which are read by position in one test and by label in another. The tests whose expected text
 * holds dates or grouped numbers set the US English default locale first; the setting is
 * process-wide and isn't put back.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "kit/Results/AssumptionsTexts.h"

using namespace qm::kit;

TEST(AssumptionsTexts, WarningsSubtitleAndTitles) {
    // n is the number of warnings and k the number of kinds. A single warning leaves its kind
    // unsaid, and one kind is spelled out as a word.
    struct Case { size_t n, k; const char* want; };
    for (const Case& c : {Case{0, 0, "Nothing the engine flagged"}, Case{1, 1, "1 warning"},
                          Case{12, 1, "12 warnings of one kind"}, Case{5, 2, "5 warnings of 2 kinds"}})
        EXPECT_EQ(AssumptionsTexts::warningsSubtitle(c.n, c.k), c.want);
    // The expected titles are the engine's codes with spaces for underscores and a capital on the
    // first letter only.
    EXPECT_EQ(AssumptionsTexts::warningTitle("SYMBOL_STARTS_LATE"), "Symbol starts late");
    EXPECT_EQ(AssumptionsTexts::warningTitle("BENCHMARK_UNAVAILABLE"), "Benchmark unavailable");
}

TEST(AssumptionsTexts, WarningLines) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qm::core::RunFolder run;
    qm::core::SecurityInfo s;
    s.id = qm::core::SecurityID{5};
    // The ticker changes from OLD to NEW on Jan 1, 2021, and NEW has no end. A warning dated Mar
    // 2, 2020 must therefore show OLD, the ticker of its own day, not the latest one.
    s.tickers = {{"OLD", qm::core::Day{2000, 1, 1}, qm::core::Day{2021, 1, 1}}, {"NEW", qm::core::Day{2021, 1, 1}, std::nullopt}};
    run.symbols = {s};
    qm::core::RunWarning w{"SYMBOL_STARTS_LATE", qm::core::Day{2020, 3, 2}, qm::core::SecurityID{5}, "Data starts late."};
    EXPECT_EQ(AssumptionsTexts::warningLine(w, run), "Mar 2, 2020  \u00B7  OLD  \u00B7  Data starts late.");
    w.date.reset();  // no day: the last ticker
    EXPECT_EQ(AssumptionsTexts::warningLine(w, run), "NEW  \u00B7  Data starts late.");
    // No symbol in the run has this id, so the line falls back to the number itself.
    w.security = qm::core::SecurityID{1042};
    EXPECT_EQ(AssumptionsTexts::warningLine(w, run), "#1042  \u00B7  Data starts late.");
    // The engine's own days in its sentence read as the day in front of it.
    w = {"SYMBOL_STARTS_LATE", qm::core::Day{2016, 1, 4}, qm::core::SecurityID{5},
         "data for OLD begins on 2016-01-04, after the period’s start"};
    EXPECT_EQ(AssumptionsTexts::warningLine(w, run),
              "Jan 4, 2016  \u00B7  OLD  \u00B7  data for OLD begins on Jan 4, 2016, after the period’s start");
}

TEST(AssumptionsTexts, ProvenanceRows) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // No map and an empty map are different facts: the first means the run had no script to
    // declare parameters, the second that none were declared.
    EXPECT_EQ(AssumptionsTexts::paramsText(std::nullopt), "None: a run from a signals directory");
    EXPECT_EQ(AssumptionsTexts::paramsText(std::map<std::string, double>{}), "None declared");
    // The order is that of std::map, by character code, so the capital T of Threshold comes before
    // fast. The values show the number format: 1000 is grouped and a third stops at 0.333333.
    EXPECT_EQ(AssumptionsTexts::paramsText(std::map<std::string, double>{{"slow", 1000}, {"fast", 10}, {"Threshold", 0.25}, {"x", 1.0 / 3}}),
              "Threshold = 0.25, fast = 10, slow = 1,000, x = 0.333333");
    qm::core::RunFolder run;
    run.manifest.dataFingerprint = "fp-1";
    run.manifest.configHash = "cfg";
    // The last argument is the fingerprint of the data the project uses now. It equals the run's
    // own, so row 2 says the data is the same.
    const auto rows = AssumptionsTexts::provenance(run, "/p/runs/r", std::string("fp-1"));
    // Stops the test here if rows are missing, since the checks go up to index 5.
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows[1].hash, "fp-1");
    EXPECT_EQ(rows[2].value, "The same data the project uses now");
    EXPECT_EQ(rows[2].status, AssumptionsTexts::ProvenanceRow::Status::same);
    // Data no library entry holds is said to be so; no fingerprint is shown, the tooltips carry it.
    const auto unnamed = AssumptionsTexts::provenance(run, "/p", std::string("0123456789"));
    EXPECT_EQ(unnamed[1].value, "Not in the library");
    EXPECT_EQ(unnamed[1].hash, "fp-1");
    EXPECT_EQ(unnamed[1].help, "No entry of the data library holds this data now.");
    EXPECT_EQ(unnamed[2].value, "Not the project\u2019s data now");
    EXPECT_EQ(unnamed[2].status, AssumptionsTexts::ProvenanceRow::Status::other);
    EXPECT_EQ(unnamed[2].help, "The project\u2019s data now is in no entry of the data library.\n"
                               "Its data fingerprint: 0123456789");
    // With no fingerprint to compare against, the row stays and says why there is no verdict.
    EXPECT_EQ(AssumptionsTexts::provenance(run, "/p", std::nullopt)[2].value, "No data open to compare with");
    // Data the library knows is named by its entry; the fingerprint stays the hash to copy.
    const std::map<std::string, std::string> names{{"fp-1", "Daily US"}, {"0123456789", "Weekly"}};
    // The map goes from fingerprint to library entry. Both fingerprints are in it, so the run's
    // data and the project's are each shown by name, and row 1 no longer needs its help text.
    const auto namedRows = AssumptionsTexts::provenance(run, "/p", std::string("0123456789"), names);
    EXPECT_EQ(namedRows[1].value, "Daily US");
    EXPECT_EQ(namedRows[1].hash, "fp-1");
    EXPECT_EQ(namedRows[2].value, "Not the project\u2019s data now (\u201cWeekly\u201d)");
    EXPECT_EQ(namedRows[2].help, "The project\u2019s data now: \u201cWeekly\u201d\nIts data fingerprint: 0123456789");
    EXPECT_TRUE(namedRows[1].help.empty());
    // Back to the first rows: only a fingerprint and a config hash were set on this run, so both
    // rows give the sentence paramsText has for a missing map.
    EXPECT_EQ(rows[4].value, "None: a run from a signals directory");
    EXPECT_EQ(rows[5].value, "None: a run from a signals directory");
}

TEST(AssumptionsTexts, ScriptLines) {
    // A final newline ends the last line and doesn't start a fourth, so both spellings give 3
    // lines. It is also dropped from code, which keeps the text and its column of numbers at the
    // same height.
    const auto a = AssumptionsTexts::scriptLines("a\nb\nc\n");
    const auto b = AssumptionsTexts::scriptLines("a\nb\nc");
    EXPECT_EQ(a.count, 3u);
    EXPECT_EQ(a.code, "a\nb\nc");
    EXPECT_EQ(a.numbers, "1\n2\n3");
    EXPECT_EQ(b.count, a.count);
    EXPECT_EQ(b.code, a.code);
    EXPECT_EQ(a.header(), "3 lines, exactly as run");
    const auto empty = AssumptionsTexts::scriptLines("");
    EXPECT_EQ(empty.count, 0u);
    // The count is 0, but the number column still has one row.
    EXPECT_EQ(empty.numbers, "1");
    EXPECT_EQ(empty.header(), "0 lines, exactly as run");
    EXPECT_EQ(AssumptionsTexts::scriptLines("x").header(), "1 line, exactly as run");
    EXPECT_EQ(AssumptionsTexts::scriptLines("\n\n").count, 2u);  // two empty lines
}

TEST(AssumptionsTexts, ProvenanceEngineMoneyAndFolder) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    using qm::core::Money;
    using qm::core::Ppm;
    qm::core::RunFolder run;
    run.manifest.engineVersion = "1.4.0";
    run.manifest.protocolVersion = 1;
    run.manifest.languageVersion = 1;
    // Looks a row up by its label, so these checks hold if rows are added or moved. A missing
    // label gives "(no row)", which shows up plainly in a failed comparison.
    auto valueOf = [](const std::vector<AssumptionsTexts::ProvenanceRow>& rows, const std::string& label) {
        for (const auto& r : rows)
            if (r.label == label) return r.value;
        return std::string("(no row)");
    };
    auto rows = AssumptionsTexts::provenance(run, "/elsewhere/runs/r", std::nullopt);
    EXPECT_EQ(valueOf(rows, "Engine"), "Quillmar 1.4.0 \u00B7 protocol 1 \u00B7 language 1");
    // Nothing about money or account has been set yet, so this and the next checks pin what a run
    // folder shows by default.
    EXPECT_EQ(valueOf(rows, "Initial cash"), "$100,000");
    EXPECT_EQ(valueOf(rows, "Account"), "Cash: no borrowing, no shorts");
    EXPECT_EQ(valueOf(rows, "Commission"), "None");
    EXPECT_EQ(valueOf(rows, "Slippage"), "None");
    EXPECT_EQ(valueOf(rows, "Benchmark"), "None");
    EXPECT_EQ(valueOf(rows, "Folder"), "/elsewhere/runs/r");

    qm::core::MarginConfig margins;
    // Overrides one rate only: the initial margin goes from 50% to 40% while maintenance stays at
    // 25%.
    margins.initialLong = Ppm{400'000};
    EXPECT_EQ(AssumptionsTexts::accountText(qm::core::Account::regT()), "Reg T margin: 50% initial, 25% maintenance");
    EXPECT_EQ(AssumptionsTexts::accountText(qm::core::Account::regT(margins)), "Reg T margin: 40% initial, 25% maintenance");

    const auto usd = qm::core::Currency::usd();
    qm::core::Commission c;
    EXPECT_EQ(AssumptionsTexts::commissionText(c, usd), "None");
    // A commission part of zero reads like one that isn't set. The parts are then added to the
    // same object, so the last text has both: 5'000 micros is $0.005 a share and 1'000'000 is the
    // $1.00 minimum.
    c.perTrade = Money{0};
    EXPECT_EQ(AssumptionsTexts::commissionText(c, usd), "None");
    c.min = Money{1'000'000};
    EXPECT_EQ(AssumptionsTexts::commissionText(c, usd), "at least $1.00");
    c.perShare = Money{5'000};
    EXPECT_EQ(AssumptionsTexts::commissionText(c, usd), "$0.005 a share, at least $1.00");

    // 500 ppm is 0.05%, and 250'000'000'000 micros is $250,000. The benchmark's id is not among
    // the run's symbols, so it shows as a number.
    run.config.run.slippage = Ppm{500};
    run.config.run.initialCash = Money{250'000'000'000};
    run.config.run.benchmark = qm::core::SecurityID{1042};
    rows = AssumptionsTexts::provenance(run, "/p/runs/r", std::nullopt);
    EXPECT_EQ(valueOf(rows, "Slippage"), "0.05% of the price, against each fill");
    EXPECT_EQ(valueOf(rows, "Initial cash"), "$250,000");
    EXPECT_EQ(valueOf(rows, "Benchmark"), "#1042");

    // The home folder must match whole path parts: /home/annie begins with the same letters as
    // /home/ann but is another folder and stays as it is. A slash at the end of the home path
    // makes no difference.
    EXPECT_EQ(AssumptionsTexts::homeAbbreviated("/home/ann/Projects/a/runs/r", "/home/ann"), "~/Projects/a/runs/r");
    EXPECT_EQ(AssumptionsTexts::homeAbbreviated("/home/annie/x", "/home/ann"), "/home/annie/x");
    EXPECT_EQ(AssumptionsTexts::homeAbbreviated("/home/ann", "/home/ann/"), "~");
}

TEST(AssumptionsTexts, WarningsSubtitleGroupsItsCount) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Needs a count above 999 to show the grouping.
    EXPECT_EQ(AssumptionsTexts::warningsSubtitle(1204, 3), "1,204 warnings of 3 kinds");
    EXPECT_EQ(AssumptionsTexts::warningsSubtitle(12, 1), "12 warnings of one kind");
}
