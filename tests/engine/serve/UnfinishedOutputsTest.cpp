// Outputs of the real `qlm serve` that must never look finished when they are not: several engines
// writing into one folder, a store file cut or rewritten under a job, a store without checksums,
// and what writers that failed or were killed leave behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/io/Files.h"
#include "core/messages/params/SearchParams.h"
#include "core/run/RunFolder.h"
#include "support/ScratchDir.h"
#include "support/ServeProcess.h"
#include "tests/engine/serve/ServeTestSupport.h"

using qm::core::Json;
using qm::test::ScratchDir;
using qm::test::ServeProcess;
namespace fs = std::filesystem;

using servetest::messageOf;

namespace {

std::string trendScript(int days) {
    return "strategy \"Trend\" {\n  universe stocks\n  enter long when close > sma(close, " + std::to_string(days) +
           ")\n  exit when close < sma(close, " + std::to_string(days) + ")\n}\n";
}

const char* const kSearchScript =
    "strategy \"Trend\" {\n  param fast = 5 in 2..60\n  param slow = 20 in 10..200\n  universe stocks\n"
    "  enter long when sma(close, fast) > sma(close, slow)\n  exit when sma(close, fast) < sma(close, slow)\n}\n";

void overwriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

Json runParams(const std::string& script, const fs::path& out) {
    return Json{{"strategy", {{"source", script}}}, {"config", {{"run", Json::object()}}}, {"out_dir", out.string()}};
}

// Names in `folder` that a private staging folder of a writer would carry.
std::vector<std::string> stagingLeft(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".staging-") != std::string::npos) names.push_back(e.path().filename());
    return names;
}

// A small generated store, made once by its own engine.
struct SmallStore {
    ScratchDir dir{"unfinished"};
    fs::path store = dir / "store";
    SmallStore() {
        ServeProcess engine;
        engine.readLine(20000);
        Json made = engine.call("data.synth", Json{{"store", store.string()}, {"preset", "small"}}, 120000);
        EXPECT_EQ(made["ok"], true) << made.dump();
    }
};

// An engine with `store` open.
std::unique_ptr<ServeProcess> engineOn(const fs::path& store) {
    auto engine = std::make_unique<ServeProcess>();
    engine->readLine(20000);
    Json opened = engine->call("data.open", Json{{"store", store.string()}}, 60000);
    EXPECT_EQ(opened["ok"], true) << opened.dump();
    return engine;
}

}  // namespace

// Four engines run four different runs into one folder at once: one is answered OK and the folder
// holds exactly its run, whole; every other one is told the folder is taken (or not empty when it
// came late), and nothing private is left beside the folder. The same when the folder was made
// empty beforehand, as the application does.
TEST(UnfinishedOutputs, SeveralEnginesRacingIntoOneFolderLeaveOneWholeRun) {
    SmallStore s;
    std::vector<std::unique_ptr<ServeProcess>> engines;
    for (int i = 0; i < 4; ++i) engines.push_back(engineOn(s.store));
    for (const bool madeFirst : {false, true}) {
        const fs::path out = s.dir / (madeFirst ? "made" : "race") / "run";
        if (madeFirst) fs::create_directories(out);
        for (size_t i = 0; i < engines.size(); ++i)
            engines[i]->send(Json{{"v", 1}, {"id", "r"}, {"method", "run"}, {"params", runParams(trendScript(5 + int(i)), out)}});
        int winners = 0;
        std::string winnerScript;
        Json winnerManifest;
        for (size_t i = 0; i < engines.size(); ++i) {
            auto lines = engines[i]->until("r");
            ASSERT_FALSE(lines.empty());
            const Json& reply = lines.back();
            if (reply.contains("result")) {
                ++winners;
                winnerScript = trendScript(5 + int(i));
                winnerManifest = reply["result"]["manifest"];
            } else {
                const std::string m = reply["error"]["message"];
                EXPECT_EQ(reply["error"]["code"], "BAD_REQUEST") << m;
                EXPECT_TRUE(m.find("was taken by another writer") != std::string::npos ||
                            m.find("is not empty") != std::string::npos)
                    << m;
            }
        }
        ASSERT_EQ(winners, 1) << (madeFirst ? "into a folder made first" : "into a new folder");
        const auto folder = qm::core::RunFolder::read(out);  // every stamped file is the winner's
        EXPECT_EQ(folder.script.value_or(""), winnerScript);
        EXPECT_EQ(folder.manifest.configHash, winnerManifest["config_hash"].get<std::string>());
        EXPECT_EQ(folder.manifest.scriptHash.value_or(""), winnerManifest["script_hash"].get<std::string>());
        EXPECT_EQ(stagingLeft(out.parent_path()), std::vector<std::string>{});
    }
}

