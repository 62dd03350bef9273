// The import report's issue order, title, summary, chain words, and which files it points at.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/io/Files.h"
#include "kit/Model/ImportReportWords.h"
#include "support/TestLocales.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

using qmtest::english;

core::ImportIssue reportIssue(core::Severity severity, const std::string& message, std::string file = "",
                              int64_t line = 0) {
    return core::ImportIssue{std::move(file), line, severity, "CODE", message};
}

// Ids are positions in the joined list, conversion issues before report issues: w1 is 0, w2 is 1
// and e1 is 2. Sorting moves e1 to the front but leaves its id at 2, and the two warnings keep
// their order, so an id still names the same issue after the sort.
TEST(ImportReportWords, ErrorsComeFirstInTheEnginesOrder) {
    ImportOutcome outcome;
    outcome.conversion = core::ConvertReport{};
    outcome.conversion->issues = {reportIssue(core::Severity::warning, "w1"), reportIssue(core::Severity::warning, "w2")};
    outcome.report = core::ImportReport{};
    outcome.report->issues = {reportIssue(core::Severity::error, "e1")};
    auto listed = ImportReportWords::issues(outcome);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].issue.message, "e1");
    EXPECT_EQ(listed[0].id, 2);
    EXPECT_EQ(listed[1].id, 0);
    EXPECT_EQ(listed[2].id, 1);
}

// One outcome is changed step by step through three stages, imported with warnings, converted and
// imported, then failed. Each stage relies on fields set by the ones before it, so the blocks
// can't be reordered or dropped singly.
TEST(ImportReportWords, TitlesAndSummaries) {
    ImportOutcome outcome;
    outcome.name = "Prices";
    outcome.report = core::ImportReport{};
    outcome.report->securities = 1250;
    outcome.report->bars = 1234567;
    // The issue lists are empty here, so this count alone turns the title into "imported with
    // warnings". Its phrase is also in the singular, as 1 bar was left out.
    outcome.report->futuresLeftOut = 1;
    EXPECT_EQ(ImportReportWords::title(outcome), "\u201CPrices\u201D was imported with warnings");
    EXPECT_EQ(ImportReportWords::summary(outcome, english),
              "1,250 securities, 1,234,567 bars \u00B7 1 futures bar off the exchange\u2019s days left out");

    // Clearing the count takes both the warning title and the futures phrase away again.
    outcome.report->futuresLeftOut.reset();
    outcome.report->barMinutes = 1440;
    outcome.report->sessions = 1250;
    outcome.report->outsideSessions = 0;
    outcome.report->currencies = std::vector{*core::Currency::fromRaw("AUD"), *core::Currency::fromRaw("USD")};
    outcome.conversion = core::ConvertReport{};
    // A zero set here is still worded, as "0 bars outside the session hours left out", while the
    // report's own zero for outsideSessions adds no phrase. The skipped row below is counted in
    // the summary but doesn't turn the title into a warning.
    outcome.conversion->outsideSession = 0;
    outcome.conversion->skipped = 1;
    EXPECT_EQ(ImportReportWords::title(outcome), "\u201CPrices\u201D was converted and imported");
    EXPECT_EQ(ImportReportWords::summary(outcome, english),
              "1 row skipped \u00B7 0 bars outside the session hours left out \u00B7 1,250 securities, 1,234,567 bars"
              " \u00B7 1440-minute bars over 1,250 sessions \u00B7 in AUD and USD");

    // A failed outcome counts only its issues and the conversion's left-out rows.
    outcome.failed = true;
    // The report still holds 1,250 securities and their bars, yet the failed summary must leave
    // them out, because nothing was imported.
    outcome.report->issues = {reportIssue(core::Severity::error, "e"), reportIssue(core::Severity::error, "f"),
                              reportIssue(core::Severity::warning, "w")};
    EXPECT_EQ(ImportReportWords::title(outcome), "\u201CPrices\u201D wasn\u2019t imported");
    EXPECT_EQ(ImportReportWords::summary(outcome, english),
              "2 errors \u00B7 1 warning \u00B7 1 row skipped \u00B7 0 bars outside the session hours left out");
}

