// The run inspectors' models on runs the engine made in the sample project, with the project
// model talking to a real `qlm serve`: the holdings at a close against the positions the engine
// exports for Python, a close's choices and the run's funnel, and a range's figures against the
// run's own daily and trade rows, read here straight from the files.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "../ProjectFlows/ProjectFlowsSupport.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/RunFolderName.h"
#include "kit/Results/ChoiceWords.h"
#include "kit/Results/DayChoicesInspection.h"
#include "kit/Results/HoldingsFigures.h"
#include "kit/Results/HoldingsInspection.h"
#include "kit/Results/RangeInspection.h"
#include "support/RestampRun.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

// The cells of a plain CSV file (no quoted cells), header first.
std::vector<std::vector<std::string>> csvRows(const fs::path& file) {
    // A file that can't be opened gives no rows, since the first read already fails.
    std::ifstream in(file);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream s(line);
        std::string cell;
        while (std::getline(s, cell, ',')) cells.push_back(cell);
        // Reading up to a comma yields nothing after the last one, so "a,b," would give two cells.
        // The empty third cell is added here, which keeps a row as long as its header when its
        // last value is missing.
        if (!line.empty() && line.back() == ',') cells.emplace_back();
        rows.push_back(cells);
    }
    return rows;
}

// Run on This Range's parts of the project window `m`, running its selection.
RangeInspection::RunParts rangeRun(ProjectModel& m) {
    // The last part keeps a reference to the model, so the model has to outlive the returned
    // parts.
    return {m.contents(), m.params(), m.runPanel(), [&m] { m.runSelection(); }};
}

// Finds a column by its header name, so the tests don't depend on the order in which the engine
// writes columns. A missing name throws, which fails the test at that point instead of reading a
// wrong column.
size_t column(const std::vector<std::string>& header, const std::string& name) {
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return i;
    throw std::runtime_error("no column " + name);
}

// Runs a script of the sample project for real and keeps the model it ran in. A test calls
// sampleRun() first: until then model_ is null, and the tests reach the project through it.
class RunInspections : public ProjectFlowTest {
protected:
    // The sample project with one finished rsi2_pullback run, the run's entry returned.
    RunEntry sampleRun() {
        ProjectModel& m = openSample(freshFolder());
        model_ = &m;
        runToEnd(m, "rsi2_pullback");
        EXPECT_FALSE(m.runs().empty());
        return m.runs().front();
    }
    ProjectModel* model_ = nullptr;
};