// A store column cut short while a search reads it: the search may have finished before the cut
// (then its folder is whole), but a search answered with an error never leaves a folder with a
// manifest, and the application can't take it for a finished study.
TEST(UnfinishedOutputs, AColumnCutDuringASearchLeavesNoFinishedFolder) {
    SmallStore s;
    auto engine = engineOn(s.store);
    qm::core::SearchParams search;
    search.source = kSearchScript;
    search.space["fast"] = qm::core::SearchRange{2, 40, 1};
    search.space["slow"] = qm::core::SearchRange{50, 200, 10};
    search.outDir = (s.dir / "search").string();
    search.threads = 2;
    engine->send(Json{{"v", 1}, {"id", "s"}, {"method", "search"}, {"params", search.toJson()}});
    // Cut the closes once trials are under way.
    for (;;) {
        const std::string line = engine->readLine(120000);
        ASSERT_FALSE(line.empty()) << "no progress from the search";
        const Json j = Json::parse(line);
        if (j.contains("id") && j["id"] == "s" && (j.contains("result") || j.contains("error"))) {
            GTEST_SKIP() << "the search ended before any trial was reported";
        }
        if (j.contains("event") && j["data"]["phase"] == "trials" && j["data"]["done"].get<int64_t>() > 0) break;
    }
    fs::resize_file(s.store / "bars.close.i64", 4096);
    auto lines = engine->until("s");
    ASSERT_FALSE(lines.empty());
    const Json& reply = lines.back();
    const bool finished = reply.contains("result");
    RecordProperty("finished", finished ? "yes" : "no");
    EXPECT_EQ(fs::exists(s.dir / "search" / "manifest.json"), finished) << reply.dump().substr(0, 300);
    if (!finished) {
        EXPECT_EQ(reply["error"]["code"], "STORE_ERROR") << reply.dump();
        EXPECT_FALSE(fs::exists(s.dir / "search"));
    }
    EXPECT_EQ(stagingLeft(s.dir.path()), std::vector<std::string>{});
}

// A column rewritten in place after the store was opened (same size, new bytes) is noticed before
// the next job: the store is opened again and its checksums compared, so the run is refused naming
// the file; with the bytes put back the next run goes ahead on the reopened store.
TEST(UnfinishedOutputs, AColumnRewrittenAfterOpeningIsNoticedBeforeTheNextJob) {
    SmallStore s;
    auto engine = engineOn(s.store);
    const std::string closes = qm::core::readFile(s.store / "bars.close.i64");
    std::string flipped = closes;
    flipped[flipped.size() / 2] ^= 0x10;
    overwriteFile(s.store / "bars.close.i64", flipped);
    Json reply = engine->call("run", runParams(trendScript(5), s.dir / "on-changed"), 120000);
    EXPECT_EQ(reply["ok"], false) << reply.dump().substr(0, 300);
    EXPECT_EQ(reply["error"]["code"], "STORE_ERROR");
    EXPECT_NE(messageOf(reply).find("bars.close.i64"), std::string::npos) << messageOf(reply);
    EXPECT_FALSE(fs::exists(s.dir / "on-changed"));

    overwriteFile(s.store / "bars.close.i64", closes);
    reply = engine->call("data.open", Json{{"store", s.store.string()}}, 60000);
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    const auto touched = fs::last_write_time(s.store / "bars.close.i64");
    fs::last_write_time(s.store / "bars.close.i64", touched + std::chrono::seconds(5));  // same bytes, touched
    reply = engine->call("run", runParams(trendScript(5), s.dir / "after-touch"), 120000);
    EXPECT_EQ(reply["ok"], true) << reply.dump().substr(0, 300);
    EXPECT_TRUE(fs::exists(s.dir / "after-touch" / "manifest.json"));
}

