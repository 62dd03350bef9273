// The runs table's sections, its copied rows and the Trash confirmation's texts.
#include <gtest/gtest.h>

#include <QLocale>
#include <map>

#include "kit/History/RunTableText.h"

using namespace qm::kit;

namespace {

// Builds a row whose figures are the same for all names, so the copied text can be written out in
// full: 0.1234 reads as +12.3% and 1200 as 1,200. The name ends the folder path and so becomes the
// id that selections use.
HistoryRow rowOf(const std::string& name, const std::string& script, std::vector<std::string> tags = {},
                 std::optional<std::string> note = std::nullopt, std::optional<TimePoint> created = std::nullopt) {
    HistoryRow r;
    r.entry = RunEntry{"/p/runs/" + name, created, script};
    r.marks.tags = std::move(tags);
    r.marks.note = std::move(note);
    RunDigest d;
    qm::core::Metrics m;
    m.cagr = 0.1234;
    m.sharpe = 1.5;
    m.sortino = 2.25;
    m.maxDrawdown = -0.2;
    m.closedTrades = 1200;
    d.metrics = m;
    d.params = std::map<std::string, double>{{"entry_level", 10}};
    d.manifest.dataFingerprint = "fp1";
    r.digest = d;
    return r;
}

std::vector<std::string> titles(const std::vector<RunGroup>& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups) out.push_back(g.title);
    return out;
}

}  // namespace

TEST(RunTableText, GroupsBySectionTitles) {
    using Names = std::vector<std::string>;
    const std::vector<HistoryRow> rows = {rowOf("1", "run10", {"beta"}), rowOf("2", "run9", {"alpha", "beta"}),
                                          rowOf("3", "run10")};
    // Titles sort by the number in them: as plain text "run10" would come before "run9", and the
    // rows' own order would put it first too.
    EXPECT_EQ(titles(RunTableText::groups(rows, RunGrouping::script)), (Names{"run9", "run10"}));
    const auto byTag = RunTableText::groups(rows, RunGrouping::tag);
    EXPECT_EQ(titles(byTag), (Names{"alpha", "beta", "No Tag"}));
    EXPECT_EQ(byTag[0].rows.size(), 1u);  // listed under its first tag only
    // Days follow the rows' order, not the calendar.
    const auto t0 = std::chrono::system_clock::from_time_t(1700000000);
    // The days are 72 hours apart, so the two dates differ in whatever time zone the test runs.
    // The row without a date comes last, under its own title.
    const std::vector<HistoryRow> dated = {rowOf("a", "s", {}, {}, t0), rowOf("b", "s", {}, {}, t0 + std::chrono::hours(72)),
                                           rowOf("c", "s")};
    const auto days = RunTableText::groups(dated, RunGrouping::day);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].title, RunTableText::day(t0));
    EXPECT_EQ(days[2].title, "Undated");
}

TEST(RunTableText, CopiesSelectedRowsAsTabSeparatedText) {
    // copied() takes no locale, so the process-wide default is set to make the thousands separator
    // in "1,200" predictable.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::vector<HistoryRow> rows = {rowOf("1", "a", {}, std::string("two\nlines")), rowOf("2", "b"),
                                          rowOf("3", "c")};
    // An empty selection gives an empty text, without even the header.
    EXPECT_EQ(RunTableText::copied(rows, {}, {}, {}), "");
    // The order of the ids doesn't matter: "2" is asked first, yet row 1 is written first, as in
    // the table. The id "gone" matches no row and is passed over. The Note column is there because
    // row 1 has a note, whose line break becomes a space so that a row stays on one line; row 2
    // ends in two empty cells, date and note.
    const std::string both = RunTableText::copied(rows, {"2", "1", "gone"}, {"entry_level"}, {});
    EXPECT_EQ(both,
              "Script\tParams\tCAGR\tSharpe\tMax DD\tTrades\tData\tDate Run\tNote\n"
              "a\tentry_level 10\t+12.3%\t1.50\t-20.0%\t1,200\tNot in the library\t\ttwo lines\n"
              "b\tentry_level 10\t+12.3%\t1.50\t-20.0%\t1,200\tNot in the library\t\t");
    // Has three answers: false hides a column, true shows it, and no value leaves the column at
    // its default. Here the joined Params column gives way to one for entry_level, and Sortino,
    // hidden by default, is added after Trades.
    const auto arranged = [](const std::string& id) -> std::optional<bool> {
        if (id == "params") return false;
        if (id == "figure.sortino" || id == "param.entry_level") return true;
        return std::nullopt;
    };
    // Row 3 has no note, so the Note column is left out and the line ends with the empty date.
    EXPECT_EQ(RunTableText::copied(rows, {"3"}, {"entry_level"}, arranged),
              "Script\tentry_level\tCAGR\tSharpe\tMax DD\tTrades\tSortino\tData\tDate Run\n"
              "c\t10\t+12.3%\t1.50\t-20.0%\t1,200\t2.25\tNot in the library\t");
    // Data the library knows reads as its entry's name.
    EXPECT_EQ(RunTableText::copied(rows, {"3"}, {"entry_level"}, arranged, {{"fp1", "Daily US"}, {"fp2", "Other"}}),
              "Script\tentry_level\tCAGR\tSharpe\tMax DD\tTrades\tSortino\tData\tDate Run\n"
              "c\t10\t+12.3%\t1.50\t-20.0%\t1,200\t2.25\tDaily US\t");
}

