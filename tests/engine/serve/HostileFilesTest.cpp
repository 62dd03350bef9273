// The real `qlm serve` asked to read damaged files or to write where it must not: each is refused
// with a sentence naming the path, and nothing is written there.
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/io/Files.h"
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

// A whole strategy in its smallest form, which makeRun and the "run" and "signals" requests below
// share. It has no `param`, so the "search" and "walkforward" requests that must get as far as
// their output folder use a script of their own.
const char* const kScript =
    "strategy \"Trend\" {\n  universe stocks\n  enter long when close > sma(close, 5)\n  exit when close < sma(close, 5)\n}\n";

// An engine with the small generated store open and one finished run of it.
struct Workbench {
    // Declared first because `store` and `run` are built from it, and members are initialised in
    // the order they are declared. It is also destroyed last, after the engine that works inside
    // it.
    ScratchDir dir{"hostile-files"};
    ServeProcess engine;
    fs::path store = dir / "store";
    fs::path run = dir / "run";

    // EXPECT rather than ASSERT, because a constructor can't use gtest's fatal checks: they return
    // from the function they stand in. A failed step is reported and the test body still runs.
    Workbench() {
        // Takes the greeting the engine sends before any request, so that it isn't left waiting in
        // front of the first reply.
        engine.readLine(20000);
        // "data.synth" only writes the store to disk. The "data.open" after it makes it the
        // engine's open data, which requests such as "run" and "data.quality" then work on without
        // naming a store.
        Json made = engine.call("data.synth", Json{{"store", store.string()}, {"preset", "small"}}, 120000);
        EXPECT_EQ(made["ok"], true) << made.dump();
        Json opened = engine.call("data.open", Json{{"store", store.string()}}, 60000);
        EXPECT_EQ(opened["ok"], true) << opened.dump();
    }
    // Sends one request with a limit of 120000 and takes a null reply as the engine's death. The
    // check doesn't stop the test, so the null is still handed back to the caller.
    Json call(const std::string& method, const Json& params) {
        Json reply = engine.call(method, params, 120000);
        EXPECT_FALSE(reply.is_null()) << "the engine died answering " << method;
        return reply;
    }
    // Fills `run` with a finished run by way of the engine itself, so the tests that damage or
    // read a run folder start from real files. The constructor must have opened the store first.
    void makeRun() {
        Json r = call("run", Json{{"strategy", {{"source", kScript}}},
                                  {"config", {{"run", Json::object()}}},
                                  {"out_dir", run.string()}});
        // A fatal check ends only this function, not the test that called it. The dump is cut to
        // 400 characters to keep a failure readable.
        ASSERT_EQ(r["ok"], true) << r.dump().substr(0, 400);
    }
};

// What `calls` returns, made where file permissions bind: in this process, or, under root (whom
// they don't bind), in a child process that runs as nobody and hands the result back as text.
Json boundByPermissions(const std::function<Json()>& calls) {
    // Any user but root is already bound by file modes, so the calls are made right here and no
    // process is forked.
    if (::geteuid() != 0) return calls();
    int fds[2];
    if (::pipe(fds) != 0) return Json(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // What the parent gets if root can't be given up: the text "null" parses to a null Json,
        // which the caller tells apart from a real list of replies.
        std::string text = "null";
        // The order matters: once setuid has left root, the process may no longer change its
        // groups. The && chain makes the calls only after all three have worked, so they are not
        // run with root's rights by mistake.
        if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) text = calls().dump();
        // write may take fewer bytes than it is offered, so `at` moves on by what was really taken
        // until the whole text is sent or an error ends the loop.
        for (size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + at, text.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent's own copy of the write end has just been closed. While it stayed open, read
    // would not report the end of the data, even after the child had exited.
    std::string text;
    char buf[1 << 16];
    // Reads until 0, which comes when the child's exit closes the last write end. This has to
    // happen before waitpid: a text larger than the pipe holds would leave the child blocked in
    // write while the parent waited for it.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        // A signal that interrupts read is not an end. The loop has no step expression, so
        // `continue` goes straight back to the read in its condition.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that died before writing leaves no text, which becomes null here instead of being
    // given to the parser.
    return text.empty() ? Json(nullptr) : qm::core::parseJson(text);
}

}  // namespace