TEST_F(RunInspections, HoldingsAtACloseAreThePositionsTheEngineExports) {
    const RunEntry run = sampleRun();
    ProjectModel& m = *model_;
    // The export is a second way to the same positions, so the inspection is compared with figures
    // it didn't produce itself.
    const fs::path out = home() / "python-export";
    await(m.engine().exportForPython(QString::fromStdString(run.url.string()), QString::fromStdString(out.string())));

    // Signed quantity per security on each day, as exported.
    const auto positions = csvRows(out / "positions.csv");
    ASSERT_GT(positions.size(), 1u);
    const size_t cDate = column(positions[0], "date"), cId = column(positions[0], "id"),
                 cQty = column(positions[0], "quantity");
    // Keyed by the date's text, then by the security's number. A day on which nothing was held has
    // no exported row and therefore no key, which is how the idle day is found below.
    std::map<std::string, std::map<int64_t, double>> byDay;
    for (size_t i = 1; i < positions.size(); ++i)
        byDay[positions[i][cDate]][std::stoll(positions[i][cId])] = std::stod(positions[i][cQty]);

    const auto daily = csvRows(run.url / "daily.csv");
    const size_t dDate = column(daily[0], "date"), dEquity = column(daily[0], "equity"),
                 dCash = column(daily[0], "cash"), dLong = column(daily[0], "long_mv");
    // The first day with more than one position held, and a day with nothing held.
    std::optional<int64_t> busy, idle;
    // Row 0 is the header, so daily row i is the run's day i - 1: the row at 1 is day 0. Going
    // back from a day to its row adds the 1 again.
    for (size_t i = 1; i < daily.size(); ++i) {
        const auto it = byDay.find(daily[i][dDate]);
        if (!busy && it != byDay.end() && it->second.size() > 1) busy = int64_t(i - 1);
        if (!idle && it == byDay.end()) idle = int64_t(i - 1);
    }
    // Without both kinds of day in the sample run the checks below would have nothing to stand on,
    // so the test stops here.
    ASSERT_TRUE(busy && idle);

    HoldingsInspection h(m.folders(), m.engine(), run);
    h.setIndex(*busy);
    // Waits for either outcome, so a refusal ends the wait at once and its sentence is printed by
    // the next check, instead of running into the time limit.
    ASSERT_TRUE(spinUntil([&] { return h.holdings() || h.failure(); }, 60000));
    ASSERT_TRUE(h.holdings()) << *h.failure();
    const std::string iso = daily[size_t(*busy) + 1][dDate];
    EXPECT_EQ(h.day()->iso(), iso);
    std::map<int64_t, double> held;
    for (const auto& p : h.holdings()->positions) {
        // The quantity carries no sign; the side supplies it. A short position of 100 becomes
        // -100, which is how the export writes it.
        const double units = std::stod(HoldingsFigures::quantity(p).decimal().text());
        held[p.security.rawValue] += p.side == core::Direction::short_ ? -units : units;
    }
    // Compares whole maps, so a position that is missing or one too many fails as well as a wrong
    // quantity. Exact equality of doubles works because both sides are parsed from decimal text.
    EXPECT_EQ(held, byDay[iso]);
    // The account at that close is the daily row's (amounts in micros).
    const auto& row = daily[size_t(*busy) + 1];
    // Both sides are whole micros, so they are compared as integers, with no rounding to allow
    // for.
    EXPECT_EQ(h.holdings()->equity.micros, std::stoll(row[dEquity]));
    EXPECT_EQ(h.holdings()->cash.micros, std::stoll(row[dCash]));
    EXPECT_EQ(HoldingsFigures::invested(*h.holdings())->micros, std::stoll(row[dLong]));

    // A day with nothing held, then no pick (the run's last day), then a pick past the end, which
    // also shows the last day; the older loads are superseded at once.
    h.setIndex(*idle);
    h.setIndex(std::nullopt);
    // The holdings shown before are dropped as soon as another day is asked, so the old day's
    // positions don't stand under the new day while the engine works.
    EXPECT_FALSE(h.holdings());
    ASSERT_TRUE(spinUntil([&] { return h.holdings() || h.failure(); }, 60000));
    EXPECT_EQ(h.day()->iso(), daily.back()[dDate]);
    EXPECT_EQ(h.holdings()->date.iso(), daily.back()[dDate]);
    // Far past the last day, whose index is daily.size() - 2; the pick is brought back to that day
    // instead of failing.
    h.setIndex(int64_t(daily.size()) + 40);
    ASSERT_TRUE(spinUntil([&] { return h.holdings() || h.failure(); }, 60000));
    EXPECT_EQ(h.day()->iso(), daily.back()[dDate]);

    h.setIndex(*idle);
    ASSERT_TRUE(spinUntil([&] { return h.holdings() || h.failure(); }, 60000));
    ASSERT_TRUE(h.holdings());
    // Holding nothing is an answer with an empty list, not a failure.
    EXPECT_TRUE(h.holdings()->positions.empty());
    EXPECT_EQ(h.day()->iso(), daily[size_t(*idle) + 1][dDate]);

    // A run folder that can't be read says why, without asking the engine.
    RunEntry gone = run;
    // Only the folder is changed, to a sibling that doesn't exist; the rest of the entry is that
    // of a real run.
    gone.url = run.url.parent_path() / "20200101-000000-nothing-0000";
    HoldingsInspection missing(m.folders(), m.engine(), gone);
    missing.setIndex(3);
    ASSERT_TRUE(spinUntil([&] { return missing.failure().has_value(); }, 30000));
    EXPECT_EQ(missing.failure()->rfind("The run can’t be read: ", 0), 0u) << *missing.failure();
    // The date comes out of the run folder, so without the folder there is no day to name.
    EXPECT_FALSE(missing.day());
}

