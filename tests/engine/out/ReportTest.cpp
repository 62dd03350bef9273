// The run's report: one page that needs nothing else, with every text escaped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <regex>
#include <set>

#include "core/io/Files.h"
#include "core/run/RunFolder.h"
#include "engine/data/TextScan.h"
#include "engine/out/Report.h"
#include "ReproTestSupport.h"
#include "engine/study/Breakdown.h"
#include "support/RunFixture.h"
#include "support/ServeProcess.h"

using namespace qm::engine;
using qm::core::RunFolder;

TEST(Report, EscapesEveryTextTakenFromTheRun) {
    EXPECT_EQ(out::htmlEscape("a<b>&\"c\"'d'"), "a&lt;b&gt;&amp;&quot;c&quot;&#39;d&#39;");

    qm::test::RunTempDir dir;
    auto files = qm::test::alphaRun();
    files["script.qlm"] = "# <script>alert('x')</script>\nlong when close > 1\n";
    files["symbols.json"].replace(files["symbols.json"].find("\"CC\""), 4, "\"<img src=x onerror=alert(1)>\"");
    files["warnings.json"] =
        R"([{"code":"SYMBOL_STARTS_LATE","date":"2024-01-03","id":30,"message":"starts late <b>&</b>"}])";
    files["benchmark.csv"] = qm::test::alphaBenchmark();
    qm::test::writeRunFiles(dir / "run", files);
    const auto run = RunFolder::read(dir / "run");
    const auto breakdown = study::analyzeRun(run);

    const auto written = out::writeReport(run, breakdown, dir / "reports" / "new" / "run.html");
    const std::string page = qm::core::readFile(dir / "reports" / "new" / "run.html");
    EXPECT_EQ(written.bytes, static_cast<int64_t>(page.size()));
    EXPECT_EQ(written.path, (dir / "reports" / "new" / "run.html").string());

    // Nothing runs, nothing is fetched.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<link"), std::string::npos);
    EXPECT_EQ(page.find("src=\""), std::string::npos);
    EXPECT_EQ(page.find("href="), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("starts late &lt;b&gt;&amp;&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    // Inline style and charts.
    EXPECT_NE(page.find("<style>"), std::string::npos);
    EXPECT_NE(page.find("<svg"), std::string::npos);
    EXPECT_NE(page.find("<polyline"), std::string::npos);
    // Figures of the run: a total return of 1,468.236 / 1,000 - 1 and the deeper fall.
    EXPECT_NE(page.find("46.8%"), std::string::npos);
    EXPECT_NE(page.find("\u221220.0%"), std::string::npos);
    // Figures in the application's formats: a return with its sign, equity and a security's P&L in
    // whole units, a trade's P&L with its sign and cents.
    EXPECT_NE(page.find("<th>Total return</th><td>+46.8%</td>"), std::string::npos);
    EXPECT_NE(page.find("<th>End equity</th><td>$1,468</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>+$19.00</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>\u2212$11.00</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>+$8</td>"), std::string::npos);
    EXPECT_NE(page.find("<th>Commissions</th><td>$"), std::string::npos);
    // No amount carries the code after it: the currency shows once, in the subtitle.
    EXPECT_FALSE(std::regex_search(page, std::regex("[0-9] USD"))) << page;
    EXPECT_NE(page.find("Jan 8, 2024"), std::string::npos);
    // Days as the application writes them, and no folder name in the subtitle.
    EXPECT_EQ(page.find("2024-01-0"), std::string::npos);
    EXPECT_NE(page.find("<p class=\"sub\">Jan 2, 2024 – Jan 10, 2024 · USD</p>"), std::string::npos);
    // Exit reasons in the trade tables' words, never the engine's codes.
    EXPECT_NE(page.find("<td>Stop loss</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>Exit signal</td>"), std::string::npos);
    EXPECT_EQ(page.find(">STOP<"), std::string::npos);
    EXPECT_EQ(page.find("EXIT_SIGNAL"), std::string::npos);

    // The same run gives the same page.
    EXPECT_EQ(out::reportHtml(run, breakdown), page);
}

// The alpha run's trade 4 in CC (security 30) is open. When the run says CC's bars ended while it
// was held, the trade list shows the trade open with the day of its last bar; a warning about
// another security, or none, leaves it plainly open.
TEST(Report, AnOpenTradeWhoseBarsEndedShowsItsLastBar) {
    struct Case {
        std::string name;
        std::string warnings;
        std::string exit;
    };
    const std::vector<Case> cases = {
        {"bars ended", R"([{"code":"DATA_ENDS_WHILE_HELD","date":"2024-01-09","id":30,"message":"CC has no bars after 2024-01-09"}])",
         "<td>Open \u00b7 last bar Jan 9, 2024</td>"},
        {"another security's", R"([{"code":"DATA_ENDS_WHILE_HELD","date":"2024-01-08","id":20,"message":"BB has no bars after 2024-01-08"}])",
         "<td>Open</td>"},
        {"no warning", "[]", "<td>Open</td>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qm::test::RunTempDir dir;
        auto files = qm::test::alphaRun();
        files["warnings.json"] = c.warnings;
        qm::test::writeRunFiles(dir / "run", files);
        const auto run = RunFolder::read(dir / "run");
        const std::string page = out::reportHtml(run, study::analyzeRun(run));
        const auto trades = page.find("<h2>Trades</h2>");
        ASSERT_NE(trades, std::string::npos);
        const std::string table = page.substr(trades, page.find("</section>", trades) - trades);
        EXPECT_NE(table.find(c.exit), std::string::npos) << table;
        if (c.exit.find("last bar") == std::string::npos) EXPECT_EQ(table.find("last bar"), std::string::npos) << table;
    }
}

// A run is named as the windows name it: its strategy's name, the script it ran and when it was
// made; the folder's name only when it says neither.
TEST(Report, TheTitleAndSubtitleNameTheRunAsAPersonKnowsIt) {
    struct Case {
        const char* folder;
        bool strategyName;
        const char* title;
        const char* sub;
    };
    const Case cases[] = {
        {"20261216-180605-untitled-0bba", true, "pullback", "untitled, made Dec 16, 2026, 18:06 · Jan 2, 2024 – Jan 10, 2024 · USD"},
        {"20261216-180605-untitled-0bba", false, "untitled", "Made Dec 16, 2026, 18:06 · Jan 2, 2024 – Jan 10, 2024 · USD"},
        {"20270101-000000-a b-ffff", false, "a b", "Made Jan 1, 2027, 00:00 · Jan 2, 2024 – Jan 10, 2024 · USD"},
        {"run", true, "pullback", "Jan 2, 2024 – Jan 10, 2024 · USD"},
        {"20261216-180605-untitled-0bbz", false, "20261216-180605-untitled-0bbz", "Jan 2, 2024 – Jan 10, 2024 · USD"},
        {"20261316-180605-untitled-0bba", false, "20261316-180605-untitled-0bba", "Jan 2, 2024 – Jan 10, 2024 · USD"},
    };
    qm::test::RunTempDir dir;
    for (const auto& c : cases) {
        auto files = qm::test::alphaRun();
        if (!c.strategyName) files["config.json"] = R"({"run":{"initial_cash":1000000000,"slippage":500}})";
        qm::test::writeRunFiles(dir / c.folder, files);
        const auto run = RunFolder::read(dir / c.folder);
        const std::string page = out::reportHtml(run, study::analyzeRun(run));
        EXPECT_NE(page.find(std::string("<h1>") + c.title + "</h1>"), std::string::npos) << c.folder;
        EXPECT_NE(page.find(std::string("<title>") + c.title + "</title>"), std::string::npos) << c.folder;
        EXPECT_NE(page.find(std::string("<p class=\"sub\">") + c.sub + "</p>"), std::string::npos) << c.folder;
        std::filesystem::remove_all(dir / c.folder);
    }
}

// A run the engine made: its counts grouped, every win rate with one fraction digit (so a group
// that holds every trade reads as the run's own rate), and its exit reasons in the trade tables'
// words.
TEST(Report, ARealRunReadsInTheWindowsFormats) {
    const auto open = reprotest::openSmall();
    const auto folder = reprotest::tempDir("report") / "20261216-180605-rsi2_pullback-0bba";
    reprotest::makeRun(open, folder);
    const auto run = RunFolder::read(folder);
    const std::string page = out::reportHtml(run, study::analyzeRun(run));

    EXPECT_NE(page.find("<p class=\"sub\">rsi2_pullback, made Dec 16, 2026, 18:06 · "), std::string::npos);
    for (const char* code : {"EXIT_SIGNAL", "STOP", "TIME_EXIT", "CORPORATE_ACTION", "20261216-180605"})
        EXPECT_EQ(page.find(code), std::string::npos) << code;

    // Every figure in a table cell or a fact: a percent has one fraction digit below 1,000%, and a
    // whole number of four digits or more is grouped.
    std::regex cell("<td>([^<]*)</td>");
    int percents = 0, counts = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), cell); it != std::sregex_iterator(); ++it) {
        const std::string text = (*it)[1];
        if (std::regex_match(text, std::regex("(\u2212|\\+)?[0-9,.]+%"))) {
            ++percents;
            EXPECT_TRUE(std::regex_match(text, std::regex("(\u2212|\\+)?([0-9]{1,3}\\.[0-9]|[0-9]{1,3}(,[0-9]{3})+)%"))) << text;
        }
        if (std::regex_match(text, std::regex("[0-9,]+( closed.*)?")) && !std::regex_match(text, std::regex("20[0-9]{2}"))) {
            ++counts;
            EXPECT_FALSE(std::regex_search(text, std::regex("[0-9]{4}"))) << text;
        }
    }
    EXPECT_GT(percents, 10);
    EXPECT_GT(counts, 10);
    // Every negative a person reads (cells, facts, sentences, axis labels) takes the minus sign;
    // the script keeps its own text and the charts' coordinates their plain "-".
    const std::string shown = std::regex_replace(page, std::regex("<pre>[^<]*</pre>|<style>[^<]*</style>"), "");
    std::regex node(">([^<]+)<");
    int negatives = 0;
    for (auto it = std::sregex_iterator(shown.begin(), shown.end(), node); it != std::sregex_iterator(); ++it) {
        const std::string text = (*it)[1];
        EXPECT_FALSE(std::regex_search(text, std::regex("-[0-9$.]"))) << text;
        if (std::regex_search(text, std::regex("\u2212\\$?[0-9]"))) ++negatives;
    }
    EXPECT_GT(negatives, 5);
    size_t closed = 0;
    for (const auto& t : run.trades) closed += t.isOpen() ? 0 : 1;
    EXPECT_NE(page.find("<td>" + qm::engine::data::grouped(static_cast<int64_t>(closed)) + " closed"), std::string::npos);
    for (const char* words : {"<td>Exit signal</td>", "<td>Stop loss</td>"})
        EXPECT_NE(page.find(words), std::string::npos) << words;
    // Money as the application writes it, in the best trades' sentence as in the tables.
    std::smatch best;
    ASSERT_TRUE(std::regex_search(page, best, std::regex("<h2>Best trades</h2><p>([^<]*)</p>")));
    EXPECT_TRUE(std::regex_search(best[1].str(), std::regex("^The best [0-9,]+ trades of [0-9,]+ made .*(\u2212)?\\$[0-9,]+[.;]")))
        << best[1];
    EXPECT_FALSE(std::regex_search(page, std::regex("[0-9] USD"))) << best[1];
    std::filesystem::remove_all(folder.parent_path());
}

