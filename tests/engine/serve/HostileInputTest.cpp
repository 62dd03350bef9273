// The real `qlm serve` fed what a broken tool, a damaged disk or a careless export gives it: each
// case is answered with an error, and the engine then still answers "hello".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/io/Files.h"
#include "core/io/Utf8.h"
#include "support/ScratchDir.h"
#include "support/ServeProcess.h"
#include "tests/engine/serve/ServeTestSupport.h"

using qm::core::Json;
using qm::test::ScratchDir;
using qm::test::ServeProcess;
namespace fs = std::filesystem;

using servetest::messageOf;
using servetest::writeBytes;

namespace {

// The engine is alive: it answers a "hello".
void expectAlive(ServeProcess& engine, const std::string& after) {
    // Uses a request that needs no store and no file, so a failure speaks of the engine and not of
    // its data. `after` names what was sent before, since many cases share one process.
    Json hello = engine.call("hello", Json::object(), 20000);
    ASSERT_FALSE(hello.is_null()) << "the engine died after " << after;
    EXPECT_EQ(hello["ok"], true) << after;
}

// The reply line to `raw` (a request line as bytes), read as JSON.
Json replyTo(ServeProcess& engine, const std::string& raw) {
    // The line is sent as raw bytes, because the broken UTF-8 and out-of-range numbers in these
    // tests are not things a Json value could be relied on to carry unchanged.
    EXPECT_TRUE(engine.write(raw + "\n"));
    const std::string line = engine.readLine(60000);
    EXPECT_TRUE(qm::core::isValidUtf8(line)) << line;
    // An empty line, which means no reply came, becomes a null Json, so the caller's is_object
    // check fails instead of the parser.
    return line.empty() ? Json() : qm::core::parseJson(line);
}

// Joins `terms` ones with the operator: chain(3, "+") is "1 + 1 + 1". The text is flat, but an
// operator that groups to the left makes a tree about as deep as the number of terms.
std::string chain(int terms, const std::string& op) {
    std::string s = "1";
    for (int i = 1; i < terms; ++i) s += " " + op + " 1";
    return s;
}

// nested(3) is "[[[]]]": valid JSON whose only difficulty is its depth.
std::string nested(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

}  // namespace

TEST(HostileInput, BadRequestLinesAreRefusedAndTheEngineGoesOn) {
    ServeProcess engine;
    engine.readLine(20000);  // the greeting
    // `messagePart` holds the escaped form of a bad byte, the four characters \xFF, because the
    // reply itself must stay valid UTF-8. For numbers it is the way to the value: in [1,-1e999]
    // the second entry is at fault, hence params.ms.1. Both numbers are far beyond the largest
    // double, about 1.8e308.
    struct Case {
        std::string line;
        std::string code;
        std::string messagePart;
    } cases[] = {
        {"\xff", "BAD_REQUEST", "\\xFF"},
        {"{\"v\":1,\"id\":\"a\xe9\",\"method\":\"hello\"}", "BAD_REQUEST", "\\xE9"},
        {R"({"v":1,"id":"1","method":"hello","params":{"x":1e400}})", "BAD_REQUEST", "params.x: number out of range"},
        {R"({"v":1,"id":"2","method":"debug.sleep","params":{"ms":[1,-1e999]}})", "BAD_REQUEST", "params.ms.1: number out of range"},
        {R"({"v":1,"id":"3","method":"signals.config","params":{"config":)" + nested(100000) + "}}", "BAD_REQUEST",
         "nest more than 512 deep"},
    };
    for (const auto& c : cases) {
        Json reply = replyTo(engine, c.line);
        // The escape keeps bad bytes out of the test's own output, and 80 bytes are enough to tell
        // the cases apart; the last line holds 200000 brackets.
        ASSERT_TRUE(reply.is_object()) << qm::core::utf8Escaped(c.line.substr(0, 80));
        EXPECT_EQ(reply["ok"], false);
        EXPECT_EQ(reply["error"]["code"], c.code) << reply.dump();
        EXPECT_NE(messageOf(reply).find(c.messagePart), std::string::npos) << messageOf(reply);
        // All cases go to the same process, so this also shows that a refused line leaves nothing
        // behind that spoils the next one.
        expectAlive(engine, qm::core::utf8Escaped(c.line.substr(0, 80)));
    }
}

TEST(HostileInput, JsonNestedJustWithinTheLimitIsRead) {
    // 510 levels inside "params" (two more for the line and params themselves) is still JSON the
    // engine reads: the limit refuses only what lies beyond it.
    ServeProcess engine;
    engine.readLine(20000);
    Json reply = replyTo(engine, R"({"v":1,"id":"1","method":"hello","params":{"x":)" + nested(510) + "}}");
    EXPECT_EQ(reply["ok"], true) << reply.dump().substr(0, 300);
    // 511 levels and the two around them make 513, one more than the 512 allowed.
    reply = replyTo(engine, R"({"v":1,"id":"2","method":"hello","params":{"x":)" + nested(511) + "}}");
    EXPECT_EQ(reply["ok"], false);
}

TEST(HostileInput, LongFlatFormulasAreDiagnosedNotFollowedIntoTheStack) {
    ServeProcess engine;
    engine.readLine(20000);
    for (const std::string op : {"+", "*", "and"}) {
        const std::string source = "universe all\nx = " + chain(11700, op) + "\nenter long when close > 0\n";
        Json check = engine.call("script.check", Json{{"source", source}}, 60000);
        ASSERT_FALSE(check.is_null()) << "script.check died on a chain of " << op;
        // The request itself succeeds: a script with mistakes is a normal thing to check, and the
        // mistake is reported inside the result.
        ASSERT_EQ(check["ok"], true) << check.dump().substr(0, 300);
        EXPECT_NE(check.dump().find("NESTING_TOO_DEEP"), std::string::npos) << check.dump().substr(0, 400);
        // Half the length of the source falls in the middle of the chain, so completion and info
        // have to work at a place inside the deep formula. Only an answer is asked of them, not a
        // particular one.
        Json complete = engine.call("script.complete", Json{{"source", source}, {"offset", source.size() / 2}}, 60000);
        ASSERT_FALSE(complete.is_null()) << "script.complete died on a chain of " << op;
        Json info = engine.call("script.info", Json{{"source", source}, {"offset", source.size() / 2}}, 60000);
        ASSERT_FALSE(info.is_null()) << "script.info died on a chain of " << op;
        expectAlive(engine, "a chain of " + op);
    }
    // Names each using the next one down the script: as deep as the script is long.
    std::string names = "strategy \"S\" {\n  universe stocks\n";
    // Gives b0 = b1 + 1, b1 = b2 + 1 and so on up to b19999 = b20000 + 1. Each formula is short,
    // so the depth appears only when the names are followed, and a limit on single formulas would
    // not catch it.
    for (int i = 0; i < 20000; ++i) names += "  b" + std::to_string(i) + " = b" + std::to_string(i + 1) + " + 1\n";
    // Ends the chain with a real value and uses b0, its far end, so the script is complete and the
    // entry rule depends on all the names.
    names += "  b20000 = close\n  enter long when b0 > 0\n}\n";
    for (const std::string method : {"script.check", "script.info", "script.complete"}) {
        // Five characters from the end is just behind the ">" of the entry rule, the line that
        // uses b0.
        Json reply = engine.call(method, Json{{"source", names}, {"offset", names.size() - 5}}, 60000);
        ASSERT_FALSE(reply.is_null()) << method << " died on a chain of names";
        if (method == "script.check") { EXPECT_NE(reply.dump().find("NESTING_TOO_DEEP"), std::string::npos); }
    }
    expectAlive(engine, "a chain of names");
    // A long chain below the limit is an ordinary formula.
    Json check = engine.call("script.check", Json{{"source", "universe all\nx = " + chain(900, "+") + "\n"}}, 60000);
    // The control for the limit: 900 terms must pass without the diagnosis, so the limit can't be
    // lowered to the point where it hits long but harmless formulas.
    ASSERT_EQ(check["ok"], true);
    EXPECT_EQ(check.dump().find("NESTING_TOO_DEEP"), std::string::npos);
}

TEST(HostileInput, ALatin1PriceFileHasItsRowRefusedWithTheBytesQuoted) {
    ScratchDir dir("hostile-latin1");
    writeBytes(dir / "src/AAPL.csv", "Date,Close\n\xff,1\n2023-01-03,5\n");
    ServeProcess engine;
    engine.readLine(20000);
    Json reply = engine.call("data.convert",
                             Json{{"src", (dir / "src").string()}, {"out", (dir / "out").string()}, {"kind", "ohlcv"},
                                  {"etfs", Json::array()}, {"never_traded", Json::array()}, {"crypto", Json::array()},
                                  {"dollar_volume", false}, {"date_format", "auto"}, {"forex", Json::array()}},
                             60000);
    ASSERT_FALSE(reply.is_null()) << "the engine died on a Latin-1 price file";
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    // Exactly one issue: the bad byte costs its own row, not the file and not the row after it.
    ASSERT_EQ(reply["result"]["issues"].size(), 1u) << reply.dump();
    const Json& issue = reply["result"]["issues"][0];
    EXPECT_EQ(issue["file"], "AAPL.csv");
    EXPECT_EQ(issue["line"], 2);
    EXPECT_NE(issue["message"].get<std::string>().find("\\xFF"), std::string::npos) << issue.dump();
    expectAlive(engine, "a Latin-1 price file");
}

TEST(HostileInput, DamagedStoreFilesAreStoreErrors) {
    ScratchDir dir("hostile-store");
    const fs::path store = dir / "store";
    ServeProcess engine;
    engine.readLine(20000);
    Json made = engine.call("data.synth", Json{{"store", store.string()}, {"preset", "small"}}, 120000);
    ASSERT_EQ(made["ok"], true) << made.dump();

    // One stray byte in meta.json.
    const std::string meta = qm::core::readFile(store / "meta.json");
    // Steps over the 8 characters searched for, to the first letter of the store's name.
    const size_t quote = meta.find("\"name\":\"") + 8;
    std::string broken = meta;
    broken.insert(quote, "\xff");
    // Written before the loop that copies everything else, which needs the folder to exist. Only
    // meta.json differs from the good store, so the error can come from nothing else.
    writeBytes(dir / "bad-meta/meta.json", broken);
    for (const auto& e : fs::directory_iterator(store))
        if (e.path().filename() != "meta.json") fs::copy(e.path(), dir / "bad-meta" / e.path().filename());
    Json reply = engine.call("data.open", Json{{"store", (dir / "bad-meta").string()}}, 60000);
    ASSERT_FALSE(reply.is_null()) << "the engine died on a stray byte in meta.json";
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["code"], "STORE_ERROR") << reply.dump();
    expectAlive(engine, "a stray byte in meta.json");