// Needs no Workbench: no store is open and no run exists, yet the expected answer is about the
// path. The path check therefore has to come before the engine looks for its data or the folders
// named.
TEST(HostileFiles, EveryPathOfARequestIsAbsoluteWithoutDotParts) {
    ServeProcess engine;
    engine.readLine(20000);
    // One row for each way a path can be wrong: relative, empty, or with a "." or ".." part, even
    // where it would resolve, as "/tmp/a/../b" does. `key` is the dotted way to the value with
    // list places counted from 0, so the second entry of "files" is "files.1".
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
        // The backticks are part of the match, so a message about `out_dir` can't pass for one
        // about `out`.
        EXPECT_NE(messageOf(reply).find("`" + c.key + "`"), std::string::npos) << c.method << ": " << messageOf(reply);
    }
}

// Asks for a report at three places that aren't ordinary files, checks that each is still what it
// was, and then shows the two cases that must keep working.
TEST(HostileFiles, OutputsRefusePipesAndDanglingLinksAndFollowLinksToFiles) {
    Workbench w;
    w.makeRun();
    const fs::path pipe = w.dir / "pipe", dangling = w.dir / "dangling", toPipe = w.dir / "to-pipe";
    // Opening a pipe for writing waits until somebody reads it, and nobody does here. An engine
    // that simply opened its output would hang on this path instead of answering.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The target is never created by the test, so if it exists later the engine has written
    // through the link.
    fs::create_symlink(w.dir / "nowhere.html", dangling);
    fs::create_symlink(pipe, toPipe);
    for (const fs::path& out : {pipe, dangling, toPipe}) {
        Json reply = w.call("run.report", Json{{"dir", w.run.string()}, {"out", out.string()}});
        EXPECT_EQ(reply["ok"], false) << out;
        // The message has to hold the path as the caller gave it. For to-pipe that is the link's
        // own name, not only the pipe it leads to.
        EXPECT_NE(messageOf(reply).find(out.string()), std::string::npos) << messageOf(reply);
    }
    // A refused output must also survive in kind: a writer that moved a finished file over the
    // path would leave a regular file where the pipe or the link had been.
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_FALSE(fs::exists(w.dir / "nowhere.html"));
    EXPECT_TRUE(fs::is_symlink(toPipe));

    // A link to a file is written through.
    writeBytes(w.dir / "report.html", "old");
    // The link and its target are checked separately below. The link must still be a link, which
    // rules out a file moved over it, and the target must have lost its "old" text, which shows
    // where the report went.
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
    // The damage goes into a copy, so the store that the Workbench holds open stays whole for the
    // second half of the test.
    fs::copy(w.store, copy, fs::copy_options::recursive);
    std::string closes = qm::core::readFile(copy / "bars.close.i64");
    // Flips a single bit of the middle byte. The file still has its full length and still reads as
    // numbers, so only a comparison of its contents can tell.
    closes[closes.size() / 2] ^= 0x10;
    writeBytes(copy / "bars.close.i64", closes);
    Json opened = w.call("data.open", Json{{"store", copy.string()}});
    ASSERT_EQ(opened["ok"], true) << opened.dump();  // opening stays as fast as it was: nothing is read yet
    Json reply = w.call("data.quality", Json::object());
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["code"], "STORE_ERROR") << reply.dump();
    EXPECT_NE(messageOf(reply).find("bars.close.i64"), std::string::npos) << messageOf(reply);
    // The same damage must stop a second kind of request too: after one refusal the data must not
    // count as checked.
    reply = w.call("run", Json{{"strategy", {{"source", kScript}}},
                               {"config", {{"run", Json::object()}}},
                               {"out_dir", (w.dir / "run-on-damaged").string()}});
    EXPECT_EQ(reply["ok"], false) << reply.dump().substr(0, 300);
    EXPECT_NE(messageOf(reply).find("bars.close.i64"), std::string::npos) << messageOf(reply);

    // meta.json is compared when the store opens.
    std::string meta = qm::core::readFile(w.store / "meta.json");
    // The text searched for is 8 characters long, so `at` is the first character of the store's
    // name. The match needs meta.json to be written without a space after the colon.
    const size_t at = meta.find("\"name\":\"") + 8;
    // Picks a letter that surely differs from the one there, so the file always changes while it
    // stays valid JSON of the same length. What is refused is therefore the changed content, not a
    // parse error.
    meta[at] = meta[at] == 'Q' ? 'R' : 'Q';
    writeBytes(w.store / "meta.json", meta);
    reply = w.call("data.open", Json{{"store", w.store.string()}});
    EXPECT_EQ(reply["ok"], false);
    EXPECT_NE(messageOf(reply).find("meta.json"), std::string::npos) << messageOf(reply);
}

