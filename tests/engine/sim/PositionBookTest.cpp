// The positions by sec: the same answers as an ordered map from sec to position under a long run
// of random holds, sales and look-ups (including secs past any held so far and sales while the
// positions are walked), and a held position stays where it is while others come and go; each with
// no block of room made beforehand, a block for some of the secs and a block for all of them.
#include <gtest/gtest.h>

#include <bit>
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
    // The held bits list the same secs.
    std::vector<int> bits;
    for (size_t word = 0; word < 64; ++word)
        for (uint64_t b = book.heldBits(word); b != 0; b &= b - 1) bits.push_back(static_cast<int>(word * 64) + std::countr_zero(b));
    std::vector<int> keys;
    for (const auto& [si, p] : want) keys.push_back(si);
    EXPECT_EQ(bits, keys);
}

// Room made beforehand: none, for the first 300 secs (the rest get slots of their own), for all.
const size_t kBlocks[] = {0, 300, 5000};

}  // namespace

TEST(PositionBook, AnswersAsAnOrderedMapDoes) {
    for (size_t block : kBlocks) {
        SCOPED_TRACE(block);
        std::mt19937 rng(7);
        PositionBook book;
        book.reserve(block);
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
}

TEST(PositionBook, AHeldPositionStaysWhereItIs) {
    for (size_t block : kBlocks) {
        SCOPED_TRACE(block);
        PositionBook book;
        book.reserve(block);
        Position& first = book[5];
        first.qty = 42;
        Position& beyond = book[4000];  // past a block for 300
        beyond.qty = 7;
        for (int sec = 6; sec < 5000; ++sec)
            if (sec != 4000) book[sec].qty = sec;
        for (int sec = 6; sec < 5000; sec += 2)
            if (sec != 4000) book.erase(sec);
        EXPECT_EQ(&first, &book.at(5));
        EXPECT_EQ(first.qty, 42);
        EXPECT_EQ(&beyond, &book.at(4000));
        EXPECT_EQ(beyond.qty, 7);
        EXPECT_EQ(book.begin()->first, 5);
        EXPECT_EQ(book.size(), 1u + 2497u + 1u);
        // A block asked for once positions are held changes nothing.
        book.reserve(10000);
        EXPECT_EQ(&first, &book.at(5));
    }
}
