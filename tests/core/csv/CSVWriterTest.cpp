/*
 * Checks that rows written cell by cell come out as the exact bytes expected, and that CSVFile
 * reads them back to the same values. A row is a chain of one call per column in header order,
 * closed by `endRow`, which refuses a row short of cells. The finished text is either held until
 * `bytes` or `take` asks for it, or handed to a callback in pieces after `streamTo`, in which case
 * `finish` must send the rest.
 */
#include <gtest/gtest.h>

#include "core/csv/CSVFile.h"
#include "core/csv/CSVWriter.h"

using namespace qm::core;

namespace {
enum class Kind { market, limit };
}  // namespace

template <>
struct qm::core::EnumText<Kind> {
    static constexpr std::array<std::pair<Kind, std::string_view>, 2> values = {{
        {Kind::market, "MARKET"},
        {Kind::limit, "LIMIT"},
    }};
};

namespace {

struct Rec {
    std::optional<int64_t> strategy;
    int64_t seq;
    Moment when;
    SecurityID id;
    Money px;
    std::optional<Money> stop;
    bool flag;
    Kind kind;
    std::optional<Kind> other;
    std::optional<Moment> until;
    std::string note;
    friend bool operator==(const Rec&, const Rec&) = default;
};

// Ten columns; the strategy column is not listed, since the writer adds it when asked.
const std::string_view kHeader = "seq,when,id,px,stop,flag,kind,other,until,note";

TEST(CSVWriter, RoundTripsEveryCellKindWithStrategyAndExtras) {
    // The records sit at the edges: the smallest and largest integers, the last minute of a day
    // (23 * 60 + 59 = 1439), and midnight and zero, which must stay distinct from no time and no
    // value. The year 9 checks dates with a short year, and the last note holds quotes and a
    // carriage return, which pass through unescaped.
    std::vector<Rec> recs = {
        {0, 1, Moment{Day{2024, 1, 2}, std::nullopt}, SecurityID{42}, Money{1'500'000}, std::nullopt, true,
         Kind::market, std::nullopt, std::nullopt, "plain"},
        {std::nullopt, INT64_MIN, Moment{Day{1999, 12, 31}, 23 * 60 + 59}, SecurityID{-1}, Money{INT64_MAX},
         Money{-3}, false, Kind::limit, Kind::market, Moment{Day{2000, 1, 1}, 0}, ""},
        {12, 3, Moment{Day{9, 3, 4}, 1}, SecurityID{0}, Money{0}, Money{0}, true, Kind::limit, Kind::limit,
         std::nullopt, "\"quoted\" text \r"},
    };
    for (bool withExtra : {false, true}) {
        std::vector<std::string_view> extras;
        if (withExtra) extras.push_back("x,y");
        CSVWriter w("t.csv", kHeader, extras, true);
        // Ten fixed columns and the strategy column make 11; the extra adds x and y, making 13.
        EXPECT_EQ(w.columns(), withExtra ? 13u : 11u);
        for (const Rec& r : recs) {
            w.optionalInteger(r.strategy)
                .integer(r.seq)
                .moment(r.when)
                .id(r.id)
                .money(r.px)
                .optionalMoney(r.stop)
                .flag(r.flag)
                .enumValue(r.kind)
                .optionalEnumValue(r.other)
                .optionalMoment(r.until)
                .text(r.note);
            if (withExtra) w.integer(7).empty();
            w.endRow();
        }
        // The reader is offered the extra both times, so `present(0)` reports what the header
        // holds.
        auto f = CSVFile::fromBytes("t.csv", w.take(), kHeader, {"x,y"});
        EXPECT_TRUE(f.hasStrategy());
        EXPECT_EQ(f.present(0), withExtra);
        auto back = f.rows([&](const CSVFile::Row& r) {
            if (f.present(0)) {
                EXPECT_EQ(r.int64(10), 7);
                EXPECT_EQ(r.optionalInt(11), std::nullopt);
            }
            return Rec{r.optionalInt(-1),     r.int64(0),        r.moment(1),
                       r.id(2),               r.money(3),        r.optionalMoney(4),
                       r.boolean(5),          r.enumValue<Kind>(6), r.optionalEnumValue<Kind>(7),
                       r.optionalMoment(8),   std::string(r.cell(9))};
        });
        EXPECT_EQ(back, recs);
    }
}

TEST(CSVWriter, WritesTheExactBytes) {
    CSVWriter w("daily.csv", "date,equity");
    w.day(Day{2024, 1, 2}).money(Money{100'000'000}).endRow();
    w.day(Day{2024, 1, 3}).money(Money{-5}).endRow();
    EXPECT_EQ(w.bytes(), "date,equity\n2024-01-02,100000000\n2024-01-03,-5\n");
}

// Integers of every length and sign, the ends of each length among them, written as std::to_chars
// writes them.
TEST(CSVWriter, WritesEveryIntegerAsToCharsDoes) {
    std::vector<int64_t> values{0, INT64_MIN, INT64_MAX, INT64_MIN + 1, INT64_MAX - 1};
    // For p = 10 this adds 9, 10, 11, 99, 100 and 101 with both signs, the places where the number
    // of digits changes. The bound keeps p * 10 in range: the last p is 10^17, and 10^18 still
    // fits.
    for (int64_t p = 1; p <= INT64_MAX / 10; p *= 10)
        for (int64_t d : {-1, 0, 1})
            for (int64_t sign : {1, -1}) values.push_back(sign * (p + d)), values.push_back(sign * (p * 10 + d));
    // A xorshift sequence from a fixed start, so each run tests the same numbers. Shifting right
    // by 0 to 63 bits spreads them over the short lengths too.
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        values.push_back(static_cast<int64_t>(x >> (x % 64)) * (i % 2 ? 1 : -1));
    }
    for (int64_t v : values) {
        // The longest text, INT64_MIN, takes 20 characters. std::to_chars adds no terminator, so
        // the lengths come from the returned end pointers.
        char want[24], got[24];
        const char* wantEnd = std::to_chars(want, want + sizeof want, v).ptr;
        const char* gotEnd = CSVWriter::decimalDigits(got, v);
        ASSERT_EQ(std::string_view(got, static_cast<size_t>(gotEnd - got)), std::string_view(want, static_cast<size_t>(wantEnd - want)))
            << v;
    }
    CSVWriter w("t.csv", "a,b");
    w.integer(-1234567890123).integer(7).endRow();
    EXPECT_EQ(w.bytes(), "a,b\n-1234567890123,7\n");
}

