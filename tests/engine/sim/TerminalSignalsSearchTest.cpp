// The terminal commands "qlm signals" and "qlm search", run as the built binary on a tiny
// synthetic store, and "qlm run --signals" on what "qlm signals" wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include "core/io/Files.h"
#include "core/messages/Luck.h"
#include "engine/sim/SignalsFolder.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;

namespace {

// The status stays at -1 when the command couldn't be started or didn't exit by itself.
struct Ran {
    std::string out;
    int status = -1;  // the exit code
};

// Runs qlm with the arguments (each quoted for the shell), standard error joined to the output.
Ran qlmCommand(const std::vector<std::string>& args) {
    std::string cmd = std::string("'") + QM_QLM_PATH + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    // popen passes on standard output alone. Joining standard error lets the tests find refusals
    // in the same text as results.
    cmd += " 2>&1";
    Ran r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // The loop above has read to the end of the output first. pclose waits for the command, which
    // could block on a full pipe if nobody were reading.
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The number after `label` in the output ("entries       12 long").
long long numberAfter(const std::string& out, const std::string& label) {
    // The label includes its padding, and stoll stops at the first character that isn't a digit,
    // so "entries       12 long" gives 12. A missing label gives -1, which no count can equal.
    const auto at = out.find(label);
    if (at == std::string::npos) return -1;
    return std::stoll(out.substr(at + label.size()));
}

const fs::path& terminalStore() {
    // Built at the first call and shared by the tests of this process, since making the store
    // takes a run of the binary. The tests just read from it; what they write goes to folders of
    // their own.
    static const fs::path store = [] {
        const fs::path dir = tempDir("terminal_store");
        fs::create_directories(dir);
        const Ran r = qlmCommand({"synth", "small", (dir / "store").string()});
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
        // has to return the path.
        EXPECT_EQ(r.status, 0) << r.out;
        return dir / "store";
    }();
    return store;
}

// Built from the source folder, so the tests don't depend on the working directory.
const std::string kScript = std::string(QM_SOURCE_DIR) + "/resources/examples/rsi2_pullback.qlm";

}  // namespace

TEST(TerminalCommands, HelpDescribesSignalsAndSearch) {
    const Ran top = qlmCommand({"--help"});
    EXPECT_EQ(top.status, 0);
    // The line break and two spaces tie each word to the start of a line in the command list, so a
    // mention elsewhere in the text doesn't count.
    for (const char* word : {"\n  signals ", "\n  search ", "\n  run ", "\n  synth ", "\n  serve "})
        EXPECT_NE(top.out.find(word), std::string::npos) << word << "\n" << top.out;
    struct Case {
        const char* command;
        std::vector<const char*> says;
    };
    for (const Case& c : {Case{"signals", {"--store", "--param", "--out"}},
                          Case{"search", {"--store", "--vary", "--method", "--fitness", "--out"}},
                          Case{"run", {"--signals", "--settings"}}}) {
        SCOPED_TRACE(c.command);
        const Ran r = qlmCommand({c.command, "--help"});
        EXPECT_EQ(r.status, 0);
        // rfind from position 0 can match just at the start, so the usage line has to come first.
        EXPECT_EQ(r.out.rfind(std::string("usage: qlm ") + c.command, 0), 0u) << r.out;
        for (const char* s : c.says) EXPECT_NE(r.out.find(s), std::string::npos) << s;
    }
}

// Takes two ways to the same run: through a signals folder and straight from the script. The
// fills, trades and daily files must come out byte for byte equal.
TEST(TerminalCommands, SignalsWritesAFolderThatRunsAsTheScript) {
    const fs::path dir = tempDir("terminal_signals");
    fs::create_directories(dir);
    const std::string store = terminalStore().string();
    const Ran sig = qlmCommand({"signals", kScript, "--store", store, "--param", "entry_level=25", "--out", (dir / "sig").string()});
    ASSERT_EQ(sig.status, 0) << sig.out;
    EXPECT_NE(sig.out.find("signals folder " + (dir / "sig").string() + "\n"), std::string::npos) << sig.out;
    // The counts printed are the folder's rows.
    const auto folder = engine::sim::SignalsFolder::read(dir / "sig");
    // The first number after the label is the long side's count, which is why it is compared with
    // the long file alone.
    const long long longEntries = numberAfter(sig.out, "entries       ");
    EXPECT_EQ(longEntries, static_cast<long long>(folder.file(engine::sim::SignalKind::entriesLong)->rows.size()));
    // Without this, a script that never signals would pass with 0 on both sides.
    EXPECT_GT(longEntries, 0);
    EXPECT_EQ(numberAfter(sig.out, "exits         "),
              static_cast<long long>(folder.file(engine::sim::SignalKind::exitsLong)->rows.size()));

    // No --param here: entry_level=25 was already worked into the signals. The run from the script
    // below has to be given it again.
    const Ran fromSignals = qlmCommand({"run", "--signals", (dir / "sig").string(), "--store", store, "--out", (dir / "a").string()});
    ASSERT_EQ(fromSignals.status, 0) << fromSignals.out;
    EXPECT_NE(fromSignals.out.find("run folder    " + (dir / "a").string()), std::string::npos) << fromSignals.out;
    const Ran fromScript = qlmCommand({"run", kScript, "--store", store, "--param", "entry_level=25", "--out", (dir / "b").string()});
    ASSERT_EQ(fromScript.status, 0) << fromScript.out;
    for (const char* f : {"fills.csv", "trades.csv", "daily.csv"})
        EXPECT_EQ(core::readFile(dir / "a" / f), core::readFile(dir / "b" / f)) << f;
    // A run from signals has no script to keep a copy of.
    EXPECT_FALSE(fs::exists(dir / "a/script.qlm"));
    // The same headline figures, the folder line aside.
    auto figures = [](const std::string& out) { return out.substr(0, out.find("run folder")); };
    EXPECT_EQ(figures(fromSignals.out), figures(fromScript.out));
}

TEST(TerminalCommands, SearchWritesAStudyAndPrintsTheBestTrial) {
    const fs::path dir = tempDir("terminal_search");
    fs::create_directories(dir);
    // The range is low:high:step with both ends included: 10:30:10 tries 10, 20 and 30, hence the
    // three trials below. stop_pct is fixed at 6 for all of them and is still printed.
    const Ran r = qlmCommand({"search", kScript, "--store", terminalStore().string(), "--vary", "entry_level=10:30:10",
                              "--param", "stop_pct=6", "--method", "grid", "--out", (dir / "study").string()});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(numberAfter(r.out, "trials        "), 3);
    EXPECT_NE(r.out.find("best trial    "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("stop_pct = 6"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("study folder  " + (dir / "study").string() + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir / "study/manifest.json"));
    const core::Json spec = core::parseJson(core::readFile(dir / "study/search.json"));
    EXPECT_NE(spec.dump().find("entry_level"), std::string::npos);
    // The luck statistics the study folder holds, each as its figure or the reason it is missing.
    const auto luck = core::readJson<core::Luck>(core::readFile(dir / "study/luck.json"));
    auto says = [&](const std::string& text) { EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out; };
    // A statistic is either there or has a reason for being skipped, so the else branches may
    // dereference the reason. The same holds for the two statistics below.
    if (luck.deflatedSharpe) {
        char dsr[32];
        // Three decimals, the precision the command prints, so the texts can be compared as they
        // are.
        std::snprintf(dsr, sizeof dsr, "%.3f", luck.deflatedSharpe->dsr);
        says(std::string("deflated Sharpe ") + dsr + "\n");
    } else {
        says("deflated Sharpe skipped: " + core::skipReasonSentence(*luck.deflatedSharpeSkipped) + "\n");
    }
    if (luck.overfitting)
        says("overfitting   ");
    else
        says("overfitting   skipped: " + core::skipReasonSentence(*luck.overfittingSkipped) + "\n");
    if (luck.realityCheck)
        says("reality check p = ");
    else
        says("reality check skipped: " + core::skipReasonSentence(*luck.realityCheckSkipped) + "\n");
    // Standard error is no terminal here: no progress line.
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
}

TEST(TerminalCommands, RefusesBadArguments) {
    const fs::path dir = tempDir("terminal_bad");
    // One folder with a file in it, to be refused as an output folder. The other paths under `dir`
    // that the cases name are left uncreated.
    fs::create_directories(dir / "full");
    core::writeFileAtomically(dir / "full/x.txt", "x");
    const std::string store = terminalStore().string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Status 2 comes with the usage text, when the store or the range is left out. Status 1 comes
    // with a message about an argument that was given but can't be used.
    const std::vector<Case> cases = {
        {"signals without a store", {"signals", kScript}, 2, "usage: qlm signals"},
        {"signals into a folder that holds files", {"signals", kScript, "--store", store, "--out", (dir / "full").string()}, 1,
         "isn’t empty"},
        {"signals with an unknown option", {"signals", kScript, "--store", store, "--fast"}, 1, "unknown option --fast"},
        {"signals of a missing script", {"signals", (dir / "none.qlm").string(), "--store", store}, 1, "none.qlm"},
        {"search without a range", {"search", kScript, "--store", store}, 2, "usage: qlm search"},
        {"search with a malformed range", {"search", kScript, "--store", store, "--vary", "entry_level=10:30"}, 1,
         "name=lo:hi:step"},
        {"search with an unknown method", {"search", kScript, "--store", store, "--vary", "entry_level=10:30:10", "--method",
                                           "anneal:5:1"}, 1, "unknown search method"},
        {"run of a missing signals folder", {"run", "--signals", (dir / "nowhere").string(), "--store", store, "--out",
                                             (dir / "r").string()}, 1, "nowhere"},
        {"run with both a script and signals", {"run", kScript, "--signals", (dir / "full").string(), "--store", store}, 1,
         "not both"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran r = qlmCommand(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    // The run of the missing signals folder had named this output folder; a refused run must leave
    // no manifest behind.
    EXPECT_FALSE(fs::exists(dir / "r/manifest.json"));
}

TEST(TerminalCommands, AScriptsProblemsArePlacedInItsFile) {
    const fs::path dir = tempDir("terminal_diagnostics");
    fs::create_directories(dir);
    const std::string script = (dir / "typo.qlm").string();
    // The misspelt name is on the fourth line. Two spaces, "enter " and "when " take up 13
    // columns, so clse starts at column 14, the 4:14 looked for below.
    core::writeFileAtomically(script, "language 1\nstrategy \"T\" {\n  universe all\n  enter when clse > 10\n}\n");
    // Both commands compile the script, so both have to report the problem in the same form: the
    // path as given, the line and the column.
    for (const char* command : {"run", "signals"}) {
        SCOPED_TRACE(command);
        const Ran r = qlmCommand({command, script, "--store", terminalStore().string(), "--out", (dir / command).string()});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.out.find(script + ":4:14: error: "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("clse"), std::string::npos) << r.out;
    }
}