TEST_F(RunInspections, ChoicesOfTheRangesLastDayAndTheWholeRunsFunnel) {
    const RunEntry run = sampleRun();
    ProjectModel& m = *model_;
    const auto daily = csvRows(run.url / "daily.csv");
    const size_t dDate = column(daily[0], "date");
    // The first day an order was placed, from the run's own orders.
    const auto orders = csvRows(run.url / "orders.csv");
    ASSERT_GT(orders.size(), 1u);
    // The first ten characters of the time are its ISO date: "2024-03-05 10:30" gives
    // "2024-03-05", which is the form of the dates in "daily.csv".
    const std::string firstOrderDay = orders[1][column(orders[0], "created")].substr(0, 10);
    // Stays at -1 when no daily row has that date, and the check after the loop then stops the
    // test with the date printed.
    int64_t index = -1;
    for (size_t i = 1; i < daily.size(); ++i)
        if (daily[i][dDate] == firstOrderDay) index = int64_t(i - 1);
    ASSERT_GE(index, 0) << firstOrderDay;

    DayChoicesInspection d(m.folders(), m.engine(), run);
    d.setIndex(index);
    // The day decides the choices, the data's fingerprint the funnel. These are two separate
    // questions whose answers may come in either order, so the wait below wants both settled.
    d.setData(m.projectData().openData() ? std::optional(m.projectData().openData()->fingerprint) : std::nullopt);
    ASSERT_TRUE(spinUntil([&] {
        return (d.choices().choices() || d.choices().failure()) && (d.funnel().funnel() || d.funnel().failure());
    }, 60000));
    ASSERT_TRUE(d.choices().choices()) << *d.choices().failure();
    ASSERT_TRUE(d.funnel().funnel()) << *d.funnel().failure();
    EXPECT_FALSE(d.madeFromSignals());
    EXPECT_TRUE(d.showsFunnel());
    EXPECT_EQ(d.day()->iso(), firstOrderDay);
    // The close is that day's, and something was ordered on it.
    ASSERT_FALSE(d.choices().choices()->closes.empty());
    bool ordered = false;
    for (const auto& close : d.choices().choices()->closes) {
        // A day can have more than one close in the list, so the date is checked on each of them.
        EXPECT_EQ(close.date.day.iso(), firstOrderDay);
        // Gathers over all closes and candidates: one ordered candidate anywhere is enough.
        for (const auto& c : close.candidates) ordered |= c.outcome == core::ChoiceOutcome::ordered;
    }
    EXPECT_TRUE(ordered);
    const auto& funnel = *d.funnel().funnel();
    int64_t dropped = 0;
    for (const auto& [o, n] : funnel.dropped) dropped += n;
    // A candidate is either dropped for one reason or ranked, so the counts must add up: with 10
    // candidates and 6 dropped, 4 were ranked.
    EXPECT_EQ(funnel.candidates, dropped + funnel.ranked);
    EXPECT_GE(funnel.ordered, 1);
    EXPECT_NE(DayChoicesInspection::note(d.day()).find("’s close, the last day of the inspection range"), std::string::npos);

    // The project's data reopened with a new fingerprint: the funnel is asked again, the day's
    // choices stay.
    const core::DayChoices shownChoices = *d.choices().choices();
    // Copied out before setData(), which drops the funnel that the reference above points into.
    const int64_t candidatesBefore = funnel.candidates;
    d.setData(std::string("a-later-fingerprint"));
    // The old funnel goes at once, since it was counted on the data of the earlier fingerprint,
    // while the choices remain on show during the wait.
    EXPECT_FALSE(d.funnel().funnel());
    ASSERT_TRUE(d.choices().choices());
    EXPECT_EQ(d.choices().choices()->closes.size(), shownChoices.closes.size());
    ASSERT_TRUE(spinUntil([&] { return d.funnel().funnel() || d.funnel().failure(); }, 60000));
    ASSERT_TRUE(d.funnel().funnel()) << *d.funnel().failure();
    // Only the fingerprint handed over has changed; the engine still has the same data and counts
    // the same candidates.
    EXPECT_EQ(d.funnel().funnel()->candidates, candidatesBefore);
    EXPECT_EQ(d.day()->iso(), firstOrderDay);

    // Moving the range's end asks again for that close only.
    d.setIndex(index + 1);
    // The mirror image of the change of data: now the choices are dropped and the funnel, which
    // covers the whole run, stays.
    EXPECT_FALSE(d.choices().choices());
    EXPECT_TRUE(d.funnel().funnel());
    ASSERT_TRUE(spinUntil([&] { return d.choices().choices() || d.choices().failure(); }, 60000));
    // The day is index + 1 and the header takes one more row, hence index + 2.
    EXPECT_EQ(d.day()->iso(), daily[size_t(index) + 2][dDate]);

    // A range ending past the run says so instead of waiting for ever.
    d.setIndex(int64_t(daily.size()) + 5);
    ASSERT_TRUE(spinUntil([&] { return d.failure().has_value(); }, 30000));
    EXPECT_EQ(*d.failure(), DayChoicesInspection::outsideRun);
    EXPECT_FALSE(d.showsFunnel());

    // Neither page waits for ever on a run folder that can't be read.
    RunEntry gone = run;
    gone.url = run.url.parent_path() / "20200101-000000-nothing-0000";
    DayChoicesInspection unreadable(m.folders(), m.engine(), gone);
    // Asked before the folder has been read, so the failed reading has to settle a question that
    // is already waiting.
    unreadable.setIndex(3);
    unreadable.setData(std::nullopt);
    RangeInspection unreadableRange(m.folders(), gone);
    unreadableRange.setRange({0, 3});
    // Both models must fail before the wait ends; one left without an answer would use up the time
    // limit.
    ASSERT_TRUE(spinUntil([&] { return unreadable.failure() && unreadableRange.failure(); }, 30000));
    EXPECT_EQ(unreadable.failure()->rfind("The run can’t be read: ", 0), 0u) << *unreadable.failure();
    EXPECT_EQ(unreadableRange.failure()->rfind("The run can’t be read: ", 0), 0u) << *unreadableRange.failure();
    EXPECT_FALSE(unreadable.showsFunnel());
    // Once the folder reads, the next day asked shows its choices and the sentence goes.
    fs::copy(run.url, gone.url, fs::copy_options::recursive);
    // Asking for another day is what makes the model read the folder again; copying the files
    // alone tells it nothing.
    unreadable.setIndex(index);
    ASSERT_TRUE(spinUntil([&] { return unreadable.choices().choices() || unreadable.choices().failure(); }, 60000));
    EXPECT_TRUE(unreadable.choices().choices());
    // The earlier failure has to be cleared by the good reading, or the sentence would stand
    // beside the choices.
    EXPECT_FALSE(unreadable.failure()) << *unreadable.failure();
    EXPECT_EQ(unreadable.day()->iso(), firstOrderDay);
    fs::remove_all(gone.url);

    // A copy of the run without its script reads as made from a signals folder: nothing is asked.
    const fs::path copy = run.url.parent_path() / (run.id() + "-signals");
    fs::copy(run.url, copy, fs::copy_options::recursive);
    fs::remove(copy / "script.qlm");
    test::restampRunFolder(copy);
    DayChoicesInspection s(m.folders(), m.engine(), entryForFolder<RunEntry>(copy));
    s.setIndex(index);
    s.setData(std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return s.madeFromSignals(); }, 30000));
    // Keeps the event loop turning for 200 ms with a condition that can't come true. A question
    // sent by mistake thus gets time to be answered before the checks that nothing arrived.
    spinUntil([] { return false; }, 200);
    EXPECT_FALSE(s.choices().choices() || s.choices().failure());
    EXPECT_FALSE(s.funnel().funnel() || s.funnel().failure());
    EXPECT_FALSE(s.showsFunnel());
}

