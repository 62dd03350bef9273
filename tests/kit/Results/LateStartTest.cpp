/*
 * Checks how run warnings become one notice that a run waits for data, and how ISO dates inside
 * engine sentences are rewritten for a reader. LateStart::of picks the day, the title, the
 * messages and the button from a warning list, and compares the day with an optional start already
 * chosen. DateText::isoDays is tested alone, with the locale passed in.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "kit/Design/DateText.h"
#include "kit/Results/LateStart.h"

using namespace qm::kit;
using qm::core::Day;
using qm::core::RunWarning;

// The list mixes dated late starts with warnings that must not count: another code with a later
// day, and a late start without a day.
TEST(LateStartTest, LatestDatedLateStartAndItsAction) {
    std::vector<RunWarning> w{{"SYMBOL_STARTS_LATE", Day{2016, 3, 5}, std::nullopt, "data for ZZZ begins 2016-03-05"},
                              {"PARAM_OUTSIDE_RANGE", Day{2020, 1, 1}, std::nullopt, "not a late start"},
                              {"BENCHMARK_UNAVAILABLE", Day{2017, 1, 3}, std::nullopt, "no bars for SPY."},
                              {"SYMBOL_STARTS_LATE", std::nullopt, std::nullopt, "undated, ignored"},
                              {"SYMBOL_STARTS_LATE", Day{2015, 6, 1}, std::nullopt, "third"},
                              {"SYMBOL_STARTS_LATE", Day{2015, 7, 1}, std::nullopt, "fourth, not listed"}};
    // The benchmark's 2017-01-03 wins as the latest day that counts. The 2020 day belongs to a
    // parameter warning, so it's passed over.
    auto late = LateStart::of(w, std::nullopt);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->day, (Day{2017, 1, 3}));
    EXPECT_EQ(late->title, "Waits for data until " + DateText::day(Day{2017, 1, 3}));
    // Messages stay in the order of the warnings, not of their days, and stop at three. Each gets
    // a capital first letter, a reader's date and a closing full stop, which "no bars for SPY."
    // already has and doesn't get twice.
    EXPECT_EQ(late->messages,
              (std::vector<std::string>{"Data for ZZZ begins " + DateText::day(Day{2016, 3, 5}) + ".", "No bars for SPY.",
                                        "Third."}));
    EXPECT_FALSE(late->settled);
    EXPECT_EQ(late->button, "Start on " + DateText::day(Day{2017, 1, 3}));

    // Settled means the chosen start equals the late day: one day after it, January 4, is not
    // settled.
    EXPECT_TRUE(LateStart::of(w, Day{2017, 1, 3})->settled);
    EXPECT_FALSE(LateStart::of(w, Day{2017, 1, 4})->settled);
    // Neither the parameter warning nor the undated one yields a notice by itself.
    EXPECT_FALSE(LateStart::of({w[1], w[3]}, std::nullopt));
}

TEST(LateStartTest, DaysInTheEnginesSentencesReadAsEveryOtherDay) {
    const QLocale us("en_US"), de(QLocale::German, QLocale::Germany);
    struct Case {
        std::string got;
        std::string want;
    };
    // A date is rewritten when it stands alone, with punctuation such as a bracket, comma, colon
    // or final full stop allowed beside it. Month 13, a one-digit month, and a letter, digit or
    // hyphen joined to the date leave the text untouched.
    for (const auto& c : std::vector<Case>{
             {DateText::isoDays("data for SYN0412 begins on 2016-01-04, after 2015-01-02", us),
              "data for SYN0412 begins on Jan 4, 2016, after Jan 2, 2015"},
             {DateText::isoDays("(2016-01-04)", de), "(4. Jan. 2016)"},
             // Not a day: inside a name or a longer number, or no such day.
             {DateText::isoDays("run-2016-01-04 x2016-01-04 2016-01-045 2016-13-01 2016-1-04", us),
              "run-2016-01-04 x2016-01-04 2016-01-045 2016-13-01 2016-1-04"},
             {DateText::isoDays("", us), ""},
             // A day named in a path stays as the path has it; one ending a sentence doesn't.
             {DateText::isoDays("10 rows on 2024-12-31, in evening/scans/2024-12-31/a.csv and C:\\b\\2024-12-31.csv.", us),
              "10 rows on Dec 31, 2024, in evening/scans/2024-12-31/a.csv and C:\\b\\2024-12-31.csv."},
             {DateText::isoDays("the data\u2019s last day 2024-01-08: nothing before 2024-12-20.", us),
              "the data\u2019s last day Jan 8, 2024: nothing before Dec 20, 2024."},
         })
        EXPECT_EQ(c.got, c.want);
}