// A chart's value axis is ruled at round values, evenly apart (a step of 1, 2, 2.5 or 5 times a
// power of ten), covering every value drawn, each label with the digits its step needs and none
// twice.
TEST(Report, ChartAxesAreRuledAtRoundValues) {
    const auto open = reprotest::openSmall();
    const auto folder = reprotest::tempDir("report-axes") / "20261216-180605-rsi2_pullback-0bba";
    reprotest::makeRun(open, folder);
    const auto run = RunFolder::read(folder);
    const std::string page = out::reportHtml(run, study::analyzeRun(run));
    for (const std::string chart : {"Growth of one unit", "Drawdown"}) {
        SCOPED_TRACE(chart);
        const size_t at = page.find("<svg class=\"chart\" viewBox=\"0 0 800 220\" role=\"img\" aria-label=\"" + chart + "\"");
        ASSERT_NE(at, std::string::npos);
        const std::string svg = page.substr(at, page.find("</svg>", at) - at);
        // The value labels (the last day's date is set to the same edge under the plot).
        std::regex label("text-anchor=\"end\">((?:\u2212|\\+)?[0-9][0-9,.]*%?)</text>");
        std::vector<double> values;
        std::set<std::string> texts;
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), label); it != std::sregex_iterator(); ++it) {
            std::string text = (*it)[1];
            EXPECT_TRUE(texts.insert(text).second) << "twice: " << text;
            const bool percent = !text.empty() && text.back() == '%';
            if (percent) text.pop_back();
            text.erase(std::remove(text.begin(), text.end(), ','), text.end());
            if (text.starts_with("\u2212")) text = "-" + text.substr(std::string("\u2212").size());
            values.push_back(std::stod(text) / (percent ? 100.0 : 1.0));
        }
        ASSERT_GE(values.size(), 3u);
        const double step = values[1] - values[0];
        ASSERT_GT(step, 0);
        for (size_t i = 1; i < values.size(); ++i) EXPECT_NEAR(values[i] - values[i - 1], step, step * 1e-6);
        const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        const double mantissa = step / power;
        EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 || std::fabs(mantissa - 2.5) < 1e-6 ||
                    std::fabs(mantissa - 5) < 1e-6) << step;
        for (double v : values) EXPECT_NEAR(v / step, std::round(v / step), 1e-6) << v;
        // The drawn points lie between the lowest and the highest rule.
        std::regex points("points=\"([^\"]*)\"");
        double top = 1e9, bottom = -1e9;
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), points); it != std::sregex_iterator(); ++it) {
            const std::string list = (*it)[1];
            std::regex pair("[0-9.]+,([0-9.]+)");
            for (auto p = std::sregex_iterator(list.begin(), list.end(), pair); p != std::sregex_iterator(); ++p) {
                top = std::min(top, std::stod((*p)[1]));
                bottom = std::max(bottom, std::stod((*p)[1]));
            }
        }
        EXPECT_GE(top, 12.0 - 0.05);
        EXPECT_LE(bottom, 190.0 + 0.05);
    }
    std::filesystem::remove_all(folder.parent_path());
}