// The same cut file is met twice, first under data that is already open and then at a new opening,
// and the two answers must differ in what they tell the user.
TEST(HostileFiles, AStoreCutShortAndOpenedAgainSaysWhatIsWrongWithIt) {
    Workbench w;
    const fs::path copy = w.dir / "cut";
    fs::copy(w.store, copy, fs::copy_options::recursive);
    Json opened = w.call("data.open", Json{{"store", copy.string()}});
    ASSERT_EQ(opened["ok"], true) << opened.dump();
    // Cut to half under the open data: the next read finds it changed.
    const fs::path closes = copy / "bars.close.i64";
    // The file is shortened in place after "data.open" has succeeded, so the engine's view of the
    // store is now older than the disk.
    fs::resize_file(closes, fs::file_size(closes) / 2);
    Json reply = w.call("data.quality", Json::object());
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["code"], "STORE_ERROR") << reply.dump();
    // Opened again while still cut: the store itself is the problem, said with its file and why.
    reply = w.call("data.open", Json{{"store", copy.string()}});
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["code"], "STORE_ERROR") << reply.dump();
    // The full path and the reason have to stand together, so the user learns which file of which
    // store is short.
    EXPECT_NE(messageOf(reply).find(closes.string() + " is cut short"), std::string::npos) << messageOf(reply);
    // Advice to open the data again would lead in a circle here, since opening it is what has just
    // failed.
    EXPECT_EQ(messageOf(reply).find("Open the data again"), std::string::npos) << messageOf(reply);
}

TEST(HostileFiles, AKilledImportLeavesNoStagingFolderForLong) {
    ScratchDir dir("hostile-staging");
    // What a writer killed half-way leaves: a staging folder of a process that is gone.
    pid_t child = ::fork();
    // The child exits at once and does nothing else; it exists only to supply a process id that
    // was real and is now over.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    int st = 0;
    ::waitpid(child, &st, 0);
    // The folder name carries the id of its writer. waitpid has already collected the child, and
    // that matters: until then an ended process still holds its id and could pass for a running
    // one.
    const fs::path stale = dir / (".old.staging-" + std::to_string(child) + "-0");
    // The counterpart carries this test's own id, which belongs to a running process for as long
    // as the test lasts.
    const fs::path live = dir / (".other.staging-" + std::to_string(::getpid()) + "-0");
    writeBytes(stale / "bars.close.i64", std::string(4096, 'x'));
    fs::create_directories(live);
    ServeProcess engine;
    engine.readLine(20000);
    // The engine learns of `dir` only through this request, so the cleaning happens while a store
    // is made beside the leftovers. Their names begin with other words than "store", so it can't
    // be limited to leftovers of the same target.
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
    // Kept as a value of its own because the second half copies it and changes only `src` and
    // `out`.
    const Json convert{{"src", (dir / "src").string()}, {"out", (dir / "out").string()}, {"kind", "ohlcv"},
                       {"etfs", Json::array()}, {"never_traded", Json::array()}, {"crypto", Json::array()},
                       {"dollar_volume", false}, {"date_format", "auto"}, {"forex", Json::array()}};
    Json reply = engine.call("data.convert", convert, 60000);
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    std::map<int, std::string> byLine;
    // Keyed by line, so the checks don't depend on the order of the issues. A line without an
    // issue gives an empty string from byLine[], in which nothing is found, so its check fails as
    // it should.
    for (const auto& issue : reply["result"]["issues"]) byLine[issue["line"].get<int>()] = issue["message"].get<std::string>();
    EXPECT_NE(byLine[3].find("outside the years 1900 to 2100"), std::string::npos) << reply.dump();
    EXPECT_NE(byLine[4].find("out of range"), std::string::npos) << reply.dump();
    EXPECT_NE(byLine[5].find("outside the years 1900 to 2100"), std::string::npos) << reply.dump();
    EXPECT_EQ(reply["result"]["n_bars"], 2);

    // A file whose name can't be a ticker stops the conversion with a sentence naming it.
    writeBytes(dir / "src2/A,B.csv", "Date,Close\n2023-01-03,10\n");
    // Here the whole conversion must fail, unlike above, where bad rows were only reported and the
    // rest was converted.
    Json bad = convert;
    bad["src"] = (dir / "src2").string();
    bad["out"] = (dir / "out2").string();
    reply = engine.call("data.convert", bad, 60000);
    EXPECT_EQ(reply["ok"], false) << reply.dump();
    EXPECT_NE(reply.dump().find("A,B.csv"), std::string::npos) << reply.dump();
    // The refusal has to leave no list of tickers behind that would look like a finished
    // conversion.
    EXPECT_FALSE(fs::exists(dir / "out2" / "tickers.csv"));
}