TEST_F(RunInspections, RangeFiguresAreTheRunsOwnRowsAndItsActionsChangeTheProject) {
    const RunEntry run = sampleRun();
    ProjectModel& m = *model_;
    const auto daily = csvRows(run.url / "daily.csv");
    const auto trades = csvRows(run.url / "trades.csv");
    const size_t dDate = column(daily[0], "date"), dEquity = column(daily[0], "equity"),
                 dLongs = column(daily[0], "n_long"), dShorts = column(daily[0], "n_short");
    const size_t tEntry = column(trades[0], "entry_date");
    const int64_t days = int64_t(daily.size()) - 1;
    // Makes sure that the quarter and the half of the run lie well apart and that days remain on
    // both sides of the span.
    ASSERT_GT(days, 60);
    // With 80 days the span runs from day 20 to day 40, so both ends fall inside the run and wrong
    // cutting at either would show.
    const int64_t lo = days / 4, hi = days / 2;

    RangeInspection r(m.folders(), run);
    r.setRange({lo, hi});
    ASSERT_TRUE(spinUntil([&] { return r.stats() || r.failure(); }, 30000));
    ASSERT_TRUE(r.stats()) << *r.failure();
    const auto& s = *r.stats();
    // Stays in the file's own unit. The figures below are ratios of two equities, in which the
    // unit cancels out.
    const auto equity = [&](int64_t i) { return std::stod(daily[size_t(i) + 1][dEquity]); };
    EXPECT_EQ(s.first.iso(), daily[size_t(lo) + 1][dDate]);
    EXPECT_EQ(s.last.iso(), daily[size_t(hi) + 1][dDate]);
    // Both ends count: days 20 to 40 are 40 - 20 + 1 = 21 days.
    EXPECT_EQ(s.days, hi - lo + 1);
    ASSERT_TRUE(s.strategyReturn);
    // The base is the close of the first day, so that day's own gain isn't part of the return.
    // Equity going from 100 to 110 gives 110 / 100 - 1 = 0.10.
    EXPECT_NEAR(*s.strategyReturn, equity(hi) / equity(lo) - 1, 1e-12);
    int64_t invested = 0, entered = 0;
    double peak = 0, worst = 0;
    for (int64_t i = lo; i <= hi; ++i) {
        const auto& row = daily[size_t(i) + 1];
        // The sum is compared with 0 first and the result added as 0 or 1, so a day counts once
        // however many positions it has: 2 long and 1 short still add 1.
        invested += std::stoll(row[dLongs]) + std::stoll(row[dShorts]) > 0;
        // The peak starts afresh at the span's first day, so a higher equity before it plays no
        // part. It is raised before the division, which also keeps the first day from dividing by
        // 0. With 100, 120 and 90 the worst fall is 90 / 120 - 1 = -0.25.
        peak = std::max(peak, equity(i));
        worst = std::min(worst, equity(i) / peak - 1);
    }
    for (size_t i = 1; i < trades.size(); ++i) {
        const std::string day = trades[i][tEntry].substr(0, 10);
        // ISO dates sort as text in calendar order. A trade belongs to the span by its entry, even
        // if it was closed after the span's end.
        entered += day >= s.first.iso() && day <= s.last.iso();
    }
    EXPECT_NEAR(s.invested, double(invested) / double(s.days), 1e-12);
    EXPECT_NEAR(s.worstFall, worst, 1e-12);
    EXPECT_EQ(s.trades, entered);
    // Guards the comparison above from passing with no trades on either side.
    EXPECT_GT(entered, 0);

    // The sample project measures runs against a benchmark: its row is named by its ticker.
    if (s.benchmarkReturn) { EXPECT_NE(RangeInspection::benchmarkLabel(r.folder().get()), "Benchmark"); }

    // Of two spans asked before the folder is read, only the later one is summed up.
    RangeInspection late(m.folders(), run);
    late.setRange({0, 10});
    late.setRange({lo, hi});
    ASSERT_TRUE(spinUntil([&] { return late.stats() || late.failure(); }, 30000));
    // Gives an answer for the first span time to arrive late; if it did, it would replace the
    // figures compared below.
    spinUntil([] { return false; }, 100);
    ASSERT_TRUE(late.stats());
    EXPECT_EQ(*late.stats(), s);

    // A span reaching past the run's end is cut at its last day; one wholly after it holds no day.
    r.setRange({hi, days + 30});
    // Waits for the run's last date and not merely for figures, because those of the previous span
    // would satisfy the shorter condition.
    ASSERT_TRUE(spinUntil([&] { return r.stats() && r.stats()->last.iso() == daily.back()[dDate]; }, 30000));
    // The last day is days - 1, so the span holds (days - 1) - hi + 1 = days - hi days. With 80
    // days and hi at 40 that is 40.
    EXPECT_EQ(r.stats()->days, days - hi);
    r.setRange({days + 5, days + 30});
    ASSERT_TRUE(spinUntil([&] { return r.failure().has_value(); }, 30000));
    EXPECT_EQ(*r.failure(), RangeInspection::emptyRange);
    // The figures of the span before are taken away along with the failure, so the two aren't
    // shown together.
    EXPECT_FALSE(r.stats());

    // Clear Range forgets the span only, and shows the run's info.
    auto timelines = m.comparisons().timelines();
    // In order: the zoomed span, the inspection range and the picked day. All three are set so
    // that clearing the range can be seen to leave the other two.
    timelines[run.id()] = TimelineSpan{ClosedSpan<int64_t>{0, days - 1}, ClosedSpan<int64_t>{lo, hi}, lo};
    m.comparisons().setTimelines(timelines);
    m.tabs().setInspectorTab(InspectorTab::range);
    RangeInspection::clearRange(m.comparisons(), m.tabs(), run.id());
    EXPECT_FALSE(m.comparisons().timelines().at(run.id()).range);
    EXPECT_TRUE(m.comparisons().timelines().at(run.id()).zoom);
    EXPECT_EQ(m.comparisons().timelines().at(run.id()).day, lo);
    EXPECT_EQ(m.tabs().inspectorTab(), InspectorTab::info);
    RangeInspection::clearRange(m.comparisons(), m.tabs(), "no-such-run");
    // Clearing a run that has no timeline must not create an empty entry for it, as a plain map
    // lookup by [] would.
    EXPECT_EQ(m.comparisons().timelines().count("no-such-run"), 0u);

    // Run on This Range saves the span as the project's period and runs the selection again.
    m.setSelection(SidebarItem::script(script(m, "rsi2_pullback").relativePath));
    // Taken before the run starts; one more run in the list is how its end is recognised.
    const size_t before = m.runs().size();
    RangeInspection::runOnRange(rangeRun(m), s);
    EXPECT_EQ(m.file().run.start, s.first);
    EXPECT_EQ(m.file().run.end, s.last);
    // Read back from disk, since the model's own copy would show the new period even if it had not
    // been saved.
    EXPECT_EQ(Project::load(m.folder()).file.run.start, s.first);
    // The new run has to be listed and the job over; either alone could be seen while the other is
    // still to come.
    ASSERT_TRUE(spinUntil([&] { return m.runs().size() > before && !m.jobs().activeRun(); }, 300000));
    // The run just finished stands at the front of the list. Its own daily rows prove that the
    // saved period reached the engine: row 1 is its first day and the last row its last.
    const auto again = csvRows(m.runs().front().url / "daily.csv");
    EXPECT_EQ(again[1][dDate], s.first.iso());
    EXPECT_EQ(again.back()[dDate], s.last.iso());

    // Pressed again with the period already the span: the project file is not written, the run
    // starts at once.
    const fs::path file = m.project().fileURL();
    const auto written = fs::last_write_time(file);
    const size_t runsBefore = m.runs().size();
    RangeInspection::runOnRange(rangeRun(m), s);
    // Checked straight after the call, before the event loop turns, so the start can't depend on a
    // later event.
    EXPECT_TRUE(m.jobs().activeRun());
    EXPECT_EQ(fs::last_write_time(file), written);
    ASSERT_TRUE(spinUntil([&] { return m.runs().size() > runsBefore && !m.jobs().activeRun(); }, 300000));
}

