// Fitting example scripts to the open data: with scripted look-ups, and against the real engine.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "../Engine/EngineTestSupport.h"
#include "EditorPrint.h"
#include "kit/Editor/ExampleFit.h"
#include "kit/Engine/EngineClient.h"

using namespace qm;
using namespace qm::kit;

namespace {

// The same ticker stands here as "spy" and "SPY" on purpose: the data is asked without regard to
// case, yet the two spellings are listed and replaced separately.
const QString kExample = "universe members(\"sp500\")\n"
                         "filter close(\"spy\") > sma(close(\"SPY\"), 200) and close(\"QQQ\") > 0\n";

// Look-ups over a fixed set of labels and tickers, counting the questions asked.
struct FakeData {
    // The look-ups capture `this`, so the object must outlive what `lookups` returns. Tickers must
    // be stored in upper case, because the question is upper-cased before the comparison; labels
    // are handed back as they are.
    QStringList labels;
    QStringList tickers;
    // Both look-ups add to this count, so a zero proves that neither the labels nor a ticker was
    // asked for.
    int asked = 0;
    ExampleFitLookups lookups(std::optional<QString> remembered = std::nullopt) {
        ExampleFitLookups l;
        l.indexLabels = [this] {
            ++asked;
            return labels;
        };
        l.hasTicker = [this](const QString& t) {
            ++asked;
            return tickers.contains(t.toUpper());
        };
        l.rememberedBenchmark = std::move(remembered);
        // The sample benchmark comes first among the common tickers, so a proposal that simply
        // took the first one present would pick it and fail the test below.
        l.commonTickers = {"SYNSPY", "SPY", "QQQ"};
        l.sampleBenchmark = "SYNSPY";
        return l;
    }
};

}  // namespace

TEST(ExampleFit, ListsOnlyWhatTheDataLacks) {
    FakeData data{{"sp500"}, {"SYNSPY", "SPY", "QQQ"}};
    const ExampleScript example("e", kExample);
    EXPECT_EQ(ExampleFit::check(example, true, data.lookups()), std::nullopt) << "a lower-case ticker fits";
    // With SPY gone both spellings are missing. The label "SP500" differs from the script's
    // "sp500" in case alone, which is enough to count as missing too.
    data.tickers = {"SYNSPY", "QQQ"};
    data.labels = {"nasdaq100", "SP500"};
    auto model = ExampleFit::check(example, true, data.lookups());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->indexes, QStringList{"sp500"}) << "index names compare exactly";
    EXPECT_EQ(model->tickers, (QStringList{"spy", "SPY"}));
    EXPECT_EQ(model->indexChoices.value("sp500"), QString("nasdaq100"));
    // SYNSPY is in the data and first in the common list but is passed over as the sample
    // benchmark, and SPY is absent, which leaves QQQ.
    EXPECT_EQ(model->tickerChoices.value("spy"), "QQQ") << "SYNSPY is never proposed";
    // Each spelling gets its own choice, to show that the replacements don't run into each other.
    // Tickers typed in lower case come out in upper case: "iwm" is written as "IWM".
    model->tickerChoices["spy"] = "iwm";
    model->tickerChoices["SPY"] = "dia";
    EXPECT_EQ(model->fitted().source, "universe members(\"nasdaq100\")\n"
                                      "filter close(\"IWM\") > sma(close(\"DIA\"), 200) and close(\"QQQ\") > 0\n");
    // No index chosen turns the whole `members(...)` call into `all`, not just the name between
    // the quotes.
    model->indexChoices["sp500"] = std::nullopt;
    EXPECT_TRUE(model->fitted().source.startsWith("universe all\n"));

    // With nothing in the data, QQQ is missing as well, and there is no label left to propose for
    // the index.
    data.labels.clear();
    data.tickers.clear();
    // BENCH isn't among the tickers, which are empty here, so a remembered benchmark is proposed
    // without being looked up in the data first.
    auto bare = ExampleFit::check(example, true, data.lookups(QString("BENCH")));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->indexChoices.value("sp500"), std::nullopt);
    EXPECT_EQ(bare->tickerChoices.value("QQQ"), "BENCH") << "a remembered benchmark is proposed as it is";
    // Without a remembered benchmark and with no common ticker present, the choice is an empty
    // string, while an index without a choice is nullopt.
    auto none = ExampleFit::check(example, true, data.lookups());
    EXPECT_EQ(none->tickerChoices.value("QQQ"), "");
}