// Rows far beyond any first room, the widest integers, long and empty cells, and the bytes looked
// at midway: every byte as a plain concatenation gives it.
TEST(CSVWriter, KeepsEveryByteAsItGrowsAndWhenReadMidway) {
    CSVWriter w("t.csv", "a,b,c,d");
    std::string expected = "a,b,c,d\n";
    const std::string wide(5000, 'w');
    for (int i = 0; i < 3000; ++i) {
        const int64_t v = i % 3 == 0 ? INT64_MIN : i % 3 == 1 ? INT64_MAX : -i;
        const std::string_view t = i % 100 == 0 ? std::string_view(wide) : std::string_view("x");
        const Moment m{Day{2024, 1 + i % 12, 1 + i % 28}, i % 2 ? std::optional<int>(i % 1440) : std::nullopt};
        w.integer(v).text(t).empty().moment(m).endRow();
        expected += std::to_string(v) + "," + std::string(t) + ",," + m.iso() + "\n";
        // Looking at the bytes after the first row must not disturb the thousands written after
        // it.
        if (i == 0) {
            EXPECT_EQ(w.bytes(), expected);
        }
    }
    w.finish();
    EXPECT_EQ(w.bytes(), expected);
    EXPECT_EQ(w.take(), expected);
}

TEST(CSVWriter, StreamsTheSameBytesInPiecesOfAboutTheChunk) {
    auto fill = [](CSVWriter& w) {
        for (int i = 0; i < 200; ++i) w.integer(i * 7919).day(Day{2024, 1 + i % 12, 1 + i % 28}).text("note").endRow();
    };
    CSVWriter whole("t.csv", "a,b,c");
    fill(whole);
    whole.finish();
    // Room reserved for the rows, too few or enough, sizes only the buffer.
    for (size_t chunk : {size_t(1), size_t(37), size_t(1) << 20})
        for (size_t reserved : {size_t(0), size_t(3), size_t(200)}) {
            CSVWriter w("t.csv", "a,b,c");
            std::vector<std::string> pieces;
            w.streamTo([&](std::string_view b) { pieces.emplace_back(b); }, chunk);
            if (reserved) w.reserveRows(reserved);
            fill(w);
            // Before `finish`, a chunk smaller than the whole text has already produced pieces,
            // while 1 << 20 bytes is more than the 200 rows fill, so nothing has been sent.
            EXPECT_TRUE(chunk < whole.bytes().size() ? !pieces.empty() : pieces.empty()) << chunk;
            w.finish();
            std::string joined;
            for (size_t i = 0; i < pieces.size(); ++i) {
                if (i + 1 < pieces.size()) {
                    EXPECT_GE(pieces[i].size(), chunk);
                }
                // Pieces end at a row's end.
                EXPECT_EQ(pieces[i].back(), '\n');
                joined += pieces[i];
            }
            EXPECT_EQ(joined, whole.bytes()) << chunk << " " << reserved;
            EXPECT_TRUE(w.bytes().empty());
        }
    CSVWriter open("t.csv", "a,b");
    open.streamTo([](std::string_view) {});
    // One cell of two leaves the row open, and `finish` refuses to end on it.
    open.integer(1);
    EXPECT_THROW(open.finish(), CSVWriteError);
}

