// The positions by sec: the same answers as an ordered map from sec to position under a long run
// of random holds, sales and look-ups (including secs past any held so far and sales while the
// positions are walked), and a held position stays where it is while others come and go.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "engine/sim/simulator/PositionBook.h"

using qm::engine::sim::simulator::Position;
using qm::engine::sim::simulator::PositionBook;

namespace {

void expectBook(const PositionBook& book, const std::map<int, Position>& want) {
    ASSERT_EQ(book.size(), want.size());
    ASSERT_EQ(book.empty(), want.empty());
    auto w = want.begin();
    for (const auto& [si, p] : book) {
        ASSERT_NE(w, want.end());
        EXPECT_EQ(si, w->first);
        EXPECT_EQ(p.qty, w->second.qty);
        ++w;
    }
    EXPECT_EQ(w, want.end());
}

}  // namespace

TEST(PositionBook, AnswersAsAnOrderedMapDoes) {
    std::mt19937 rng(7);
    PositionBook book;
    std::map<int, Position> want;
    for (int step = 0; step < 20000; ++step) {
        const int sec = static_cast<int>(rng() % (step < 10000 ? 300 : 1500));
        switch (rng() % 6) {
        case 0: case 1: {
            const int64_t qty = static_cast<int64_t>(rng() % 1000);
            book[sec].qty = qty;
            want[sec].qty = qty;
            break;
        }
        case 2: EXPECT_EQ(book.erase(sec), want.erase(sec)); break;
        case 3: {
            auto it = book.find(sec);
            auto w = want.find(sec);
            ASSERT_EQ(it == book.end(), w == want.end());
            if (w != want.end()) {
                EXPECT_EQ(it->first, sec);
                EXPECT_EQ(book.at(sec).qty, w->second.qty);
            } else {
                EXPECT_THROW(book.at(sec), std::out_of_range);
            }
            EXPECT_EQ(book.count(sec), want.count(sec));
            break;
        }
        case 4: {
            // Sales while walking: those with an odd quantity, one by one.
            for (auto it = book.begin(); it != book.end();) it = it->second.qty % 7 == 3 ? book.erase(it) : std::next(it);
            std::erase_if(want, [](const auto& e) { return e.second.qty % 7 == 3; });
            break;
        }
        default: {
            const int64_t cut = static_cast<int64_t>(rng() % 1000);
            erase_if(book, [&](const auto& e) { return e.second.qty < cut / 8; });
            std::erase_if(want, [&](const auto& e) { return e.second.qty < cut / 8; });
        }
        }
        if (step % 97 == 0) expectBook(book, want);
    }
    expectBook(book, want);
}

TEST(PositionBook, AHeldPositionStaysWhereItIs) {
    PositionBook book;
    Position& first = book[5];
    first.qty = 42;
    for (int sec = 6; sec < 5000; ++sec) book[sec].qty = sec;
    for (int sec = 6; sec < 5000; sec += 2) book.erase(sec);
    EXPECT_EQ(&first, &book.at(5));
    EXPECT_EQ(first.qty, 42);
    EXPECT_EQ(book.begin()->first, 5);
    EXPECT_EQ(book.size(), 1u + 2497u);
}
