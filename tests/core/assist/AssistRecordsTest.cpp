// The editor-assist records read and write their JSON exactly.
#include <gtest/gtest.h>

#include "core/assist/FoundSecurities.h"
#include "core/assist/ReferenceTopic.h"
#include "core/assist/ScriptCompletion.h"
#include "core/assist/ScriptInfo.h"
#include "core/json/JsonError.h"

using namespace qm::core;

// The input carries an `extra` member that the record has no place for. Reading lets it pass and
// writing leaves it out, while the other members come back in the same order.
TEST(AssistRecords, CompletionRoundTripsAndRefusesUnknownKinds) {
    auto c = readJson<ScriptCompletion>(
        R"({"replace":{"start":0,"end":2},"prefix":"é","items":[{"label":"x","kind":"user_series","detail":"","insert":"x","doc":"","extra":1}]})");
    // The prefix é is one letter but two bytes in UTF-8, which agrees with a range of 0 to 2.
    EXPECT_EQ(c.replace.end, 2);
    EXPECT_EQ(c.items[0].kind, CompletionKind::userSeries);
    EXPECT_EQ(dumpCompact(c.toJson()),
              R"({"replace":{"start":0,"end":2},"prefix":"é","items":[{"label":"x","kind":"user_series","detail":"","insert":"x","doc":""}]})");
    // Everything but the kind is well formed, so the throw comes from `Param`: an unknown spelling
    // is refused rather than mapped to some default kind.
    EXPECT_THROW(readJson<ScriptCompletion>(
                     R"({"replace":{"start":0,"end":0},"prefix":"","items":[{"label":"x","kind":"Param","detail":"","insert":"x","doc":""}]})"),
                 JsonError);
    EXPECT_THROW(readJson<ScriptCompletion>(R"({"replace":{"start":0,"end":0},"prefix":""})"), JsonError);
}

TEST(AssistRecords, InfoOptionalMembers) {
    auto empty = readJson<ScriptInfo>("{}");
    EXPECT_EQ(empty, ScriptInfo{});
    EXPECT_EQ(dumpCompact(empty.toJson()), "{}");
    auto d = readJson<ScriptInfo>(R"({"definition":{"heading":"rsi","anchor":"function-rsi"},"word":null})");
    // Stops the test here if the optional is empty, since the next lines dereference it. The null
    // `word` beside it has already been accepted.
    ASSERT_TRUE(d.definition);
    EXPECT_FALSE(d.definition->line);
    EXPECT_EQ(d.definition->anchor, "function-rsi");
    // Optional covers absence alone: a member that is there but malformed makes the whole read
    // throw instead of being dropped.
    EXPECT_THROW(readJson<ScriptInfo>(R"({"help":{"kind":"x","title":"t","summary":"s","facts":[]}})"), JsonError);
    EXPECT_THROW(readJson<ScriptInfo>(R"({"call":{"usage":"u","args":[],"active":"1","open":{"start":0,"end":1}}})"), JsonError);
}

TEST(AssistRecords, DocBlocks) {
    auto t = readJson<ReferenceTopic>(
        R"({"id":"orders","title":"T","markdown":"m","blocks":[{"type":"heading","level":1,"text":"T","id":"orders"},{"type":"list","ordered":false,"items":[[{"type":"paragraph","text":"p"}]]},{"type":"table","header":["a","b"],"rows":[["1","2"]]}]})");
    EXPECT_EQ(t.blocks.size(), 3u);
    // A list item is itself a sequence of blocks, so the first index picks the item and the second
    // the block within it.
    EXPECT_EQ(t.blocks[1].items[0][0].text, "p");
    EXPECT_EQ(readJson<ReferenceTopic>(dumpCompact(t.toJson())), t);
    try {
        readJson<DocBlock>(R"({"type":"video"})");
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_EQ(e.description(), "unknown block `video`");
    }
}

TEST(AssistRecords, FoundSecuritiesDecodeWholeOrNotAtAll) {
    const std::string good =
        R"({"results":[{"id":7,"ticker":"SYNSPY","name":"Synthetic S&P","kind":"etf","first":"2019-01-02","last":"2024-12-31","x":1}],"more":true})";
    auto found = readJson<FoundSecurities>(good);
    ASSERT_EQ(found.results.size(), 1u);
    EXPECT_EQ(found.results[0].id, SecurityID{7});
    EXPECT_EQ(found.results[0].first.iso(), "2019-01-02");
    EXPECT_TRUE(found.more);
    EXPECT_EQ(dumpCompact(found.toJson()),
              R"({"results":[{"id":7,"ticker":"SYNSPY","name":"Synthetic S&P","kind":"etf","first":"2019-01-02","last":"2024-12-31"}],"more":true})");
    // A default record equals an empty result with `more` false, yet both members must be written
    // out in the JSON.
    EXPECT_EQ(readJson<FoundSecurities>(R"({"results":[],"more":false})"), FoundSecurities{});
    // In turn: `more` missing, `more` as a number, the id as a string, month 13, and a result
    // without its name. One bad member in one result refuses the whole answer.
    for (const char* bad : {R"({"results":[]})",
                            R"({"results":[],"more":1})",
                            R"({"results":[{"id":"7","ticker":"A","name":"A","kind":"etf","first":"2019-01-02","last":"2019-01-03"}],"more":false})",
                            R"({"results":[{"id":7,"ticker":"A","name":"A","kind":"etf","first":"2019-13-02","last":"2019-01-03"}],"more":false})",
                            R"({"results":[{"id":7,"ticker":"A","kind":"etf","first":"2019-01-02","last":"2019-01-03"}],"more":false})"})
        EXPECT_THROW(readJson<FoundSecurities>(bad), JsonError) << bad;
    FoundSecurity a = found.results[0], b = a;
    b.ticker = "SPY";
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id, b.id);
}