// Every table in one look, as the application's tables: a column of words, names or dates set to
// the leading edge, a column of figures to the right, titles over their cells; each table scrolls
// sideways on its own rather than widen the page on a narrow screen.
TEST(Report, TablesSetWordsToTheLeadingEdgeAndFiguresToTheRight) {
    const auto open = reprotest::openSmall();
    const auto folder = reprotest::tempDir("report-tables") / "20261216-180605-rsi2_pullback-0bba";
    reprotest::makeRun(open, folder);
    const auto run = RunFolder::read(folder);
    const std::string page = out::reportHtml(run, study::analyzeRun(run));
    const std::string style = page.substr(page.find("<style>"), page.find("</style>") - page.find("<style>"));
    EXPECT_NE(style.find(".wide{overflow-x:auto}"), std::string::npos);
    // The titles of columns that hold words or dates; every other column holds figures.
    const std::set<std::string> words = {"Year", "Peak", "Bottom", "Recovered", "Exit", "Ticker", "Name",
                                         "Side", "Entry", "Exit reason"};
    std::regex table("<div class=\"wide\"><table class=\"grid([^\"]*)\"><thead><tr>((?:<th>[^<]*</th>)+)</tr>");
    std::regex title("<th>([^<]*)</th>");
    int tables = 0;
    std::set<std::string> seen;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), table); it != std::sregex_iterator(); ++it) {
        ++tables;
        const std::string classes = (*it)[1], titles = (*it)[2];
        size_t column = 0;
        for (auto t = std::sregex_iterator(titles.begin(), titles.end(), title); t != std::sregex_iterator(); ++t, ++column) {
            const std::string name = (*t)[1];
            seen.insert(name);
            // Set to the leading edge: the first column, or one the table names for the style's
            // rule, which the style holds.
            const std::string mark = " l" + std::to_string(column + 1);
            const bool leading = column == 0 || (classes + " ").find(mark + " ") != std::string::npos;
            EXPECT_EQ(leading, words.count(name) == 1) << name;
            if (column > 0 && leading) {
                const std::string rule = "table.l" + std::to_string(column + 1) + " td:nth-child(" + std::to_string(column + 1) + ")";
                EXPECT_NE(style.find(rule), std::string::npos) << rule;
            }
        }
    }
    EXPECT_GE(tables, 5);
    for (const char* name : {"Side", "Entry", "Exit reason", "Name", "Bottom", "Quantity", "P&amp;L"}) EXPECT_EQ(seen.count(name), 1u) << name;
    // Every table is in its scroller.
    size_t grids = 0;
    for (size_t at = page.find("<table class=\"grid"); at != std::string::npos; at = page.find("<table class=\"grid", at + 1)) ++grids;
    EXPECT_EQ(grids, size_t(tables));
    std::filesystem::remove_all(folder.parent_path());
}