    // A column file cut short in place while the store is open.
    Json opened = engine.call("data.open", Json{{"store", store.string()}}, 60000);
    ASSERT_EQ(opened["ok"], true) << opened.dump();
    const fs::path close = store / "bars.close.i64";
    // Shortens the same file rather than putting a new one in its place, so the store already open
    // is affected. The engine must notice this and answer, not fall over while reading past the
    // new end.
    ASSERT_EQ(::truncate(close.c_str(), 16), 0);
    reply = engine.call("data.quality", Json::object(), 60000);
    ASSERT_FALSE(reply.is_null()) << "the engine died reading a column cut short";
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["code"], "STORE_ERROR") << reply.dump();
    EXPECT_NE(messageOf(reply).find("bars.close.i64"), std::string::npos) << messageOf(reply);
    expectAlive(engine, "a column cut short");
    // Opening the data again finds the file cut short and says so; the engine is fine.
    reply = engine.call("data.open", Json{{"store", store.string()}}, 60000);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_NE(messageOf(reply).find("bars.close.i64"), std::string::npos) << messageOf(reply);
    expectAlive(engine, "reopening a damaged store");
}

TEST(HostileInput, MutatedRequestLinesAreEachAnsweredWithSendableText) {
    // Requests that change nothing on disk, mutated byte by byte: every line gets one reply that is
    // UTF-8 JSON, and the engine is still there at the end.
    const std::string seeds[] = {
        R"({"v":1,"id":"a","method":"hello","params":{}})",
        R"({"v":1,"id":"b","method":"script.check","params":{"source":"strategy \"S\" {\n universe stocks\n enter long when close > sma(close, 20)\n}\n"}})",
        R"({"v":1,"id":"c","method":"script.complete","params":{"source":"x = sm","offset":6}})",
        R"({"v":1,"id":"d","method":"fitness.check","params":{"fitness":"sharpe - 0.5 * max_drawdown"}})",
        R"({"v":1,"id":"e","method":"data.find","params":{"query":"AAPL","limit":5}})",
    };
    // A fixed seed makes the lines the same in each run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 rng(424242);
    // Gives a number from 0 to n - 1. n must not be 0, since n - 1 would wrap; the seeds are long
    // enough that the few bytes erased below can't empty a line.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    ServeProcess engine;
    engine.readLine(20000);
    for (int i = 0; i < 1500; ++i) {
        std::string line = seeds[pick(std::size(seeds))];
        // Makes one to three changes to a line, so that many lines stay close to valid and get
        // past the first checks of the parser.
        for (int e = 1 + static_cast<int>(pick(3)); e > 0; --e) {
            const size_t at = pick(line.size());
            switch (pick(4)) {
                case 0: line[at] = static_cast<char>(pick(256)); break;
                // Inserts one to four copies of one of these 11 bytes: JSON punctuation, parts of
                // numbers, and two bytes that break UTF-8 when they stand alone.
                case 1: line.insert(at, std::string(1 + pick(4), "{[\"\\,:0e9\xff\xc3"[pick(11)])); break;
                case 2: line.erase(at, 1 + pick(6)); break;
                default: line.insert(at, "1e999"); break;
            }
        }
        // A random byte may be a line end, which would split one request into two and put the
        // replies out of step with the lines sent.
        for (char& c : line)
            if (c == '\n' || c == '\r') c = ' ';
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        ASSERT_TRUE(engine.write(line + "\n"));
        std::string reply;
        // Events may come between a request and its reply, so they are read past. An empty string
        // matches neither test and ends the loop, and the check after it then reports the missing
        // reply.
        do reply = engine.readLine(30000);
        while (reply.rfind(R"({"event")", 0) == 0 || reply.find(R"(,"event":)") != std::string::npos);
        ASSERT_FALSE(reply.empty()) << "no reply to " << qm::core::utf8Escaped(line);
        EXPECT_TRUE(qm::core::isValidUtf8(reply)) << qm::core::utf8Escaped(reply);
        EXPECT_NO_THROW(qm::core::parseJson(reply)) << qm::core::utf8Escaped(reply);
    }
    expectAlive(engine, "the mutated lines");
}