TEST(HostileFiles, ASignalsFolderLeftUnfinishedIsRefusedAsSuch) {
    Workbench w;
    const fs::path folder = w.dir / "signals";
    Json made = w.call("signals", Json{{"source", kScript},
                                       {"params", Json::object()},
                                       {"out_dir", folder.string()}});
    ASSERT_EQ(made["ok"], true) << made.dump().substr(0, 300);
    // The marker must be gone once the folder is complete, since its mere presence is what makes a
    // later run refuse the folder.
    EXPECT_FALSE(fs::exists(folder / ".unfinished"));
    // The run uses the config that the signals request saved in its folder. This first run is the
    // control: it shows that the folder is accepted as long as the marker isn't there.
    const Json params{{"strategy", {{"signals", folder.string()}}},
                      {"config", qm::core::parseJson(qm::core::readFile(folder / "config.json"))},
                      {"out_dir", (w.dir / "run-a").string()}};
    Json reply = w.call("run", params);
    EXPECT_EQ(reply["ok"], true) << reply.dump().substr(0, 300);
    // As a writer stopped half-way leaves it.
    writeBytes(folder / ".unfinished", "");
    Json again = params;
    // run-a is already filled by the first run. A fresh folder leaves the marker as the only thing
    // that can cause the refusal.
    again["out_dir"] = (w.dir / "run-b").string();
    reply = w.call("run", again);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_NE(messageOf(reply).find("unfinished"), std::string::npos) << messageOf(reply);
}

TEST(HostileFiles, ARunFolderWithAStrayByteIsAnErrorNotACrash) {
    Workbench w;
    w.makeRun();
    std::string manifest = qm::core::readFile(w.run / "manifest.json");
    // Finds the first string value of the manifest; adding 2 steps over the colon and the opening
    // quote, so the byte lands inside the text.
    const size_t quote = manifest.find(":\"") + 2;
    // The byte 0xFF occurs nowhere in valid UTF-8, so the manifest can no longer be read as JSON
    // text although its structure is untouched.
    manifest.insert(quote, "\xff");
    writeBytes(w.run / "manifest.json", manifest);
    Json reply = w.call("run.analyze", Json{{"dir", w.run.string()}});
    EXPECT_EQ(reply["ok"], false) << reply.dump();
    EXPECT_NE(messageOf(reply).find("manifest.json"), std::string::npos) << messageOf(reply);
    // The refusal must leave the engine running and able to take the next request.
    Json hello = w.call("hello", Json::object());
    EXPECT_EQ(hello["ok"], true);
}

