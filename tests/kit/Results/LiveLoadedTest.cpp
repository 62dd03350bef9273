/*
 * Tests what a live account's results page loads from disk and how it guards and uses it. The text
 * of the input fills becomes a map from day, security and side to fill numbers, and selected match
 * rows are looked up in that map to list the fills they stand for. Tickets tell a finishing load
 * whether a newer one has replaced it. Reading an account without a replay must still give a
 * usable, mostly empty result.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "kit/Results/LiveLoaded.h"

using namespace qm;
using namespace qm::kit;
using Key = LiveLoaded::MatchKey;

namespace {

// Dereferences the parsed day unchecked, so callers must pass a valid ISO date.
Key key(const char* day, int64_t security, bool buy) { return Key{*core::Day::fromIso(day), core::SecurityID{security}, buy}; }

// Sets the day, security and side, the three parts of a MatchKey. The other fields keep their
// defaults.
core::MatchRow matchRow(const char* day, int64_t security, bool buy) {
    core::MatchRow r;
    r.day = *core::Day::fromIso(day);
    r.security = core::SecurityID{security};
    r.buySide = buy;
    return r;
}

}  // namespace

// Blank lines before the header and after the rows do no harm, and a bad row is dropped without
// losing its neighbours.
TEST(LiveLoadedTest, InputFillsAreGatheredByDaySecurityAndSide) {
    const auto fills = LiveLoaded::inputFills(
        "\n"
        "seq,date,id,side,qty\n"
        "1,2024-03-04,7,BUY,10\n"
        "2,2024-03-04,7,BUY,5\n"
        "3,2024-03-04,7,buy,5\n"   // only BUY buys
        "4,2024-03-04,7\n"         // three fields
        "5x,2024-03-04,7,BUY\n"    // a letter in the number
        "6,2024-3-4,7,BUY\n"       // no leading zeros
        "7,2024-03-05,,SELL\n"     // no security
        "+8,2024-03-05,9,SELL\n"
        "\n");
    // Eight numbered rows leave three keys: 1 and 2 share one, 3 is a sale because its side is in
    // lower case, and "+8" reads as 8. Rows 4 to 7 are skipped.
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills.at(key("2024-03-04", 7, true)), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(fills.at(key("2024-03-04", 7, false)), (std::vector<int64_t>{3}));
    EXPECT_EQ(fills.at(key("2024-03-05", 9, false)), (std::vector<int64_t>{8}));
    EXPECT_TRUE(LiveLoaded::inputFills("seq,date,id,side\n\n\n").empty());
    // Carriage returns don't end lines: the whole file is its header.
    EXPECT_TRUE(LiveLoaded::inputFills("seq,date,id,side\r\n1,2024-03-04,7,BUY\r\n").empty());
}

// One line after the header: whether its fill number and security read as decimal integers (an
// optional "+" or "-", then ASCII digits, within 64 bits).
struct FillLine {
    const char* line;
    std::optional<int64_t> number;  // none: the line is skipped
    // Nearly all cases use security 9, so a case names it just when the line reads as something
    // else, such as -9.
    int64_t security = 9;
};

// GoogleTest finds this overload through the argument's type, so it must stay in the namespace of
// FillLine. Failures then show the line itself instead of raw bytes.
void PrintTo(const FillLine& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class LiveFillLines : public ::testing::TestWithParam<FillLine> {};

TEST_P(LiveFillLines, ReadTheNumberOrSkipTheLine) {
    const FillLine& c = GetParam();
    const auto fills = LiveLoaded::inputFills(std::string("seq,date,id,side\n") + c.line + "\n");
    // The message calls begin() on the map, which would be undefined for an empty one. GoogleTest
    // evaluates streamed parts just when the check fails, and then the map has an entry.
    if (!c.number) {
        EXPECT_TRUE(fills.empty()) << "read as " << fills.begin()->second.front();
        return;
    }
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills.begin()->first, key("2024-03-05", c.security, false));
    EXPECT_EQ(fills.begin()->second, (std::vector<int64_t>{*c.number}));
}

// The two 64-bit limits are accepted and 9223372036854775808, one past the maximum, is refused
// instead of wrapping. Doubled signs, a sign without digits and spaces around the number skip the
// line, and the sign rules hold for the security field too.
INSTANTIATE_TEST_SUITE_P(
    Lines, LiveFillLines,
    ::testing::Values(FillLine{"9,2024-03-05,9,SELL", 9}, FillLine{"+9,2024-03-05,9,SELL", 9},
                      FillLine{"-9,2024-03-05,9,SELL", -9}, FillLine{"0009,2024-03-05,9,SELL", 9},
                      FillLine{"9,2024-03-05,+9,SELL", 9}, FillLine{"9,2024-03-05,-9,SELL", 9, -9},
                      FillLine{"9223372036854775807,2024-03-05,9,SELL", INT64_MAX},
                      FillLine{"-9223372036854775808,2024-03-05,9,SELL", INT64_MIN},
                      FillLine{"+-9,2024-03-05,9,SELL", std::nullopt}, FillLine{"-+9,2024-03-05,9,SELL", std::nullopt},
                      FillLine{"++9,2024-03-05,9,SELL", std::nullopt}, FillLine{"--9,2024-03-05,9,SELL", std::nullopt},
                      FillLine{"+,2024-03-05,9,SELL", std::nullopt}, FillLine{"-,2024-03-05,9,SELL", std::nullopt},
                      FillLine{" 9,2024-03-05,9,SELL", std::nullopt}, FillLine{"9 ,2024-03-05,9,SELL", std::nullopt},
                      FillLine{"9223372036854775808,2024-03-05,9,SELL", std::nullopt},
                      FillLine{"9,2024-03-05,+-9,SELL", std::nullopt}, FillLine{"9,2024-03-05,++9,SELL", std::nullopt},
                      FillLine{"9,2024-03-05,-+9,SELL", std::nullopt}, FillLine{"9,2024-03-05,+,SELL", std::nullopt}));

TEST(LiveLoadedTest, AnInputFillsFileThatIsNotUtf8GivesNoFills) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path file = dir.filePath("input_fills.csv").toStdString();
    // Binary mode keeps the bytes exactly as given, and truncation drops the previous content. The
    // stream closes when the lambda returns, so the file is complete before it is read.
    auto write = [&](const std::string& bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    };
    write("seq,date,id,side,note\n1,2024-03-04,7,BUY,caf\xC3\xA9\n");
    EXPECT_EQ(LiveLoaded::inputFillsIn(file).size(), 1u) << "a UTF-8 file is read";
    // A lone E9 byte before the line end is not valid UTF-8. Although the damage is in the note
    // column, the whole file gives no fills.
    write("seq,date,id,side,note\n1,2024-03-04,7,BUY,caf\xE9\n");  // Latin-1
    EXPECT_TRUE(LiveLoaded::inputFillsIn(file).empty());
    EXPECT_TRUE(LiveLoaded::inputFillsIn(dir.filePath("missing.csv").toStdString()).empty());
}

// Rows a and twin have the same key, as two rows of one day, security and side do, and so point at
// the same fills.
TEST(LiveLoadedTest, SelectedRowsSendEachFillOnceInTheirOrder) {
    LiveLoaded loaded;
    loaded.fillSeqs[key("2024-03-04", 7, true)] = {4, 2};
    loaded.fillSeqs[key("2024-03-05", 9, false)] = {8};
    const auto a = matchRow("2024-03-04", 7, true), twin = matchRow("2024-03-04", 7, true), b = matchRow("2024-03-05", 9, false),
               none = matchRow("2024-03-06", 1, true);
    // Row b was selected first, so 8 leads. Then come 4 and 2 in their stored order, unsorted, and
    // twin adds nothing. A row without fills is passed over.
    EXPECT_EQ(loaded.fillNumbers({&b, &a, &twin, &none}), (std::vector<int64_t>{8, 4, 2}));
    EXPECT_EQ(loaded.fillNumbers({&a, &twin}).size(), 2u);  // not "Remove Your 4 Fills" for 2
    EXPECT_TRUE(loaded.fillNumbers({&none}).empty());
}

TEST(LiveLoadedTest, OnlyTheNewestLoadWrites) {
    LoadTickets tickets;
    const auto older = tickets.take();
    const auto newer = tickets.take();
    EXPECT_FALSE(tickets.isNewest(older));  // an older load ending late writes nothing
    EXPECT_TRUE(tickets.isNewest(newer));
    // After cancelAll even the newest ticket is stale, so a load still running has no right to
    // write.
    tickets.cancelAll();
    EXPECT_FALSE(tickets.isNewest(newer));
}

// The folder doesn't exist. The show passed in is kept, but its tracking is not carried over when
// there is no replay to go with it.
TEST(LiveLoadedTest, AnAccountWithoutAReplayReadsNothing) {
    LiveAccountEntry account{std::filesystem::temp_directory_path() / "no-such-live-account", "A"};
    core::LiveShow show;
    show.tracking = core::LiveTracking{};
    const auto loaded = LiveLoaded::read(account, show);
    EXPECT_TRUE(loaded.show);
    EXPECT_FALSE(loaded.tracking);
    EXPECT_FALSE(loaded.replay);
    EXPECT_TRUE(loaded.matches.empty());
}
