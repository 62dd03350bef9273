/*
 * Checks how tries are recorded, counted and guarded, both through the registered methods called
 * in process and directly on the log and the report built from it. Helpers write small run, search
 * and walk-forward folders into a temporary directory, and adding such folders appends to a log
 * there and gives back a head. Tests hand that head to the next call, which is how a cut or
 * removed log is told from a whole or new one. Counts rest on distinct settings, so the parameter
 * values given to the helpers decide the expected numbers: equal values on the same data are one
 * try.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <random>
#include <thread>

#include "core/io/Files.h"
#include "engine/study/EveryTryReport.h"
#include "engine/study/StudyMethods.h"
#include "engine/study/TriesLog.h"

using namespace qm::engine;
using qm::core::Json;
using qm::core::JsonIn;
namespace fs = std::filesystem;

namespace {

// A directory of its own for one test, deleted with the object. Pass it by reference: a copy's
// destructor would delete the folder while the original still uses it. Tests declare it first, so
// it goes last, after the objects that work on its files.
class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        // Two random draws make a clash unlikely when several test processes share the system's
        // temporary directory.
        path_ = fs::temp_directory_path() / ("qlm-tries-test-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor, which would end the whole test program. The failure is ignored and the
        // folder stays behind.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Parent folders are made first because a stream does not create them. An existing file is
// replaced, which the head test uses to put back a shortened or altered log, and binary mode keeps
// its bytes exact.
void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Only the data fingerprint and script hash vary. The defaults match across helpers, so folders
// made without arguments belong to the same data and script.
std::string manifest(const std::string& fingerprint = "fpA", const std::string& script = "s1") {
    return R"({"engine_version":"0.1.0","protocol_version":1,"language_version":1,"config_hash":"c","data_fingerprint":")" +
           fingerprint + R"(","script_hash":")" + script + R"("})";
}

// A finished run folder with its parameters and Sharpe ratio.
fs::path runFolder(const TempFolder& t, const std::string& name, double fast, double sharpe, const std::string& fp = "fpA") {
    fs::path f = t / ("runs/" + name);
    put(f / "manifest.json", manifest(fp));
    // With "slow" fixed at 50, "fast" alone tells two run folders' settings apart. to_string
    // writes six decimals, so 10 is stored as 10.000000.
    put(f / "params.json", R"({"fast":)" + std::to_string(fast) + R"(,"slow":50})");
    put(f / "summary.json", R"({"sharpe":)" + std::to_string(sharpe) + R"(,"n_days":500})");
    return f;
}

// A finished search over "fast" with "slow" fixed at 50.
fs::path searchFolder(const TempFolder& t, const std::string& name, const std::vector<double>& fasts) {
    fs::path f = t / ("searches/" + name);
    put(f / "manifest.json", manifest());
    // "slow" is not searched but fixed at 50, so a trial with fast 10 has the same setting as a
    // run folder made with fast 10.
    put(f / "search.json", R"({"method":"grid","fitness":"sharpe","space":[{"name":"fast","lo":0,"hi":100,"step":10,"values":[]}],"fixed":{"slow":50}})");
    std::string csv = "trial,fast,fitness,cagr,max_drawdown,sharpe,sortino,mar,upi,trades,exposure,wiped_out\n";
    // One row per value. The row with index 2 gets an empty Sharpe cell, so a search needs at
    // least three values to include a trial without that ratio.
    for (size_t i = 0; i < fasts.size(); ++i)
        csv += std::to_string(i) + "," + std::to_string(fasts[i]) + ",0.5,0.1,-0.2," + (i == 2 ? "" : "0.7") + ",1,1,1,+12,0.5,0\n";
    put(f / "trials.csv", csv);
    return f;
}

// The manifest's kind marks this as a walk-forward. It has no params.json, its folds table is only
// a header, and its Sharpe ratio sits in the joined run's summary under oos.
fs::path walkForwardFolder(const TempFolder& t, const std::string& name) {
    fs::path f = t / ("searches/" + name);
    put(f / "manifest.json", R"({"kind":"walkforward","data_fingerprint":"fpA","script_hash":"s1"})");
    put(f / "search.json", R"({"scheme":"rolling","is_days":756,"oos_days":252})");
    put(f / "folds.csv", "fold,is_start,is_end,oos_start,oos_end,winner\n");
    put(f / "oos/summary.json", R"({"sharpe":0.9,"n_days":252})");
    return f;
}

// Calls the registered methods the way the server does.
class StudyMethods {
public:
    StudyMethods() { registerStudyMethods(registry_); }

    Json call(const std::string& method, const Json& params) {
        const MethodInfo* info = registry_.find(method);
        // A logic_error is not caught by failure(), so a misspelled method name breaks the test
        // instead of passing for a refused request.
        if (!info) throw std::logic_error("no method " + method);
        // The handler runs at once on the calling thread, so its lane plays no part here.
        RequestContext context("1", method, cancel_, {}, state_);
        return info->handler(JsonIn(params, {"params"}), context);
    }
    // Gives the error code of a refused call, or an empty string when the call succeeded, so
    // comparing with a code also fails if nothing was refused.
    std::string failure(const std::string& method, const Json& params, std::string* message = nullptr) {
        try {
            call(method, params);
        } catch (const ServeError& e) {
            if (message) *message = e.what();
            return e.code().rawValue;
        } catch (const qm::core::JsonError&) {
            // Malformed parameters arrive as a JSON error without a code, so one is supplied here.
            // The message is left untouched, and a caller would still see the text of an earlier
            // failure.
            return "BAD_REQUEST";
        }
        return "";
    }
    const MethodRegistry& registry() const { return registry_; }

private:
    MethodRegistry registry_;
    EngineState state_;
    // One flag is shared by the contexts of all calls, and nothing here sets it, so no request is
    // cancelled.
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

Json show(StudyMethods& m, const std::string& log, const std::string& script, const std::string& data, const std::optional<std::string>& head) {
    Json p = {{"log", log}, {"script", script}, {"data", data}};
    // Without a head the key is left out altogether, not sent as null.
    if (head) p["head"] = *head;
    return m.call("tries.show", p);
}

}  // namespace

TEST(Tries, MethodsAreDirect) {
    StudyMethods m;
    for (const char* name : {"tries.add", "tries.show", "tries.copy", "tries.rename", "tries.retire"}) {
        // The assertion ends the test on an unknown name, before the next line would dereference a
        // null pointer.
        ASSERT_NE(m.registry().find(name), nullptr) << name;
        EXPECT_EQ(m.registry().find(name)->lane, Lane::direct) << name;
    }
}

TEST(Tries, AddCountsEachDistinctSettingOnceUnderTheKindThatFirstTriedIt) {
    TempFolder t;
    StudyMethods m;
    const std::string log = (t / "tries.jsonl").string();
    // No log and no head is the normal state of a new project, reported as empty and not as a
    // loss.
    Json empty = show(m, log, "a.qlm", "Stocks", std::nullopt);
    EXPECT_EQ(empty["status"], "empty");
    EXPECT_EQ(empty["tries"], 0);

    auto run = runFolder(t, "r1", 10, 1.1);
    auto preview = runFolder(t, "p1", 10, 1.1);   // the run's setting again
    auto other = runFolder(t, "r2", 20, 0.4);
    auto search = searchFolder(t, "s1", {10, 20, 30, 40});  // two settings tried before
    auto wf = walkForwardFolder(t, "w1");
    // A folder without a manifest or any result, which the add must report as skipped and not as
    // an error.
    fs::create_directories(t / "runs/unfinished");

    Json added = m.call("tries.add", {{"log", log}, {"script", "a.qlm"}, {"data", "Stocks"},
                                      {"folders", {run.string(), other.string(), (t / "runs/unfinished").string()}}, {"preview", false}});
    ASSERT_EQ(added["folders"].size(), 3u);
    EXPECT_EQ(added["folders"][0], (Json{{"folder", run.string()}, {"tries", 1}}));
    EXPECT_EQ(added["folders"][2]["skipped"], true);
    Json h1 = added["head"];
    // The preview repeats r1's setting, so it adds nothing to the totals below, yet the head
    // changes because the folder is still recorded.
    added = m.call("tries.add", {{"log", log}, {"script", "a.qlm"}, {"data", "Stocks"}, {"folders", {preview.string()}}, {"preview", true}, {"head", h1}});
    Json h2 = added["head"];
    EXPECT_NE(h1, h2);
    added = m.call("tries.add", {{"log", log}, {"script", "a.qlm"}, {"data", "Stocks"}, {"folders", {search.string(), wf.string(), run.string() + "/"}},
                                 {"preview", false}, {"head", h2}});
    // The figure is the folder's own number of tries, 4, although fast 10 and 20 were tried before
    // and only two settings are new to the log.
    EXPECT_EQ(added["folders"][0]["tries"], 4);
    EXPECT_EQ(added["folders"][1]["tries"], 1);
    // The trailing slash does not make it another folder.
    EXPECT_EQ(added["folders"][2]["skipped"], true);  // recorded already

    Json shown = show(m, log, "a.qlm", "Stocks", added["head"].get<std::string>());
    EXPECT_EQ(shown["status"], "ok");
    EXPECT_EQ(shown["head"], added["head"]);
    EXPECT_EQ(shown["tries"], 5);
    // Fast 10 and 20 came first from runs, 30 and 40 from the search, and the walk-forward adds
    // one: 2 + 2 + 1 = 5. The preview stays at 0 because its setting was already a run's.
    EXPECT_EQ(shown["by_kind"], (Json{{"run", 2}, {"preview", 0}, {"search", 2}, {"walkforward", 1}}));
    // Another data entry, or another script, holds none of them.
    EXPECT_EQ(show(m, log, "a.qlm", "Crypto", std::nullopt)["tries"], 0);
    EXPECT_EQ(show(m, log, "b.qlm", "Stocks", std::nullopt)["tries"], 0);

    // Which tries carry a Sharpe ratio: the trial with an empty cell does not.
    study::TriesLog direct(log);
    auto tally = direct.tally("a.qlm", "Stocks", std::nullopt);
    // Of the five tries, fast 30 is the search row with index 2 and has no ratio, which leaves 10,
    // 20, 40 and the walk-forward.
    EXPECT_EQ(tally.sharpeTries(), 4);
    // Only tries on the accepted data count.
    auto filtered = direct.tally("a.qlm", "Stocks", std::nullopt, [](const std::string& fp) { return fp == "fpB"; });
    EXPECT_EQ(filtered.count(), 0);
}

TEST(Tries, CopyRenameAndRetireCarryTriesBetweenPaths) {
    TempFolder t;
    StudyMethods m;
    const std::string log = (t / "tries.jsonl").string();
    auto r1 = runFolder(t, "r1", 10, 1), r2 = runFolder(t, "r2", 20, 1);
    std::string head = m.call("tries.add", {{"log", log}, {"script", "a.qlm"}, {"data", "D"}, {"folders", {r1.string(), r2.string()}}, {"preview", false}})["head"];
    // The head is captured by reference, so each count is asked with the head of the latest
    // change.
    auto count = [&](const std::string& script) { return show(m, log, script, "D", head)["tries"].get<int64_t>(); };

    head = m.call("tries.copy", {{"log", log}, {"from", "a.qlm"}, {"to", "sub/b.qlm"}, {"head", head}})["head"];
    EXPECT_EQ(count("a.qlm"), 2);
    EXPECT_EQ(count("sub/b.qlm"), 2);
    head = m.call("tries.rename", {{"log", log}, {"from", "sub/b.qlm"}, {"to", "c.qlm"}, {"head", head}})["head"];
    EXPECT_EQ(count("sub/b.qlm"), 0);
    EXPECT_EQ(count("c.qlm"), 2);
    head = m.call("tries.retire", {{"log", log}, {"script", "a.qlm"}, {"head", head}})["head"];
    // The tries under c.qlm began as a copy of a.qlm's, so retiring the source must leave them
    // alone.
    EXPECT_EQ(count("a.qlm"), 0);
    EXPECT_EQ(count("c.qlm"), 2);
    // A new file under a retired path starts afresh; its old folder may be counted again.
    head = m.call("tries.add", {{"log", log}, {"script", "a.qlm"}, {"data", "D"}, {"folders", {r1.string()}}, {"preview", false}, {"head", head}})["head"];
    // One and not two: the retired try of r2 does not come back with the new file.
    EXPECT_EQ(count("a.qlm"), 1);
    EXPECT_EQ(show(m, log, "a.qlm", "D", head)["status"], "ok");
}

TEST(Tries, TheHeadTellsAMissingCutOrEditedLog) {
    TempFolder t;
    StudyMethods m;
    const fs::path log = t / "tries.jsonl";
    auto r1 = runFolder(t, "r1", 10, 1), r2 = runFolder(t, "r2", 20, 1), r3 = runFolder(t, "r3", 30, 1);
    auto add = [&](const fs::path& folder, const std::optional<std::string>& head) {
        Json p = {{"log", log.string()}, {"script", "a.qlm"}, {"data", "D"}, {"folders", {folder.string()}}, {"preview", false}};
        if (head) p["head"] = *head;
        return m.call("tries.add", p)["head"].get<std::string>();
    };
    // Each add is one line in the log, and h1, h2 and h3 are the heads after the first, second and
    // third line.
    const std::string h1 = add(r1, std::nullopt);
    const std::string h2 = add(r2, h1);
    const std::string h3 = add(r3, h2);
    const std::string whole = qm::core::readFile(log);
    auto statusWith = [&](const std::optional<std::string>& head) { return show(m, log.string(), "a.qlm", "D", head)["status"].get<std::string>(); };

    // Stale, duplicate, foreign or no heads are never a problem.
    for (const auto& head : {std::optional<std::string>(h3), std::optional<std::string>(h1), std::optional<std::string>("not ours"),
                             std::optional<std::string>()})
        EXPECT_EQ(statusWith(head), "ok");

    // Cut short: the last line gone.
    put(log, whole.substr(0, whole.rfind('\n', whole.size() - 2) + 1));
    // h3 stands for the line just removed, while h2 is now the head of the last line left.
    EXPECT_EQ(statusWith(h3), "cut");
    EXPECT_EQ(statusWith(h2), "ok");
    // Edited: one character of the first line changed, seen even without a head.
    std::string edited = whole;
    ASSERT_NE(edited.find("runs/r1"), std::string::npos);
    // The replacement is also 7 characters long, so the file keeps its size and only its content
    // can give the edit away.
    edited.replace(edited.find("runs/r1"), 7, "runs/rX");
    put(log, edited);
    EXPECT_EQ(statusWith(std::nullopt), "edited");
    // The line h3 belongs to is unchanged, so the damage is found in a line before it.
    EXPECT_EQ(statusWith(h3), "edited");
    // Removed while the project holds a head.
    fs::remove(log);
    // The head alone makes the difference: a project that holds one once had a log, and one
    // without may never have had any.
    EXPECT_EQ(statusWith(h3), "missing");
    EXPECT_EQ(statusWith(std::nullopt), "empty");

    // Writing goes on (never rejected), and the loss stays on record.
    const std::string h4 = add(r1, h3);
    Json shown = show(m, log.string(), "a.qlm", "D", h4);
    EXPECT_EQ(shown["status"], "missing");
    EXPECT_EQ(shown["tries"], 1);
    EXPECT_EQ(shown["head"], h4);
}

TEST(Tries, RefusesLogsItMustNotWrite) {
    TempFolder t;
    StudyMethods m;
    std::string message;
    // Only a file name other than tries.jsonl is wrong here. The message must give the expected
    // name, and the refusal must come before anything is created.
    EXPECT_EQ(m.failure("tries.retire", {{"log", (t / "notes.txt").string()}, {"script", "a.qlm"}}, &message), "BAD_REQUEST");
    EXPECT_NE(message.find("tries.jsonl"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(t / "notes.txt"));
    EXPECT_EQ(m.failure("tries.show", {{"log", (t / "gone/tries.jsonl").string()}, {"script", "a.qlm"}, {"data", "D"}}, &message), "NOT_FOUND");
    EXPECT_NE(message.find("gone"), std::string::npos) << message;
    EXPECT_EQ(m.failure("tries.add", {{"log", (t / "tries.jsonl").string()}, {"script", "a.qlm"}, {"data", "D"}}), "BAD_REQUEST");  // no folders
}

TEST(Tries, ConcurrentChangesAreSerialised) {
    TempFolder t;
    StudyMethods m;
    const std::string log = (t / "tries.jsonl").string();
    std::vector<fs::path> runs;
    // Each folder has its own value of fast, so forty adds make forty distinct tries and a lost
    // one lowers the count.
    for (int i = 0; i < 40; ++i) runs.push_back(runFolder(t, std::to_string(i) + "r", i, 0.1 * i));
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k)
        threads.emplace_back([&, k] {
            // Thread 0 takes folders 0, 8, 16, 24 and 32, thread 1 takes 1, 9 and so on, so no
            // folder is added twice. No head is passed, since no thread knows what the others have
            // written.
            for (int i = k; i < 40; i += 8)
                m.call("tries.add", {{"log", log}, {"script", "a.qlm"}, {"data", "D"}, {"folders", {runs[static_cast<size_t>(i)].string()}}, {"preview", false}});
        });
    for (auto& th : threads) th.join();
    Json shown = show(m, log, "a.qlm", "D", std::nullopt);
    EXPECT_EQ(shown["status"], "ok");
    EXPECT_EQ(shown["tries"], 40);
    // rfind from position 0 tests for a prefix. The head begins with the number of lines, so forty
    // adds give "40-", and a lost or doubled line would show.
    EXPECT_EQ(shown["head"].get<std::string>().rfind("40-", 0), 0u) << shown["head"];
}

TEST(Tries, EveryTryCountsTheAnalysedRunOnceAndLeavesTheStatisticToItsMaker) {
    TempFolder t;
    const fs::path logPath = t / "tries.jsonl";
    study::TriesLog log(logPath);
    auto r1 = runFolder(t, "r1", 10, 1.5), r2 = runFolder(t, "r2", 20, 0.5), fresh = runFolder(t, "r3", 30, 0.8);
    std::string head = log.add("a.qlm", "D", {r1.string(), r2.string()}, false, std::nullopt).head;
    qm::core::TriesRef ref{logPath.string(), "a.qlm", "D", head};

    size_t seen = 0;
    study::SharpeDeflator deflate = [&](const study::TriesTally& tries, const study::TryEntry& run, std::string&) {
        seen = tries.tries.size();
        qm::core::DeflatedSharpe d;
        d.sharpe = *run.sharpe;
        d.trials = tries.count();
        return std::optional<qm::core::DeflatedSharpe>(d);
    };
    auto logged = study::everyTry(log, ref, r1, {}, deflate);
    EXPECT_TRUE(logged.logged);
    // r1 is in the log already, so analysing it leaves the count at 2.
    EXPECT_EQ(logged.tries, 2);
    EXPECT_EQ(logged.sharpeTries, 2);
    ASSERT_TRUE(logged.deflatedSharpe);
    EXPECT_EQ(logged.deflatedSharpe->sharpe, 1.5);
    EXPECT_EQ(seen, 2u);

    auto unlogged = study::everyTry(log, ref, fresh, {}, deflate);
    EXPECT_FALSE(unlogged.logged);
    // This run is not in the log, so it is counted on top of the two that are, as a run, and the
    // statistic receives all three.
    EXPECT_EQ(unlogged.tries, 3);
    EXPECT_EQ(unlogged.byKind.runs, 3);
    EXPECT_EQ(seen, 3u);

    // An empty function means no statistic is made. The result must still survive the trip through
    // JSON with that field absent.
    auto without = study::everyTry(log, ref, r2, {}, {});
    EXPECT_FALSE(without.deflatedSharpe);
    EXPECT_EQ(qm::core::EveryTry::fromJson(JsonIn(without.toJson())), without);
}

TEST(Tries, DeflatedSharpeAllowsForEveryTry) {
    TempFolder t;
    const fs::path logPath = t / "tries.jsonl";
    study::TriesLog log(logPath);
    // A run with a steady edge: per-period mean 0.1 %, spread about 1 %.
    std::vector<double> returns;
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same returns on
    // each run of the test.
    uint64_t state = 7;
    for (int i = 0; i < 750; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits scaled by 2^-53 lie in [0, 1). Less 0.5 and times 3.4 they span -1.7 to
        // 1.7, with a deviation of 3.4 / sqrt(12), about 0.98, so returns run from -1.6 % to 1.8
        // %.
        returns.push_back(0.001 + 0.01 * (static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5) * 3.4);
    }
    auto best = runFolder(t, "best", 1, 1.6);
    std::string head = log.add("a.qlm", "D", {best.string(), runFolder(t, "r2", 2, 0.3).string()}, false, std::nullopt).head;
    qm::core::TriesRef ref{logPath.string(), "a.qlm", "D", head};
    auto few = study::everyTry(log, ref, best, {}, study::deflateOverTries(returns));
    ASSERT_TRUE(few.deflatedSharpe) << few.deflatedSharpeSkipped.value_or("");
    EXPECT_EQ(few.deflatedSharpe->trials, 2);

    std::vector<std::string> more;
    // Fast runs from 10 to 49, clear of the 1 and 2 used above, so the total is 2 + 40 = 42. The
    // ratios run from -0.5 to 1.45, all below the best run's 1.6.
    for (int i = 0; i < 40; ++i) more.push_back(runFolder(t, std::to_string(i) + "m", 10 + i, -0.5 + 0.05 * i).string());
    ref.head = log.add("a.qlm", "D", more, false, ref.head).head;
    auto many = study::everyTry(log, ref, best, {}, study::deflateOverTries(returns));
    ASSERT_TRUE(many.deflatedSharpe);
    EXPECT_EQ(many.deflatedSharpe->trials, 42);
    EXPECT_EQ(many.sharpeTries, 42);
    // The same run after forty more tries is more likely luck.
    EXPECT_GT(many.deflatedSharpe->expectedMaxSharpe, few.deflatedSharpe->expectedMaxSharpe);
    // More tries raise the Sharpe ratio that luck alone would be expected to reach, so the same
    // run scores lower. Its own ratio comes from unchanged returns and must not move.
    EXPECT_LT(many.deflatedSharpe->dsr, few.deflatedSharpe->dsr);
    EXPECT_EQ(many.deflatedSharpe->sharpe, few.deflatedSharpe->sharpe);
}

TEST(Tries, AChangeAddsItsLinesToTheLogWithoutRewritingIt) {
    TempFolder t;
    const fs::path logPath = t / "tries.jsonl";
    study::TriesLog log(logPath);
    std::string head = log.add("a.qlm", "D", {runFolder(t, "r1", 10, 1.5).string()}, false, std::nullopt).head;
    struct stat before {};
    ASSERT_EQ(::stat(logPath.c_str(), &before), 0);
    const std::string firstBytes = qm::core::readFile(logPath);
    head = log.add("a.qlm", "D", {runFolder(t, "r2", 20, 0.5).string()}, false, head).head;
    head = log.copy("a.qlm", "b.qlm", head).head;
    struct stat after {};
    ASSERT_EQ(::stat(logPath.c_str(), &after), 0);
    // Writing a new file and renaming it over the log would change the inode number.
    EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, appended to
    const std::string bytes = qm::core::readFile(logPath);
    // The inode would survive a rewrite in place, so the old bytes are compared as well: they must
    // still open the file unchanged.
    EXPECT_EQ(bytes.substr(0, firstBytes.size()), firstBytes);
    // The chain still holds: the head given back is the log's own, and both scripts count both tries.
    EXPECT_EQ(log.show("a.qlm", "D", head, {}).status, qm::core::TriesStatus::ok);
    EXPECT_EQ(log.show("b.qlm", "D", head, {}).tries, 2);
}