// Every request that writes where the caller says, asked to write where no folder can be made:
// under a file, under a link to nothing, under a folder it may not write in, or under a name too
// long for the file system. Each is refused with a code of the request's own (never INTERNAL) and
// a sentence naming the path and the reason, and nothing is left behind.
TEST(HostileFiles, AnOutputThatCantBeMadeIsRefusedNamingThePathAndWhy) {
    Workbench w;
    w.makeRun();
    // This and the next lines build the obstacles: a plain file used as a folder, a link whose
    // target doesn't exist, and a folder that can be read and entered but not written in, even by
    // its owner.
    writeBytes(w.dir / "plain", "x");
    fs::create_symlink(w.dir / "nowhere", w.dir / "dangling");
    fs::create_directories(w.dir / "locked");
    fs::permissions(w.dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Everyone may read the store and the run, as the engine that runs as another user must.
    for (const auto& e : fs::recursive_directory_iterator(w.dir.path()))
        if (e.is_directory() && !e.is_symlink() && e.path() != w.dir / "locked")
            fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
    // The iterator doesn't yield the folder it starts from, so that one is opened here. It must be
    // writable for everyone: otherwise an engine running as another user would be refused by this
    // folder instead of by the obstacle under test.
    fs::permissions(w.dir.path(), fs::perms::all, fs::perm_options::add);

    // "search" and "walkforward" need a parameter to vary. `fast` may be 2 to 10, and the space
    // below tries 2, 3 and 4 of it.
    const char* const search = "strategy \"S\" {\n  param fast = 5 in 2..10\n  universe stocks\n"
                               "  enter long when close > sma(close, fast)\n  exit when close < sma(close, fast)\n}\n";
    const Json space = {{"fast", {{"lo", 2}, {"hi", 4}, {"step", 1}}}};
    // Builds the same twelve requests for any beginning of a path, each with its own ending so
    // that no two share an output. It is called once to send them and once more to match the
    // replies, so the order of this list must not depend on anything that changes.
    auto requests = [&](const std::string& out) -> std::vector<std::pair<std::string, Json>> {
        const std::string run = w.run.string();
        return {
            {"run", {{"strategy", {{"source", kScript}}}, {"config", {{"run", Json::object()}}}, {"out_dir", out + "1"}}},
            {"search", {{"source", search}, {"params", Json::object()}, {"method", "grid"}, {"fitness", "sharpe"},
                        {"config", {{"run", Json::object()}}}, {"space", space}, {"out_dir", out + "2"}}},
            {"walkforward", {{"source", search}, {"params", Json::object()}, {"method", "grid"}, {"fitness", "sharpe"},
                             {"config", {{"run", Json::object()}}}, {"space", space}, {"scheme", "rolling"},
                             {"is_days", 200}, {"oos_days", 100}, {"out_dir", out + "3"}}},
            {"signals", {{"source", kScript}, {"params", Json::object()}, {"out_dir", out + "4"}}},
            {"live.new", {{"dir", out + "5"}, {"run", run}}},
            {"run.export", {{"dir", run}, {"out", out + "6"}, {"python", true}}},
            {"run.export", {{"dir", run}, {"out", out + "7.zip"}}},
            {"run.report", {{"dir", run}, {"out", out + "8.html"}}},
            {"run.orders", {{"dir", run}, {"out", out + "9.csv"}}},
            {"scan.run", {{"source", "scan \"X\" {\n  universe stocks\n  filter close > 0\n}\n"}, {"params", Json::object()},
                          {"every", false}, {"out", out + "10.csv"}}},
            {"repro", {{"folder", run}, {"out", out + "11"}}},
            {"support.bundle", {{"dir", run}, {"out", out + "12"}, {"trades", false}}},
        };
    };
    struct Place {
        std::string what;
        fs::path out;           // the paths asked for start with this
        // Left empty where no reason is asked for; the check below then skips it.
        std::string reason;     // the file system's words for why
    };
    // The name of 300 letters is longer than the 255 bytes that common file systems allow for one
    // part of a path. The endings added by `requests` only make it longer.
    const std::vector<Place> places = {
        {"under a file", w.dir / "plain" / "x", std::strerror(ENOTDIR)},
        {"under a link to nothing", w.dir / "dangling" / "x", ""},
        {"in a folder it may not write in", w.dir / "locked" / "x", std::strerror(EACCES)},
        {"under a name too long", w.dir / std::string(300, 'L'), std::strerror(ENAMETOOLONG)},
    };
    // A new engine is started inside the callback because the Workbench's engine runs as the user
    // of the test, and file modes don't bind root. All replies go into one flat array, since only
    // text comes back from the child process.
    const Json replies = boundByPermissions([&] {
        ServeProcess engine;
        engine.readLine(20000);
        Json all = Json::array();
        // The new engine has no data open, so this comes first and its reply takes place 0, ahead
        // of those being tested.
        all.push_back(engine.call("data.open", Json{{"store", w.store.string()}}, 60000));
        for (const auto& place : places)
            for (const auto& [method, params] : requests(place.out.string())) all.push_back(engine.call(method, params, 120000));
        // A name that fits, where the hidden beginning beside it doesn't: refused before the job runs.
        for (const auto& [method, params] : requests((w.dir / std::string(240, 'M')).string()))
            if (method == "run" || method == "signals" || method == "search" || method == "walkforward")
                all.push_back(engine.call(method, params, 120000));
        // A store made in a folder it may not write in.
        all.push_back(engine.call("data.synth", Json{{"store", (w.dir / "locked" / "store").string()}, {"preset", "small"}}, 120000));
        return all;
    });
    // Null here means that the child process couldn't become the other user or ended without an
    // answer.
    ASSERT_TRUE(replies.is_array()) << "no replies from the engine";
    ASSERT_EQ(replies[0]["ok"], true) << replies[0].dump();
    // Walks the flat array in the order it was filled: the opening at 0, then 4 places times 12
    // requests at 1 to 48, the four long names at 49 to 52, and "data.synth" at 53.
    size_t i = 1;
    for (const auto& place : places) {
        for (const auto& [method, params] : requests(place.out.string())) {
            SCOPED_TRACE(method + " " + place.what);
            ASSERT_LT(i, replies.size());
            const Json& reply = replies[i++];
            // Comes before any lookup by key, because an engine that has died leaves null at this
            // place.
            ASSERT_TRUE(reply.is_object()) << "the engine gave no answer";
            ASSERT_EQ(reply["ok"], false) << reply.dump().substr(0, 300);
            const std::string code = reply["error"]["code"].get<std::string>();
            EXPECT_TRUE(code == "BAD_REQUEST" || code == "ENGINE_ERROR" || code == "SIGNALS_ERROR") << code;
            const std::string message = messageOf(reply);
            // The parent is looked for because each request adds its own ending to `out`. For
            // "under a file" that is the path of `plain` itself; for the name too long it is the
            // scratch folder.
            EXPECT_NE(message.find(place.out.parent_path().string()), std::string::npos) << message;
            if (!place.reason.empty()) { EXPECT_NE(message.find(place.reason), std::string::npos) << message; }
            // The standard library's own exception text begins with these words, so finding them
            // would mean that a raw exception was passed on in place of a sentence.
            EXPECT_EQ(message.find("filesystem error"), std::string::npos) << message;
        }
    }
    // This order has to match the one in which `requests` lists these four methods, or a reply
    // would be checked under the wrong name.
    for (const char* method : {"run", "search", "walkforward", "signals"}) {
        SCOPED_TRACE(method);
        ASSERT_LT(i, replies.size());
        const Json& reply = replies[i++];
        ASSERT_EQ(reply["ok"], false) << reply.dump().substr(0, 300);
        EXPECT_EQ(reply["error"]["code"], "BAD_REQUEST");
        // The apostrophe in the expected text is the typographic one, so a plain ' would not
        // match.
        EXPECT_NE(messageOf(reply).find("can’t be made: " + std::string(std::strerror(ENAMETOOLONG))), std::string::npos)
            << messageOf(reply);
    }
    {
        SCOPED_TRACE("data.synth in a folder it may not write in");
        ASSERT_LT(i, replies.size());
        const Json& reply = replies[i++];
        ASSERT_EQ(reply["ok"], false) << reply.dump().substr(0, 300);
        const std::string message = messageOf(reply);
        EXPECT_NE(message.find((w.dir / "locked").string()), std::string::npos) << message;
        EXPECT_NE(message.find(std::strerror(EACCES)), std::string::npos) << message;
        EXPECT_EQ(message.find("filesystem error"), std::string::npos) << message;
    }
    // Nothing was made: not the folders, not their hidden beginnings.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(w.dir.path())) {
        const std::string name = e.path().filename().string();
        // A name beginning with a dot counts as a hidden beginning of an output. The long runs of
        // L and M can come only from the two long names asked for above.
        if (name.find("LLLL") != std::string::npos || name.find("MMMM") != std::string::npos || name.rfind(".", 0) == 0)
            left.push_back(name);
    }
    // Comparing whole lists rather than sizes makes a failure print the names that were left.
    EXPECT_EQ(left, std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(w.dir / "locked"));
    EXPECT_FALSE(fs::exists(w.dir / "nowhere"));
}