// A store whose store.json lost its checksums is checked once against its fingerprint: intact, it
// opens (with progress) and gets the checksums written back, the same as the writer's; with a
// price changed it is refused with a sentence saying to import it again.
TEST(UnfinishedOutputs, AStoreWithoutChecksumsIsCheckedOnceOrRefused) {
    SmallStore s;
    const fs::path manifest = s.store / "store.json";
    const Json original = qm::core::parseJson(qm::core::readFile(manifest));
    ASSERT_TRUE(original.contains("checksums"));
    Json without = original;
    without.erase("checksums");
    overwriteFile(manifest, qm::core::dumpCompact(without));

    ServeProcess engine;
    engine.readLine(20000);
    std::vector<Json> seen;
    Json reply = engine.call("data.open", Json{{"store", s.store.string()}}, 60000, &seen);
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    bool progressed = false;
    for (const auto& l : seen) progressed |= l.contains("event") && l["event"] == "progress";
    EXPECT_TRUE(progressed);
    const Json after = qm::core::parseJson(qm::core::readFile(manifest));
    EXPECT_EQ(after["checksums"], original["checksums"]);
    EXPECT_EQ(after["fingerprint"], original["fingerprint"]);

    overwriteFile(manifest, qm::core::dumpCompact(without));
    std::string closes = qm::core::readFile(s.store / "bars.close.i64");
    closes[closes.size() / 2] ^= 0x10;
    overwriteFile(s.store / "bars.close.i64", closes);
    reply = engine.call("data.open", Json{{"store", s.store.string()}}, 60000);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["code"], "STORE_ERROR");
    EXPECT_NE(messageOf(reply).find("Import the data again"), std::string::npos) << messageOf(reply);
    EXPECT_FALSE(qm::core::parseJson(qm::core::readFile(manifest)).contains("checksums"));
}

// What writers that were killed leave (a private folder of a process that is gone) is removed by
// the next writer into the same folder, and a store's by the next open of a store there; a folder
// of a writer still running is left alone.
TEST(UnfinishedOutputs, PrivateFoldersOfKilledWritersAreRemovedAtTheNextStart) {
    SmallStore s;
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    int st = 0;
    ::waitpid(child, &st, 0);
    const std::string dead = std::to_string(child);
    const fs::path runs = s.dir / "runs";
    const fs::path staleRun = runs / (".old.staging-" + dead + "-0");
    const fs::path staleStore = s.dir / (".lost.staging-" + dead + "-3");
    const fs::path live = s.dir / (".other.staging-" + std::to_string(::getpid()) + "-0");
    for (const auto& f : {staleRun, staleStore, live}) {
        fs::create_directories(f);
        overwriteFile(f / "bars.close.i64", std::string(4096, 'x'));
    }
    auto engine = engineOn(s.store);
    EXPECT_FALSE(fs::exists(staleStore));
    EXPECT_TRUE(fs::exists(live));
    Json reply = engine->call("run", runParams(trendScript(5), runs / "new"), 120000);
    ASSERT_EQ(reply["ok"], true) << reply.dump().substr(0, 300);
    EXPECT_FALSE(fs::exists(staleRun));
}

