// The support bundle: what it lists, what it writes, and what it never takes along.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "core/json/Json.h"
#include "engine/out/SupportBundle.h"
#include "engine/serve/ServeError.h"
#include "support/RunFolderFixture.h"
#include "tests/engine/out/FailureCode.h"

using namespace qm::engine;
using namespace qm::engine::out;
using qm::core::Json;
using qm::test::readTextFile;
using qm::test::ScratchDir;
using qm::test::writeTextFile;
namespace fs = std::filesystem;

using outtest::failureCode;

namespace {

// Every file under `dir`, relative, sorted.
std::vector<std::string> filesUnder(const fs::path& dir) {
    // Anything that isn't a folder is listed, links and pipes included, so a stray link in a
    // bundle would show up in the comparisons.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory()) out.push_back(e.path().lexically_relative(dir).generic_string());
    // Directory iteration has no set order, and the tests compare whole vectors.
    std::sort(out.begin(), out.end());
    return out;
}

// writeBundle returns names in the bundle's own order; this puts them in the order filesUnder
// gives.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Gives each test a run folder that mixes files a bundle takes with files it must leave, plus
// request() to ask for a bundle of it. The tests add or spoil files in the run before they call
// bundleContents or writeBundle.
class SupportBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        run = scratch / "project" / "runs" / "r1";
        auto files = qm::test::runFolderFiles();
        files["benchmark.csv"] = "date,equity\n2024-03-07,100\n";
        files["random.json"] = R"({"seed":7,"runs":500})";
        // Numbers 10 and 2 tell numeric order from text order: the listing must put 2.qlm first,
        // while a text sort would start with 10.qlm.
        files["scripts/10.qlm"] = "ten";
        files["scripts/2.qlm"] = "two";
        files["scripts/notes.txt"] = "not a script";
        files["notes-of-mine.txt"] = "an unknown file";
        qm::test::writeFolder(run, files);
        // A link that would pull a file from outside the run into the bundle.
        writeTextFile(scratch / "secret" / "id_rsa", "PRIVATE KEY");
        fs::create_symlink(scratch / "secret" / "id_rsa", run / "lines.json");
    }
    // Without `out` the request serves for a listing and has no note or versions to give. The test
    // asks r.out rather than `out`, since `out` has been moved from by then.
    BundleRequest request(bool trades, std::optional<fs::path> out = std::nullopt) {
        BundleRequest r;
        r.dir = run;
        r.out = std::move(out);
        r.trades = trades;
        if (r.out) {
            // The line break, dash and curly quotes must reach note.txt unchanged.
            r.note = "Expected 12 trades,\nsaw 11 — see “AAPL”.";
            r.app = "2.1 (317)";
            r.os = "Linux 6.8.0";
        }
        return r;
    }

    ScratchDir scratch{"bundle"};
    fs::path run;
};

// The order matters, because listings are compared as whole vectors. Optional files and the two
// that the bundle makes itself, note.txt and versions.json, are appended by plus().
const std::vector<std::string> kRecipe = {"manifest.json", "config.json",   "params.json",   "script.qlm",
                                          "scripts/2.qlm", "scripts/10.qlm", "assumptions.json", "warnings.json",
                                          "symbols.json",  "random.json"};

// Takes its vector by value, so kRecipe itself stays as it is.
std::vector<std::string> plus(std::vector<std::string> v, std::initializer_list<std::string> more) {
    v.insert(v.end(), more);
    return v;
}

}  // namespace

TEST_F(SupportBundleTest, ListingNamesTheRecipeAndTradesOnlyWhenAskedAndWritesNothing) {
    auto before = filesUnder(scratch.path());
    // note.txt and versions.json are listed even though this request carries no note, app or
    // system text.
    EXPECT_EQ(bundleContents(request(false)), plus(kRecipe, {"note.txt", "versions.json"}));
    EXPECT_EQ(bundleContents(request(true)), plus(kRecipe, {"trades.csv", "note.txt", "versions.json"}));
    EXPECT_EQ(filesUnder(scratch.path()), before);
}

TEST_F(SupportBundleTest, WritesExactlyWhatItListsAndNeverTheDataRows) {
    // The parent folders don't exist yet, and the name holds spaces.
    fs::path out = scratch / "tmp" / "quillmar-report-1" / "Quillmar report r1";
    auto written = writeBundle(request(true, out));
    // Compares order as well as names, so a listing is an exact preview of what gets written.
    EXPECT_EQ(written, bundleContents(request(true)));
    EXPECT_EQ(filesUnder(out), sorted(written));
    for (const char* never : {"daily.csv", "fills.csv", "orders.csv", "events.csv", "benchmark.csv", "lines.json",
                              "notes-of-mine.txt", "scripts/notes.txt"})
        EXPECT_FALSE(fs::exists(out / never)) << never;
    auto files = qm::test::runFolderFiles();
    // JSON with nothing to remove must keep its bytes, not be parsed and written out again.
    for (const char* same : {"manifest.json", "config.json", "params.json", "script.qlm", "trades.csv"})
        EXPECT_EQ(readTextFile(out / same), files[same]) << same;
    EXPECT_EQ(readTextFile(out / "scripts" / "10.qlm"), "ten");
    EXPECT_EQ(readTextFile(out / "note.txt"), "Expected 12 trades,\nsaw 11 — see “AAPL”.");
    Json v = qm::core::parseJson(readTextFile(out / "versions.json"));
    EXPECT_EQ(v["app"], "2.1 (317)");
    EXPECT_EQ(v["os"], "Linux 6.8.0");
    // The request has no engine field, so this value comes from the program and has to change here
    // when it does.
    EXPECT_EQ(v["engine"], "0.1.0");
    // Nothing was left beside the bundle, and the secret behind the link stayed home.
    EXPECT_EQ(filesUnder(out.parent_path()).size(), written.size());
    for (const auto& f : filesUnder(out)) EXPECT_EQ(readTextFile(out / f).find("PRIVATE KEY"), std::string::npos) << f;
    // Without the trade list.
    fs::path out2 = scratch / "tmp" / "second";
    writeBundle(request(false, out2));
    EXPECT_FALSE(fs::exists(out2 / "trades.csv"));
}

