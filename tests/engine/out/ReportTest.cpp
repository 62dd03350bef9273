// The run's report: one page that needs nothing else, with every text escaped.
#include <gtest/gtest.h>

#include "core/io/Files.h"
#include "core/run/RunFolder.h"
#include "engine/out/Report.h"
#include "engine/study/Breakdown.h"
#include "support/RunFixture.h"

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
    EXPECT_NE(page.find("-20.0%"), std::string::npos);
    // Figures in the application's formats: a return with its sign, equity and a security's P&L in
    // whole units, a trade's P&L with its sign and cents.
    EXPECT_NE(page.find("<th>Total return</th><td>+46.8%</td>"), std::string::npos);
    EXPECT_NE(page.find("<th>End equity</th><td>1,468 USD</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>+19.00 USD</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>-11.00 USD</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>+8 USD</td>"), std::string::npos);
    EXPECT_NE(page.find("Jan 8, 2024"), std::string::npos);
    // Days as the application writes them, and no folder name in the subtitle.
    EXPECT_EQ(page.find("2024-01-0"), std::string::npos);
    EXPECT_NE(page.find("<p class=\"sub\">Jan 2, 2024 to Jan 10, 2024 · USD</p>"), std::string::npos);
    // Exit reasons in the trade tables' words, never the engine's codes.
    EXPECT_NE(page.find("<td>Stop loss</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>Exit signal</td>"), std::string::npos);
    EXPECT_EQ(page.find(">STOP<"), std::string::npos);
    EXPECT_EQ(page.find("EXIT_SIGNAL"), std::string::npos);

    // The same run gives the same page.
    EXPECT_EQ(out::reportHtml(run, breakdown), page);
}
