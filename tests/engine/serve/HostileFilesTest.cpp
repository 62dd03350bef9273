// The real `qlm serve` asked to read damaged files or to write where it must not: each is refused
// with a sentence naming the path, and nothing is written there.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/io/Files.h"
#include "support/ScratchDir.h"
#include "support/ServeProcess.h"

using qm::core::Json;
using qm::test::ScratchDir;
using qm::test::ServeProcess;
namespace fs = std::filesystem;

namespace {

const char* const kScript =
    "strategy \"Trend\" {\n  universe stocks\n  enter long when close > sma(close, 5)\n  exit when close < sma(close, 5)\n}\n";

std::string messageOf(const Json& reply) {
    return reply.is_object() && reply.contains("error") ? reply["error"]["message"].get<std::string>() : reply.dump();
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// An engine with the small generated store open and one finished run of it.
struct Workbench {
    ScratchDir dir{"hostile-files"};
    ServeProcess engine;
    fs::path store = dir / "store";
    fs::path run = dir / "run";

    Workbench() {
        engine.readLine(20000);
        Json made = engine.call("data.synth", Json{{"store", store.string()}, {"preset", "small"}}, 120000);
        EXPECT_EQ(made["ok"], true) << made.dump();
        Json opened = engine.call("data.open", Json{{"store", store.string()}}, 60000);
        EXPECT_EQ(opened["ok"], true) << opened.dump();
    }
    Json call(const std::string& method, const Json& params) {
        Json reply = engine.call(method, params, 120000);
        EXPECT_FALSE(reply.is_null()) << "the engine died answering " << method;
        return reply;
    }
    void makeRun() {
        Json r = call("run", Json{{"strategy", {{"source", kScript}}},
                                  {"config", {{"run", Json::object()}}},
                                  {"out_dir", run.string()}});
        ASSERT_EQ(r["ok"], true) << r.dump().substr(0, 400);
    }
};

}  // namespace

TEST(HostileFiles, EveryPathOfARequestIsAbsoluteWithoutDotParts) {
    ServeProcess engine;
    engine.readLine(20000);
    struct Case {
        std::string method;
        Json params;
        std::string key;
    } cases[] = {
        {"run", Json{{"strategy", {{"source", "universe all\n"}}}, {"config", {{"run", Json::object()}}}, {"out_dir", "runs/a"}}, "out_dir"},
        {"run", Json{{"strategy", {{"signals", "/tmp/../etc"}}}, {"config", Json::object()}, {"out_dir", "/tmp/x"}}, "strategy.signals"},
        {"data.import", Json{{"src", "/tmp/src"}, {"store", "../store"}, {"strict", true}}, "store"},
        {"data.synth", Json{{"store", ""}, {"preset", "small"}}, "store"},
        {"data.convert", Json{{"src", "./prices"}, {"out", "/tmp/out"}}, "src"},
        {"run.report", Json{{"dir", "/tmp/run"}, {"out", "report.html"}}, "out"},
        {"run.export", Json{{"dir", "/tmp/run/."}, {"out", "/tmp/x.zip"}}, "dir"},
        {"scan.run", Json{{"source", "universe all\n"}, {"out", "scan.csv"}}, "out"},
        {"repro", Json{{"folder", "/tmp/run"}, {"out", "/tmp/a/../b"}}, "out"},
        {"live.import", Json{{"dir", "/tmp/acct"}, {"files", {"/tmp/a.csv", "b.csv"}}}, "files.1"},
        {"tries.add", Json{{"log", "/tmp/p/tries.jsonl"}, {"script", "s.qlm"}, {"data", "d"}, {"folders", {"run1"}}}, "folders.0"},
        {"run.report", Json{{"dir", "/tmp/run"}, {"out", "/tmp/r.html"}, {"tries", {{"log", "tries.jsonl"}, {"script", "s"}, {"data", "d"}}}}, "tries.log"},
    };
    for (const auto& c : cases) {
        Json reply = engine.call(c.method, c.params, 30000);
        ASSERT_FALSE(reply.is_null()) << c.method;
        EXPECT_EQ(reply["ok"], false) << c.method;
        EXPECT_EQ(reply["error"]["code"], "BAD_REQUEST") << c.method << ": " << reply.dump();
        EXPECT_NE(messageOf(reply).find("`" + c.key + "`"), std::string::npos) << c.method << ": " << messageOf(reply);
    }
}

TEST(HostileFiles, OutputsRefusePipesAndDanglingLinksAndFollowLinksToFiles) {
    Workbench w;
    w.makeRun();
    const fs::path pipe = w.dir / "pipe", dangling = w.dir / "dangling", toPipe = w.dir / "to-pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink(w.dir / "nowhere.html", dangling);
    fs::create_symlink(pipe, toPipe);
    for (const fs::path& out : {pipe, dangling, toPipe}) {
        Json reply = w.call("run.report", Json{{"dir", w.run.string()}, {"out", out.string()}});
        EXPECT_EQ(reply["ok"], false) << out;
        EXPECT_NE(messageOf(reply).find(out.string()), std::string::npos) << messageOf(reply);
    }
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_FALSE(fs::exists(w.dir / "nowhere.html"));
    EXPECT_TRUE(fs::is_symlink(toPipe));

    // A link to a file is written through.
    writeBytes(w.dir / "report.html", "old");
    fs::create_symlink(w.dir / "report.html", w.dir / "latest.html");
    Json reply = w.call("run.report", Json{{"dir", w.run.string()}, {"out", (w.dir / "latest.html").string()}});
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_TRUE(fs::is_symlink(w.dir / "latest.html"));
    EXPECT_NE(qm::core::readFile(w.dir / "report.html"), "old");

    // A support bundle named with a closing slash goes into that folder.
    reply = w.call("support.bundle", Json{{"dir", w.run.string()}, {"out", (w.dir / "bundle").string() + "/"}, {"trades", false}});
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_TRUE(fs::exists(w.dir / "bundle" / "manifest.json"));
}

TEST(HostileFiles, AStoreWhoseBytesChangedOnDiskIsRefused) {
    Workbench w;
    // A bit flipped in the closes, and a store opened afresh: the first read of the bars finds it.
    const fs::path copy = w.dir / "copy";
    fs::copy(w.store, copy, fs::copy_options::recursive);
    std::string closes = qm::core::readFile(copy / "bars.close.i64");
    closes[closes.size() / 2] ^= 0x10;
    writeBytes(copy / "bars.close.i64", closes);
    Json opened = w.call("data.open", Json{{"store", copy.string()}});
    ASSERT_EQ(opened["ok"], true) << opened.dump();  // opening stays as fast as it was: nothing is read yet
    Json reply = w.call("data.quality", Json::object());
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["code"], "STORE_ERROR") << reply.dump();
    EXPECT_NE(messageOf(reply).find("bars.close.i64"), std::string::npos) << messageOf(reply);
    reply = w.call("run", Json{{"strategy", {{"source", kScript}}},
                               {"config", {{"run", Json::object()}}},
                               {"out_dir", (w.dir / "run-on-damaged").string()}});
    EXPECT_EQ(reply["ok"], false) << reply.dump().substr(0, 300);
    EXPECT_NE(messageOf(reply).find("bars.close.i64"), std::string::npos) << messageOf(reply);

