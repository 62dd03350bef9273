// The runs search language: typed tokens, their chips, and which runs pass them; the view state's
// filters made from tokens and typed text; folders and the listed runs; tag colours.
#include <gtest/gtest.h>

#include <QLocale>

#include "kit/History/RunFilter.h"
#include "kit/History/RunListing.h"
#include "support/ScratchDir.h"

using namespace qm::kit;
using F = RunFilter::Figure;
using C = RunFilter::Comparison;

namespace {

// Checks the path from typed search text to the list of runs it leaves. RunFilter::token turns
// text into a filter or gives nothing, matches judges a run by its entry, its digest and its
// marks, and RunListing applies folders and filters to a whole list. Runs and digests are built in
// memory, so no run folder is needed. The view state is given a scratch folder because marking
// runs through it saves a file.
struct ParseCase {
    const char* typed;
    std::optional<RunFilter> token;
    const char* label;  // of the token, when there is one
};

// Sharpe is fixed at 1.2, so a test that wants it absent has to reset it. Return and drawdown are
// fractions, and the drawdown is negative.
RunDigest digestWith(double cagr, double maxDrawdown, int64_t closed, int64_t open,
                     std::map<std::string, double> params = {}) {
    RunDigest d;
    qm::core::Metrics m;
    m.cagr = cagr;
    m.maxDrawdown = maxDrawdown;
    m.closedTrades = closed;
    m.openTrades = open;
    m.sharpe = 1.2;
    d.metrics = m;
    d.params = std::move(params);
    return d;
}

RunEntry runOf(const std::string& script, const std::string& name = "r") {
    return RunEntry{"/p/runs/" + name, std::nullopt, script};
}

}  // namespace

