/*
 * Checks how a portfolio is decoded, encoded and validated as JSON, then how its file behaves
 * inside a project folder. The spec tests work on text in memory, while the file and project tests
 * mostly put real files in a temporary project and compare names, paths, bytes and error messages.
 * One sample portfolio text links the two: it is decoded, encoded, written, read back and copied
 * into new files. Error messages are compared as whole strings where the wording is fixed, so
 * changing a message means changing the expectation here.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "core/io/Files.h"
#include "core/json/JsonError.h"
#include "kit/Model/Project.h"
#include "tests/kit/Model/ModelTestSupport.h"

using namespace qm::kit;
using qm::core::PortfolioSpec;
using qm::core::RebalancePeriod;
namespace fs = std::filesystem;

using modeltest::projectError;
using modeltest::write;

namespace {

// Turns a decoding failure into its message so a case can be checked as one string comparison.
// Only JsonError is caught; another exception type escapes and fails the test that called this.
std::string portfolioReadingError(std::string_view bytes) {
    try {
        PortfolioSpec::decoded(bytes);
    } catch (const qm::core::JsonError& e) {
        return e.what();
    }
    return "(no error)";
}

// The order of the members matters: `project` is built from the path of `dir`, and members are
// initialised in the order they are declared. The project folder is a subfolder, so it has to be
// created before files go into it, and it goes with the temporary directory on destruction.
struct TempProject {
    QTemporaryDir dir;
    Project project;
    TempProject() : project{fs::path(dir.path().toStdString()) / "P", {}} { fs::create_directories(project.folder); }
};

// Laid out exactly as the encoder writes it, with sorted keys, two-space indents, `20.0` keeping
// its decimal and a final newline, because tests compare it byte for byte. The second strategy has
// neither name nor params, which checks that absent fields stay absent.
const char* kTwoStrategies = R"json({
  "format": "qlm-portfolio",
  "mode": "sleeves",
  "rebalance": {
    "band": 50000,
    "every": {
      "days": 10
    },
    "sell": true
  },
  "strategies": [
    {
      "name": "Trend",
      "params": {
        "lookback": 20.0
      },
      "script": "../scripts/trend.qlm",
      "weight": 600000
    },
    {
      "script": "mean_revert.qlm",
      "weight": 400000
    }
  ],
  "version": 1
}
)json";

}  // namespace

TEST(PortfolioSpec, RoundTripsAgainstTheFileText) {
    PortfolioSpec p = PortfolioSpec::decoded(kTwoStrategies);
    EXPECT_EQ(p.mode, qm::core::PortfolioMode::sleeves);
    ASSERT_EQ(p.strategies.size(), 2u);
    EXPECT_EQ(p.strategies[0].name, "Trend");
    EXPECT_EQ(p.strategies[1].params.size(), 0u);
    ASSERT_TRUE(p.rebalance);
    EXPECT_EQ(p.rebalance->every, RebalancePeriod::days(10));
    // 600000 for the first strategy plus 400000 for the second.
    EXPECT_EQ(p.totalWeight(), 1'000'000);
    EXPECT_EQ(p.encoded(), kTwoStrategies);
}

TEST(PortfolioSpec, DefaultsAndWhatIsLeftOut) {
    PortfolioSpec p = PortfolioSpec::decoded(
        R"({"format":"qlm-portfolio","version":1,"mode":"shared","strategies":[{"script":"a.qlm","weight":1,"params":{}}],
            "rebalance":{"every":{"days":5,"note":"x"}}})");
    // The empty `params` and the unknown `note` inside `every` are dropped, a missing `band` is
    // written as 0, and a missing `sell` stays out. Keys here keep the order in which toJson adds
    // them, unlike the sorted keys of encoded().
    EXPECT_EQ(qm::core::dumpCompact(p.toJson()),
              R"({"format":"qlm-portfolio","version":1,"mode":"shared","strategies":[{"script":"a.qlm","weight":1}],)"
              R"("rebalance":{"every":{"days":5},"band":0}})");
    // A portfolio without strategies is valid. Its empty list is still written, whereas an absent
    // rebalance leaves no key behind.
    PortfolioSpec empty = PortfolioSpec::decoded(R"({"format":"qlm-portfolio","version":1,"mode":"shared","strategies":[]})");
    EXPECT_EQ(empty.totalWeight(), 0);
    EXPECT_FALSE(empty.rebalance);
    EXPECT_EQ(qm::core::dumpCompact(empty.toJson()), R"({"format":"qlm-portfolio","version":1,"mode":"shared","strategies":[]})");
}

TEST(PortfolioSpec, ReadingFailures) {
    // Ends inside an open object after a comma, so each text built on it must add `strategies` and
    // the closing brace.
    const std::string head = R"({"format":"qlm-portfolio","version":1,"mode":"shared",)";
    // The expected message starts with a dotted path to the problem, with list items counted from
    // 0. An unknown key is part of that path, as in `strategies.0.comment`, while a missing key is
    // reported at the object that lacks it, as in `strategies.0`.
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {head + R"("strategies":[],"comment":"")" + "}", "comment: unknown key `comment`"},
        {head + R"("strategies":[{"script":"a","weight":1,"comment":""}]})", "strategies.0.comment: unknown key `comment`"},
        {head + R"("strategies":[],"rebalance":{"every":"week","comment":1}})", "rebalance.comment: unknown key `comment`"},
        {head + R"("strategies":[],"rebalance":{"every":"Week"}})", "rebalance.every: no schedule `Week`"},
        {head + R"("strategies":[{"script":"a"}]})", "strategies.0: missing key `weight`"},
        {R"({"format":"qlm-portfolio","version":2,"mode":"shared","strategies":[]})",
         "not a version 1 portfolio (qlm-portfolio 2)"},
        {R"({"format":"qlm-portfolio","mode":"shared","strategies":[]})", "missing key `version`"},
    };
    for (const auto& c : cases) EXPECT_EQ(portfolioReadingError(c.text), c.error) << c.text;
    // A number for "every" is a type error, not an unknown schedule.
    std::string numberEvery = portfolioReadingError(head + R"("strategies":[],"rebalance":{"every":7}})");
    // Both checks are needed: the first alone would also pass on "(no error)", that is, if the
    // number were accepted.
    EXPECT_EQ(numberEvery.find("no schedule"), std::string::npos);
    EXPECT_NE(numberEvery, "(no error)");
}

TEST(PortfolioSpec, TotalWeightDoesNotWrap) {
    PortfolioSpec p;
    // Two weights of INT64_MAX would overflow a plain signed sum, which is undefined behaviour in
    // C++. The total has to stop at the largest value instead.
    p.strategies = {{"a", {}, INT64_MAX, {}}, {"b", {}, INT64_MAX, {}}};
    EXPECT_EQ(p.totalWeight(), INT64_MAX);
}

TEST(PortfolioFile, NamesAndPaths) {
    EXPECT_EQ((PortfolioFile{"Growth.qlmp", {}}.name()), "Growth");
    EXPECT_EQ((PortfolioFile{"a/b/Mix.qlmp", {}}.name()), "Mix");
    // A file called just `.qlmp` has an empty name. std::filesystem's stem() would give `.qlmp`
    // here, since it treats a leading dot as part of the name.
    EXPECT_EQ((PortfolioFile{".qlmp", {}}.name()), "");
    // The expected path starts from the portfolio's folder, not the project's. From `a/b/x.qlmp`
    // to `a/c/s.qlm` the shared `a` drops out, one `..` leaves `b`, and `c/s.qlm` follows.
    struct Case {
        const char* portfolio;
        const char* script;
        const char* path;
    } cases[] = {
        {"mix.qlmp", "trend.qlm", "trend.qlm"},
        {"mixes/a.qlmp", "scripts/trend.qlm", "../scripts/trend.qlm"},
        {"mixes/a.qlmp", "mixes/trend.qlm", "trend.qlm"},
        {"a/b/x.qlmp", "a/c/s.qlm", "../c/s.qlm"},
        {"a/x.qlmp", "a/b/s.qlm", "b/s.qlm"},
        {"a/x.qlmp", "a.qlm", "../a.qlm"},
    };
    // No file is created under this root, so the expected results must come from the paths alone.
    const fs::path root = "/proj";
    for (const auto& c : cases) {
        PortfolioFile pf{c.portfolio, root / c.portfolio};
        ScriptFile script{c.script, root / c.script};
        EXPECT_EQ(pf.path(script), c.path) << c.portfolio << " " << c.script;
        // The stored path finds the same script again.
        PortfolioSpec::Strategy strategy{pf.path(script), {}, 1, {}};
        // The unrelated script comes first in the list, so simply returning the first entry would
        // fail.
        EXPECT_EQ(pf.script(strategy, {ScriptFile{"other.qlm", root / "other.qlm"}, script}), script);
    }
    // From `mixes`, the stored path `../scripts/missing.qlm` leads to `scripts/missing.qlm`. The
    // list holds only another script of that folder, so the result is empty.
    PortfolioFile pf{"mixes/a.qlmp", root / "mixes/a.qlmp"};
    EXPECT_FALSE(pf.script(PortfolioSpec::Strategy{"../scripts/missing.qlm", {}, 1, {}},
                           {ScriptFile{"scripts/trend.qlm", root / "scripts/trend.qlm"}}));
    // An absolute path matches nothing, not even the very file it names.
    EXPECT_FALSE(pf.script(PortfolioSpec::Strategy{"/proj/scripts/trend.qlm", {}, 1, {}},
                           {ScriptFile{"scripts/trend.qlm", root / "scripts/trend.qlm"}}));
}

TEST(PortfolioFile, ReadAndWrite) {
    TempProject t;
    PortfolioFile pf{"mixes/Growth.qlmp", t.project.folder / "mixes" / "Growth.qlmp"};
    write(pf.url, R"({"format":"qlm-portfolio","version":2,"mode":"shared","strategies":[]})");
    // The message names the file without its folder and then carries the decoder's own text
    // unchanged.
    EXPECT_EQ(projectError([&] { pf.read(); }), "Growth.qlmp can\u2019t be read: not a version 1 portfolio (qlm-portfolio 2)");
    write(pf.url, "not json");
    // `rfind` with position 0 tests for a prefix. Only the beginning is fixed here, as the rest is
    // the JSON parser's wording.
    EXPECT_EQ(projectError([&] { pf.read(); }).rfind("Growth.qlmp can\u2019t be read: ", 0), 0u);
    PortfolioSpec spec = PortfolioSpec::decoded(kTwoStrategies);
    // Writing replaces the unreadable content already there, so a damaged file doesn't block
    // saving.
    pf.write(spec);
    EXPECT_EQ(qm::core::readFile(pf.url), kTwoStrategies);
    EXPECT_EQ(pf.read(), spec);
}

TEST(Project, PortfoliosAreListedLikeScripts) {
    TempProject t;
    const fs::path& f = t.project.folder;
    // The contents `{}` are no valid portfolio, so listing must not depend on decoding. A `runs`
    // folder is skipped at the top of the project but not below `scripts`.
    for (const char* p : {"a10.qlmp", "a9.qlmp", "B.qlmp", "scripts/runs/deep.qlmp", "runs/r/x.qlmp", "searches/s.qlmp",
                          "live/l.qlmp", ".hidden.qlmp", ".h/inside.qlmp", "upper.QLMP"})
        write(f / p, "{}");
    // A folder with the portfolio extension must not be listed as a file.
    fs::create_directories(f / "folder.qlmp");
    std::vector<std::string> paths;
    for (const auto& p : t.project.portfolios()) paths.push_back(p.relativePath);
    // Numbers sort by value, so `a9` precedes `a10`, and case is ignored, so `B` follows both.
    // Hidden entries and the upper-case extension are missing.
    EXPECT_EQ(paths, (std::vector<std::string>{"a9.qlmp", "a10.qlmp", "B.qlmp", "scripts/runs/deep.qlmp"}));
}

TEST(Project, CreateAndDuplicatePortfoliosNeverOverwrite) {
    TempProject t;
    const fs::path& f = t.project.folder;
    PortfolioSpec spec = PortfolioSpec::decoded(kTwoStrategies);
    // Takes the second name in advance: the first portfolio gets `untitled`, and the next must
    // skip 2 and become `untitled 3`.
    write(f / "untitled 2.qlmp", "keep");
    PortfolioFile first = t.project.createPortfolio(spec);
    EXPECT_EQ(first.relativePath, "untitled.qlmp");
    PortfolioFile third = t.project.createPortfolio(spec);
    EXPECT_EQ(third.relativePath, "untitled 3.qlmp");
    EXPECT_EQ(qm::core::readFile(f / "untitled 2.qlmp"), "keep");
    EXPECT_EQ(third.read(), spec);

    // Text that can't be decoded shows that duplicating copies the bytes rather than reading and
    // encoding the portfolio again.
    write(f / "mixes" / "Growth.qlmp", "not even json");
    write(f / "mixes" / "Growth copy.qlmp", "older copy");
    PortfolioFile growth{"mixes/Growth.qlmp", f / "mixes" / "Growth.qlmp"};
    PortfolioFile copy = t.project.duplicatePortfolio(growth);
    // `Growth copy` is taken, so the number starts at 2, and the copy stays in the original's
    // folder.
    EXPECT_EQ(copy.relativePath, "mixes/Growth copy 2.qlmp");
    EXPECT_EQ(copy.url, f / "mixes" / "Growth copy 2.qlmp");
    EXPECT_EQ(qm::core::readFile(copy.url), "not even json");
    EXPECT_EQ(qm::core::readFile(f / "mixes" / "Growth copy.qlmp"), "older copy");
}

TEST(Project, RenamePortfolio) {
    TempProject t;
    const fs::path& f = t.project.folder;
    write(f / "mixes" / "Growth.qlmp", "g");
    write(f / "mixes" / "Taken.qlmp", "t");
    PortfolioFile growth{"mixes/Growth.qlmp", f / "mixes" / "Growth.qlmp"};

    // Ordinary, no-break and other Unicode spaces and line breaks around the name go.
    for (const char* typed : {" Growth ", "\u00a0Growth\u00a0", "\u2007Growth.qlmp\u202f", "\u3000Growth\u2028"})
        EXPECT_EQ(t.project.renamePortfolio(growth, typed), growth) << typed;

    // Removing the extension leaves nothing, and this is reported as a missing name rather than as
    // a name starting with a dot.
    EXPECT_EQ(projectError([&] { t.project.renamePortfolio(growth, ".qlmp"); }), "A portfolio needs a name.");
    for (const char* bad : {"a/b", "a:b", ".hidden"})
        EXPECT_EQ(projectError([&] { t.project.renamePortfolio(growth, bad); }),
                  "A portfolio name can\u2019t contain \u201c/\u201d or \u201c:\u201d or start with \u201c.\u201d.")
            << bad;
    EXPECT_EQ(projectError([&] { t.project.renamePortfolio(growth, "Taken"); }),
              "A portfolio named \u201cTaken\u201d already exists here. Choose another name.");
    // The refused rename must leave the other portfolio's contents alone.
    EXPECT_EQ(qm::core::readFile(f / "mixes" / "Taken.qlmp"), "t");

    // The extension is removed whatever its case, and the surrounding spaces and line break go
    // too. The new file gets the lower-case extension and stays in `mixes`.
    PortfolioFile value = t.project.renamePortfolio(growth, "  Value.QLMP \n");
    EXPECT_EQ(value.relativePath, "mixes/Value.qlmp");
    EXPECT_EQ(value.url, f / "mixes" / "Value.qlmp");
    EXPECT_EQ(qm::core::readFile(value.url), "g");
    // `growth` still holds the old path, which must be gone, since renaming moves the file rather
    // than copying it.
    EXPECT_FALSE(fs::exists(growth.url));
}

TEST(Project, PortfolioRunsAreNamedAfterThePortfolio) {
    TempProject t;
    PortfolioFile pf{"mixes/Growth.qlmp", t.project.folder / "mixes" / "Growth.qlmp"};
    fs::path run = t.project.newRunFolder(pf, std::chrono::system_clock::now());
    // The parsed `script` field carries the portfolio's name, without folder or extension. The
    // portfolio file itself is never written in this test.
    EXPECT_EQ(Project::parseRunFolderName(run.filename().string())->script, "Growth");
    fs::path search = t.project.newSearchFolder(pf, std::chrono::system_clock::now());
    EXPECT_EQ(search.parent_path(), t.project.searchesFolder());
}
