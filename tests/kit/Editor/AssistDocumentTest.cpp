// The editor's document for completions and script info: the first request carries the whole
// text, later ones only the edit since the newest version the engine answered for, which applied
// to that version's UTF-8 bytes gives the new text exactly.
#include <gtest/gtest.h>

#include <random>

#include "kit/Editor/AssistDocument.h"
#include "kit/Editor/SourceText.h"

using namespace qm;
using namespace qm::kit;

namespace {

// What the engine does with an edit of the version it holds.
std::string applied(const std::string& held, const core::PlaceEdit& e) {
    EXPECT_LE(0, e.start);
    EXPECT_LE(e.start, e.end);
    EXPECT_LE(e.end, int64_t(held.size()));
    return held.substr(0, size_t(e.start)) + e.text + held.substr(size_t(e.end));
}

}  // namespace

TEST(AssistDocument, SendsTheWholeTextUntilAnAnswerShowsTheEngineHoldsIt) {
    AssistDocument doc;
    const QString one = QStringLiteral("x = s\u00e9ma");
    const core::PlaceParams first = doc.place(one, 5);
    EXPECT_EQ(first.document, doc.id());
    EXPECT_FALSE(first.edit);
    EXPECT_EQ(first.source, one.toStdString());
    EXPECT_EQ(first.offset, 5);
    // Asked again before the answer came: still whole, as a newer version.
    const core::PlaceParams second = doc.place(one + "x", 6);
    EXPECT_FALSE(second.edit);
    EXPECT_GT(*second.version, *first.version);
    doc.held(second, one + "x");
    doc.held(first, one);  // the older answer, late, changes nothing
    EXPECT_EQ(doc.heldVersion(), second.version);
    const core::PlaceParams third = doc.place(one + "xy", 7);
    ASSERT_TRUE(third.edit);
    EXPECT_EQ(third.edit->base, *second.version);
    EXPECT_EQ(applied(second.source, *third.edit), (one + "xy").toStdString());
    EXPECT_EQ(third.offset, SourceText::utf8Offset(7, one + "xy"));
    // Another document's answer, or the engine losing it, sends the whole text next.
    AssistDocument other;
    EXPECT_NE(other.id(), doc.id());
    doc.held(other.place(one, 0), one);
    EXPECT_EQ(doc.heldVersion(), second.version);
    doc.lost();
    EXPECT_FALSE(doc.place(one, 0).edit);
}

TEST(AssistDocument, EveryEditRebuildsTheNewTextFromTheHeldOneByteForByte) {
    // Random edits of a text with two- and three-byte letters and surrogate pairs, made at unit
    // offsets (a pair may be cut and mended by the next edit, as undo can do).
    const std::vector<QString> pieces{"a", "\u00e9", "\u20ac", "\U0001F600", "\n", "sma(", " ", "\u0301"};
    std::mt19937 random(7);
    auto pick = [&](size_t n) { return size_t(random() % n); };
    AssistDocument doc;
    QString text = "strategy \"\u00c9t\u00e9\" {\n  x = close\n}\n";
    core::PlaceParams last = doc.place(text, 0);
    doc.held(last, text);
    std::string held = last.source;
    for (int round = 0; round < 400; ++round) {
        QString next = text;
        const qsizetype at = qsizetype(pick(size_t(next.size()) + 1));
        const qsizetype cut = std::min<qsizetype>(qsizetype(pick(4)), next.size() - at);
        QString insert;
        for (size_t i = pick(3); i > 0; --i) insert += pieces[pick(pieces.size())];
        next.replace(at, cut, insert);
        const qsizetype caret = qsizetype(pick(size_t(next.size()) + 1));
        const core::PlaceParams p = doc.place(next, caret);
        SCOPED_TRACE(round);
        ASSERT_TRUE(p.edit);
        ASSERT_EQ(p.edit->base, *last.version);
        const std::string rebuilt = applied(held, *p.edit);
        ASSERT_EQ(rebuilt, next.toStdString());
        // The caret's offset in the engine's bytes (a caret between the halves of a pair counts
        // from before the pair).
        qsizetype whole = caret;
        if (whole > 0 && whole < next.size() && next[whole].isLowSurrogate() && next[whole - 1].isHighSurrogate()) --whole;
        ASSERT_EQ(p.offset, int64_t(next.left(whole).toStdString().size()));
        // A small edit stays small: never much more than what changed.
        EXPECT_LE(p.edit->text.size(), size_t(insert.toUtf8().size()) + 8);
        // Every other answer comes back; the rest go on from the older version.
        if (round % 2 == 0) {
            doc.held(p, next);
            held = rebuilt;
            last = p;
            text = next;
        }
    }
}
