// The look-ahead check's model before it reaches the engine, and the sheet's words.
#include <gtest/gtest.h>

#include <QLocale>

#include "kit/Run/LookAheadModel.h"
#include "kit/Run/LookAheadTexts.h"
#include "kit/Design/DateText.h"

using namespace qm;
using namespace qm::kit;

namespace {

// Builds a result with one cut for each entry of cuts, dated from 2024-03-01 onwards. The flag ok
// is set apart from the cuts, so a caller must keep the two consistent. The day is appended to
// "0", so the dates are well formed for at most nine cuts.
core::LookAheadCheck lookAheadResult(bool ok, std::vector<bool> cuts, int64_t rows = 12345) {
    core::LookAheadCheck r;
    r.ok = ok;
    r.rows = rows;
    int day = 1;
    for (bool same : cuts) {
        core::LookAheadCheck::Cut c;
        c.date = *core::Moment::fromIso("2024-03-0" + std::to_string(day++));
        c.ok = same;
        r.cuts.push_back(c);
    }
    return r;
}

}  // namespace

// Both placeholders must appear exactly as written, in lower case; their order, repeats and text
// around them don't matter. A model that has only been constructed holds no result, problem or
// cancellation, whether or not it can start.
TEST(LookAheadModel, StartsOnlyWithBothPlaceholdersAsTyped) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"python3 make.py {data}", false},
        {"python3 make.py {out}", false},
        {"python3 make.py {DATA} {OUT}", false},
        {"python3 make.py {data} {out}", true},
        {"{out}/x {data} {data} {out}", true},
    };
    for (const auto& [command, can] : cases) {
        LookAheadModel m("rsi2", command);
        EXPECT_EQ(m.canStart(), can) << command;
        EXPECT_FALSE(m.running());
        EXPECT_FALSE(m.result() || m.problem() || m.cancelled());
    }
}

TEST(LookAheadModel, ProblemsBeginWithACapital) {
    EXPECT_EQ(LookAheadModel::problemText("the command exited with 2"), "The command exited with 2");
    // The first letter is two bytes in UTF-8, so capitalizing must work on characters and not on
    // the first byte. The text after it, second line included, stays as it was.
    EXPECT_EQ(LookAheadModel::problemText("\u00e9crit\nrest"), "\u00c9crit\nrest");
    EXPECT_EQ(LookAheadModel::problemText("Already"), "Already");
    EXPECT_EQ(LookAheadModel::problemText(""), "");
}

TEST(LookAheadTexts, ProblemPartsSplitAtTheFirstLine) {
    using P = LookAheadTexts::ProblemParts;
    EXPECT_EQ(LookAheadTexts::parts("One line"), (P{"One line", std::nullopt}));
    EXPECT_EQ(LookAheadTexts::parts("One line\n"), (P{"One line", std::nullopt}));
    // Leading line breaks are skipped before the split, so the head is the first line with text.
    // The rest keeps its indentation and its final line break.
    EXPECT_EQ(LookAheadTexts::parts("\n\nHead\nTraceback:\n  line 3\n"), (P{"Head", "Traceback:\n  line 3\n"}));
    // Text of nothing but line breaks gives an empty head and no second part, the same as empty
    // text.
    EXPECT_EQ(LookAheadTexts::parts("\n\n"), (P{"", std::nullopt}));
    EXPECT_EQ(LookAheadTexts::parts(""), (P{"", std::nullopt}));
}

TEST(LookAheadTexts, VerdictDetail) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // One cut takes the singular "day", and the row count is grouped by the locale: 12345 becomes
    // 12,345.
    EXPECT_EQ(LookAheadTexts::detail(lookAheadResult(true, {true}), us),
              "At 1 cut day, every one of the signals\u2019 rows on or before the day came out as with the whole data "
              "(12,345 rows in all). A leak that changes no row on those days can\u2019t show here.");
    // Two of the six flags are false, so the sentence counts the cuts that failed and not those
    // that passed.
    EXPECT_EQ(LookAheadTexts::detail(lookAheadResult(false, {true, false, true, false, true, true}), us),
              "At 2 of 6 cut days, a row on or before the day changed when the data after it was cut or changed.");
    EXPECT_TRUE(LookAheadTexts::detail(lookAheadResult(true, {}), us).starts_with("At 0 cut days,"));
    EXPECT_EQ(LookAheadTexts::title(lookAheadResult(true, {})), "No look-ahead found");
    EXPECT_EQ(LookAheadTexts::title(lookAheadResult(false, {false})), "These signals read past their dates");
}

TEST(LookAheadTexts, CutMessageNamesTheSecurityAndWritesTheDateOnce) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // The cut's own date (March 1) differs from its row's date (January 4). The message speaks of
    // the row, so using the wrong one of the two would show up in the expected text.
    auto cut = [](std::string message, int64_t id) {
        core::LookAheadCheck::Cut c;
        c.date = *core::Moment::fromIso("2016-03-01");
        c.file = "entries_long.csv";
        c.row = core::LookAheadCheck::Cut::Row{*core::Moment::fromIso("2016-01-04"), core::SecurityID{id}};
        c.message = std::move(message);
        return c;
    };
    // Security 7 is left out on purpose of the lookup, for the case where an id has no ticker.
    const std::map<int64_t, std::string> tickers{{2, "SYNA"}, {12, "SYNL"}};
    struct Case {
        std::string message;
        int64_t id;
        const QLocale* locale;
        std::string expected;
    };
    const std::string tail = " The command reads data from after the day it makes signals for.";
    const Case cases[] = {
        {"The row of 2016-01-04 for security 2 in entries_long.csv has other values with the cut data than with the whole "
         "data." + tail,
         2, &english,
         "The row of Jan 4, 2016 for SYNA in entries_long.csv has other values with the cut data than with the whole data." +
             tail},
        // "security 12" is not mistaken for "security 1…".
        {"The whole data gives a row of 2016-01-04 for security 12 in entries_long.csv that the cut data doesn’t." + tail, 12,
         &english, "The whole data gives a row of Jan 4, 2016 for SYNL in entries_long.csv that the cut data doesn’t." + tail},
        // An id the run doesn't record keeps its number; the date follows the locale.
        {"The cut data gives a row of 2016-01-04 for security 7 in entries_long.csv that the whole data doesn’t.", 7, &german,
         "The cut data gives a row of 04.01.2016 for security 7 in entries_long.csv that the whole data doesn’t."},
    };
    for (const auto& c : cases) {
        std::string expected = c.expected;
        // The locale is recognized by its address, so a case must point at this very object. For
        // the German case the expected day comes from DateText, and the spelling in the table
        // above is not what gets compared.
        if (c.locale == &german) {
            const std::string day = kit::DateText::day(core::Day{2016, 1, 4}, german);
            expected = "The cut data gives a row of " + day + " for security 7 in entries_long.csv that the whole data doesn’t.";
        }
        EXPECT_EQ(LookAheadTexts::cutMessage(cut(c.message, c.id), tickers, *c.locale), expected);
    }
    // A message without a row is left as the engine wrote it.
    core::LookAheadCheck::Cut columns;
    columns.message = "The columns of entries_long.csv differ between the whole data and a copy.";
    EXPECT_EQ(LookAheadTexts::cutMessage(columns, tickers, english), *columns.message);
}