// A NUL in a path would end the name the system is given there, so another file would be written
// or read: every path of every request holding one is refused, naming its key, and the file named
// by the part before the NUL is left as it was.
TEST(HostileFiles, APathHoldingANulIsRefusedNamingItsKey) {
    Workbench w;
    w.makeRun();
    const fs::path victim = w.dir / "victim.qlm";
    writeBytes(victim, "strategy \"Mine\" {}\n");
    // The length must be given: built from the literal alone, the string would end at the NUL and
    // be empty.
    const std::string nul("\0", 1);
    // For a system call `cut` is the same name as `victim`, while as a string it is one byte
    // longer. An output such as cut + ".html" would therefore overwrite victim.qlm if it were
    // passed on unchecked.
    const std::string run = w.run.string(), cut = victim.string() + nul;
    // Covers paths that are written and paths that are read, such as `template`. The store to open
    // has its NUL after a path that exists, so without the check that opening would succeed.
    struct Case {
        std::string method;
        Json params;
        std::string key;
    } cases[] = {
        {"run.report", Json{{"dir", run}, {"out", cut + ".html"}}, "out"},
        {"run.orders", Json{{"dir", run}, {"out", cut + ".txt"}}, "out"},
        {"run.orders", Json{{"dir", run}, {"template", cut + ".tmpl"}}, "template"},
        {"run.export", Json{{"dir", run}, {"out", cut + ".zip"}}, "out"},
        {"run.trace", Json{{"dir", run}, {"id", 1}, {"out", cut + ".csv"}}, "out"},
        {"scan.run", Json{{"source", "scan \"X\" {\n  universe stocks\n  filter close > 0\n}\n"}, {"params", Json::object()},
                          {"every", false}, {"out", cut + ".csv"}}, "out"},
        {"run", Json{{"strategy", {{"source", kScript}}}, {"config", {{"run", Json::object()}}}, {"out_dir", cut + "-run"}}, "out_dir"},
        {"search", Json{{"source", kScript}, {"params", Json::object()}, {"method", "grid"}, {"fitness", "sharpe"},
                        {"config", {{"run", Json::object()}}}, {"space", Json::object()}, {"out_dir", cut + "-search"}}, "out_dir"},
        {"data.synth", Json{{"store", cut + "-store"}, {"preset", "small"}}, "store"},
        {"data.open", Json{{"store", w.store.string() + nul + "x"}}, "store"},
        {"live.new", Json{{"dir", cut + "-account"}, {"run", run}}, "dir"},
        {"live.import", Json{{"dir", (w.dir / "account").string()}, {"files", {victim.string(), cut}}}, "files.1"},
        {"tries.add", Json{{"log", cut + ".jsonl"}, {"script", "s.qlm"}, {"data", "d"}, {"folders", {run}}}, "log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.key);
        Json reply = w.call(c.method, c.params);
        ASSERT_TRUE(reply.is_object());
        EXPECT_EQ(reply["ok"], false) << reply.dump().substr(0, 300);
        EXPECT_EQ(reply["error"]["code"], "BAD_REQUEST") << reply.dump().substr(0, 300);
        EXPECT_NE(messageOf(reply).find("`" + c.key + "` holds a NUL"), std::string::npos) << messageOf(reply);
    }
    EXPECT_EQ(qm::core::readFile(victim), "strategy \"Mine\" {}\n");
    std::vector<std::string> made;
    // Looks for files made under the longer name as well: if the NUL were merely dropped, an
    // output would appear as victim.qlm.html or victim.qlm-run, which begin the same way.
    for (const auto& e : fs::directory_iterator(w.dir.path()))
        if (e.path().filename().string().rfind("victim", 0) == 0 && e.path() != victim) made.push_back(e.path().filename());
    EXPECT_EQ(made, std::vector<std::string>{});
    // The data stays open: the refused open named another store.
    EXPECT_EQ(w.call("data.quality", Json::object())["ok"], true);
}

// A manifest whose stamps can't be read whole can't vouch for the folder's files: every reader
// refuses the folder naming manifest.json, also when a table behind it was cut at a line end. A
// manifest that says it stamps its files ("manifest_version" 2) and lost "files" is refused too;
// one written before files were stamped, with neither key, still reads.
TEST(HostileFiles, ARunWhoseStampsDontReadIsRefusedNamingTheManifest) {
    Workbench w;
    w.makeRun();
    const Json manifest = qm::core::parseJson(qm::core::readFile(w.run / "manifest.json"));
    // These two checks guard the cases below: if the run had no stamps to begin with, removing or
    // damaging them would prove nothing.
    ASSERT_TRUE(manifest.contains("files"));
    ASSERT_EQ(manifest.value("manifest_version", 0), 2);
    struct Case {
        std::string what;
        std::function<void(Json&)> damage;
    } cases[] = {
        {"a stamp's size not a number", [](Json& m) { m["files"]["daily.csv"]["size"] = "x"; }},
        {"a stamp without its hash", [](Json& m) { m["files"]["daily.csv"].erase("sha256"); }},
        {"files not an object", [](Json& m) { m["files"] = Json::array(); }},
        {"files null", [](Json& m) { m["files"] = nullptr; }},
        {"files removed", [](Json& m) { m.erase("files"); }},
    };
    const std::string daily = qm::core::readFile(w.run / "daily.csv");
    // Keeps the header and the first row: the inner find is the end of the header, the outer one
    // the end of the row after it, so "h\na\nb\n" becomes "h\na\n". The result is a well-formed
    // table, so nothing in it shows that rows are missing.
    const std::string cutDaily = daily.substr(0, daily.find('\n', daily.find('\n') + 1) + 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The place in the array numbers the copies, damaged-0 to damaged-4, so each case starts
        // from an undamaged run folder.
        const fs::path copy = w.dir / ("damaged-" + std::to_string(&c - cases));
        fs::copy(w.run, copy, fs::copy_options::recursive);
        Json m = manifest;
        c.damage(m);
        writeBytes(copy / "manifest.json", m.dump());
        writeBytes(copy / "daily.csv", cutDaily);
        for (const char* method : {"run.analyze", "run.orders", "run.report"}) {
            Json params{{"dir", copy.string()}};
            if (std::string(method) == "run.report") params["out"] = (w.dir / "report.html").string();
            Json reply = w.call(method, params);
            EXPECT_EQ(reply["ok"], false) << method << ": " << reply.dump().substr(0, 300);
            EXPECT_NE(messageOf(reply).find("manifest.json"), std::string::npos) << method << ": " << messageOf(reply);
        }
    }
    // Checked once after all cases, since every refused report was asked for at this same path.
    EXPECT_FALSE(fs::exists(w.dir / "report.html"));

    const fs::path older = w.dir / "older";
    fs::copy(w.run, older, fs::copy_options::recursive);
    // Differs from the case "files removed" only in that "manifest_version" goes too, and that
    // alone must turn a refusal into a folder that reads. Its daily.csv is left whole.
    Json m = manifest;
    m.erase("files");
    m.erase("manifest_version");
    writeBytes(older / "manifest.json", m.dump());
    for (const char* method : {"run.analyze", "run.orders", "run.report"}) {
        Json params{{"dir", older.string()}};
        if (std::string(method) == "run.report") params["out"] = (w.dir / "older.html").string();
        EXPECT_EQ(w.call(method, params)["ok"], true) << method;
    }
}
