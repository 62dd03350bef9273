#include <gtest/gtest.h>

#include "kit/Results/LiveLoaded.h"

using namespace qm;
using namespace qm::kit;
using Key = LiveLoaded::MatchKey;

namespace {

Key key(const char* day, int64_t security, bool buy) { return Key{*core::Day::fromIso(day), core::SecurityID{security}, buy}; }

core::MatchRow matchRow(const char* day, int64_t security, bool buy) {
    core::MatchRow r;
    r.day = *core::Day::fromIso(day);
    r.security = core::SecurityID{security};
    r.buySide = buy;
    return r;
}

}  // namespace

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
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills.at(key("2024-03-04", 7, true)), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(fills.at(key("2024-03-04", 7, false)), (std::vector<int64_t>{3}));
    EXPECT_EQ(fills.at(key("2024-03-05", 9, false)), (std::vector<int64_t>{8}));
    EXPECT_TRUE(LiveLoaded::inputFills("seq,date,id,side\n\n\n").empty());
    // Carriage returns don't end lines: the whole file is its header.
    EXPECT_TRUE(LiveLoaded::inputFills("seq,date,id,side\r\n1,2024-03-04,7,BUY\r\n").empty());
}

TEST(LiveLoadedTest, SelectedRowsSendEachFillOnceInTheirOrder) {
    LiveLoaded loaded;
    loaded.fillSeqs[key("2024-03-04", 7, true)] = {4, 2};
    loaded.fillSeqs[key("2024-03-05", 9, false)] = {8};
    const auto a = matchRow("2024-03-04", 7, true), twin = matchRow("2024-03-04", 7, true), b = matchRow("2024-03-05", 9, false),
               none = matchRow("2024-03-06", 1, true);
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
    tickets.cancelAll();
    EXPECT_FALSE(tickets.isNewest(newer));
}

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
