/*
 * Pins the JSON form of a project from both sides: texts are decoded and their values looked at,
 * and values are written back and compared with the expected text. encoded() gives sorted,
 * indented text, while toJson() dumped compactly puts format and version first, so each test picks
 * the form it wants to hold fixed. Reading failures are compared as strings through readingError,
 * which makes the wording and the key path of a message part of what is checked. Beside the file
 * itself, the order of the search kinds and the arithmetic of walk-forward folds are covered.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json/JsonError.h"
#include "kit/Model/ProjectFile.h"

using namespace qm::kit;
using qm::core::JsonError;

namespace {

// Turns a failed read into its message, and a read that succeeds into a fixed text no case
// expects. Just JsonError is caught, so an exception of another type escapes and fails the calling
// test.
std::string readingError(std::string_view bytes) {
    try {
        ProjectFile::decoded(bytes);
    } catch (const JsonError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(ProjectFile, SmallestFileReadsEmptyAndWritesTheRequiredKeys) {
    ProjectFile f = ProjectFile::decoded(R"({"format": "qlm-project", "version": 1})");
    EXPECT_FALSE(f.data);
    EXPECT_EQ(f.run, qm::core::RunSettings{});
    EXPECT_TRUE(f.scripts.empty());
    EXPECT_FALSE(f.lockbox);
    // Absent is not the same as false here: the key is missing from the text written below, while
    // the full file's stored false is written back.
    EXPECT_FALSE(f.runAutomatically);
    EXPECT_FALSE(f.triesHead);
    // "run" and "scripts" are written even when empty; the optional keys that were not read stay
    // out.
    EXPECT_EQ(f.encoded(),
              "{\n"
              "  \"format\": \"qlm-project\",\n"
              "  \"run\": {},\n"
              "  \"scripts\": {},\n"
              "  \"version\": 1\n"
              "}\n");
}

TEST(ProjectFile, FullFileRoundTripsToSortedTextWithPlainSlashes) {
    // The text must be exactly what encoded() writes, since it is compared byte for byte below:
    // keys sorted, two spaces a level, whole doubles with ".0", slashes unescaped. The json
    // delimiter is needed because the fitness formula contains a parenthesis followed by a quote,
    // which would end a plain raw string.
    const std::string text = R"json({
  "data": "US Stocks/2024",
  "format": "qlm-project",
  "lockbox": {
    "embargo_days": 5,
    "log_head": "ab12",
    "start": "2024-01-02"
  },
  "run": {
    "commission": {
      "per_share": 5000
    },
    "initial_cash": 250000000000,
    "start": "2015-01-02"
  },
  "run_automatically": false,
  "scripts": {
    "momentum.qlm": {
      "params": {
        "lookback": 20.0
      },
      "search": {
        "fitness": "sharpe / max(drawdown, 0.05)",
        "method": "genetic",
        "samples": 300,
        "seed": 18446744073709551615,
        "trials": 800
      },
      "space": {
        "lookback": {
          "hi": 60.0,
          "lo": 10.0,
          "on": false,
          "step": 5.0
        }
      },
      "walk_forward": {
        "is_days": 504,
        "oos_days": 126,
        "scheme": "anchored"
      }
    },
    "scans/oversold_above_trend.qlm": {
      "params": {}
    }
  },
  "tries_head": "cd34",
  "version": 1
}
)json";
    ProjectFile f = ProjectFile::decoded(text);
    ASSERT_EQ(f.data, "US Stocks/2024");
    ASSERT_TRUE(f.lockbox);
    EXPECT_EQ(f.lockbox->setting.start, (qm::core::Day{2024, 1, 2}));
    EXPECT_EQ(f.lockbox->setting.embargoDays, 5);
    EXPECT_EQ(f.lockbox->logHead, "ab12");
    EXPECT_EQ(f.run.initialCash, qm::core::Money{250000000000});
    EXPECT_EQ(f.runAutomatically, false);
    EXPECT_EQ(f.triesHead, "cd34");
    const ScriptSettings& m = f.scripts.at("momentum.qlm");
    EXPECT_EQ(m.params.at("lookback"), 20.0);
    // SearchRange takes low, high, step, while the sorted text lists hi before lo.
    EXPECT_EQ(m.space.at("lookback").range, (SearchRange{10, 60, 5}));
    EXPECT_FALSE(m.space.at("lookback").on);
    ASSERT_TRUE(m.search);
    EXPECT_EQ(m.search->kind, SearchSetup::Kind::genetic);
    // 18446744073709551615 is 2^64 - 1, which neither a signed 64-bit integer nor a double can
    // hold exactly, so the seed has to be read and written as unsigned.
    EXPECT_EQ(m.search->seed, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(m.search->fitness, SearchFitness::formula("sharpe / max(drawdown, 0.05)"));
    // The genetic method is built from trials (800) and the seed; the 300 samples stay in the
    // setup without reaching it.
    EXPECT_EQ(m.search->method(), SearchMethod::genetic(800, std::numeric_limits<uint64_t>::max()));
    ASSERT_TRUE(m.walkForward);
    EXPECT_EQ(m.walkForward->scheme, WalkForwardScheme::anchored);
    // An entry holding just empty params counts as empty, yet it must stay in the map, or the text
    // compared below would lose it.
    EXPECT_TRUE(f.scripts.at("scans/oversold_above_trend.qlm").isEmpty());

    EXPECT_EQ(f.encoded(), text);
    EXPECT_EQ(ProjectFile::decoded(f.encoded()), f);
}

TEST(ProjectFile, ShortFileMakesEveryDefaultExplicitOnWriting) {
    // An empty "search" or "walk_forward" object is not the same as a missing one: it switches the
    // setup on with default values, and writing then spells those out.
    ProjectFile f = ProjectFile::decoded(R"({"format":"qlm-project","version":1,"scripts":{"a.qlm":{
        "space":{"x":{"lo":1,"hi":2,"step":1}},"search":{},"walk_forward":{}}}})");
    const ScriptSettings& s = f.scripts.at("a.qlm");
    EXPECT_TRUE(s.space.at("x").on);
    EXPECT_EQ(s.search, SearchSetup{});
    EXPECT_EQ(s.walkForward, (WalkForwardSetup{WalkForwardScheme::rolling, 756, 252}));
    // The whole numbers 1 and 2 come back as 1.0 and 2.0 because the axis values are doubles,
    // while samples, trials and seed stay integers.
    EXPECT_EQ(qm::core::dumpCompact(f.toJson()),
              R"({"format":"qlm-project","version":1,"run":{},"scripts":{"a.qlm":{"params":{},"space":{"x":)"
              R"({"lo":1.0,"hi":2.0,"step":1.0,"on":true}},"search":{"method":"grid","samples":200,"trials":500,)"
              R"("seed":1,"fitness":"sharpe"},"walk_forward":{"scheme":"rolling","is_days":756,"oos_days":252}}}})");
}

// "method" wins when both keys are there, so random true with method "grid" reads as grid.
// "random" counts when "method" is missing, and with neither the kind is grid.
TEST(ProjectFile, SearchObjectKindFromMethodOrTheEarlierRandomKey) {
    struct Case {
        const char* search;
        SearchSetup::Kind kind;
    } cases[] = {
        {R"({"random": true})", SearchSetup::Kind::random},
        {R"({"random": true, "method": "grid"})", SearchSetup::Kind::grid},
        {R"({"random": false})", SearchSetup::Kind::grid},
        {R"({})", SearchSetup::Kind::grid},
        {R"({"method": "cmaes"})", SearchSetup::Kind::cmaes},
    };
    for (const auto& c : cases) {
        std::string text = std::string(R"({"format":"qlm-project","version":1,"scripts":{"a.qlm":{"search":)") +
                           c.search + "}}}";
        ProjectFile f = ProjectFile::decoded(text);
        EXPECT_EQ(f.scripts.at("a.qlm").search->kind, c.kind) << c.search;
    }
    ProjectFile f = ProjectFile::decoded(
        R"({"format":"qlm-project","version":1,"scripts":{"a.qlm":{"search":{"random":true}}}})");
    // Writing gives "method" in place of the "random" key that was read, so a file in the earlier
    // form changes form once it is saved.
    EXPECT_EQ(qm::core::dumpSortedPretty(f.scripts.at("a.qlm").search->toJson()),
              "{\n  \"fitness\": \"sharpe\",\n  \"method\": \"random\",\n  \"samples\": 200,\n  \"seed\": 1,\n"
              "  \"trials\": 500\n}");
    // Random search takes the 200 samples and the seed 1; the 500 trials are not used for it.
    EXPECT_EQ(f.scripts.at("a.qlm").search->method(), SearchMethod::random(200, 1));
}

// An unknown key or a bad value is reported under its own path, a missing key under the path of
// the object that lacks it, so a missing top-level key has no path at all. Script names go into
// the path as they are, dots included: "m.qlm" gives "scripts.m.qlm.search.method".
TEST(ProjectFile, ReadingFailuresNameTheKeyPath) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"format":"qlm-project","version":1,"notes":"x"})", "notes: unknown key `notes`"},
        {R"({"format":"qlm-project","version":1,"run":{"comission":{}}})", "run.comission: unknown key `comission`"},
        {R"({"format":"qlm-project","version":1,"run":{"commission":{"fee":1}}})",
         "run.commission.fee: unknown key `fee`"},
        {R"({"format":"qlm-project","version":1,"run":{"account":{"type":"cash","initial_long":1}}})",
         "run.account.initial_long: unknown key `initial_long`"},
        {R"({"format":"qlm-project","version":1,"scripts":{"m.qlm":{"search":{"method":"grid","extra":1}}}})",
         "scripts.m.qlm.search.extra: unknown key `extra`"},
        {R"({"format":"qlm-project","version":1,"scripts":{"m.qlm":{"space":{"lookback":{"lo":1,"hi":2}}}}})",
         "scripts.m.qlm.space.lookback: missing key `step`"},
        {R"({"format":"qlm-project","version":1,"scripts":{"m.qlm":{"search":{"method":"anneal"}}}})",
         "scripts.m.qlm.search.method: unknown value `anneal`"},
        {R"({"format":"qlm-project","version":1,"scripts":{"m.qlm":{"walk_forward":{"scheme":"sliding"}}}})",
         "scripts.m.qlm.walk_forward.scheme: unknown value `sliding`"},
        {R"({"format":"qlm-project","version":1,"lockbox":{"start":"2024-01-02","embargo_days":0}})",
         "lockbox: missing key `log_head`"},
        {R"({"format":"qlm-project","version":1,"lockbox":{"start":"2024-1-2","embargo_days":0,"log_head":""}})",
         "lockbox.start: `2024-1-2` is not a YYYY-MM-DD date"},
        {R"({"version":1})", "missing key `format`"},
        {R"({"format":"qlm-project"})", "missing key `version`"},
        {R"({"format":"qlm-project","version":2})", "not a version 1 Quillmar project (qlm-project 2)"},
        {R"({"format":"qlm-portfolio","version":1})", "not a version 1 Quillmar project (qlm-portfolio 1)"},
    };
    for (const auto& c : cases) EXPECT_EQ(readingError(c.text), c.error) << c.text;
    // The unknown key is reported before any error in the values beside it.
    EXPECT_EQ(readingError(R"({"format":"qlm-project","version":"one","zzz":1})"), "zzz: unknown key `zzz`");
    EXPECT_EQ(readingError("{not json"), readingError("{not json"));
    // The wording for malformed JSON is left open; what matters is that it arrives as a JsonError,
    // the one type readingError catches.
    EXPECT_NE(readingError("{not json"), "(no error)");
}

TEST(ProjectFile, NullReadsAsAbsent) {
    ProjectFile f = ProjectFile::decoded(
        R"({"format":"qlm-project","version":1,"data":null,"run":null,"lockbox":null,"tries_head":null,
            "scripts":{"a.qlm":{"params":{"x":1},"search":null}}})");
    EXPECT_FALSE(f.data);
    EXPECT_FALSE(f.lockbox);
    EXPECT_FALSE(f.scripts.at("a.qlm").search);
}

// Params are written even when empty, unlike the other parts of an entry. A walk-forward setup
// makes the entry non-empty even if it holds nothing but defaults, because its presence is itself
// a setting.
TEST(ProjectFile, ScriptEntryWithEmptySpaceWritesParamsOnly) {
    ScriptSettings s;
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(qm::core::dumpCompact(s.toJson()), R"({"params":{}})");
    s.walkForward = WalkForwardSetup{};
    EXPECT_FALSE(s.isEmpty());
}

// JSON has no form for NaN or infinity, so writing throws instead of producing text that could not
// be read back.
TEST(ProjectFile, ValueThatIsNotFiniteCannotBeWritten) {
    ProjectFile f;
    f.scripts["a.qlm"].params["x"] = std::nan("");
    EXPECT_THROW(f.encoded(), qm::core::JsonEncodeError);
    // A second file is needed: the first would throw for its parameter whatever its search space
    // held.
    ProjectFile g;
    g.scripts["a.qlm"].space["x"] = SpaceAxis{SearchRange{0, INFINITY, 1}, true};
    EXPECT_THROW(g.encoded(), qm::core::JsonEncodeError);
}

TEST(ProjectFile, SearchKindsListInMenuOrder) {
    EXPECT_EQ(SearchSetup::allKinds, (std::array<SearchSetup::Kind, 4>{SearchSetup::Kind::grid, SearchSetup::Kind::random,
                                                                       SearchSetup::Kind::genetic,
                                                                       SearchSetup::Kind::cmaes}));
}

// Folds holds the number of folds and the days they test in total. Of 2000 days 1244 remain after
// the first 756: four folds of 252 and a last one of 236, so 5. A last fold needs 20 days: 1030
// leaves 252 + 22 and gives 2 folds, 1020 leaves 252 + 12 and drops the 12, 776 leaves exactly 20
// and 775 leaves 19, which gives none. A window of 19 days on either side gives no folds, however
// long the span.
TEST(WalkForwardSetup, FoldsOverSpans) {
    WalkForwardSetup w{WalkForwardScheme::rolling, 756, 252};
    using F = WalkForwardSetup::Folds;
    EXPECT_EQ(w.folds(1000), (F{1, 244}));
    EXPECT_EQ(w.folds(2000), (F{5, 1244}));
    EXPECT_EQ(w.folds(1030), (F{2, 274}));
    EXPECT_EQ(w.folds(1020), (F{1, 252}));
    EXPECT_EQ(w.folds(776), (F{1, 20}));
    EXPECT_EQ(w.folds(775), (F{0, 0}));
    EXPECT_EQ(w.folds(756), (F{0, 0}));
    EXPECT_EQ((WalkForwardSetup{WalkForwardScheme::anchored, 19, 252}.folds(5000)), (F{0, 0}));
    EXPECT_EQ((WalkForwardSetup{WalkForwardScheme::anchored, 100, 19}.folds(5000)), (F{0, 0}));
}

TEST(ProjectFile, RunOwnersRoundTripAndStayOutWhenEmpty) {
    const std::string text = "{\n"
                             "  \"format\": \"qlm-project\",\n"
                             "  \"run\": {},\n"
                             "  \"run_owners\": {\n"
                             "    \"20240102-093000-untitled-0a1b\": \"ma_cross\"\n"
                             "  },\n"
                             "  \"scripts\": {},\n"
                             "  \"version\": 1\n"
                             "}\n";
    ProjectFile f = ProjectFile::decoded(text);
    EXPECT_EQ(f.runOwners, (std::map<std::string, std::string>{{"20240102-093000-untitled-0a1b", "ma_cross"}}));
    EXPECT_EQ(f.encoded(), text);
    f.runOwners.clear();
    // An empty owner map leaves its key out altogether, where empty scripts are still written as
    // an empty object.
    EXPECT_EQ(f.encoded().find("run_owners"), std::string::npos);
    EXPECT_NE(readingError(R"({"format": "qlm-project", "version": 1, "run_owners": {"a": 1}})"), "(no error)");
}
