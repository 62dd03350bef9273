// The report of a search or walk-forward study folder: one page with the study's verdict, its
// inputs, its best setting and stability map (a search) or its folds and joined run (a
// walk-forward), every text escaped.
#include <gtest/gtest.h>

#include <regex>

#include <functional>

#include "core/io/Files.h"
#include "core/messages/Luck.h"
#include "core/messages/WalkForwardLuck.h"
#include "engine/out/StudyReport.h"
#include "engine/serve/ServeError.h"
#include "support/RunFixture.h"

using namespace qm::engine;
namespace fs = std::filesystem;

namespace {

// Lays out small study folders on disk, renders them through studyReportHtml or writeStudyReport,
// and matches exact fragments of the resulting page. searchFolder and walkForwardFolder write the
// manifest, the search definition, the luck figures and the CSV tables; a test then rewrites or
// removes a single file to move the verdict or to provoke a refusal. The figures in those files
// agree with one another, so changing a row usually means changing the luck counts and the
// expected text with it. Parent folders are created before each write, because callers name files
// in folders that don't exist yet.
void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    qm::core::writeFileAtomically(file, text);
}

// An absent dsr is written as a skip reason, which the page must repeat; an absent pbo just leaves
// the overfitting part unset. The counts fit trials.csv in searchFolder: five rows, and bestTrial
// 3 is the zero-based number of the row with fitness 1.2.
std::string luckText(std::optional<double> dsr, std::optional<double> pbo) {
    qm::core::Luck luck;
    luck.trials = 5;
    luck.priorTrials = 2;
    luck.bestTrial = 3;
    if (dsr) {
        qm::core::DeflatedSharpe d;
        d.dsr = *dsr;
        luck.deflatedSharpe = d;
    } else {
        luck.deflatedSharpeSkipped = "too few returns";
    }
    if (pbo) {
        qm::core::BacktestOverfitting o;
        o.pbo = *pbo;
        luck.overfitting = o;
    }
    return qm::core::dumpCompact(luck.toJson());
}

// Three inputs: a and b span the map, c is held at the best trial's 5; trial 4 (c = 6) is off the map.
fs::path searchFolder(const fs::path& dir) {
    // An empty object is enough: the tests need the manifest to exist, and removing it is what
    // makes the folder count as unfinished.
    put(dir / "manifest.json", "{}");
    // The fixed input's name carries angle brackets so that the inputs table has a name to escape.
    put(dir / "search.json",
        R"({"method":{"kind":"grid"},"fitness":"sharpe","space":[)"
        R"({"name":"a","lo":1,"hi":2,"step":1,"values":[1,2]},)"
        R"({"name":"b","lo":10,"hi":20,"step":10,"values":[10,20]},)"
        R"({"name":"c","lo":5,"hi":6,"step":1,"values":[5,6]}],"fixed":{"hold<on>":3}})");
    put(dir / "luck.json", luckText(0.97, 0.1));
    // Trials 3 and 4 share a 2 and b 20 and differ only in c, so a map that ignored c would have
    // two values for one cell. The five fitness values all differ, which lets a test tell from the
    // number alone which trial a cell shows.
    put(dir / "trials.csv",
        "trial,a,b,c,fitness,cagr,max_drawdown,sharpe,sortino,mar,upi,trades,exposure,wiped_out\n"
        "0,1,10,5,0.5,0.01,-0.1,0.5,0.6,0.1,0.2,10,0.3,0\n"
        "1,2,10,5,0.9,0.02,-0.1,0.9,1,0.2,0.3,11,0.3,0\n"
        "2,1,20,5,0.7,0.03,-0.1,0.7,0.8,0.3,0.4,12,0.3,0\n"
        "3,2,20,5,1.2,0.125,-0.08,1.2,1.4,0.4,0.5,13,0.35,0\n"
        "4,2,20,6,0.1,0.05,-0.2,0.1,0.1,0.1,0.1,14,0.3,0\n");
    // The note and the strategy name below hold markup, so the page shows whether settings and
    // script text are escaped.
    put(dir / "config.json", "{\n  \"run\": {\"note\": \"<i>cash</i>\"}\n}\n");
    put(dir / "script.qlm", "language 1\nstrategy \"<script>alert('x')</script>\" {\n}\n");
    return dir;
}