TEST(RunTableText, DataIsNamedByItsLibraryEntryWithTheFingerprintInTheTooltip) {
    const std::string print = "2e5c4411f7681a4c667c9969494b5b0c130aaf8a63acf9703a29438e4fc19650";
    const std::map<std::string, std::string> names{{print, "Daily US"}, {"50e03656", "Sample"}};
    struct Case {
        std::string fingerprint;
        std::map<std::string, std::string> names;
        std::string text, tip;
    };
    // A known fingerprint is given in full in the tooltip, an unknown one by its first eight
    // characters, and an empty one yields no text at all.
    const std::vector<Case> cases = {
        {print, names, "Daily US", "Daily US\nData fingerprint: " + print},
        // Data no entry holds: said in words, the fingerprint's start in the tooltip only.
        {print, {{"50e03656", "Sample"}}, "Not in the library",
         "No entry of the data library holds this run\u2019s data now.\nData fingerprint: 2e5c4411"},
        {print, {}, "Not in the library",
         "No entry of the data library holds this run\u2019s data now.\nData fingerprint: 2e5c4411"},
        {"", names, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunTableText::dataText(c.fingerprint, c.names), c.text) << c.fingerprint;
        EXPECT_EQ(RunTableText::dataToolTip(c.fingerprint, c.names), c.tip) << c.fingerprint;
        // Holds for the known and the unknown data alike: the cell's text shows no part of the
        // fingerprint.
        EXPECT_EQ(RunTableText::dataText(c.fingerprint, c.names).find("2e5c"), std::string::npos);
    }
}

TEST(RunTableText, DeletionPromptNamesTheRunsAsTheWindowsDo) {
    const auto t0 = std::chrono::system_clock::from_time_t(1700000000);
    const RunEntry dated{"/p/runs/20231114-221320-alpha-0001", t0, "alpha"};
    const RunEntry undated{"/p/runs/odd", std::nullopt, "odd"};
    // Numbers by folder, as the project would count them.
    const std::map<std::string, int64_t> numbers{{"20231114-221320-alpha-0001", 7}, {"odd", 2}};
    // at() throws for a folder without a number, so a prompt asking for an unexpected run fails
    // the test instead of showing 0.
    const auto number = [&](const RunEntry& r) { return numbers.at(r.id()); };

    const auto one = RunTableText::deletionPrompt({dated}, number);
    EXPECT_EQ(one.title, "Delete Run 7 of alpha?");
    EXPECT_EQ(one.message, "Its folder moves to the Trash. It still counts as a try of its script.");
    EXPECT_EQ(RunTableText::deletionPrompt({undated}, number).title, "Delete Run 2 of odd?");

    struct Case {
        size_t runs;
        std::string message;
    };
    const std::string tail = " move to the Trash. They still count as tries of their scripts.";
    // Up to four runs are all named. Beyond that the first four are named and the rest counted: 12
    // runs leave 12 - 4 = 8 more.
    const std::vector<Case> cases{
        {2, "Run 7 of alpha and Run 2 of odd" + tail},
        {3, "Run 7 of alpha, Run 2 of odd and Run 7 of alpha" + tail},
        {4, "Run 7 of alpha, Run 2 of odd, Run 7 of alpha and Run 2 of odd" + tail},
        {12, "Run 7 of alpha, Run 2 of odd, Run 7 of alpha, Run 2 of odd and 8 more" + tail},
    };
    for (const auto& c : cases) {
        std::vector<RunEntry> runs;
        // Alternates the two runs, starting with the dated one, so the expected names go 7, 2, 7,
        // 2.
        for (size_t i = 0; i < c.runs; ++i) runs.push_back(i % 2 ? undated : dated);
        const auto prompt = RunTableText::deletionPrompt(runs, number);
        EXPECT_EQ(prompt.title, "Delete " + std::to_string(c.runs) + " runs?");
        EXPECT_EQ(prompt.message, c.message);
    }
    // No folder name and no date stand in for a name.
    for (size_t n : {1, 2, 6}) {
        const auto prompt = RunTableText::deletionPrompt(std::vector<RunEntry>(n, dated), number);
        for (const std::string& text : {prompt.title, prompt.message}) {
            EXPECT_EQ(text.find("20231114"), std::string::npos) << text;
            EXPECT_EQ(text.find(RunTableText::moment(t0)), std::string::npos) << text;
        }
    }
}