    // meta.json is compared when the store opens.
    std::string meta = qm::core::readFile(w.store / "meta.json");
    const size_t at = meta.find("\"name\":\"") + 8;
    meta[at] = meta[at] == 'Q' ? 'R' : 'Q';
    writeBytes(w.store / "meta.json", meta);
    reply = w.call("data.open", Json{{"store", w.store.string()}});
    EXPECT_EQ(reply["ok"], false);
    EXPECT_NE(messageOf(reply).find("meta.json"), std::string::npos) << messageOf(reply);
}

TEST(HostileFiles, AStoreCutShortAndOpenedAgainSaysWhatIsWrongWithIt) {
    Workbench w;
    const fs::path copy = w.dir / "cut";
    fs::copy(w.store, copy, fs::copy_options::recursive);
    Json opened = w.call("data.open", Json{{"store", copy.string()}});
    ASSERT_EQ(opened["ok"], true) << opened.dump();
    // Cut to half under the open data: the next read finds it changed.
    const fs::path closes = copy / "bars.close.i64";
    fs::resize_file(closes, fs::file_size(closes) / 2);
    Json reply = w.call("data.quality", Json::object());
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["code"], "STORE_ERROR") << reply.dump();
    // Opened again while still cut: the store itself is the problem, said with its file and why.
    reply = w.call("data.open", Json{{"store", copy.string()}});
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["code"], "STORE_ERROR") << reply.dump();
    EXPECT_NE(messageOf(reply).find(closes.string() + " is cut short"), std::string::npos) << messageOf(reply);
    EXPECT_EQ(messageOf(reply).find("Open the data again"), std::string::npos) << messageOf(reply);
}