// The two optional figures steer the verdict; a missing one stays unset in luck.json, with no skip
// reason.
fs::path walkForwardFolder(const fs::path& dir, std::optional<double> dsr, std::optional<double> efficiency) {
    put(dir / "manifest.json", "{}");
    put(dir / "search.json",
        R"({"method":{"kind":"grid"},"fitness":"sharpe","scheme":"rolling","is_days":250,"oos_days":60,)"
        R"("space":[{"name":"a","lo":1,"hi":2,"step":1,"values":[1,2]}],"fixed":{}})");
    // These counts match the files: two rows in folds.csv, two values of a to try, and trial 1
    // winning both folds, hence one distinct winner.
    qm::core::WalkForwardLuck luck;
    luck.folds = 2;
    luck.configurations = 2;
    luck.distinctWinners = 1;
    if (dsr) {
        qm::core::DeflatedSharpe d;
        d.dsr = *dsr;
        luck.deflatedSharpe = d;
    }
    luck.efficiency = efficiency;
    put(dir / "luck.json", qm::core::dumpCompact(luck.toJson()));
    // The folds have one gain and one loss out of sample, 0.05 and -0.015, so both signs of a
    // return get formatted.
    put(dir / "folds.csv",
        "fold,is_start,is_end,oos_start,oos_end,winner,a,is_fitness,oos_fitness,oos_return,oos_max_drawdown\n"
        "0,2024-01-01,2024-06-30,2024-07-01,2024-09-30,1,2,1.5,0.8,0.05,-0.02\n"
        "1,2024-04-01,2024-09-30,2024-10-01,2024-12-31,1,2,1.25,0.5,-0.015,-0.04\n");
    put(dir / "script.qlm", "language 1\n# <b>joined</b>\n");
    // The joined out-of-sample run is a complete run folder of its own in oos, from which the page
    // takes its equity curve.
    qm::test::writeRunFiles(dir / "oos", qm::test::alphaRun());
    return dir;
}

// Escaped text doesn't trip this search, since its angle brackets are written as entities. A
// strategy name that reached the page raw would, because the search folder's script holds a script
// tag.
void expectSelfContained(const std::string& page) {
    for (const char* outside : {"<script", "<img", "<link", "src=\"", "href=", "<iframe"})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    EXPECT_NE(page.find("<style>"), std::string::npos);
}

// A plain substring search, so expected fragments must match the page's tags, spacing and
// attribute order exactly.
bool has(const std::string& page, const std::string& text) { return page.find(text) != std::string::npos; }

}  // namespace

// Every negative a person reads on the page takes the minus sign "−": no hyphen-minus stands before
// a figure in any text outside the script, and some figure is negative.
static void expectMinusSigns(const std::string& page) {
    // Script text and style rules may hold hyphens before digits, so both blocks are cut first.
    // The pattern needs bare tags with no markup inside, which escaping guarantees for the
    // script's text.
    const std::string shown = std::regex_replace(page, std::regex("<pre>[^<]*</pre>|<style>[^<]*</style>"), "");
    const std::regex node(">([^<]+)<");
    int negatives = 0;
    for (auto it = std::sregex_iterator(shown.begin(), shown.end(), node); it != std::sregex_iterator(); ++it) {
        const std::string text = (*it)[1];
        // A hyphen counts only at the start of the text or after something other than a letter or
        // digit, and only before a digit, a dollar sign or a point. So "-8.0%" and "(-0.1" fail,
        // while "2024-07-01" passes because each hyphen follows a digit.
        EXPECT_FALSE(std::regex_search(text, std::regex("(^|[^0-9A-Za-z])-[0-9$.]"))) << text;
        if (std::regex_search(text, std::regex("\u2212\\$?[0-9]"))) ++negatives;
    }
    // Without this count, a page that showed no negative figure at all would pass.
    EXPECT_GT(negatives, 0);
}