TEST(ImportReportWords, ChainWords) {
    core::ConvertReport::Chain chain;
    chain.root = "ES";
    chain.first = *core::Day::fromIso("2024-01-02");
    chain.last = *core::Day::fromIso("2024-06-28");
    chain.contracts = 2;
    chain.rolls = 1;
    EXPECT_EQ(ImportReportWords::words(chain, english), "Jan 2, 2024 to Jun 28, 2024, 2 contracts, 1 roll");
    // The part after the semicolon appears once these counts are set. Each number picks its own
    // singular or plural: "2 waited" but "1 session", as "2 contracts" goes with "1 roll" above.
    chain.waited = 2;
    chain.sessionsWaited = 1;
    EXPECT_EQ(ImportReportWords::words(chain, english),
              "Jan 2, 2024 to Jun 28, 2024, 2 contracts, 1 roll; 2 waited 1 session for the next contract");
}

// The tree puts secret.txt beside the source folder, not in it. One link in the source leads out
// to that file and the other stays inside, so the test can tell a rule about where a path ends up
// from a rule that refuses links.
TEST(ImportReportWords, OnlyRegularFilesInsideTheSourceAreOffered) {
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    const fs::path source = root / "source";
    fs::create_directories(source / "sub");
    core::writeFileAtomically(source / "bars.csv", "id,date\n");
    core::writeFileAtomically(source / "sub" / "x.csv", "id\n");
    core::writeFileAtomically(root / "secret.txt", "outside\n");
    fs::create_symlink(root / "secret.txt", source / "link.csv");
    fs::create_symlink(source / "bars.csv", source / "inner-link.csv");
    ImportOutcome outcome;
    outcome.source = source;

    struct Case {
        std::string file;
        int64_t line;
        std::optional<fs::path> expected;
    };
    // A match is expected as a canonical path, with links resolved: inner-link.csv therefore gives
    // bars.csv. Building the expectation with fs::canonical also keeps the test right where the
    // temporary folder is itself reached through a link.
    const std::vector<Case> cases = {
        {"bars.csv", 3, fs::canonical(source / "bars.csv")},
        {"sub/x.csv", 1, fs::canonical(source / "sub" / "x.csv")},
        {"inner-link.csv", 2, fs::canonical(source / "bars.csv")},
        {"bars.csv", 0, std::nullopt},          // not about a line
        {"", 4, std::nullopt},
        {"missing.csv", 2, std::nullopt},       // written by the conversion, not brought
        {"../secret.txt", 1, std::nullopt},     // leads outside
        {(root / "secret.txt").string(), 1, std::nullopt},
        {"link.csv", 1, std::nullopt},          // a link that leads outside
        {"sub", 1, std::nullopt},               // a folder
        {"sub/../../secret.txt", 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImportReportWords::file(outcome, reportIssue(core::Severity::error, "m", c.file, c.line)), c.expected)
            << c.file;
}

TEST(ImportReportWords, ExecutablesAndLaunchersAreNotOpened) {
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    core::writeFileAtomically(root / "bars.csv", "x\n");
    core::writeFileAtomically(root / "run.csv", "#!/bin/sh\n");
    // The add option keeps the read and write bits; without it the call would replace the whole
    // mode with the execute bit.
    fs::permissions(root / "run.csv", fs::perms::owner_exec, fs::perm_options::add);
    core::writeFileAtomically(root / "app.Desktop", "[Desktop Entry]\n");
    EXPECT_TRUE(ImportReportWords::opensSafely(root / "bars.csv"));
    EXPECT_FALSE(ImportReportWords::opensSafely(root / "run.csv"));
    EXPECT_FALSE(ImportReportWords::opensSafely(root / "app.Desktop"));
    EXPECT_FALSE(ImportReportWords::opensSafely(root));
    EXPECT_FALSE(ImportReportWords::opensSafely(root / "gone.csv"));
}

}  // namespace
