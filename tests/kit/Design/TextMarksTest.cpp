// Names the user gave are fenced off from the text around them, and the engine's backtick quoting
// reads as quotation marks.
#include <gtest/gtest.h>

#include <QString>

#include "kit/Design/TextMarks.h"

using qm::kit::TextMarks;

TEST(TextMarks, BackticksBecomeQuotationMarks) {
    const std::pair<std::string, std::string> cases[] = {
        {"unknown name `smaa`; did you mean `sma`?", "unknown name \u201csmaa\u201d; did you mean \u201csma\u201d?"},
        {"no quoting here", "no quoting here"},
        {"a lone ` stays", "a lone ` stays"},
        {"``", "\u201c\u201d"},
        {"`a` and `b", "\u201ca\u201d and `b"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TextMarks::quoted(in), out) << in;
    EXPECT_EQ(TextMarks::quoted(QStringLiteral("`x`")), QStringLiteral("\u201cx\u201d"));
}

TEST(TextMarks, UserNamesAreFencedOffAndShowInTypedOrder) {
    const QString fsi(QChar(0x2068)), pdi(QChar(0x2069)), rlo(QChar(0x202E)), pdf(QChar(0x202C)), lri(QChar(0x2066));
    struct Case {
        QString name;
        QString isolated;
    };
    const Case cases[] = {
        {QStringLiteral("momentum"), fsi + "momentum" + pdi},
        // A right-to-left name keeps its letters, fenced off.
        {QStringLiteral("\u05de\u05d5\u05de\u05e0\u05d8"), fsi + "\u05de\u05d5\u05de\u05e0\u05d8" + pdi},
        // An override can't turn the name's letters round, nor reach past it.
        {"report" + rlo + "gpj.qlm", fsi + "reportgpj.qlm" + pdi},
        {"a" + rlo + "b" + pdf + "c", fsi + "abc" + pdi},
        {lri + "x" + rlo + "y", fsi + "xy" + pdi},
        // A close of its own would end the fence early.
        {"a" + pdi + "b", fsi + "ab" + pdi},
        {QString(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(TextMarks::isolated(c.name), c.isolated) << c.name.toStdString();
    EXPECT_EQ(TextMarks::isolated(std::string("plain")), "\u2068plain\u2069");
}

// A sentence too long for its room gives way in whole words, never a word cut in two, and the
// clause's comma goes with what was left out.
TEST(TextMarks, ASentenceGivesWayInWholeWords) {
    const auto letters = [](const QString& t) { return int(t.size()); };  // one unit a character
    const QString sentence = QStringLiteral("Click a day for its holdings, or drag across the tracks");
    const QString e(QChar(0x2026));
    const struct {
        int room;
        QString shown;
    } cases[] = {
        {int(sentence.size()), sentence},
        {int(sentence.size()) - 1, QStringLiteral("Click a day for its holdings, or drag across the") + e},
        {29, QStringLiteral("Click a day for its holdings") + e},
        {28, QStringLiteral("Click a day for its") + e},
        {20, QStringLiteral("Click a day for its") + e},
        {19, QStringLiteral("Click a day for") + e},
        {6, QStringLiteral("Click") + e},
        {5, QString()},
        {0, QString()},
    };
    for (const auto& c : cases) {
        const QString shown = qm::kit::TextMarks::cutInWords(sentence, c.room, letters);
        EXPECT_EQ(shown, c.shown) << c.room;
        EXPECT_LE(shown.size(), c.room);
    }
    // A span of dates and its count of days: the count goes whole with its word, never "1,1…" nor
    // "1,119…".
    const QString range = QStringLiteral("Mar 6, 2018 \u2013 Aug 12, 2022 \u00B7 1,119 days");
    const std::pair<int, QString> ranges[] = {
        {int(range.size()), range},
        {int(range.size()) - 1, QStringLiteral("Mar 6, 2018 \u2013 Aug 12, 2022") + e},
        {33, QStringLiteral("Mar 6, 2018 \u2013 Aug 12, 2022") + e},
        {26, QStringLiteral("Mar 6, 2018 \u2013 Aug 12") + e},
        {14, QStringLiteral("Mar 6, 2018") + e},
    };
    for (const auto& [room, shown] : ranges) EXPECT_EQ(qm::kit::TextMarks::cutInWords(range, room, letters), shown) << room;
    EXPECT_EQ(qm::kit::TextMarks::cutInWords(QStringLiteral("Unbroken"), 4, letters), QString());
    EXPECT_EQ(qm::kit::TextMarks::cutInWords(QString(), 0, letters), QString());
}