TEST(HostileFiles, AKilledImportLeavesNoStagingFolderForLong) {
    ScratchDir dir("hostile-staging");
    // What a writer killed half-way leaves: a staging folder of a process that is gone.
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    int st = 0;
    ::waitpid(child, &st, 0);
    const fs::path stale = dir / (".old.staging-" + std::to_string(child) + "-0");
    const fs::path live = dir / (".other.staging-" + std::to_string(::getpid()) + "-0");
    writeBytes(stale / "bars.close.i64", std::string(4096, 'x'));
    fs::create_directories(live);
    ServeProcess engine;
    engine.readLine(20000);
    Json made = engine.call("data.synth", Json{{"store", (dir / "store").string()}, {"preset", "small"}}, 120000);
    ASSERT_EQ(made["ok"], true) << made.dump();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));  // its writer is still running
}

TEST(HostileFiles, PriceFilesWithBadNamesDatesAndNumbersAreReportedByFileAndLine) {
    ScratchDir dir("hostile-prices");
    writeBytes(dir / "src/GOOD.csv", "Date,Close\n2023-01-03,10\n0001-01-01,11\n2023-01-04,1e13\n9999-12-31,12\n2023-01-05,13\n");
    ServeProcess engine;
    engine.readLine(20000);
    const Json convert{{"src", (dir / "src").string()}, {"out", (dir / "out").string()}, {"kind", "ohlcv"},
                       {"etfs", Json::array()}, {"never_traded", Json::array()}, {"crypto", Json::array()},
                       {"dollar_volume", false}, {"date_format", "auto"}, {"forex", Json::array()}};
    Json reply = engine.call("data.convert", convert, 60000);
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    std::map<int, std::string> byLine;
    for (const auto& issue : reply["result"]["issues"]) byLine[issue["line"].get<int>()] = issue["message"].get<std::string>();
    EXPECT_NE(byLine[3].find("outside the years 1900 to 2100"), std::string::npos) << reply.dump();
    EXPECT_NE(byLine[4].find("out of range"), std::string::npos) << reply.dump();
    EXPECT_NE(byLine[5].find("outside the years 1900 to 2100"), std::string::npos) << reply.dump();
    EXPECT_EQ(reply["result"]["n_bars"], 2);

    // A file whose name can't be a ticker stops the conversion with a sentence naming it.
    writeBytes(dir / "src2/A,B.csv", "Date,Close\n2023-01-03,10\n");
    Json bad = convert;
    bad["src"] = (dir / "src2").string();
    bad["out"] = (dir / "out2").string();
    reply = engine.call("data.convert", bad, 60000);
    EXPECT_EQ(reply["ok"], false) << reply.dump();
    EXPECT_NE(reply.dump().find("A,B.csv"), std::string::npos) << reply.dump();
    EXPECT_FALSE(fs::exists(dir / "out2" / "tickers.csv"));
}

TEST(HostileFiles, ASignalsFolderLeftUnfinishedIsRefusedAsSuch) {
    Workbench w;
    const fs::path folder = w.dir / "signals";
    Json made = w.call("signals", Json{{"source", kScript},
                                       {"params", Json::object()},
                                       {"out_dir", folder.string()}});
    ASSERT_EQ(made["ok"], true) << made.dump().substr(0, 300);
    EXPECT_FALSE(fs::exists(folder / ".unfinished"));
    const Json params{{"strategy", {{"signals", folder.string()}}},
                      {"config", qm::core::parseJson(qm::core::readFile(folder / "config.json"))},
                      {"out_dir", (w.dir / "run-a").string()}};
    Json reply = w.call("run", params);
    EXPECT_EQ(reply["ok"], true) << reply.dump().substr(0, 300);
    // As a writer stopped half-way leaves it.
    writeBytes(folder / ".unfinished", "");
    Json again = params;
    again["out_dir"] = (w.dir / "run-b").string();
    reply = w.call("run", again);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_NE(messageOf(reply).find("unfinished"), std::string::npos) << messageOf(reply);
}

TEST(HostileFiles, ARunFolderWithAStrayByteIsAnErrorNotACrash) {
    Workbench w;
    w.makeRun();
    std::string manifest = qm::core::readFile(w.run / "manifest.json");
    const size_t quote = manifest.find(":\"") + 2;
    manifest.insert(quote, "\xff");
    writeBytes(w.run / "manifest.json", manifest);
    Json reply = w.call("run.analyze", Json{{"dir", w.run.string()}});
    EXPECT_EQ(reply["ok"], false) << reply.dump();
    EXPECT_NE(messageOf(reply).find("manifest.json"), std::string::npos) << messageOf(reply);
    Json hello = w.call("hello", Json::object());
    EXPECT_EQ(hello["ok"], true);
}
