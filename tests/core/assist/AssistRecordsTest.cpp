// The editor-assist records read and write their JSON exactly.
#include <gtest/gtest.h>

#include "core/assist/ReferenceTopic.h"
#include "core/assist/ScriptCompletion.h"
#include "core/assist/ScriptInfo.h"
#include "core/json/JsonError.h"

using namespace qm::core;

TEST(AssistRecords, CompletionRoundTripsAndRefusesUnknownKinds) {
    auto c = readJson<ScriptCompletion>(
        R"({"replace":{"start":0,"end":2},"prefix":"é","items":[{"label":"x","kind":"user_series","detail":"","insert":"x","doc":"","extra":1}]})");
    EXPECT_EQ(c.replace.end, 2);
    EXPECT_EQ(c.items[0].kind, CompletionKind::userSeries);
    EXPECT_EQ(dumpCompact(c.toJson()),
              R"({"replace":{"start":0,"end":2},"prefix":"é","items":[{"label":"x","kind":"user_series","detail":"","insert":"x","doc":""}]})");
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
    ASSERT_TRUE(d.definition);
    EXPECT_FALSE(d.definition->line);
    EXPECT_EQ(d.definition->anchor, "function-rsi");
    EXPECT_THROW(readJson<ScriptInfo>(R"({"help":{"kind":"x","title":"t","summary":"s","facts":[]}})"), JsonError);
    EXPECT_THROW(readJson<ScriptInfo>(R"({"call":{"usage":"u","args":[],"active":"1","open":{"start":0,"end":1}}})"), JsonError);
}

TEST(AssistRecords, DocBlocks) {
    auto t = readJson<ReferenceTopic>(
        R"({"id":"orders","title":"T","markdown":"m","blocks":[{"type":"heading","level":1,"text":"T","id":"orders"},{"type":"list","ordered":false,"items":[[{"type":"paragraph","text":"p"}]]},{"type":"table","header":["a","b"],"rows":[["1","2"]]}]})");
    EXPECT_EQ(t.blocks.size(), 3u);
    EXPECT_EQ(t.blocks[1].items[0][0].text, "p");
    EXPECT_EQ(readJson<ReferenceTopic>(dumpCompact(t.toJson())), t);
    try {
        readJson<DocBlock>(R"({"type":"video"})");
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_EQ(e.description(), "unknown block `video`");
    }
}