TEST_F(SupportBundleTest, PathsOutsideTheRunAndSecretsAreTakenOutOfJson) {
    // Passed in as an argument, so the result doesn't depend on the machine's real home folder.
    std::string home = "/home/ada";
    struct Case {
        std::string in, out;
    };
    // A value that is itself a path becomes relative when it lies in the run, "." for the run
    // itself, and "[path removed]" when it lies elsewhere. A home path inside longer text only
    // shrinks to "~". Keys match in either case, so "Password" is blanked, yet the list under
    // "tokens" stays. A changed file is written out indented by two, and text that doesn't parse
    // still gets its home paths shortened.
    std::vector<Case> cases{
        {R"({"a":1,"b":"x"})", R"({"a":1,"b":"x"})"},  // untouched: the same bytes
        {R"({"out_dir":")" + run.string() + R"("})", "{\n  \"out_dir\": \".\"\n}\n"},
        {R"({"f":")" + (run / "scripts" / "2.qlm").string() + R"("})", "{\n  \"f\": \"scripts/2.qlm\"\n}\n"},
        {R"({"signals":"/data/signals/momentum","x":["~/keys"]})",
         "{\n  \"signals\": \"[path removed]\",\n  \"x\": [\n    \"[path removed]\"\n  ]\n}\n"},
        {R"({"note":"could not read /home/ada/file"})", "{\n  \"note\": \"could not read ~/file\"\n}\n"},
        {R"({"feed":{"api_key":"abc","Password":"p","n":5,"tokens":[1]}})",
         "{\n  \"feed\": {\n    \"api_key\": \"[removed]\",\n    \"Password\": \"[removed]\",\n    \"n\": 5,\n"
         "    \"tokens\": [\n      1\n    ]\n  }\n}\n"},
        {"{ not json /home/ada/x", "{ not json ~/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanBundleJson(c.in, run, home), c.out) << c.in;

    // In a written bundle.
    writeTextFile(run / "summary.json", R"({"out_dir":")" + run.string() + R"(","password":"hunter2"})");
    fs::path out = scratch / "b";
    writeBundle(request(false, out));
    std::string summary = readTextFile(out / "summary.json");
    EXPECT_EQ(summary.find("hunter2"), std::string::npos);
    // Searching for the scratch root, not just the run, also catches a path to a neighbouring
    // folder.
    EXPECT_EQ(summary.find(scratch.path().string()), std::string::npos);
}

TEST_F(SupportBundleTest, ALiveReplayBringsTheAccountsFillsAndStatement) {
    writeTextFile(run / "live.json", R"({"name":"IRA","first_session":"2024-03-04","start":"2024-03-01","cash":1,"params":{}})");
    writeTextFile(run / "input_fills.csv", "number,date,id,side\n1,2024-03-05,10,BUY\n");
    writeTextFile(run / "input_statement.csv", "number,date,category,ticker,amount,kind,ref\n");
    // Present in the run but absent from the expected list: the account's inputs go along, the
    // matches made from them don't.
    writeTextFile(run / "matches.csv", "date,id\n");
    auto listed = bundleContents(request(false));
    EXPECT_EQ(listed, plus(kRecipe, {"live.json", "input_fills.csv", "input_statement.csv", "note.txt", "versions.json"}));
}

TEST_F(SupportBundleTest, RefusalsLeaveEverythingAsItWas) {
    // The project folder holds only "runs" and is no run itself.
    EXPECT_EQ(failureCode([&] { bundleContents(BundleRequest{scratch / "project", {}, false, {}, {}, {}}); }), "NOT_FOUND");
    // A bundle inside the run would add files to the very folder it reports on.
    EXPECT_EQ(failureCode([&] { writeBundle(request(false, run / "bundle")); }), "BAD_REQUEST");
    EXPECT_FALSE(fs::exists(run / "bundle"));
    fs::path taken = scratch / "taken";
    writeTextFile(taken / "mine.txt", "keep");
    EXPECT_EQ(failureCode([&] { writeBundle(request(false, taken)); }), "BAD_REQUEST");
    // Refused because the folder already holds a file, which must survive with nothing added
    // beside it.
    EXPECT_EQ(filesUnder(taken), std::vector<std::string>{"mine.txt"});
    // A pipe or a device where the folder should go is named for what it is.
    const fs::path pipe = scratch / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Covers a pipe made here and a device the system provides, each with the word the message
    // must use.
    for (const auto& [out, kind] : std::vector<std::pair<fs::path, std::string>>{{pipe, "a pipe"}, {"/dev/null", "a device"}}) {
        SCOPED_TRACE(out.string());
        std::string message;
        try {
            writeBundle(request(false, out));
        } catch (const ServeError& e) {
            EXPECT_EQ(e.code().rawValue, "BAD_REQUEST");
            message = e.what();
        }
        // If nothing was thrown, the message is still empty and this fails.
        EXPECT_NE(message.find("“" + out.string() + "” is " + kind + ", not a folder"), std::string::npos) << message;
    }
    // The refused target must still be a pipe, not removed or replaced by a folder.
    EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
    // An empty folder that exists is fine.
    fs::path empty = scratch / "empty";
    fs::create_directories(empty);
    EXPECT_FALSE(writeBundle(request(false, empty)).empty());
    EXPECT_TRUE(fs::exists(empty / "manifest.json"));
}
