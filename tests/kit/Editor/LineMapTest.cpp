// The line map between a run's copy of a script and the current text.
#include <gtest/gtest.h>

#include "EditorPrint.h"

#include <random>

#include "kit/Editor/LineMap.h"

using namespace qm::kit;

namespace {

// The join adds no line feed at the end, so n strings make exactly n lines. A trailing one would
// add an empty line and change the counts.
QString lines(std::initializer_list<const char*> ls) {
    QStringList out;
    for (const char* l : ls) out << QString::fromUtf8(l);
    return out.join(u'\n');
}

// The map goes from old line numbers to new ones, both starting at 1. An old line that has no
// equal partner in the match is left out.
std::map<int64_t, int64_t> keptOf(const QString& a, const QString& b) { return LineMap(a, b).kept; }

}  // namespace

TEST(LineMap, MatchesLinesByTheTieRules) {
    using K = std::map<int64_t, int64_t>;
    EXPECT_EQ(keptOf(lines({"a", "b", "c"}), lines({"a", "b", "c"})), (K{{1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(keptOf(lines({"A", "B"}), lines({"B", "A"})), (K{{2, 1}}));
    // The old "x" could match either copy. The tie rule takes the first, so the inserted line is
    // the second one.
    EXPECT_EQ(keptOf(lines({"x", "y"}), lines({"x", "x", "y"})), (K{{1, 1}, {2, 3}}));
    EXPECT_EQ(keptOf(lines({"a", "b"}), lines({"n1", "n2", "a", "b"})), (K{{1, 3}, {2, 4}}));
    EXPECT_EQ(keptOf(lines({"a", "b"}), lines({"a \t\r", "b"})), (K{{1, 1}, {2, 2}})) << "trailing blanks";
    EXPECT_EQ(keptOf(lines({"a", "b"}), lines({" a", "b"})), (K{{2, 2}})) << "indentation counts";
    // The same word in two Unicode spellings, with é as one character and as e plus a combining
    // mark, has to count as an unchanged line.
    EXPECT_EQ(keptOf(QString::fromUtf8("caf\u00e9"), QString::fromUtf8("cafe\u0301")), (K{{1, 1}}));
    LineMap empty(QString(), "x\n");
    EXPECT_EQ(empty.oldCount, 1);
    EXPECT_EQ(empty.newCount, 2);
    EXPECT_EQ(empty.kept, (K{{1, 2}})) << "the empty last line";
}

TEST(LineMap, PlacesStatements) {
    const QString old = lines({"s1", "s2a", "s2b", "s2c", "s3", "gone", "s4"});
    LineMap same(old, old);
    EXPECT_EQ(same.place(2, 4), (LinePlace{2, false}));
    LineMap inserted(old, lines({"new", "new2", "s1", "s2a", "s2b", "s2c", "s3", "gone", "s4"}));
    EXPECT_EQ(inserted.place(2, 4), (LinePlace{4, false}));
    LineMap edited(old, lines({"s1", "s2a", "s2B", "s2c", "s3", "s4"}));
    // The middle line differs, and the unchanged lines around it still fix the place at 2. The
    // flag is set although the first line itself was kept.
    EXPECT_EQ(edited.place(2, 4), (LinePlace{2, true}));
    EXPECT_EQ(edited.place(6, 6), std::nullopt) << "deleted between kept lines: no room";
    LineMap firstEdited(old, lines({"s1", "S2A", "s2b", "s2c", "s3", "gone", "s4"}));
    EXPECT_EQ(firstEdited.place(2, 4), (LinePlace{2, true}));
    LineMap rewritten(old, lines({"p", "q", "r"}));
    EXPECT_TRUE(rewritten.kept.empty());
    EXPECT_EQ(rewritten.place(3, 3), (LinePlace{3, true}));
    EXPECT_EQ(rewritten.place(5, 5), std::nullopt);
    // Numbers start at 1 and the old text has 7 lines, so a range that begins at 0 or ends at 8
    // has no place.
    EXPECT_EQ(same.place(0, 1), std::nullopt);
    EXPECT_EQ(same.place(7, 8), std::nullopt);
}

// The bounded method walks the same path as the whole table, on many small random texts drawn from
// a few distinct lines so that ties and repeats are common.
TEST(LineMap, BoundedMatchEqualsThePlainTable) {
    std::mt19937 rng(20261215);
    for (int round = 0; round < 3000; ++round) {
        // Lengths start at 0, so empty lists are covered too. With an alphabet of 1 all lines are
        // equal and the result rests entirely on the tie rules.
        std::uniform_int_distribution<int> len(0, 14), alphabet(1, 4);
        const int letters = alphabet(rng);
        std::uniform_int_distribution<int> line(0, letters - 1);
        std::vector<int> a(static_cast<size_t>(len(rng))), b(static_cast<size_t>(len(rng)));
        for (int& x : a) x = line(rng);
        for (int& x : b) x = line(rng);
        // Compares the matches themselves, not just their lengths: two longest matches of equal
        // length that pick different lines would fail.
        ASSERT_EQ(LineMap::boundedMatch(a, b), LineMap::plainMatch(a, b)) << "round " << round;
    }
}

// Dropping the common first and last lines keeps a longest common subsequence.
TEST(LineMap, TrimmedMapKeepsALongestMatch) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> len(0, 10), line(0, 2);
    for (int round = 0; round < 1000; ++round) {
        std::vector<int> a(static_cast<size_t>(len(rng))), b(static_cast<size_t>(len(rng)));
        QStringList ta, tb;
        // The number is stored in the vector's element and turned into text in one expression. The
        // vectors are not used after this.
        for (int& x : a) ta << QString::number(x = line(rng));
        for (int& x : b) tb << QString::number(x = line(rng));
        LineMap map(ta.join(u'\n'), tb.join(u'\n'));
        // Empty lists split into one empty line each: compare on the lines the map saw.
        std::vector<int> sa, sb;
        // An empty line becomes -1 because toInt() gives 0 for it, and 0 is also a real line here.
        // Without this an empty line would seem equal to the line "0".
        for (const QString& l : LineMap::comparedLines(ta.join(u'\n'))) sa.push_back(l.isEmpty() ? -1 : l.toInt());
        for (const QString& l : LineMap::comparedLines(tb.join(u'\n'))) sb.push_back(l.isEmpty() ? -1 : l.toInt());
        // Only the sizes are compared, since trimming may choose another match of the same length.
        ASSERT_EQ(map.kept.size(), LineMap::plainMatch(sa, sb).size()) << "round " << round;
        // The map is walked in rising order of old lines. If the new numbers rise strictly too, no
        // two matches cross and no new line is used twice. Line numbers start at 1, so 0 lies
        // below the first.
        int64_t lastNew = 0;
        for (auto [o, n] : map.kept) {
            ASSERT_EQ(sa[static_cast<size_t>(o - 1)], sb[static_cast<size_t>(n - 1)]);
            ASSERT_GT(n, lastNew);
            lastNew = n;
        }
    }
}
