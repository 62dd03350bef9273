// Offsets between the engine's UTF-8 bytes and the text view's UTF-16 units, lines and columns.
#include <gtest/gtest.h>

#include "EditorPrint.h"

#include "kit/Editor/SourceText.h"

using namespace qm::kit;

namespace {
const QString kAcute = QString::fromUtf8("a\u00e9b");               // é: 2 bytes, 1 unit
const QString kEmoji = QString::fromUtf8("\U0001F600x");            // 4 bytes, 2 units
const QString kCombining = QString::fromUtf8("e\u0301x\n");         // e + combining acute
}  // namespace

TEST(SourceText, ConvertsAndClampsOffsets) {
    EXPECT_EQ(SourceText::utf16Offset(2, kAcute), 1);  // inside é → its start
    EXPECT_EQ(SourceText::utf16Offset(3, kAcute), 2);
    EXPECT_EQ(SourceText::utf8Offset(2, kAcute), 3);
    EXPECT_EQ(SourceText::utf8Offset(1, kEmoji), 0);  // between the halves
    for (int b = 0; b <= 3; ++b) EXPECT_EQ(SourceText::utf16Offset(b, kEmoji), 0) << b;
    EXPECT_EQ(SourceText::utf16Offset(4, kEmoji), 2);
    EXPECT_EQ(SourceText::utf16Offset(-5, kAcute), 0);
    EXPECT_EQ(SourceText::utf16Offset(99, kAcute), 3);
    EXPECT_EQ(SourceText::utf8Offset(-1, kAcute), 0);
    EXPECT_EQ(SourceText::utf8Offset(99, kAcute), 4);
    EXPECT_EQ(SourceText::utf8Length(kEmoji), 5);
    EXPECT_EQ(SourceText::range(3, 1, kAcute), (TextRange{2, 0})) << "a reversed pair is empty at its start";
    EXPECT_EQ(SourceText::range(1, 3, kAcute), (TextRange{1, 1}));
}

TEST(SourceText, DiagnosticRangesAreVisible) {
    const QString text = QString::fromUtf8("ab\n\ncd\u0301\n");
    auto under = [&](int64_t s, int64_t e) { return SourceText::range(qm::core::Span{s, e, 0, 0}, text); };
    EXPECT_EQ(under(0, 2), (TextRange{0, 2}));
    EXPECT_EQ(under(0, 0), (TextRange{0, 1}));  // start of a line: its first character
    EXPECT_EQ(under(2, 2), (TextRange{1, 1}));  // a line's end: its last character
    EXPECT_EQ(under(3, 3), (TextRange{2, 1}));  // an empty line: the line feed before it
    EXPECT_EQ(under(5, 5), (TextRange{5, 2}));  // d with its combining mark
    EXPECT_EQ(under(4, 1), (TextRange{4, 1}));  // reversed: empty at its start, widened
    EXPECT_EQ(under(-4, 500), (TextRange{0, text.size()}));
    EXPECT_EQ(SourceText::range(qm::core::Span{0, 0, 0, 0}, QString()), (TextRange{0, 0}));
    EXPECT_EQ(SourceText::range(qm::core::Span{0, 0, 0, 0}, kEmoji), (TextRange{0, 2}));
}

TEST(SourceText, LinesAndPositions) {
    EXPECT_EQ(SourceText::lineStarts(""), (std::vector<qsizetype>{0}));
    EXPECT_EQ(SourceText::lineStarts("a\r\nb\n"), (std::vector<qsizetype>{0, 3, 5}));
    const std::vector<qsizetype> starts{0, 3, 5, 9};
    struct Case {
        qsizetype offset, line;
    };
    for (Case c : std::vector<Case>{{-2, 0}, {0, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {8, 2}, {9, 3}, {100, 3}})
        EXPECT_EQ(SourceText::line(c.offset, starts), c.line) << c.offset;
    EXPECT_EQ(SourceText::line(7, {0}), 0);
    EXPECT_EQ(SourceText::position(0, kCombining), (TextPosition{1, 1}));
    EXPECT_EQ(SourceText::position(2, kCombining), (TextPosition{1, 3}));  // a letter and its mark: two columns
    EXPECT_EQ(SourceText::position(4, kCombining), (TextPosition{2, 1}));
    EXPECT_EQ(SourceText::position(99, kCombining), (TextPosition{2, 1}));
    EXPECT_EQ(SourceText::position(3, kEmoji), (TextPosition{1, 3}) ) << "the pair is one scalar";
}

// The character quick help anchors at when the engine names no word: a whole cluster, clamped to
// the text; an empty text gives the empty range at 0.
TEST(SourceText, ComposedCharacterAtAnOffset) {
    EXPECT_EQ(SourceText::composedCharacter(0, QString()), (TextRange{0, 0}));
    EXPECT_EQ(SourceText::composedCharacter(5, QString()), (TextRange{0, 0}));
    const QString text = QString::fromUtf8("cd\u0301x");
    EXPECT_EQ(SourceText::composedCharacter(1, text), (TextRange{1, 2}));
    EXPECT_EQ(SourceText::composedCharacter(2, text), (TextRange{1, 2}));  // on the mark: its letter too
    EXPECT_EQ(SourceText::composedCharacter(99, text), (TextRange{3, 1}));
    EXPECT_EQ(SourceText::composedCharacter(-3, text), (TextRange{0, 1}));
    EXPECT_EQ(SourceText::composedCharacter(0, kEmoji), (TextRange{0, 2}));
}