// Through the real engine: a report asked for with the data library entry's name names the data by
// it, the fingerprint in a smaller line and on the name's hover; one asked for without a name (as
// from the command line) gives the fingerprint. Names are escaped like every other text.
TEST(Report, TheFooterNamesTheDataByItsLibraryEntryThroughTheEngine) {
    qm::test::RunTempDir dir;
    qm::test::writeRunFiles(dir / "run", qm::test::alphaRun());
    qm::test::ServeProcess qlm;
    struct Case {
        const char* file;
        std::optional<std::string> name;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"named.html", "S&P <daily>",
         {"Engine 0.1.0 · data <span title=\"Data fingerprint fp-alpha-0001\">S&amp;P &lt;daily&gt;</span></p>",
          "<p class=\"fine\">Data fingerprint fp-alpha-0001</p>"},
         {"· data fp-alpha-0001"}},
        {"plain.html", std::nullopt, {"<p class=\"note\">Engine 0.1.0 · data fp-alpha-0001</p>"}, {"class=\"fine\"", "<span title"}},
        {"empty.html", "", {"<p class=\"note\">Engine 0.1.0 · data fp-alpha-0001</p>"}, {"class=\"fine\""}},
    };
    for (const auto& c : cases) {
        qm::core::Json params = {{"dir", (dir / "run").string()}, {"out", (dir / c.file).string()}};
        if (c.name) params["data_name"] = *c.name;
        const auto reply = qlm.call("run.report", params, 60000);
        ASSERT_EQ(reply["ok"], true) << reply.dump();
        const std::string page = qm::core::readFile(dir / c.file);
        // The footer: the page's last paragraphs, after the script.
        const std::string footer = page.substr(page.rfind("</section>"));
        for (const auto& s : c.shown) EXPECT_NE(footer.find(s), std::string::npos) << c.file << ": " << s << "\n" << footer;
        for (const auto& s : c.absent) EXPECT_EQ(footer.find(s), std::string::npos) << c.file << ": " << s << "\n" << footer;
    }
}