TEST_F(RunInspections, RunOnRangeThatCannotSaveRunsNothing) {
    sampleRun();
    ProjectModel& m = *model_;
    m.setSelection(SidebarItem::script(script(m, "rsi2_pullback").relativePath));
    // Only the two dates are filled in, as they are what becomes the period.
    RangeStats s;
    s.first = *core::Day::fromIso("2023-02-01");
    s.last = *core::Day::fromIso("2023-03-01");
    // A folder standing where the project file goes can't be replaced by the file, whoever writes.
    const fs::path file = m.project().fileURL();
    const fs::path aside = file.string() + ".aside";
    fs::rename(file, aside);
    // The inner folder makes the obstacle non-empty, so a rename can't put a file in its place.
    fs::create_directories(file / "keep");
    int runs = 0;
    RangeInspection::RunParts parts = rangeRun(m);
    // Counts the calls and still passes them on, so a run started by mistake shows both in the
    // count and as an active job.
    parts.runSelection = [&runs, &m] {
        ++runs;
        m.runSelection();
    };
    RangeInspection::runOnRange(parts, s);
    // The real file is put back before any check, because a failing ASSERT leaves the test at once
    // and would leave the obstacle standing.
    fs::remove_all(file);
    fs::rename(aside, file);
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(m.runPanel().settingsProblem().has_value());
    // A period that couldn't be saved must not linger in the model either, or the next run would
    // use dates that the file doesn't hold.
    EXPECT_NE(m.file().run.start, s.first);
    EXPECT_FALSE(m.jobs().activeRun());
}