TEST(StudyReport, ASearchShowsLuckEveryInputTheBestSettingAndTheStabilityMap) {
    qm::test::RunTempDir tmp;
    // The ampersand and angle brackets go into the page title, which is built from the folder's
    // name.
    const fs::path dir = searchFolder(tmp / "search & <b>");
    ASSERT_TRUE(out::isStudyFolder(dir));
    // Neither "reports" nor "new" exists yet, so the writer has to create both.
    const auto written = out::writeStudyReport(dir, tmp / "reports" / "new" / "search.html");
    const std::string page = qm::core::readFile(tmp / "reports" / "new" / "search.html");
    EXPECT_EQ(written.bytes, static_cast<int64_t>(page.size()));
    // Rendering again must give the same bytes, so nothing that changes between calls, such as the
    // time, can go into the page.
    EXPECT_EQ(page, out::studyReportHtml(dir));
    expectSelfContained(page);

    for (const char* section : {"id=\"luck\"", "id=\"best\"", "id=\"stability\"", "id=\"inputs\"", "id=\"trials\""})
        EXPECT_TRUE(has(page, section)) << section;
    EXPECT_TRUE(has(page, "Probably not luck"));
    EXPECT_TRUE(has(page, "97%"));
    // The folder's name, the script, the settings and an input's name, escaped.
    EXPECT_TRUE(has(page, "Search search &amp; &lt;b&gt;"));
    EXPECT_TRUE(has(page, "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"));
    EXPECT_TRUE(has(page, "&lt;i&gt;cash&lt;/i&gt;"));
    EXPECT_TRUE(has(page, "<td>hold&lt;on&gt;</td><td>3</td>"));
    // The best setting is the folder's trial 3, the fourth of five as the windows count trials: a 2,
    // b 20, c 5, CAGR 12.5 %.
    EXPECT_TRUE(has(page, "<th>Trial</th><td>4 of 5</td>"));
    EXPECT_TRUE(has(page, "<th>CAGR</th><td>+12.5%</td>"));
    EXPECT_TRUE(has(page, "<th>Max drawdown</th><td>\u22128.0%</td>"));
    // The method and the fitness by their names in the windows, and every trial written as the
    // trials table writes it: numbered from 1, returns signed, ratios with two fraction digits.
    EXPECT_TRUE(has(page, "<th>Method</th><td>Every combination</td>"));
    EXPECT_TRUE(has(page, "<th>Fitness</th><td>Sharpe</td>"));
    EXPECT_TRUE(has(page, "settings tried · fitness Sharpe"));
    EXPECT_TRUE(has(page, "<th>Trial</th><th>a</th><th>b</th><th>c</th><th>Fitness</th><th>CAGR</th><th>Max DD</th>"));
    // Row 3 of trials.csv traced through the formats: fitness 1.2 gives 1.20, CAGR 0.125 gives
    // +12.5%, drawdown -0.08 gives −8.0%, exposure 0.35 gives 35.0%, and wiped_out 0 gives No.
    EXPECT_TRUE(has(page, "<tr><td>4</td><td>2</td><td>20</td><td>5</td><td>1.20</td><td>+12.5%</td><td>\u22128.0%</td>"
                          "<td>1.20</td><td>1.40</td><td>0.40</td><td>0.50</td><td>13</td><td>35.0%</td><td>No</td></tr>"));
    // The map: a across, b down, c held at the best trial's 5, so trial 4 is not on it.
    EXPECT_TRUE(has(page, "<title>a 2, b 20: 1.2 (best)</title>"));
    // Map labels keep the short form of a number, 0.5 here, where the trials table pads to two
    // digits.
    EXPECT_TRUE(has(page, "<title>a 1, b 10: 0.5</title>"));
    EXPECT_TRUE(has(page, "<title>a 2, b 10: 0.9</title>"));
    EXPECT_TRUE(has(page, "<title>a 1, b 20: 0.7</title>"));
    // Only trial 4 has fitness 0.1, so this label would mean that a trial with c 6 had been drawn.
    EXPECT_FALSE(has(page, ": 0.1</title>"));
    EXPECT_TRUE(has(page, "with c held at 5"));
    EXPECT_TRUE(has(page, "stroke=\"#1d1d1f\""));
    expectMinusSigns(page);
}

TEST(StudyReport, TheLuckVerdictFollowsTheDeflatedSharpeAndOverfitting) {
    struct Case {
        std::optional<double> dsr, pbo;
        const char* verdict;
    };
    // The cases pin the edges: 0.95 with 0.2 still earns "Probably not luck", while an overfitting
    // chance of 0.3 no longer does. Either figure can condemn alone, 0.6 overfitting or a deflated
    // Sharpe of 0.3. One missing figure leaves the answer open, and two missing give "Not enough
    // to tell".
    const Case cases[] = {
        {0.97, 0.1, "Probably not luck"},   {0.97, 0.6, "Probably luck"},      {std::nullopt, std::nullopt, "Not enough to tell"},
        {std::nullopt, 0.3, "Can’t tell"}, {0.3, 0.1, "Probably luck"},       {0.8, std::nullopt, "Can’t tell"},
        {0.95, 0.2, "Probably not luck"},  {0.97, 0.3, "Can’t tell"},
    };
    qm::test::RunTempDir tmp;
    const fs::path dir = searchFolder(tmp / "verdicts");
    for (const auto& c : cases) {
        // Only luck.json changes between cases; the report reads the folder afresh on each call.
        put(dir / "luck.json", luckText(c.dsr, c.pbo));
        const std::string page = out::studyReportHtml(dir);
        EXPECT_TRUE(has(page, std::string("<strong>") + c.verdict + "</strong>"))
            << c.dsr.value_or(-1) << " " << c.pbo.value_or(-1);
    }
    // A chance never reads as a certainty it isn't.
    put(dir / "luck.json", luckText(0.99996, 0.1));
    // With one decimal 0.99996 would round to 100.0%, so the page states a bound instead.
    EXPECT_TRUE(has(out::studyReportHtml(dir), "<td>more than 99.9% chance the best"));
    put(dir / "luck.json", luckText(0.9964, 0.1));
    EXPECT_TRUE(has(out::studyReportHtml(dir), "<td>99.6% chance the best"));
    // A skipped statistic says why.
    put(dir / "luck.json", luckText(std::nullopt, std::nullopt));
    // The stored reason "too few returns" is shown as a sentence, with a capital and a full stop.
    EXPECT_TRUE(has(out::studyReportHtml(dir), "<td>Too few returns.</td>"));
}

