/*
 * Checks that a store's meta.json is read alike in two ways: by readStoreMetaText straight from
 * the text, and by readStoreMeta from a parsed Json document, which serves as the reference. The
 * texts come from stores that writeStore and synthData make, and from small handwritten documents
 * that each vary one baseline. The direct reader may decline a text by returning nothing, but a
 * result it does give must equal the reference. The last test goes through Store::open instead, to
 * show that new contents are noticed behind an unchanged modification time.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "core/io/Files.h"
#include "core/json/Json.h"
#include "core/json/JsonError.h"
#include "core/messages/SynthPreset.h"
#include "engine/data/ColumnDigest.h"
#include "engine/data/DataService.h"
#include "engine/data/DataTypes.h"
#include "engine/data/Store.h"
#include "engine/data/StoreMeta.h"
#include "engine/data/StoreWriter.h"

using namespace qm::engine::data;
using qm::core::Day;
using qm::test::TempDir;
namespace fs = std::filesystem;

namespace {

// The document reader's result, or nothing when it refuses the text.
std::optional<StoreMeta> documentRead(const std::string& text) {
    // Only a JsonError, from the parser or from readStoreMeta, counts as a refusal. An exception
    // of another type passes through and fails the test that called.
    try {
        return readStoreMeta(qm::core::parseJson(text));
    } catch (const qm::core::JsonError&) {
        return std::nullopt;
    }
}

// A store with something of every kind meta.json holds: a delisting, ticker spans with and
// without an end, each kind of action, a series, index members, rates and a name beyond ASCII.
MarketData everyKind() {
    MarketData d;
    SecurityData a;
    // Id 7 is listed before id 3, so the tests that index the securities read back also see that
    // they were put in id order.
    a.id = 7;
    a.name = "Société Générale";
    a.exchange = "NYSE";
    a.sector = "Banks";
    a.tradable = false;
    a.tickers = {{"GLE", dayNumber(Day{2024, 1, 2}), dayNumber(Day{2024, 1, 3})}, {"GLEX", dayNumber(Day{2024, 1, 4}), {}}};
    // Prices are whole millionths, so 10'500'000 is 10.5. The four bars fall on 2 to 5 January,
    // the last on the day of the merger and the delisting.
    for (int k = 0; k < 4; ++k) a.addBar(dayNumber(Day{2024, 1, 2}) + k, 10'000'000, 10'600'000, 9'900'000, 10'500'000, 900);
    auto action = [](Day day, ActionKind kind) {
        Action x;
        x.date = dayNumber(day);
        x.kind = kind;
        return x;
    };
    Action split = action(Day{2024, 1, 3}, ActionKind::split);
    split.num = 3;
    split.den = 2;
    Action dividend = action(Day{2024, 1, 3}, ActionKind::dividend);
    dividend.amount = 120'000;
    Action merger = action(Day{2024, 1, 5}, ActionKind::merger);
    merger.cash = 25'000'000;
    // Has only a date and a kind, which covers an action whose other fields keep their defaults.
    Action spinoff = action(Day{2024, 1, 4}, ActionKind::spinoff);
    // Listed by date, with two actions on 3 January. The merger is the latest and sits at index 3,
    // where the test looks for its cash.
    a.actions = {split, dividend, spinoff, merger};
    a.delisting = Delisting{dayNumber(Day{2024, 1, 5}), "acquired"};
    SecurityData b;
    b.id = 3;
    b.name = "Three";
    b.kind = SecurityKind::future;
    b.exchange = "CME";
    b.pointValue = 50'000'000;
    b.tick = 250'000;
    b.tickers = {{"ES", dayNumber(Day{2024, 1, 2}), {}}};
    // Opens at -1 with a low of -3, since the prices of a future may be negative and the sign has
    // to survive.
    b.addBar(dayNumber(Day{2024, 1, 2}), -1'000'000, 2'000'000, -3'000'000, 1'000'000, 5);
    Action roll = action(Day{2024, 1, 2}, ActionKind::roll);
    roll.contract = "ESH2024";
    // Both roll prices, 4800 and 4750 in millionths, are larger than 32 bits can hold, so a reader
    // that narrows them would be found out.
    roll.price = 4'800'000'000;
    roll.from = 4'750'000'000;
    b.actions.push_back(roll);
    d.securities = {a, b};
    d.series["borrow_rate"] = {{7, dayNumber(Day{2024, 1, 2}), 250'000}};
    d.members = {{"IDX", 7, dayNumber(Day{2024, 1, 2}), dayNumber(Day{2024, 1, 4})}, {"IDX", 3, dayNumber(Day{2024, 1, 2}), {}}};
    d.rates = {{"EUR", dayNumber(Day{2024, 1, 1}), 40'000}};
    return d;
}

}  // namespace

// The meta.json of stores as the writer makes them, from the synthetic presets (intraday ones have
// sessions and bar minutes) and one with every kind of record, reads straight from its text to
// exactly what the document reader makes of it.
TEST(StoreMeta, TheWritersFormReadsAsTheDocumentReaderReadsIt) {
    TempDir dir;
    std::vector<fs::path> stores;
    // The order matters: the intraday store becomes stores[1], which is read again by that index
    // at the end of the test.
    for (auto preset : {qm::core::SynthPreset::small, qm::core::SynthPreset::intraday}) {
        const fs::path p = dir / ("synth" + std::to_string(stores.size()));
        synthData(p.string(), preset);
        stores.push_back(p);
    }
    MarketData every = everyKind();
    writeStore(every, dir / "every");
    stores.push_back(dir / "every");
    for (const auto& store : stores) {
        SCOPED_TRACE(store.filename().string());
        const std::string text = qm::core::readFile(store / "meta.json");
        const auto direct = readStoreMetaText(text);
        ASSERT_TRUE(direct.has_value());
        EXPECT_EQ(*direct, readStoreMeta(qm::core::parseJson(text)));
        // Two empty results would be equal as well, so this makes sure that the comparison had
        // something to compare.
        EXPECT_FALSE(direct->securities.empty());
    }
    // Equality with the document reader would not show a mistake that both readers share, so some
    // values are also checked against what everyKind put in.
    const auto read = readStoreMetaText(qm::core::readFile(dir / "every" / "meta.json"));
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->securities.size(), 2u);  // by id
    EXPECT_EQ(read->securities[1].name, "Société Générale");
    EXPECT_FALSE(read->securities[1].tradable);
    ASSERT_EQ(read->securities[1].actions.size(), 4u);
    EXPECT_EQ(read->securities[1].actions[3].cash, std::optional<int64_t>(25'000'000));
    EXPECT_EQ(read->securities[0].actions[0].contract, "ESH2024");
    ASSERT_EQ(read->members.size(), 2u);
    // Looks the member up by its id, so the test doesn't depend on the order in which members are
    // stored.
    const auto& member7 = read->members[0].id == 7 ? read->members[0] : read->members[1];
    EXPECT_EQ(member7.to, std::optional<DayNumber>(dayNumber(Day{2024, 1, 4})));
    const auto intraday = readStoreMetaText(qm::core::readFile(stores[1] / "meta.json"));
    ASSERT_TRUE(intraday.has_value());
    EXPECT_GT(intraday->barMinutes, 0);
    EXPECT_FALSE(intraday->sessions.empty());
}

// Texts in other forms: the direct reader either reads them as the document reader does, or
// leaves them to it, which reads them or says what is wrong. It never reads one differently, nor
// takes a text the document reader refuses.
TEST(StoreMeta, OtherFormsReadTheSameOrGoToTheDocumentReader) {
    // The baseline that the cases vary. It has one ticker span without an end and no actions, and
    // leaves out the sector, tradable, point value and tick, so it also relies on their defaults.
    const std::string security =
        R"({"id":5,"name":"Five","kind":"stock","exchange":"NYSE","currency":"USD","tickers":[{"ticker":"FV","from":"2024-01-02"}],"actions":[]})";
    // Puts the securities into a whole document. The sessions are part of the replaceable tail, so
    // a case that passes its own tail has to give them too.
    auto meta = [](const std::string& securities, const std::string& rest = R"("sessions":[])") {
        return R"({"format":"qlm-store","securities":[)" + securities + R"(],"calendars":[{"exchange":"NYSE","begin":0,"end":3}],"series":[],"members":[],"rates":[],)" + rest + "}";
    };
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = security;
        // Replaces the first match only. A pattern that isn't in the baseline makes find return
        // npos, and replace then throws out_of_range, so a mistyped case fails instead of testing
        // the unchanged text.
        s.replace(s.find(from), from.size(), to);
        return meta(s);
    };
    struct Case {
        const char* what;
        std::string text;
        bool direct;    // the direct reader reads it
        bool document;  // the document reader reads it
    };
    // The flags come in three pairs: both readers read the text, only the document reader does, or
    // neither does. Direct without document would break the rule being tested and must not be
    // added. The id 9223372036854775808 is 2 to the power of 63, one more than a signed 64-bit
    // number holds.
    const std::vector<Case> cases = {
        {"plain", meta(security), true, true},
        {"spaced and indented", "  {\n \"securities\" : [ " + security + " ] ,\"calendars\":[],\"series\":[ \"htb\" ],\"members\":[],\"rates\":[],\"sessions\":[]}\n", true, true},
        {"keys the reader doesn't know", replaced(R"("kind")", R"("extra":{"a":[1,true,"x",{}]},"kind")"), true, true},
        {"defaults given", replaced(R"("kind")", R"("sector":"Tech","tradable":false,"point_value":2000000,"tick":10000,"kind")"), true, true},
        {"sessions and bar minutes", meta(security, R"("bar_minutes":5,"sessions":[{"exchange":"NYSE","open":"09:30","close":"16:00"}])"), true, true},
        {"an escape in a name", replaced(R"("Five")", R"("Fi\"ve")"), false, true},
        {"a unicode escape", replaced(R"("Five")", R"("Fi\u00e9ve")"), false, true},
        {"a whole number written with a fraction", replaced(R"("id":5)", R"("id":5.0)"), false, true},
        {"a null for a defaulted field", replaced(R"("kind")", R"("sector":null,"kind")"), false, true},
        {"a merger without cash", replaced(R"("actions":[])", R"("actions":[{"date":"2024-01-03","kind":"MERGER"}])"), true, true},
        {"fields of another kind of action", replaced(R"("actions":[])", R"("actions":[{"date":"2024-01-03","kind":"DIVIDEND","amount":5,"num":1}])"), true, true},
        {"a key given twice", replaced(R"("kind")", R"("name":"Again","kind")"), false, true},
        {"bytes that are not UTF-8", replaced(R"("Five")", "\"Fi\xE9ve\""), false, false},
        {"a missing name", replaced(R"("name":"Five",)", ""), false, false},
        {"an unknown kind", replaced(R"("stock")", R"("bond")"), false, false},
        {"a date that is no day", replaced(R"("2024-01-02")", R"("2024/01/02")"), false, false},
        {"a dividend without its amount", replaced(R"("actions":[])", R"("actions":[{"date":"2024-01-03","kind":"DIVIDEND"}])"), false, false},
        {"a session time of another shape", meta(security, R"("sessions":[{"exchange":"NYSE","open":"9:30","close":"16:00"}])"), false, false},
        {"a number too large", replaced(R"("id":5)", R"("id":9223372036854775808)"), false, false},
        {"text after the document", meta(security) + " x", false, false},
        {"cut short", meta(security).substr(0, 120), false, false},
        {"no series", R"({"securities":[],"calendars":[],"members":[],"rates":[],"sessions":[]})", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto direct = readStoreMetaText(c.text);
        const auto document = documentRead(c.text);
        EXPECT_EQ(direct.has_value(), c.direct);
        EXPECT_EQ(document.has_value(), c.document);
        // Where only one reader gives a result there is nothing to compare, and the two flag
        // checks above have already judged the case.
        if (direct && document) {
            EXPECT_EQ(*direct, *document);
        }
    }
}

// A store whose meta.json is rewritten (its checksum with it) and whose modification time is put
// back opens with what the file says now.
TEST(StoreMeta, ARewrittenMetaIsReadAgain) {
    TempDir dir;
    MarketData every = everyKind();
    writeStore(every, dir / "store");
    const fs::path metaFile = dir / "store" / "meta.json";
    EXPECT_EQ(Store::open(dir / "store")->security(1).name, "Société Générale");
    // Kept so that it can be put back after the rewrite; the file's time then gives no hint that
    // its contents changed.
    const auto modified = fs::last_write_time(metaFile);
    std::string text = qm::core::readFile(metaFile);
    text.replace(text.find("Générale"), std::string("Générale").size(), "Generale");
    qm::core::writeFileAtomically(metaFile, text);
    fs::last_write_time(metaFile, modified);
    qm::core::Json manifest = qm::core::parseJson(qm::core::readFile(dir / "store" / "store.json"));
    // The digest is taken over exactly the bytes written above, so the manifest agrees with the
    // new file and the changed name is the only difference left for Store::open to meet.
    manifest["checksums"]["meta.json"] = columnDigest(text.data(), text.size());
    qm::core::writeFileAtomically(dir / "store" / "store.json", qm::core::dumpCompact(manifest));
    EXPECT_EQ(Store::open(dir / "store")->security(1).name, "Société Generale");
}
