// The open store's names in "script.check" warnings and "script.complete" items, through the
// methods as the server calls them.
#include <gtest/gtest.h>

#include "engine/data/DataMethods.h"
#include "engine/data/DataService.h"
#include "engine/data/TempDir.h"
#include "engine/lang/LangMethods.h"
#include "engine/serve/ServeError.h"

using namespace qm::engine;
using qm::core::Json;
using qm::core::JsonIn;
using qm::test::TempDir;

namespace {

// Calls the engine's methods by name in this process, without a server. One EngineState serves
// every call, so what "data.open" opens stays in force for later checks and completions on the
// same object, and a test that needs nothing open has to ask before it opens a store.
class Engine {
public:
    Engine() {
        registerDataMethods(registry_);
        registerLangMethods(registry_);
    }
    Json call(const std::string& method, const Json& params) {
        const MethodInfo* info = registry_.find(method);
        // A name that isn't registered is a mistake in the test, so it throws a logic_error, which
        // the handlers for ServeError don't catch.
        if (!info) throw std::logic_error("no method " + method);
        RequestContext context("1", method, cancel_, nullptr, state_);
        // What the handler throws passes straight to the caller; the offset test below relies on
        // that to see the ServeError.
        return info->handler(JsonIn(params, {"params"}), context);
    }
    // Takes the code of every diagnostic whatever its severity, so an unintended error in a test
    // script shows up as an extra code and fails the comparison.
    std::vector<std::string> warningCodes(const std::string& source) {
        Json r = call("script.check", Json{{"source", source}});
        std::vector<std::string> codes;
        for (const auto& d : r["diagnostics"]) codes.push_back(d["code"]);
        return codes;
    }
    // label=detail of each item offered at the end of `source`.
    std::vector<std::string> completions(const std::string& source) {
        // The offset counts bytes, and the source's size puts the cursor right after its last
        // byte, as if the user had just typed it.
        Json r = call("script.complete", Json{{"source", source}, {"offset", static_cast<int64_t>(source.size())}});
        std::vector<std::string> items;
        for (const auto& i : r["items"]) items.push_back(i["label"].get<std::string>() + "=" + i["detail"].get<std::string>());
        return items;
    }

private:
    MethodRegistry registry_;
    EngineState state_;
    // Stays false throughout, so no call made here is cancelled.
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

// Builds a complete strategy around the two parts under test. The fixed lines name no ticker,
// index, group or series, so a data warning can come only from `universe` or `condition`.
std::string strategyOver(const std::string& universe, const std::string& condition) {
    return "strategy \"T\" {\n  universe " + universe + "\n  enter long when " + condition +
           "\n  exit when close < 1\n  size 5%\n}\n";
}

}  // namespace

TEST(OpenDataNames, ChecksWarnAboutNamesTheOpenDataLacks) {
    TempDir dir;
    data::importData(qm::test::fixture("import-good").string(), (dir / "store").string(), false);
    Engine engine;
    struct Case {
        std::string universe, condition;
        std::vector<std::string> codes;  // with the store open
    };
    // The last case names two tickers and expects one code: the store knows OLD, and only QQQ is
    // missing.
    const std::vector<Case> cases = {
        {"all", "close(\"AAA\") > 1", {}},
        {"all", "close(\"aaa\") > 1", {}},  // tickers match in any case
        {"all", "close(\"ZZZ\") > 1", {"UNKNOWN_TICKER"}},
        {"members(\"TESTIDX\")", "close > 1", {}},
        {"members(\"SP500\")", "close > 1", {"UNKNOWN_INDEX"}},
        {"stocks with sector(\"Energy\")", "close > 1", {}},
        {"stocks with sector(\"Retail\")", "close > 1", {"UNKNOWN_GROUP"}},
        {"stocks with exchange(\"NYSE\")", "close > 1", {}},
        {"all", "series(\"borrow_rate\", \"AAA\") > 1", {}},
        {"all", "series(\"htb\", \"AAA\") > 1", {"UNKNOWN_SERIES"}},
        {"symbols(\"OLD\", \"QQQ\")", "close > 1", {"UNKNOWN_TICKER"}},
    };
    // This pass must come before "data.open". It also shows that the scripts are free of other
    // diagnostics, so the codes in the second pass come from the open data.
    for (const auto& c : cases)  // nothing open: no data warnings at all
        EXPECT_TRUE(engine.warningCodes(strategyOver(c.universe, c.condition)).empty()) << c.universe << " " << c.condition;
    engine.call("data.open", Json{{"store", (dir / "store").string()}});
    // The lists are compared whole, so a warning given twice fails as well as a missing one.
    for (const auto& c : cases)
        EXPECT_EQ(engine.warningCodes(strategyOver(c.universe, c.condition)), c.codes) << c.universe << " " << c.condition;
}

TEST(OpenDataNames, CompletionsOfferTheOpenDataAsTheLockboxLetsItThrough) {
    TempDir dir;
    data::importData(qm::test::fixture("import-good").string(), (dir / "store").string(), false);
    Engine engine;
    // Both scripts break off right after an opening quote, so no letter narrows the names offered.
    const std::string tickers = "strategy \"T\" {\n  x = close(\"";
    const std::string indexes = "universe members(\"";
    EXPECT_TRUE(engine.completions(tickers).empty());

    // The data runs to 2024-01-12. OLD passed from Gamma Corp (delisted 2024-01-10) to Delta
    // Corp on 2024-01-11, and Gamma Corp left the index with its delisting.
    engine.call("data.open", Json{{"store", (dir / "store").string()}});
    // OLD is offered once although two companies have used it, with the name of its holder on the
    // last day of the data.
    EXPECT_EQ(engine.completions(tickers), (std::vector<std::string>{"AAA=Alpha, Inc.", "BBB=Beta Fund", "OLD=Delta Corp"}));
    EXPECT_EQ(engine.completions(indexes), (std::vector<std::string>{"TESTIDX=1 member"}));
    // The letter E is already typed, and the offered label is still the whole name. Sectors and
    // series come with an empty detail, hence nothing after the "=".
    EXPECT_EQ(engine.completions("universe stocks with sector(\"E"), (std::vector<std::string>{"Energy="}));
    EXPECT_EQ(engine.completions("x = series(\""), (std::vector<std::string>{"borrow_rate="}));

    // Sealed from 2024-01-11, the last day let through is 2024-01-10.
    Json lockbox = {{"start", "2024-01-11"}, {"state", "sealed"}, {"embargo_days", 0}};
    // Opening the same store again with a lockbox replaces the view opened before, and the same
    // two scripts then show the difference.
    engine.call("data.open", Json{{"store", (dir / "store").string()}, {"lockbox", lockbox}});
    // On 2024-01-10 the ticker OLD still belonged to Gamma Corp and the company was still in the
    // index, so the name goes back and the member count below rises from 1 to 2.
    EXPECT_EQ(engine.completions(tickers), (std::vector<std::string>{"AAA=Alpha, Inc.", "BBB=Beta Fund", "OLD=Gamma Corp"}));
    EXPECT_EQ(engine.completions(indexes), (std::vector<std::string>{"TESTIDX=2 members"}));

    // Other data opened: its names replace the earlier ones.
    data::synthData((dir / "synth").string(), qm::core::SynthPreset::small);
    engine.call("data.open", Json{{"store", (dir / "synth").string()}});
    // Continues the open quote to close("SYNS, which narrows the offer to tickers that begin that
    // way.
    auto items = engine.completions(tickers + "SYNS");
    ASSERT_FALSE(items.empty());
    // rfind with position 0 can match only at the start, so this tests the label and leaves the
    // detail open.
    EXPECT_EQ(items[0].rfind("SYNSPY=", 0), 0u);
    // Warnings follow the newly opened data too: AAA was known to the first store and is unknown
    // here.
    EXPECT_EQ(engine.warningCodes(strategyOver("all", "close(\"AAA\") > 1")), (std::vector<std::string>{"UNKNOWN_TICKER"}));
}

TEST(ScriptPlaces, AnOffsetOutsideTheScriptIsRefused) {
    Engine engine;
    const std::string source = "strategy \"T\" {\n  universe all\n}\n";
    // The text is 32 bytes long, so the refused offsets are -1 and 33, while 0 and 32 are
    // accepted.
    const int64_t size = static_cast<int64_t>(source.size());
    for (const char* method : {"script.complete", "script.info"}) {
        SCOPED_TRACE(method);
        for (int64_t offset : {int64_t{-1}, size + 1}) {
            try {
                engine.call(method, Json{{"source", source}, {"offset", offset}});
                // Reached only when the call didn't throw; without it an accepted offset would
                // pass unnoticed.
                ADD_FAILURE() << offset << " was accepted";
            } catch (const ServeError& e) {
                EXPECT_EQ(e.code(), qm::core::EngineErrorCode::badRequest);
                EXPECT_EQ(std::string(e.what()), "The offset " + std::to_string(offset) + " lies outside the script, which has " +
                                                     std::to_string(size) + " bytes.");
            }
        }
        // Both ends of the text are places in it.
        EXPECT_NO_THROW(engine.call(method, Json{{"source", source}, {"offset", 0}}));
        // The end is a valid place because a cursor can stand after the last byte, so the highest
        // offset allowed is the size and not one less.
        EXPECT_NO_THROW(engine.call(method, Json{{"source", source}, {"offset", size}}));
    }
}
