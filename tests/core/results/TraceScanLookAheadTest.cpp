/*
 * Decodes JSON literals into the trace, trace-written, look-ahead and scan records and compares
 * the fields, or the exact error text, with what is expected. Traces are assembled from parts by
 * one helper, so a test spells out just the members it is about. Successful decodes are mostly
 * followed by a round trip through the writer, which must give an equal record. Refusals are
 * checked by their full message, which leads with the dotted path to the faulty value, so a change
 * in wording or path format breaks these tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "Decode.h"
#include "core/results/LookAheadCheck.h"
#include "core/results/RunTrace.h"
#include "core/results/ScanResult.h"
#include "core/results/TraceWritten.h"

using namespace qm::core;
using qm::test::decode;
using qm::test::decodeError;
using qm::test::roundTrip;

namespace {

// All eight lists are present, as a missing one is refused. The text must keep starting with the
// entry_long key, since the refusal test overwrites its first 13 characters.
const std::string kRows =
    R"({"entry_long":["2024-01-03"],"entry_short":[],"exit_long":[],"exit_short":[],"add_long":[],"add_short":[],)"
    R"("scale_out_long":[],"scale_out_short":[]})";

// Each argument is raw JSON pasted in unescaped. The optional members go through extra, which has
// to begin with its own comma because it lands right after the rows object.
std::string trace(const std::string& dates, const std::string& member, const std::string& lines = "[]",
                  const std::string& conditions = "[]", const std::string& extra = "", const std::string& rows = kRows) {
    return R"({"version":2,"security":{"id":9,"ticker":"AAA","name":"Triple A","kind":""},"dates":)" + dates +
           R"(,"member":)" + member + R"(,"lines":)" + lines + R"(,"conditions":)" + conditions +
           R"(,"sides":{"long":true,"short":false},"rows":)" + rows + extra + "}";
}

}  // namespace

TEST(RunTrace, DecodesAFullTrace) {
    auto t = decode<RunTrace>(trace(
        R"(["2024-01-02 09:30","2024-01-03"])", "[true,false]",
        R"([{"name":"fast","line":3,"unit":"Price","values":[null,1.5]},{"name":"up","line":4,"unit":"Bool"}])",
        R"([{"statement":"enter_long","line":5,"values":[null,false]}])",
        R"(,"strategy":null,"rank":{"line":6,"values":[2.5,null]},"rolls":[{"date":"2024-01-03","contract":"ESH24","from":4700.25,"to":4720.5}])"));
    EXPECT_EQ(t.dates[0].day, (Day{2024, 1, 2}));
    // Minutes count from midnight: 9 * 60 + 30 = 570. The next date has no time and so no minute,
    // which is different from minute 0.
    EXPECT_EQ(t.dates[0].minute, 570);
    EXPECT_FALSE(t.dates[1].minute);
    EXPECT_FALSE(t.strategy);
    EXPECT_EQ(t.security.kind, "");
    // A null inside a list is an unknown value at that bar, whereas a line with no "values" key,
    // like the second one, has no list at all.
    EXPECT_FALSE((*t.lines[0].values)[0]);
    EXPECT_EQ((*t.lines[0].values)[1], 1.5);
    EXPECT_FALSE(t.lines[1].values);
    EXPECT_FALSE(t.conditions[0].values[0]);
    // Compared with false rather than tested for truth: an empty optional would not equal false,
    // so this tells a known false from the unknown before it.
    EXPECT_EQ(t.conditions[0].values[1], false);
    EXPECT_EQ(t.rank->values[0], 2.5);
    EXPECT_TRUE(t.sides.long_);
    EXPECT_EQ(t.rows.entryLong.size(), 1u);
    EXPECT_EQ(t.rolls->at(0).contract, "ESH24");
    EXPECT_EQ(roundTrip(t), t);
}

TEST(RunTrace, EmptyTraceAndAbsentParts) {
    const std::string emptyRows =
        R"({"entry_long":[],"entry_short":[],"exit_long":[],"exit_short":[],"add_long":[],"add_short":[],"scale_out_long":[],"scale_out_short":[]})";
    // A null rank decodes as absent, but an empty rolls list stays present and empty; leaving the
    // key out, as in the last check, is what makes rolls absent.
    auto t = decode<RunTrace>(trace("[]", "[]", "[]", "[]", R"(,"rank":null,"rolls":[])", emptyRows));
    EXPECT_TRUE(t.dates.empty());
    EXPECT_FALSE(t.rank);
    ASSERT_TRUE(t.rolls);
    EXPECT_TRUE(t.rolls->empty());
    EXPECT_FALSE(decode<RunTrace>(trace("[]", "[]", "[]", "[]", "", emptyRows)).rolls);
}

TEST(RunTrace, RefusalsNameTheKeyPath) {
    struct Case {
        std::string json;
        std::string error;
    };
    std::string enterRows = kRows;
    // The 13 characters replaced are the opening brace and the quoted entry_long key, so the
    // object stays valid JSON with one key misspelt.
    enterRows.replace(0, 13, R"({"enter_long")");
    // List positions in the paths count from 0, so the null in the second member entry is reported
    // at member.1. An error about a missing key names the object that should hold it, then the
    // key.
    const Case cases[] = {
        {trace(R"(["2024-01-02T09:30"])", "[true]"), "dates.0: `2024-01-02T09:30` is not a moment"},
        {trace(R"(["2024-01-02","2024-01-03"])", "[true,null]"), "member.1: expected a boolean, found null"},
        {trace(R"(["2024-01-02"])", "[true]", "[]", "[]", "", enterRows), "rows: missing key `entry_long`"},
        {trace(R"(["2024-01-02"])", "[true]", R"([{"name":"x","line":1.5,"unit":"Price"}])"),
         "lines.0.line: expected a whole number, found 1.5"},
        {trace(R"(["2024-01-02"])", "[true]", R"([{"name":"x","line":1,"unit":"Price","values":["NaN"]}])"),
         "lines.0.values.0: expected a number, found a string"},
        {trace(R"(["2024-01-02"])", "[true]", "[]", "[]",
               R"(,"rolls":[{"date":"2024-01-02 10:00","contract":"c","from":1,"to":2}])"),
         "rolls.0.date: `2024-01-02 10:00` is not a YYYY-MM-DD date"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeError<RunTrace>(c.json), c.error) << c.json;
}

// Lists of other lengths than the dates are read; per-bar values past a list's end are unknown,
// so a chart that walks the dates never reads past a list.
TEST(RunTrace, PerBarListsOfOtherLengthsAreReadAndEndInUnknowns) {
    const std::string dates = R"(["2024-01-02","2024-01-03","2024-01-04"])";
    // Three dates against two member flags, one line value, no condition values and two rank
    // values, so each list ends at a different bar.
    auto t = decode<RunTrace>(trace(dates, "[true,true]",
                                    R"([{"name":"x","line":1,"unit":"Price","values":[1]},{"name":"y","line":2,"unit":"Price"}])",
                                    R"([{"statement":"exit_long","line":2,"values":[]}])", R"(,"rank":{"line":3,"values":[1,2]})"));
    ASSERT_EQ(t.dates.size(), 3u);
    EXPECT_EQ(t.member.size(), 2u);
    EXPECT_TRUE(t.isMemberAt(1));
    // Past the end of the list a bar counts as not a member, while the value lookups below give an
    // empty optional.
    EXPECT_FALSE(t.isMemberAt(2));
    EXPECT_EQ(t.lines[0].valueAt(0), 1.0);
    EXPECT_FALSE(t.lines[0].valueAt(1));
    EXPECT_FALSE(t.lines[1].valueAt(0));  // a line without values
    EXPECT_FALSE(t.conditions[0].valueAt(0));
    ASSERT_TRUE(t.rank);
    EXPECT_EQ(t.rank->valueAt(1), 2.0);
    EXPECT_FALSE(t.rank->valueAt(2));
    // The shortest list decides: the condition's empty list brings the count to 0 although the
    // other lists reach further.
    EXPECT_EQ(t.coveredBars(), 0u);  // the condition has no value at all
    EXPECT_EQ(roundTrip(t), t);

    // Lists longer than the dates are carried as they are; the dates bound the covered bars.
    auto longer = decode<RunTrace>(trace(dates, "[true,false,true,false]", R"([{"name":"x","line":1,"unit":"Price","values":[1,2,3,4]}])"));
    EXPECT_EQ(longer.member.size(), 4u);
    EXPECT_FALSE(longer.isMemberAt(1));
    // Four flags and four values, but three dates, so 3 bars are covered. In the next check the
    // two member flags are the shorter list and give 2.
    EXPECT_EQ(longer.coveredBars(), 3u);
    EXPECT_EQ(decode<RunTrace>(trace(dates, "[true,true]")).coveredBars(), 2u);
}

TEST(TraceWritten, RequiresEveryKey) {
    EXPECT_EQ(decode<TraceWritten>(R"({"path":"/t/a.json","bytes":120,"days":3})").days, 3);
    // At the top level there is no path to report, so the message starts directly with the fault.
    EXPECT_EQ(decodeError<TraceWritten>(R"({"path":"/t/a.json","bytes":120})"), "missing key `days`");
}

TEST(LookAheadCheck, DecodesCutsAndListsTheFailedOnes) {
    // The unknown key "extra" is ignored. The first cut has a null copy and no file key, and both
    // read as empty.
    auto l = decode<LookAheadCheck>(
        R"({"ok":false,"message":"m","rows":1200,"extra":1,"cuts":[{"date":"2023-01-03","ok":true,"copy":null},)"
        R"({"date":"2023-06-01 10:00","ok":false,"copy":"halved","file":"entries_long.csv",)"
        R"("row":{"date":"2023-06-02","id":77},"message":"row differs"}]})");
    ASSERT_EQ(l.failed().size(), 1u);
    EXPECT_EQ(l.failed()[0].copy, LookAheadCopy::halved);
    EXPECT_EQ(l.failed()[0].row->id, SecurityID{77});
    EXPECT_FALSE(l.cuts[0].copy);
    EXPECT_FALSE(l.cuts[0].file);
    EXPECT_EQ(roundTrip(l), l);
    // With no cuts there is nothing to list, and the empty result is not an error.
    EXPECT_TRUE(decode<LookAheadCheck>(R"({"ok":true,"message":"","rows":0,"cuts":[]})").failed().empty());

    EXPECT_EQ(decodeError<LookAheadCheck>(R"({"ok":true,"message":"","rows":0,"cuts":[{"date":"2023-01-03","ok":true,"copy":"tripled"}]})"),
              "cuts.0.copy: unknown value `tripled`");
    // The row may be left out of a cut, but once given it must be whole: a date without an id is
    // refused.
    EXPECT_EQ(decodeError<LookAheadCheck>(R"({"ok":true,"message":"","rows":0,"cuts":[{"date":"2023-01-03","ok":false,"row":{"date":"2023-01-03"}}]})"),
              "cuts.0.row: missing key `id`");
}

TEST(ScanResult, DecodesColumnsAndRefusesUnknownWords) {
    // Head and tail leave a gap for the kind word, so the same body serves the accepted and the
    // refused kinds.
    const std::string head = R"({"script":"breakouts","kind":")";
    const std::string tail =
        R"(","from":"2024-05-31","to":"2024-05-31","after":null,"before":"2024-05-30","days":1,"members":500,"rows":2,)"
        R"("columns":[{"name":"id","source":"security"},{"name":"up","source":"binding","unit":"Bool"}],"out":"/s/a.csv"})";
    auto s = decode<ScanResult>(head + "scan" + tail);
    EXPECT_EQ(s.kind, ScriptKind::scan);
    EXPECT_EQ(s.before->day, (Day{2024, 5, 30}));
    EXPECT_FALSE(s.after);
    EXPECT_EQ(s.columns[1].source, ScanColumnSource::binding);
    EXPECT_EQ(s.columns[1].unit, "Bool");
    EXPECT_FALSE(s.columns[0].unit);
    EXPECT_EQ(roundTrip(s), s);

    EXPECT_EQ(decodeError<ScanResult>(head + "Scan" + tail), "kind: unknown value `Scan`");
    // The kind is a valid one here, so the error has to come from the column source.
    std::string badSource = head + "strategy" + tail;
    // The replaced text is 19 characters long, and find stops at the first match, which is column
    // 0, as the expected path says.
    badSource.replace(badSource.find(R"("source":"security")"), 19, R"("source":"price")");
    EXPECT_EQ(decodeError<ScanResult>(badSource), "columns.0.source: unknown value `price`");
}