TEST_F(RunInspections, ChoicesRefusedAlikeShowTheirSentenceOnce) {
    const RunEntry run = sampleRun();
    // The same project opened by a window whose engine holds no data: both questions are refused.
    ProjectModel& bare = open(model_->folder());
    DayChoicesInspection d(bare.folders(), bare.engine(), run);
    d.setIndex(3);
    d.setData(std::nullopt);
    ASSERT_TRUE(spinUntil([&] {
        return (d.choices().choices() || d.choices().failure()) && (d.funnel().funnel() || d.funnel().failure());
    }, 60000));
    ASSERT_TRUE(d.choices().failure());
    ASSERT_TRUE(d.funnel().failure());
    // Equal sentences are the condition for showing just one: the funnel's part is hidden because
    // it would repeat what the choices already say.
    EXPECT_EQ(*d.choices().failure(), *d.funnel().failure());
    EXPECT_EQ(d.choices().failure()->back(), '.');
    EXPECT_FALSE(d.showsFunnel());

    // The holdings at a close are refused the same way: the engine's words as a sentence, the
    // day still named.
    HoldingsInspection h(bare.folders(), bare.engine(), run);
    h.setIndex(3);
    ASSERT_TRUE(spinUntil([&] { return h.holdings() || h.failure(); }, 60000));
    ASSERT_TRUE(h.failure());
    EXPECT_FALSE(h.holdings());
    // The day is known from the run's own files, so it doesn't depend on the engine's answer.
    EXPECT_TRUE(h.day().has_value());
    EXPECT_EQ(h.failure()->back(), '.');
    EXPECT_TRUE(QString::fromStdString(*h.failure()).front().isUpper()) << *h.failure();
    // Tells the engine's refusal apart from a folder that can't be read, which has its own opening
    // words.
    EXPECT_EQ(h.failure()->rfind("The run can’t be read", 0), std::string::npos) << *h.failure();
}

TEST(RangeTexts, DifferenceToneAndLabels) {
    struct Case {
        std::optional<double> strategy, benchmark;
        std::optional<std::string> difference;
        Tone tone;
    };
    // The difference is in percentage points: 0.1234 - 0.10 = 0.0234 reads as +2.3 pts. A fall is
    // written with the true minus sign, a tie counts as a gain, and with either return missing
    // there is no difference to give.
    const std::vector<Case> cases{
        {0.1234, 0.10, "+2.3 pts", Tone::gain},
        {0.10, 0.1234, "\u22122.3 pts", Tone::loss},
        {0.05, 0.05, "+0.0 pts", Tone::gain},
        {std::nullopt, 0.05, std::nullopt, Tone::neutral},
        {0.05, std::nullopt, std::nullopt, Tone::neutral},
    };
    for (const auto& c : cases) {
        RangeStats s;
        s.strategyReturn = c.strategy;
        s.benchmarkReturn = c.benchmark;
        EXPECT_EQ(RangeInspection::difference(s), c.difference);
        // The tone is taken from the shown text, not from the number. A missing difference is
        // shown as a dash, which has to be told from a minus sign and stay neutral.
        EXPECT_EQ(RangeInspection::tone(c.difference.value_or("\u2014")), c.tone);
    }
    // The plain hyphen counts as a minus as well, so both ways of writing a negative figure get
    // the same tone.
    EXPECT_EQ(RangeInspection::tone("-1.0%"), Tone::loss);
    EXPECT_EQ(RangeInspection::benchmarkLabel(nullptr), "Benchmark");
    core::TradeRow t;
    // Without a folder, or with one that doesn't know the security, its number stands in for the
    // ticker.
    t.security = core::SecurityID{417};
    EXPECT_EQ(RangeInspection::ticker(t, nullptr), "#417");
    core::RunFolder empty;
    EXPECT_EQ(RangeInspection::ticker(t, &empty), "#417");

    RangeStats s;
    s.first = *core::Day::fromIso("2020-03-02");
    s.last = *core::Day::fromIso("2020-06-30");
    // Deliberately not the number of days between the two dates: the note prints this field as it
    // is and doesn't count for itself.
    s.days = 1234;
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(RangeInspection::note(s, us), "Mar 2, 2020 to Jun 30, 2020 \u00b7 1,234 trading days");
    EXPECT_EQ(RangeInspection::runHelp(s, "rsi2_pullback", us),
              "Set the period to Mar 2, 2020 \u2013 Jun 30, 2020 and run rsi2_pullback (Ctrl+R)");
    // A span of one day still names both ends, but takes the singular "day".
    s.last = s.first;
    s.days = 1;
    EXPECT_EQ(RangeInspection::note(s, us), "Mar 2, 2020 to Mar 2, 2020 \u00b7 1 trading day");
}

