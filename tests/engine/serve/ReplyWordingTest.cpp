// What the real `qlm serve` says to a person, in refusals, notes and diagnostics, writes its
// apostrophes as the application's sentences do: the typographic ’ ("can’t", "the run’s"). The
// import report's fixed caveats and forex note keep their own wording, straight apostrophes and all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/messages/ConvertReport.h"
#include "support/ScratchDir.h"
#include "support/ServeProcess.h"
#include "support/StraightApostrophes.h"
#include "tests/engine/serve/ServeTestSupport.h"

using qm::core::ConvertReport;
using qm::core::Json;
using qm::test::ScratchDir;
using qm::test::ServeProcess;
using qm::test::straightApostropheWords;
namespace fs = std::filesystem;

namespace {

const char* const kWordingScript =
    "strategy \"Trend\" {\n  universe stocks\n  enter long when close > sma(close, 5)\n  exit when close < sma(close, 5)\n}\n";

// Sentences whose wording is fixed with straight apostrophes, so a reply may carry them as they are.
bool hasFixedWording(const std::string& text) {
    const auto& caveats = ConvertReport::caveats();
    return text == ConvertReport::ratesNote() || std::find(caveats.begin(), caveats.end(), text) != caveats.end();
}

// Every text value of `reply` (keys are the protocol's own and are left out).
void replyTexts(const Json& j, std::vector<std::string>& out) {
    if (j.is_string()) out.push_back(j.get<std::string>());
    if (j.is_array())
        for (const auto& v : j) replyTexts(v, out);
    if (j.is_object())
        for (const auto& [key, v] : j.items()) replyTexts(v, out);
}

// The words of `reply` written with a straight apostrophe, each with its sentence.
std::string replyStraightWords(const Json& reply) {
    std::vector<std::string> texts;
    replyTexts(reply, texts);
    std::string found;
    for (const auto& t : texts) {
        if (hasFixedWording(t)) continue;
        for (const auto& w : straightApostropheWords(t)) found += "«" + w + "» in: " + t + "\n";
    }
    return found;
}

bool replySays(const Json& reply, const std::string& fragment) {
    std::vector<std::string> texts;
    replyTexts(reply, texts);
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(fragment) != std::string::npos; });
}

TEST(ReplyWording, RefusalsUseTheTypographicApostrophe) {
    ScratchDir dir("reply-wording");
    ServeProcess engine;
    engine.readLine(20000);
    const fs::path store = dir / "store";
    Json made = engine.call("data.synth", Json{{"store", store.string()}, {"preset", "small"}}, 120000);
    ASSERT_EQ(made["ok"], true) << made.dump();
    Json opened = engine.call("data.open", Json{{"store", store.string()}}, 60000);
    ASSERT_EQ(opened["ok"], true) << opened.dump();
    fs::create_directories(dir / "full");
    servetest::writeBytes(dir / "full" / "note.txt", "kept\n");
    servetest::writeBytes(dir / "adjusted" / "AAPL.csv", "Date,Adj Close\n2023-01-03,125.07\n2023-01-04,126.36\n");

    struct Case {
        const char* what;
        const char* method;
        Json params;
        bool ok;               // answered rather than refused
        const char* fragment;  // what shows the sentence meant was said
    };
    const std::vector<Case> cases = {
        {"a run with negative threads", "run",
         Json{{"strategy", {{"source", kWordingScript}}}, {"config", {{"run", Json::object()}}}, {"threads", -1},
              {"out_dir", (dir / "run").string()}},
         false, "can’t be negative"},
        {"signals written into a folder that holds files", "signals",
         Json{{"source", kWordingScript}, {"params", Json::object()}, {"out_dir", (dir / "full").string()}}, false, "isn’t empty"},
        {"a rerun of a folder that is gone", "repro",
         Json{{"folder", (dir / "gone").string()}, {"out", (dir / "again").string()}}, false, "doesn’t exist"},
        {"a price file with an adjusted close alone", "data.convert",
         Json{{"src", (dir / "adjusted").string()}, {"out", (dir / "converted").string()}, {"kind", "ohlcv"},
              {"etfs", Json::array()}, {"never_traded", Json::array()}, {"crypto", Json::array()},
              {"dollar_volume", false}, {"date_format", "auto"}, {"forex", Json::array()}},
         true, "aren’t paid separately"},
    };
    for (const auto& c : cases) {
        Json reply = engine.call(c.method, c.params, 120000);
        ASSERT_FALSE(reply.is_null()) << "the engine died on " << c.what;
        EXPECT_EQ(reply["ok"], c.ok) << c.what << ": " << reply.dump().substr(0, 600);
        EXPECT_TRUE(replySays(reply, c.fragment)) << c.what << ": " << reply.dump().substr(0, 600);
        EXPECT_EQ(replyStraightWords(reply), "") << c.what;
    }

    // A request line the engine can't take: its refusal is a sentence too.
    ASSERT_TRUE(engine.write("{\"v\":1,\"id\":7,\"method\":\"hello\",\"params\":{}}\n"));
    const std::string line = engine.readLine(20000);
    ASSERT_FALSE(line.empty()) << "no answer to a request with a numeric id";
    const Json refused = Json::parse(line);
    EXPECT_TRUE(replySays(refused, "request’s")) << line;
    EXPECT_EQ(replyStraightWords(refused), "") << line;
}

TEST(ReplyWording, TheImportReportsFixedSentencesKeepTheirStraightApostrophes) {
    // Their wording is fixed as given, unlike every other sentence the engine writes.
    EXPECT_NE(ConvertReport::caveats().at(0).find("dividends aren't paid separately."), std::string::npos);
    EXPECT_NE(ConvertReport::ratesNote().find("each currency's interest rate"), std::string::npos);
}

}  // namespace