TEST(RunFilter, ParsesTokensAndLabelsThem) {
    // label() is given no locale, so the default is fixed here to make texts such as "Sharpe >
    // 1.5" the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Case and outer spaces don't matter, and the spaces around the comparison sign may be left
    // out. Return and drawdown are typed in percent and kept as fractions, so 10 becomes 0.1 with
    // or without the sign. Sharpe and trades keep a bare number as typed, but 150% still means
    // 1.5. Text that doesn't fit completely, such as a doubled percent sign, a second comparison
    // or an unknown figure, gives no token.
    const std::vector<ParseCase> cases = {
        {"  FLAGGED ", RunFilter::flagged(), "Flagged"},
        {"flagged runs", std::nullopt, ""},
        {"tag:   ", std::nullopt, ""},
        {"script:", std::nullopt, ""},
        {"TAG: Momentum", RunFilter::tag("Momentum"), "Tag: Momentum"},
        {"Script: Mean Reversion", RunFilter::script("Mean Reversion"), "Script: Mean Reversion"},
        {"cagr > 10", RunFilter::compare(F::cagr, C::above, 0.1), "CAGR > 10%"},
        {"cagr>10", RunFilter::compare(F::cagr, C::above, 0.1), "CAGR > 10%"},
        {"CAGR > 10%", RunFilter::compare(F::cagr, C::above, 0.1), "CAGR > 10%"},
        {"return >= 5", RunFilter::compare(F::cagr, C::atLeast, 0.05), "CAGR >= 5%"},
        {"sharpe > 150%", RunFilter::compare(F::sharpe, C::above, 1.5), "Sharpe > 1.5"},
        {"trades >= 100", RunFilter::compare(F::trades, C::atLeast, 100), "Trades >= 100"},
        {"dd < 20", RunFilter::compare(F::drawdown, C::below, 0.2), "Max DD < 20%"},
        {"max dd <= 20", RunFilter::compare(F::drawdown, C::atMost, 0.2), "Max DD <= 20%"},
        {"max  dd <= 20", std::nullopt, ""},
        {"cagr >= 10%%", std::nullopt, ""},
        {"cagr > ten", std::nullopt, ""},
        {"cagr > 5 > 3", std::nullopt, ""},
        {"profit > 5", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto token = RunFilter::token(c.typed);
        // This has to stop the test on a mismatch, since the lines below read both tokens.
        ASSERT_EQ(token.has_value(), c.token.has_value());
        if (!token) continue;
        EXPECT_EQ(token->kind, c.token->kind);
        EXPECT_EQ(token->text, c.token->text);
        if (token->kind == RunFilter::Kind::figure) {
            EXPECT_EQ(token->figure, c.token->figure);
            EXPECT_EQ(token->comparison, c.token->comparison);
            EXPECT_DOUBLE_EQ(token->number, c.token->number);
        }
        EXPECT_EQ(token->label(), c.label);
    }
}

TEST(RunFilter, JudgesRuns) {
    const RunDigest good = digestWith(0.12, -0.15, 90, 20, {{"lookback", 20}});
    const RunDigest bad = digestWith(0.02, -0.25, 5, 0);
    RunLibrary::Marks keep{true, {"Keep"}, std::string("Worth a Second Look")};
    const RunLibrary::Marks none;
    // Drawdown is compared by its size: -0.15 counts as 0.15 and is below 0.2, while -0.25 is not.
    // A negative limit therefore lets nothing through.
    const auto dd = *RunFilter::token("dd < 20");
    EXPECT_TRUE(dd.matches(runOf("a"), &good, none));
    EXPECT_FALSE(dd.matches(runOf("a"), &bad, none));
    EXPECT_FALSE(RunFilter::token("dd < -20")->matches(runOf("a"), &good, none));
    // Closed and open trades are added, 90 + 20 = 110, which passes "at least" but not "more than"
    // 110.
    EXPECT_TRUE(RunFilter::token("trades >= 110")->matches(runOf("a"), &good, none));
    EXPECT_FALSE(RunFilter::token("trades > 110")->matches(runOf("a"), &good, none));
    // Without a digest no figure passes, but words, script, tag and flag still judge the run.
    EXPECT_FALSE(RunFilter::token("cagr > -100")->matches(runOf("a"), nullptr, keep));
    // Words are looked for one by one and without regard to case, so the doubled space does no
    // harm; here both are found in the note.
    EXPECT_TRUE(RunFilter::words("second  look").matches(runOf("a"), nullptr, keep));
    EXPECT_TRUE(RunFilter::token("tag:keep")->matches(runOf("a"), nullptr, keep));
    EXPECT_FALSE(RunFilter::token("tag:keep")->matches(runOf("a"), nullptr, none));
    EXPECT_TRUE(RunFilter::token("flagged")->matches(runOf("a"), nullptr, keep));
    EXPECT_TRUE(RunFilter::token("Script: Mean Reversion")->matches(runOf("mean reversion"), nullptr, none));
    // A script token needs the whole name, unlike plain words, which match a part of it.
    EXPECT_FALSE(RunFilter::token("script: mean")->matches(runOf("mean reversion"), nullptr, none));
    // "mom" is found in the script's name. "20" is in neither the name nor the script, so it is
    // found through the digest, which holds lookback 20.
    EXPECT_TRUE(RunFilter::words("mom 20").matches(runOf("Momentum"), &good, none));
    EXPECT_TRUE(RunFilter::words("mom  20").matches(runOf("Momentum"), &good, none));
    EXPECT_FALSE(RunFilter::words("mom 30").matches(runOf("Momentum"), &good, none));
    EXPECT_TRUE(RunFilter::words("").matches(runOf("x"), nullptr, none));
    // A figure the run lacks fails the token.
    RunDigest noSharpe = good;
    // A missing figure must not be taken as 0, which would pass "below 100".
    noSharpe.metrics->sharpe.reset();
    EXPECT_FALSE(RunFilter::token("sharpe < 100")->matches(runOf("a"), &noSharpe, none));
}

TEST(RunListing, TagColoursFoldersAndSearch) {
    using T = RunListing::TagColor;
    // These values pin the colour given to each tag, so that a tag keeps its colour. Case counts:
    // "A" and "a" differ.
    EXPECT_EQ(RunListing::tagColor(""), T::red);
    EXPECT_EQ(RunListing::tagColor("a"), T::gray);
    EXPECT_EQ(RunListing::tagColor("b"), T::red);
    EXPECT_EQ(RunListing::tagColor("A"), T::yellow);
    EXPECT_EQ(RunListing::tagColor("Momentum"), T::blue);
    EXPECT_EQ(RunListing::tagColor("momentum"), T::gray);

    qm::test::ScratchDir dir("run-listing");
    RunsViewState view(dir.path());
    // One fixed moment serves both as the first run's start and as the `now` passed to the
    // listing, so the run counts as today's even if the test crosses midnight.
    const auto now = std::chrono::system_clock::now();
    std::vector<RunEntry> runs = {
        RunEntry{"/p/runs/1", now, "alpha"},
        RunEntry{"/p/runs/2", now - std::chrono::hours(24 * 40), "beta"},
        RunEntry{"/p/runs/odd", std::nullopt, "odd"},
    };
    view.mark([](RunLibrary& l) {
        // Marks are kept under a run's id, which here is the last part of its path.
        l.addTag("idea", {"2"});
        l.setFlag(true, {"odd"});
    });
    auto ids = [](const std::vector<RunEntry>& rs) {
        std::vector<std::string> out;
        for (const auto& r : rs) out.push_back(r.id());
        return out;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(ids(RunListing::runsIn(runs, LibraryFolder::today(), view.library(), now)), Names{"1"});
    EXPECT_EQ(ids(RunListing::runsIn(runs, LibraryFolder::flagged(), view.library(), now)), Names{"odd"});
    // A tag folder compares case exactly, whereas the search token tag:IDEA further down finds the
    // same tag regardless of case.
    EXPECT_EQ(ids(RunListing::runsIn(runs, LibraryFolder::tag("Idea"), view.library(), now)), Names{});
    EXPECT_EQ(ids(RunListing::runsIn(runs, LibraryFolder::tag("idea"), view.library(), now)), Names{"2"});
    EXPECT_EQ(ids(RunListing::runsIn(runs, LibraryFolder::script("beta"), view.library(), now)), Names{"2"});

    // Only run 1 has a digest, so a search by a figure can't find the other two.
    std::map<std::string, RunDigest> digests{{"1", digestWith(0.2, -0.1, 3, 0)}};
    // Blank text is no search, and the full list comes back in its given order.
    view.setSearchText("   ");
    EXPECT_FALSE(view.searching());
    EXPECT_EQ(ids(RunListing::libraryRuns(runs, view, digests, now)), (Names{"1", "2", "odd"}));
    view.setSearchText("cagr > 10");
    EXPECT_EQ(ids(RunListing::libraryRuns(runs, view, digests, now)), Names{"1"});
    // Text that makes no token still filters as plain words: "bet" finds the script beta.
    view.setSearchText("bet");
    EXPECT_EQ(ids(RunListing::libraryRuns(runs, view, digests, now)), Names{"2"});
    view.setSearchText("");
    view.setSearchTokens({*RunFilter::token("tag:IDEA")});
    EXPECT_TRUE(view.searching());
    EXPECT_EQ(ids(RunListing::libraryRuns(runs, view, digests, now)), Names{"2"});

    int notices = 0;
    QObject::connect(&view, &RunsViewState::searchChanged, [&] { ++notices; });
    // Setting tokens and text equal to the present ones must send no notice, so listeners don't
    // filter again for nothing.
    view.setSearchTokens({*RunFilter::token("tag:IDEA")});
    view.setSearchText("");
    EXPECT_EQ(notices, 0);
}