// A disk that fills up half-way (here: a file-size limit on the engine) fails "run.export" and
// "signals" with nothing left at their folders and nothing private beside them.
TEST(UnfinishedOutputs, AFullDiskLeavesNoPartOfAnExportOrSignals) {
    SmallStore s;
    {
        auto engine = engineOn(s.store);
        Json reply = engine->call("run", runParams(trendScript(5), s.dir / "run"), 120000);
        ASSERT_EQ(reply["ok"], true) << reply.dump().substr(0, 300);
    }
    // The engine started with a limit of 64 KiB per file; SIGXFSZ ignored, so a write past it fails.
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    struct rlimit small = was;
    small.rlim_cur = 64 * 1024;
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto engine = std::make_unique<ServeProcess>();
    ::setrlimit(RLIMIT_FSIZE, &was);
    ::signal(SIGXFSZ, oldHandler);
    engine->readLine(20000);
    Json reply = engine->call("data.open", Json{{"store", s.store.string()}}, 60000);
    ASSERT_EQ(reply["ok"], true) << reply.dump();

    const fs::path exports = s.dir / "exports";
    fs::create_directories(exports);
    reply = engine->call("run.export", Json{{"dir", (s.dir / "run").string()}, {"out", (exports / "python").string()}, {"python", true}},
                         120000);
    EXPECT_EQ(reply["ok"], false) << "the export fit under the limit: " << reply.dump().substr(0, 300);
    EXPECT_FALSE(fs::exists(exports / "python"));
    reply = engine->call("signals",
                         Json{{"source", trendScript(5)}, {"params", Json::object()}, {"out_dir", (exports / "signals").string()}},
                         120000);
    EXPECT_EQ(reply["ok"], false) << "the signals fit under the limit: " << reply.dump().substr(0, 300);
    EXPECT_FALSE(fs::exists(exports / "signals"));
    EXPECT_EQ(stagingLeft(exports), std::vector<std::string>{});
}