TEST(ExampleFit, AsksNothingWhenThereIsNothingToAsk) {
    FakeData data;
    // The first script quotes no names; the second does, but the flag passed as false stops the
    // check. Both must return before any look-up runs, since a real one is a request to the
    // engine.
    EXPECT_EQ(ExampleFit::check(ExampleScript("e", "x = sma(close, 20)\n"), true, data.lookups()), std::nullopt);
    EXPECT_EQ(ExampleFit::check(ExampleScript("e", kExample), false, data.lookups()), std::nullopt);
    EXPECT_EQ(data.asked, 0);
}

// A typed ticker or an engine label holding a quote or a line break would break the script.
TEST(ExampleFit, NamesThatBreakQuotesAreNotInTheData) {
    // The first result would match the typed text apart from case, so its refusal comes from the
    // quote in the name. "spy" against "SPY" shows that case alone is no obstacle.
    core::FoundSecurities found;
    found.results.push_back(core::FoundSecurity{core::SecurityID{1}, "A\"B", "odd", "stock", {}, {}});
    found.results.push_back(core::FoundSecurity{core::SecurityID{2}, "SPY", "spy", "etf", {}, {}});
    EXPECT_FALSE(ExampleFit::tickerPresent("a\"b", found));
    EXPECT_FALSE(ExampleFit::tickerPresent("", found));
    EXPECT_TRUE(ExampleFit::tickerPresent("spy", found));
    // Two of the index labels can't stand between quotes and the last item is a ticker, so one
    // label of the four items is left.
    core::ScriptCompletion completion;
    for (const char* label : {"SYN500", "BAD\"ONE", "TWO\nLINES"})
        completion.items.push_back(core::CompletionItem{label, core::CompletionKind::index, "", label, ""});
    completion.items.push_back(core::CompletionItem{"SPY", core::CompletionKind::ticker, "", "SPY", ""});
    EXPECT_EQ(ExampleFit::indexLabels(completion), QStringList{"SYN500"});
    // Built by hand, the model can be given choices that `check` would not propose. Unquotable
    // ones are ignored and the old names stay, so the source comes back unchanged.
    ExampleFitModel model(ExampleScript("e", kExample), {"sp500"}, {"QQQ"}, {}, std::nullopt);
    model.indexChoices["sp500"] = QString("X\"Y");
    model.tickerChoices["QQQ"] = "Q\nQ";
    EXPECT_EQ(model.fitted().source, kExample);
}

class ExampleFitEngine : public kit::testing::EngineTest {};

TEST_F(ExampleFitEngine, TheSampleDataHasTheExamplesNames) {
    auto client = realClient();
    const QString store = home_.path() + "/store";
    // Each step needs the one before it: the store must exist before it is opened, and be open
    // before completions can list its labels. Hence each future is waited for and asserted.
    ASSERT_TRUE(kit::testing::waitFor(client->synth(store, core::SynthPreset::small)));
    ASSERT_TRUE(kit::testing::waitFor(client->open(store)));
    auto completion = client->complete(ExampleFit::indexPrompt.toStdString(), ExampleFit::indexPromptOffset);
    ASSERT_TRUE(kit::testing::waitFor(completion));
    const QStringList labels = ExampleFit::indexLabels(completion.result());
    EXPECT_TRUE(labels.contains("SYN500")) << labels.join(", ").toStdString();
    ExampleFitLookups lookups;
    lookups.indexLabels = [&] { return labels; };
    // The search may return up to 20 securities that merely resemble the query, so `tickerPresent`
    // decides whether the ticker itself is among them. A search that doesn't finish in time counts
    // as a missing ticker.
    lookups.hasTicker = [&](const QString& t) {
        auto f = client->find(ExampleFit::tickerQuery(t).toStdString(), 20);
        return kit::testing::waitFor(f) && ExampleFit::tickerPresent(t, f.result());
    };
    EXPECT_TRUE(lookups.hasTicker("synspy"));
    EXPECT_FALSE(lookups.hasTicker("NOSUCHTICKER"));
    // This ties the shipped examples to the small synthetic store: an example naming an index or
    // ticker that the store lacks fails here.
    for (const auto& e : ExampleScript::load(std::filesystem::path(QM_SOURCE_DIR) / "resources/examples"))
        EXPECT_EQ(ExampleFit::check(e, true, lookups), std::nullopt) << e.name.toStdString() << " fits the sample data";
    stop(*client);
}