TEST(HoldingsTexts, UnitsHeldDetailsGroupsAndAccount) {
    core::Holdings::Position p;
    p.name = "Gold futures";
    // The quantity is steps divided by ten to the power of decimals: 15 with 1 decimal is 1.5, so
    // "shares", while 100 with 2 decimals is exactly 1, so "share". The singular thus follows the
    // value and not the count of steps. The lambda changes the p that the later checks go on
    // using.
    auto units = [&](const std::string& kind, int64_t steps, int64_t decimals) {
        p.kind = kind;
        p.steps = steps;
        p.decimals = decimals;
        return HoldingsInspection::units(p);
    };
    EXPECT_EQ(units("stock", 15, 1), "shares");
    EXPECT_EQ(units("stock", 1, 0), "share");
    EXPECT_EQ(units("etf", 100, 2), "share");
    EXPECT_EQ(units("crypto", 1, 0), "coin");
    EXPECT_EQ(units("crypto", 25, 1), "coins");
    EXPECT_EQ(units("future", 1, 0), "contract");
    EXPECT_EQ(units("future", 3, 0), "contracts");
    EXPECT_EQ(units("forex", 1000, 0), "units");

    // An entry without a time of day makes the bars read as days; further down the same field
    // reads as bars once the entry has a time.
    p.entry = *core::Moment::fromIso("2024-03-05");
    p.barsHeld = 1;
    EXPECT_EQ(HoldingsInspection::held(p), "1 day");
    p.barsHeld = 7;
    EXPECT_EQ(HoldingsInspection::held(p), "7 days");
    p.entry = *core::Moment::fromIso("2024-03-05 10:30");
    p.barsHeld = 12;
    EXPECT_EQ(HoldingsInspection::held(p), "12 bars");

    const QLocale us(QLocale::English, QLocale::UnitedStates);
    p.contract = "GCZ4";
    // Money is in micros, so 100'000'000 is $100.00.
    p.pointValue = core::Money{100'000'000};
    EXPECT_EQ(HoldingsInspection::details(p, us),
              "Gold futures\nGCZ4, $100.00 a point\nAverage cost of what’s held; open P&L before costs and dividends.");
    p.contract.reset();
    EXPECT_EQ(HoldingsInspection::details(p, us),
              "Gold futures\nAverage cost of what’s held; open P&L before costs and dividends.");

    core::Holdings h;
    auto add = [&](std::optional<int64_t> strategy, const std::string& ticker) {
        core::Holdings::Position q;
        q.strategy = strategy;
        q.ticker = ticker;
        h.positions.push_back(q);
    };
    // Added out of order on purpose: the groups come by strategy number, so A of strategy 0 leads
    // although B was added first. C has no strategy and joins the first group.
    add(1, "B");
    add(0, "A");
    add(std::nullopt, "C");
    auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& g : HoldingsInspection::groups(h)) {
            std::string t = g.title + ":";
            for (const auto& q : g.positions) t += q.ticker;
            out.push_back(t);
        }
        return out;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"Positions:AC", "Positions:B"}));
    // Names replace the general title, with numbers counted from 1: strategy 0 is "1. Trend".
    h.strategies = std::vector<std::string>{"Trend", "Reversion"};
    EXPECT_EQ(titles(), (std::vector<std::string>{"1. Trend:AC", "2. Reversion:B"}));

    core::Holdings a;
    a.cash = core::Money{5'000'000'000};
    // With no equity to divide by and no gross or net filled in, both exposures are shown as a
    // dash. The 5'000'000'000 micros of cash are $5,000.00.
    a.equity = core::Money{0};
    auto labels = [&] {
        std::vector<std::string> out;
        for (const auto& row : HoldingsInspection::account(a, us)) out.push_back(row.label + "=" + row.value);
        return out;
    };
    EXPECT_EQ(labels(), (std::vector<std::string>{"Positions=$0.00", "Cash=$5,000.00", "Equity=$0.00",
                                                  "Gross exposure=\u2014", "Net exposure=\u2014"}));
    // The row for short proceeds appears once the amount is set. The exposures are shares of
    // equity: 12,500 / 10,000 = 125.0% gross and -2,000 / 10,000 = -20.0% net.
    a.shortProceeds = core::Money{1'000'000};
    a.equity = core::Money{10'000'000'000};
    a.gross = core::Money{12'500'000'000};
    a.net = core::Money{-2'000'000'000};
    EXPECT_EQ(labels(), (std::vector<std::string>{"Positions=$0.00", "Cash=$5,000.00", "Short proceeds=$1.00",
                                                  "Equity=$10,000.00", "Gross exposure=125.0%", "Net exposure=-20.0%"}));

    // The first number is how many rows there are, the second the row wanted. A row inside the
    // table is kept; one past the end, a negative one or none at all falls to the last row, so 10
    // rows give 9. An empty table has no row to choose.
    EXPECT_EQ(HoldingsInspection::chosenRow(0, 3), std::nullopt);
    EXPECT_EQ(HoldingsInspection::chosenRow(10, 3), 3u);
    EXPECT_EQ(HoldingsInspection::chosenRow(10, 10), 9u);
    EXPECT_EQ(HoldingsInspection::chosenRow(10, -1), 9u);
    EXPECT_EQ(HoldingsInspection::chosenRow(10, std::nullopt), 9u);
    const auto day = core::Day::fromIso("2024-03-05");
    // The flag says whether a day was picked. Without it the note explains that this is the run's
    // last day and how to see another; without a date it stays general.
    EXPECT_EQ(HoldingsInspection::note(std::nullopt, true), "At the close of the day picked on the Timeline.");
    EXPECT_EQ(HoldingsInspection::note(day, false, us),
              "At Mar 5, 2024’s close, the run’s last day. Click a day on the Timeline to see another.");
    // The keys are held together by non-breaking spaces, so "→." never wraps onto a line of its own.
    EXPECT_EQ(HoldingsInspection::note(day, true, us), "At Mar 5, 2024’s close. Step a day with ←\u00a0and\u00a0→.");
}

}  // namespace

namespace {

core::DayChoices::Candidate candidate(core::ChoiceOutcome outcome, std::optional<int64_t> position,
                                      core::Direction side = core::Direction::long_,
                                      std::optional<core::OrderStatus> status = std::nullopt) {
    core::DayChoices::Candidate c;
    c.outcome = outcome;
    c.position = position;
    c.side = side;
    c.status = status;
    return c;
}

TEST(CloseTexts, HeadingUnrankedSideAndWhatHappened) {
    using O = core::ChoiceOutcome;
    core::DayChoices::Close close;
    // Strategies are counted from 0 here and from 1 in the heading, so 2 reads as "Strategy 3".
    close.strategy = 2;
    for (int i = 0; i < 7; ++i) close.candidates.push_back(candidate(O::held, std::nullopt));
    // The second argument is the number of strategies; with one there is no need to name it. As
    // neither free slots nor a ranking are set yet, the heading falls back to the number of
    // candidates.
    EXPECT_EQ(ChoiceWords::heading(close, 1), "7 candidates");
    EXPECT_EQ(ChoiceWords::heading(close, 3), "Strategy 3");
    EXPECT_EQ(ChoiceWords::unranked(close), "7 candidates, none ranked: " + std::string(ChoiceWords::words(O::held)) + ".");
    close.freeSlots = 1;
    close.ranked = 12;
    EXPECT_EQ(ChoiceWords::heading(close, 1), "1 free slot \u00b7 12 ranked");
    EXPECT_EQ(ChoiceWords::heading(close, 3), "Strategy 3 \u00b7 1 free slot \u00b7 12 ranked");
    // The heading's numbers are plain whole numbers, whatever the locale.
    close.ranked = 1204;
    EXPECT_EQ(ChoiceWords::heading(close, 1), "1 free slot \u00b7 1204 ranked");
    // German would group the number as 1.204, so the unchanged text shows that the default locale
    // isn't used.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ChoiceWords::heading(close, 1), "1 free slot \u00b7 1204 ranked");
    // The default applies to the whole process, so it is put back before other tests format
    // numbers.
    QLocale::setDefault(QLocale::system());
    close.freeSlots = 2;
    close.ranked.reset();
    EXPECT_EQ(ChoiceWords::heading(close, 1), "2 free slots");
    core::DayChoices::Close one;
    one.candidates.push_back(candidate(O::noSlot, std::nullopt));
    EXPECT_EQ(ChoiceWords::heading(one, 1), "1 candidate");
    // No candidates means no outcomes to list, so nothing stands between the colon and the full
    // stop.
    EXPECT_EQ(ChoiceWords::unranked(core::DayChoices::Close{}), "0 candidates, none ranked: .");

    struct SideCase {
        std::vector<core::Direction> sides;
        bool shows;
    };
    using D = core::Direction;
    // The side is worth showing as soon as one candidate is short, wherever it stands in the list.
    // Longs alone, or no candidates, leave it out.
    for (const auto& c : std::vector<SideCase>{{{}, false},
                                               {{D::long_, D::long_}, false},
                                               {{D::short_, D::short_}, true},
                                               {{D::long_, D::short_}, true},
                                               {{D::short_, D::long_}, true}}) {
        core::DayChoices::Close sided;
        for (auto s : c.sides) sided.candidates.push_back(candidate(O::ordered, 1, s));
        EXPECT_EQ(ChoiceWords::showsSide(sided), c.shows);
    }

    EXPECT_EQ(ChoiceWords::what(candidate(O::ordered, 1, D::long_, core::OrderStatus::filled)),
              "Ordered \u00b7 filled");
    // The status is worded to suit the outcome: for a position being closed, a partial fill reads
    // as sold in part.
    EXPECT_EQ(ChoiceWords::what(candidate(O::exiting, 1, D::long_, core::OrderStatus::partiallyFilled)),
              "Being sold \u00b7 sold, partly filled");
    // Without an order status the outcome's words stand alone, even though a position is given.
    EXPECT_EQ(ChoiceWords::what(candidate(O::noSlot, 3)), "No free slot");

    core::ChoicesFunnel f;
    // Each set has a tie, which pins down the order beyond "largest first": 1,200 leads the two
    // 4s, and among the orders cancelled comes before filled at 3 each, although it is given after
    // it here.
    f.dropped = {{O::noPrice, 4}, {O::held, 4}, {O::noSlot, 1200}};
    f.orders = {{core::OrderStatus::filled, 3}, {core::OrderStatus::cancelled, 3}, {core::OrderStatus::pending, 9}};
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(ChoiceWords::counted(f.dropped, us),
              (std::vector<std::string>{"1,200 " + std::string(ChoiceWords::words(O::noSlot)),
                                        "4 " + std::string(ChoiceWords::words(O::held)),
                                        "4 " + std::string(ChoiceWords::words(O::noPrice))}));
    EXPECT_EQ(ChoiceWords::counted(f.orders, us),
              (std::vector<std::string>{"9 not filled yet", "3 cancelled", "3 filled"}));
}

}  // namespace