// A checksum list that misses some files vouches for none of them: a store whose store.json lacks
// the checksum of any file is checked as one without checksums. Damaged where no checksum guards
// it (the closes, the calendar) it is refused and store.json is left as it was, never given the
// checksums of damaged files; sound, it opens and gets the writer's checksums back whole.
TEST(UnfinishedOutputs, AStoreMissingSomeChecksumsIsCheckedWhole) {
    SmallStore s;
    const fs::path manifest = s.store / "store.json";
    const std::string original = qm::core::readFile(manifest);
    const Json sums = qm::core::parseJson(original)["checksums"];
    ASSERT_TRUE(sums.contains("bars.close.i64") && sums.contains("calendar.days.i32"));
    auto flipBits = [](const fs::path& file, int bits) {
        std::string b = qm::core::readFile(file);
        for (int k = 0; k < bits; ++k) b[b.size() - 1 - size_t(k) * 4] ^= 0x04;
        return b;
    };
    struct Case {
        std::string what;
        std::function<void(Json&)> strip;
        std::string file;  // damaged where no checksum guards it; "" for none
        int bits;
    } cases[] = {
        {"an empty list, closes flipped", [](Json& m) { m["checksums"] = Json::object(); }, "bars.close.i64", 50},
        {"the closes' checksum gone, closes flipped", [](Json& m) { m["checksums"].erase("bars.close.i64"); }, "bars.close.i64", 50},
        {"no checksums, calendar flipped", [](Json& m) { m.erase("checksums"); }, "calendar.days.i32", 3},
        {"the calendar's checksum gone, calendar flipped", [](Json& m) { m["checksums"].erase("calendar.days.i32"); }, "calendar.days.i32", 3},
        {"the closes' checksum gone, nothing damaged", [](Json& m) { m["checksums"].erase("bars.close.i64"); }, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path copy = s.dir / ("copy-" + std::to_string(&c - cases));
        fs::copy(s.store, copy, fs::copy_options::recursive);
        Json m = qm::core::parseJson(original);
        c.strip(m);
        const std::string stripped = qm::core::dumpCompact(m);
        overwriteFile(copy / "store.json", stripped);
        if (!c.file.empty()) overwriteFile(copy / c.file, flipBits(copy / c.file, c.bits));
        ServeProcess engine;
        engine.readLine(20000);
        Json reply = engine.call("data.open", Json{{"store", copy.string()}}, 60000);
        if (c.file.empty()) {
            ASSERT_EQ(reply["ok"], true) << reply.dump();
            EXPECT_EQ(qm::core::parseJson(qm::core::readFile(copy / "store.json"))["checksums"], sums);
            continue;
        }
        EXPECT_EQ(reply["ok"], false) << reply.dump().substr(0, 300);
        EXPECT_EQ(reply["error"]["code"], "STORE_ERROR");
        EXPECT_NE(messageOf(reply).find("Import the data again"), std::string::npos) << messageOf(reply);
        EXPECT_EQ(qm::core::readFile(copy / "store.json"), stripped);
        reply = engine.call("run", runParams(trendScript(5), s.dir / ("run-" + std::to_string(&c - cases))), 120000);
        EXPECT_EQ(reply["ok"], false) << reply.dump().substr(0, 300);
    }
}

// A column written over in place while a job reads it (same size, new bytes, once the job has
// read and checked it): the job's answer is STORE_ERROR naming the file and no folder is left, for every kind of
// job that writes a folder. The next request finds the store changed too; with the bytes put back
// the data opens again and a run goes ahead.
TEST(UnfinishedOutputs, AColumnWrittenOverDuringAJobFailsTheJob) {
    SmallStore s;
    auto engine = engineOn(s.store);
    const fs::path closes = s.store / "bars.close.i64";
    const std::string before = qm::core::readFile(closes);
    qm::core::SearchParams search;
    search.source = kSearchScript;
    search.space["fast"] = qm::core::SearchRange{2, 60, 1};
    search.space["slow"] = qm::core::SearchRange{10, 200, 10};
    search.threads = 1;
    struct Case {
        std::string method;
        Json params;
    };
    std::vector<Case> cases;
    search.outDir = (s.dir / "search").string();
    cases.push_back({"search", search.toJson()});
    search.space["fast"] = qm::core::SearchRange{2, 20, 2};
    search.space["slow"] = qm::core::SearchRange{50, 200, 50};
    Json wf = search.toJson();
    wf["out_dir"] = (s.dir / "walkforward").string();
    wf["scheme"] = "rolling";
    wf["is_days"] = 200;
    wf["oos_days"] = 100;
    cases.push_back({"walkforward", wf});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        engine->send(Json{{"v", 1}, {"id", "j"}, {"method", c.method}, {"params", c.params}});
        bool ended = false;
        for (;;) {
            const std::string line = engine->readLine(120000);
            ASSERT_FALSE(line.empty()) << "no progress from the job";
            const Json j = Json::parse(line);
            if (j.contains("id") && j["id"] == "j" && (j.contains("result") || j.contains("error"))) {
                ended = true;
                break;
            }
            // Under way, with work done: the columns were read and compared with their checksums.
            if (j.contains("event") && j["data"].contains("done") && j["data"]["done"].is_number() &&
                j["data"]["done"].get<int64_t>() > 0)
                break;
        }
        ASSERT_FALSE(ended) << "the job ended before it reported progress";
        // Written over in place: the same file, the same size, some bytes new.
        std::string flipped = before;
        for (size_t k = 0; k < 50; ++k) flipped[flipped.size() / 2 + k * 8] ^= 0x20;
        {
            std::fstream f(closes, std::ios::binary | std::ios::in | std::ios::out);
            f.write(flipped.data(), static_cast<std::streamsize>(flipped.size()));
        }
        auto lines = engine->until("j");
        ASSERT_FALSE(lines.empty());
        const Json& reply = lines.back();
        ASSERT_TRUE(reply.contains("error")) << reply.dump().substr(0, 300);
        EXPECT_EQ(reply["error"]["code"], "STORE_ERROR") << reply.dump().substr(0, 300);
        EXPECT_NE(reply.dump().find("bars.close.i64"), std::string::npos) << reply.dump().substr(0, 300);
        EXPECT_FALSE(fs::exists(c.params["out_dir"].get<std::string>())) << "a folder was left";
        EXPECT_EQ(stagingLeft(s.dir.path()), std::vector<std::string>{});
        Json next = engine->call("run", runParams(trendScript(5), s.dir / ("next-" + c.method)), 120000);
        EXPECT_EQ(next["ok"], false) << next.dump().substr(0, 300);

        {
            std::fstream f(closes, std::ios::binary | std::ios::in | std::ios::out);
            f.write(before.data(), static_cast<std::streamsize>(before.size()));
        }
        Json opened = engine->call("data.open", Json{{"store", s.store.string()}}, 60000);
        ASSERT_EQ(opened["ok"], true) << opened.dump();
    }
    Json reply = engine->call("run", runParams(trendScript(5), s.dir / "after"), 120000);
    EXPECT_EQ(reply["ok"], true) << reply.dump().substr(0, 300);
}