TEST(StudyReport, AWalkForwardShowsWhetherItHeldUpItsFoldsAndItsJoinedRun) {
    struct Case {
        std::optional<double> dsr, efficiency;
        const char* verdict;
    };
    // A missing deflated Sharpe outranks a good efficiency of 0.9. A low one, 0.4, or a negative
    // efficiency fails the study even when the other figure is good, and a missing efficiency caps
    // a strong 0.96 at "Mixed".
    const Case cases[] = {
        {0.96, 0.6, "Held up out of sample"}, {std::nullopt, 0.9, "Not enough to tell"},
        {0.4, 0.9, "Didn’t hold up"},         {0.96, -0.1, "Didn’t hold up"},
        {0.8, 0.6, "Mixed out of sample"},    {0.96, std::nullopt, "Mixed out of sample"},
    };
    qm::test::RunTempDir tmp;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const fs::path dir = walkForwardFolder(tmp / ("wf" + std::to_string(i)), c.dsr, c.efficiency);
        const std::string page = out::studyReportHtml(dir);
        EXPECT_TRUE(has(page, std::string("<strong>") + c.verdict + "</strong>")) << i;
        // The page's structure is checked for the first case only; the others differ just in their
        // luck figures.
        if (i != 0) continue;
        expectSelfContained(page);
        for (const char* section : {"id=\"held\"", "id=\"folds\"", "id=\"inputs\"", "id=\"joined\""})
            EXPECT_TRUE(has(page, section)) << section;
        // Each fold, its returns as percentages.
        EXPECT_TRUE(has(page, "<td>Jul 1, 2024</td>"));
        EXPECT_TRUE(has(page, "<td>Oct 1, 2024</td>"));
        // No table cell may start with a raw ISO date from folds.csv.
        EXPECT_FALSE(has(page, "<td>2024-"));
        EXPECT_TRUE(has(page, "<td>+5.0%</td>"));
        EXPECT_TRUE(has(page, "<td>\u22121.5%</td>"));
        expectMinusSigns(page);
        // The joined run's own sections, and the script escaped.
        EXPECT_TRUE(has(page, "Growth of one unit"));
        EXPECT_TRUE(has(page, "<polyline"));
        EXPECT_TRUE(has(page, "# &lt;b&gt;joined&lt;/b&gt;"));
        EXPECT_TRUE(has(page, "<th>Scheme</th><td>rolling</td>"));
    }
}

TEST(StudyReport, AnUnfinishedOrUnreadableStudyIsRefusedByName) {
    qm::test::RunTempDir tmp;
    const fs::path dir = searchFolder(tmp / "broken");
    struct Case {
        const char* what;
        // Runs after the folder has been rebuilt, so it damages an otherwise complete study.
        std::function<void()> breakIt;
        std::string needle;
    };
    const Case cases[] = {
        {"no manifest", [&] { fs::remove(dir / "manifest.json"); }, "holds no finished study: it has no manifest.json"},
        {"bad luck.json", [&] { put(dir / "luck.json", "{\"n_trials\":"); }, "luck.json"},
        {"bad search.json", [&] { put(dir / "search.json", "[1,"); }, "search.json"},
    };
    for (const auto& c : cases) {
        // Writes every file again, which brings back the manifest or JSON that the previous case
        // removed or spoiled.
        searchFolder(dir);
        c.breakIt();
        try {
            (void)out::studyReportHtml(dir);
            // Reached only when rendering did not throw.
            ADD_FAILURE() << c.what;
        } catch (const ServeError& e) {
            EXPECT_EQ(e.code(), qm::core::EngineErrorCode::badRequest) << c.what;
            EXPECT_TRUE(has(e.what(), c.needle)) << c.what << ": " << e.what();
            EXPECT_TRUE(has(e.what(), dir.string())) << c.what << ": " << e.what();
        }
        // The folder is still broken here, so the writing path must refuse as well, and must leave
        // no page behind.
        EXPECT_THROW(out::writeStudyReport(dir, tmp / "never.html"), ServeError) << c.what;
        EXPECT_FALSE(fs::exists(tmp / "never.html")) << c.what;
    }
}