TEST(CSVWriter, AHeaderOnlyFileReadsAsNoRows) {
    CSVWriter w("t.csv", "a");
    auto f = CSVFile::fromBytes("t.csv", w.take(), "a");
    EXPECT_EQ(f.rowCount(), 0u);
}

TEST(CSVWriter, AOneColumnEmptyRowSurvives) {
    CSVWriter w("t.csv", "a");
    w.integer(1).endRow();
    // The bytes are `a`, `1` and a blank line; the reader takes the final line feed as the end of
    // that blank row, so it isn't lost.
    w.empty().endRow();
    auto f = CSVFile::fromBytes("t.csv", w.take(), "a");
    EXPECT_EQ(f.rows([](const CSVFile::Row& r) { return r.optionalInt(0); }),
              (std::vector<std::optional<int64_t>>{1, std::nullopt}));
}

TEST(CSVWriter, RefusesCellsThatWouldNotReadBack) {
    CSVWriter w("t.csv", "a,b");
    EXPECT_THROW(w.text("x,y"), CSVWriteError);
    EXPECT_THROW(w.text("x\ny"), CSVWriteError);
    // Refused from here on: a five-digit year, minute 1440 (one past the last of the day), day 0
    // and a negative year.
    EXPECT_THROW(w.moment(Moment{Day{10000, 1, 1}, std::nullopt}), CSVWriteError);
    EXPECT_THROW(w.moment(Moment{Day{2024, 1, 1}, 24 * 60}), CSVWriteError);
    EXPECT_THROW(w.day(Day{2024, 2, 0}), CSVWriteError);
    EXPECT_THROW(w.day(Day{-1, 2, 1}), CSVWriteError);
    // Refused cells leave nothing behind: the row still needs its two cells.
    EXPECT_THROW(w.endRow(), CSVWriteError);
    w.integer(1);
    EXPECT_THROW(w.endRow(), CSVWriteError);
    // The cell 1 survived the refused `endRow`, so one more cell completes the row.
    w.integer(2).endRow();
    EXPECT_EQ(w.bytes(), "a,b\n1,2\n");
}

}  // namespace