// A column changed under a search and put back before the search ends holds the bytes it held in
// the end, but trials in between may have read the other ones: written over in place and back,
// replaced by another file and that one by the original, or only touched, the search fails naming
// the file, leaves no folder, and a run on the data opened again goes ahead.
TEST(UnfinishedOutputs, AColumnChangedAndPutBackDuringASearchFailsTheSearch) {
    SmallStore s;
    auto engine = engineOn(s.store);
    const fs::path closes = s.store / "bars.close.i64";
    const std::string before = qm::core::readFile(closes);
    std::string other = before;
    for (size_t k = 0; k < 50; ++k) other[other.size() / 2 + k * 8] ^= 0x20;
    auto inPlace = [&](const std::string& bytes) {
        std::fstream f(closes, std::ios::binary | std::ios::in | std::ios::out);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    struct Case {
        std::string name;
        std::function<void()> changeAndPutBack;
    };
    const std::vector<Case> cases = {
        {"written over in place and back", [&] { inPlace(other); inPlace(before); }},
        {"replaced and put back",
         [&] {
             const fs::path kept = s.dir / "kept.i64";
             fs::rename(closes, kept);
             qm::core::writeFileAtomically(closes, other);
             fs::rename(kept, closes);
         }},
        {"touched", [&] { fs::last_write_time(closes, fs::last_write_time(closes) + std::chrono::seconds(5)); }},
    };
    qm::core::SearchParams search;
    search.source = kSearchScript;
    search.space["fast"] = qm::core::SearchRange{2, 60, 1};
    search.space["slow"] = qm::core::SearchRange{10, 200, 10};
    search.threads = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = s.dir / ("search " + c.name);
        search.outDir = out.string();
        engine->send(Json{{"v", 1}, {"id", "j"}, {"method", "search"}, {"params", search.toJson()}});
        bool underWay = false;
        for (;;) {
            const std::string line = engine->readLine(120000);
            ASSERT_FALSE(line.empty()) << "no progress from the search";
            const Json j = Json::parse(line);
            if (j.contains("id") && j["id"] == "j" && (j.contains("result") || j.contains("error"))) break;
            if (j.contains("event") && j["data"].contains("done") && j["data"]["done"].is_number() &&
                j["data"]["done"].get<int64_t>() > 0) {
                underWay = true;
                break;
            }
        }
        ASSERT_TRUE(underWay) << "the search ended before it reported progress";
        c.changeAndPutBack();
        ASSERT_EQ(qm::core::readFile(closes), before);
        auto lines = engine->until("j");
        ASSERT_FALSE(lines.empty());
        const Json& reply = lines.back();
        ASSERT_TRUE(reply.contains("error")) << reply.dump().substr(0, 300);
        EXPECT_EQ(reply["error"]["code"], "STORE_ERROR") << reply.dump().substr(0, 300);
        EXPECT_EQ(messageOf(reply), "The store file " + closes.string() +
                                        " was cut short or changed while the engine had it open. Open the data again.");
        EXPECT_FALSE(fs::exists(out)) << "a folder was left";
        EXPECT_EQ(stagingLeft(s.dir.path()), std::vector<std::string>{});

        Json opened = engine->call("data.open", Json{{"store", s.store.string()}}, 60000);
        ASSERT_EQ(opened["ok"], true) << opened.dump();
        Json next = engine->call("run", runParams(trendScript(5), s.dir / ("next " + c.name)), 120000);
        EXPECT_EQ(next["ok"], true) << next.dump().substr(0, 300);
    }
}
