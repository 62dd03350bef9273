/*
 * Drives the data methods through a registry, as a request would: a small harness registers the
 * handlers, finds one by name and runs it on JSON parameters. The harness holds one engine state,
 * one cancel flag and one progress count for its whole life, so a store opened by one call is what
 * later calls answer from. The long test depends on that order: import writes a store, open makes
 * it current, then lookups and refusals follow. Failures are compared by protocol code, not by
 * message text.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "engine/data/DataMethods.h"
#include "engine/data/OpenStore.h"

using namespace qm::engine;
using qm::core::Json;
using qm::core::JsonIn;
using qm::test::TempDir;

namespace {

// Calls registered methods the way the server does, with one shared engine state.
class Methods {
public:
    Methods() { registerDataMethods(registry_); }

    // An unregistered name throws std::logic_error, which failure() does not catch, so a misspelt
    // method breaks the test instead of passing for a protocol code.
    Json call(const std::string& method, const Json& params) {
        const MethodInfo* info = registry_.find(method);
        if (!info) throw std::logic_error("no method " + method);
        // The context is new for each call, but the flag and the state behind it are shared, so
        // what one call opens or cancels is seen by the next.
        RequestContext context("1", method, cancel_, [this](const qm::core::RunProgress&) { ++progress_; }, state_);
        return info->handler(JsonIn(params, {"params"}), context);
    }
    // The failure's code, or "" when the call succeeds.
    std::string failure(const std::string& method, const Json& params, Json* details = nullptr) {
        try {
            call(method, params);
        } catch (const ServeError& e) {
            // Written only when the error carries details; otherwise the caller's value stays as
            // it was.
            if (details && e.details()) *details = *e.details();
            return e.code().rawValue;
        }
        return "";
    }
    const MethodRegistry& registry() const { return registry_; }
    EngineState& state() { return state_; }
    int progress() const { return progress_; }
    // Nothing in the harness lowers the flag again, so a test that needs an uncancelled call
    // afterwards needs a new instance.
    void cancel() { cancel_->store(true); }

private:
    MethodRegistry registry_;
    EngineState state_;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    int progress_ = 0;
};

}  // namespace

TEST(DataMethods, RegistersEveryDataMethodInItsLane) {
    Methods m;
    for (const char* name : {"data.import", "data.update", "data.convert", "data.synth", "data.open", "data.quality",
                             "data.resolve", "data.diagnostics"}) {
        const MethodInfo* info = m.registry().find(name);
        ASSERT_NE(info, nullptr) << name;
        EXPECT_EQ(info->lane, Lane::queued) << name;
    }
    for (const char* name : {"data.find", "data.bars"}) {
        ASSERT_NE(m.registry().find(name), nullptr) << name;
        EXPECT_EQ(m.registry().find(name)->lane, Lane::direct) << name;
    }
}

TEST(DataMethods, ImportOpenAndLookUpThroughTheProtocol) {
    TempDir dir;
    Methods m;
    EXPECT_EQ(m.failure("data.bars", Json{{"id", 10}}), "NO_DATA");

    const std::string store = (dir / "entry" / "store").string();
    Json imported = m.call("data.import", Json{{"src", qm::test::fixture("import-good").string()}, {"store", store}, {"strict", false}});
    EXPECT_EQ(imported["store"], store);
    EXPECT_EQ(imported["report"]["n_bars"], 27);
    EXPECT_GT(m.progress(), 0);

    // The 10th is a Wednesday: the embargo takes the 9th and 8th, the 7th and 6th are a weekend,
    // so data runs through Friday the 5th. The fingerprint given here must not come back in the
    // answer.
    Json params = {{"store", store}, {"lockbox", {{"start", "2024-01-10"}, {"state", "sealed"}, {"embargo_days", 2}}}, {"fingerprint", "ignored"}};
    Json info = m.call("data.open", params);
    EXPECT_EQ(info["store"], store);
    EXPECT_EQ(info["fingerprint"], imported["fingerprint"]);
    EXPECT_EQ(info["lockbox"]["data_through"], "2024-01-05");
    EXPECT_EQ(info["lockbox"]["state"], "sealed");
    ASSERT_NE(m.state().get<data::OpenStore>(), nullptr);

    Json bars = m.call("data.bars", Json{{"id", 10}});
    // The import tests read nine bars for id 10 from this fixture; the sealed lockbox leaves those
    // of January 2 to 5.
    EXPECT_EQ(bars["dates"].size(), 4u);
    EXPECT_EQ(bars["close"][0], 100'250'000);
    Json found = m.call("data.find", Json{{"query", "AAA"}, {"limit", 20}});
    EXPECT_EQ(found["results"][0]["ticker"], "AAA");
    Json resolved = m.call("data.resolve", Json{{"tickers", {"OLD", "NONE"}}});
    EXPECT_EQ(resolved["results"][0]["id"], 30);
    // An unknown ticker still takes its place in the results, without an id, so answers line up
    // with the tickers asked for.
    EXPECT_FALSE(resolved["results"][1].contains("id"));
    Json quality = m.call("data.quality", Json::object());
    EXPECT_TRUE(quality.contains("by_code"));
    Json diag = m.call("data.diagnostics", Json::object());
    EXPECT_EQ(diag["fingerprint"], imported["fingerprint"]);

    // Failures carry the protocol's codes; a refused open keeps the store that was open.
    EXPECT_EQ(m.failure("data.bars", Json{{"id", 12345}}), "NOT_FOUND");
    EXPECT_EQ(m.failure("data.find", Json{{"query", "AAA"}, {"limit", -1}}), "BAD_REQUEST");
    EXPECT_EQ(m.failure("data.quality", Json{{"limit", -5}}), "BAD_REQUEST");
    // Zero is a valid limit that gives an empty list; only the negative one is refused.
    EXPECT_EQ(m.call("data.find", Json{{"query", "AAA"}, {"limit", 0}})["results"].size(), 0u);
    EXPECT_EQ(m.failure("data.open", Json{{"store", store}, {"lockbox", {{"start", "2030-01-01"}, {"state", "sealed"}, {"embargo_days", 0}}}}),
              "BAD_REQUEST");
    EXPECT_EQ(m.failure("data.open", Json{{"store", (dir / "nowhere").string()}}), "NOT_FOUND");
    EXPECT_EQ(m.state().get<data::OpenStore>()->path(), store);
    Json details;
    EXPECT_EQ(m.failure("data.import", Json{{"src", qm::test::fixture("import-bad").string()}, {"store", (dir / "bad").string()}, {"strict", true}}, &details),
              "IMPORT_ERROR");
    EXPECT_TRUE(details.contains("issues"));
    EXPECT_EQ(m.failure("data.synth", Json{{"store", store}, {"preset", "small"}}), "BAD_REQUEST");  // it holds a store
}

TEST(DataMethods, ACancelledGenerationAnswersCancelledAndWritesNothing) {
    TempDir dir;
    Methods m;
    // Raised before the call, so the outcome does not depend on timing.
    m.cancel();
    EXPECT_EQ(m.failure("data.synth", Json{{"store", (dir / "store").string()}, {"preset", "small"}}), "CANCELLED");
    EXPECT_FALSE(std::filesystem::exists(dir / "store"));
}
