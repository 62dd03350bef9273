// Each script's check on its own: a check stored, moved, copied and dropped with its announcement,
// the kind told from the check else from the header, and, against the real engine, a check asked
// for once, the scripts changed on disk checked again in order, and a reply dropped when a later
// check of the script was stored after its request.
#include <gtest/gtest.h>

#include <QObject>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Run/RunPanelMemory.h"
#include "support/ScratchDir.h"
#include "support/SpinUntil.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

const char* const strategyText =
    "language 1\nstrategy \"Trend\" {\n  universe stocks\n  enter long when close > sma(close, fast)\n"
    "  exit when close < sma(close, fast)\n  param fast = 20 in 5..50 step 5\n}\n";
const char* const scanText =
    "language 1\nscan \"Low\" {\n  universe stocks\n  filter close < sma(close, 20)\n  rank by close\n}\n";

core::ScriptCheck checkNamed(const std::string& strategy, std::optional<core::ScriptKind> kind = std::nullopt) {
    core::ScriptCheck check;
    check.ok = true;
    check.strategy = strategy;
    check.kind = kind;
    return check;
}

// The checks of a project folder's scripts, with the editor's link, the run panel's memory and the
// sources the checks read, and the announcements they made.
struct Checks {
    test::ScratchDir dir{"script-checks"};
    fs::path root = dir / "P";
    EngineClient engine{QString(QM_QLM_PATH), QString::fromStdString((dir / "engine.log").string())};
    std::shared_ptr<ScriptEditorLink> editorLink;
    RunPanelMemory runPanel;
    std::set<std::string> unreadable;  // relative paths whose source throws
    int announced = 0;
    ProjectScriptChecks checks{engine, ProjectScriptChecks::Reads{editorLink, runPanel},
                               ProjectScriptChecks::Asks{[this](const ScriptFile& s) { return source(s); }}};

    Checks() {
        fs::create_directories(root);
        QObject::connect(&checks, &ProjectScriptChecks::changed, [this](const QString& member) {
            EXPECT_EQ(member, QStringLiteral("checks"));
            ++announced;
        });
    }
    ~Checks() {
        auto down = engine.shutdown();
        test::spinUntil([&] { return down.isFinished(); }, 10000);
    }

    ScriptFile write(const std::string& relativePath, const std::string& text) {
        std::ofstream(root / relativePath, std::ios::binary) << text;
        return ScriptFile{relativePath, root / relativePath};
    }
    std::string source(const ScriptFile& script) const {
        if (unreadable.count(script.relativePath)) throw std::runtime_error("unreadable");
        std::ifstream in(script.url, std::ios::binary);
        if (!in) throw std::runtime_error("missing");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::map<std::string, std::string> strategies() const {
        std::map<std::string, std::string> out;
        for (const auto& [path, check] : checks.checks()) out[path] = check.strategy.value_or("");
        return out;
    }
};

TEST(ProjectScriptChecks, EditsMoveCopyAndDropChecksAndAnnounceOnlyChanges) {
    using Map = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        std::function<void(ProjectScriptChecks&)> edit;
        Map after;
        int announcements;
    };
    const std::vector<Case> cases{
        {"move a held check", [](ProjectScriptChecks& c) { c.moveCheck("a.qlm", "c.qlm"); }, {{"b.qlm", "B"}, {"c.qlm", "A"}}, 1},
        {"move onto a held one", [](ProjectScriptChecks& c) { c.moveCheck("a.qlm", "b.qlm"); }, {{"b.qlm", "A"}}, 1},
        {"move a path without one", [](ProjectScriptChecks& c) { c.moveCheck("x.qlm", "a.qlm"); }, {{"a.qlm", "A"}, {"b.qlm", "B"}}, 0},
        {"copy a held check", [](ProjectScriptChecks& c) { c.copyCheck("a.qlm", "c.qlm"); },
         {{"a.qlm", "A"}, {"b.qlm", "B"}, {"c.qlm", "A"}}, 1},
        {"copy none over a held one", [](ProjectScriptChecks& c) { c.copyCheck("x.qlm", "b.qlm"); }, {{"a.qlm", "A"}}, 1},
        {"copy none onto none", [](ProjectScriptChecks& c) { c.copyCheck("x.qlm", "y.qlm"); }, {{"a.qlm", "A"}, {"b.qlm", "B"}}, 0},
        {"forget a held check", [](ProjectScriptChecks& c) { c.forgetCheck("b.qlm"); }, {{"a.qlm", "A"}}, 1},
        {"forget a path without one", [](ProjectScriptChecks& c) { c.forgetCheck("x.qlm"); }, {{"a.qlm", "A"}, {"b.qlm", "B"}}, 0},
        {"set a check anew", [](ProjectScriptChecks& c) { c.setCheck("a.qlm", checkNamed("A2")); }, {{"a.qlm", "A2"}, {"b.qlm", "B"}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Checks f;
        f.checks.setCheck("a.qlm", checkNamed("A"));
        f.checks.setCheck("b.qlm", checkNamed("B"));
        EXPECT_EQ(f.announced, 2);
        f.announced = 0;
        c.edit(f.checks);
        EXPECT_EQ(f.strategies(), c.after);
        EXPECT_EQ(f.announced, c.announcements);
    }
}

TEST(ProjectScriptChecks, AStoredCheckWithParametersIsTheRunPanelsLastGood) {
    Checks f;
    core::ScriptCheck withParams = checkNamed("P");
    withParams.params = std::vector<core::ParamInfo>{};
    f.checks.setCheck("p.qlm", withParams);
    f.checks.setCheck("n.qlm", checkNamed("N"));
    ASSERT_NE(f.runPanel.goodCheck("p.qlm"), nullptr);
    EXPECT_EQ(*f.runPanel.goodCheck("p.qlm"), withParams);
    EXPECT_EQ(f.runPanel.goodCheck("n.qlm"), nullptr);
}

TEST(ProjectScriptChecks, TheKindIsTheChecksElseTheHeaders) {
    Checks f;
    const ScriptFile scan = f.write("finder.qlm", scanText);
    const ScriptFile plain = f.write("plain.qlm", strategyText);
    EXPECT_EQ(f.checks.kind(scan), core::ScriptKind::scan);
    EXPECT_EQ(f.checks.kind(plain), core::ScriptKind::strategy);
    // A check naming a kind outweighs the header; one naming none leaves the header to tell.
    f.checks.setCheck(scan.relativePath, checkNamed("S", core::ScriptKind::strategy));
    EXPECT_EQ(f.checks.kind(scan), core::ScriptKind::strategy);
    f.checks.setCheck(scan.relativePath, checkNamed("S"));
    EXPECT_EQ(f.checks.kind(scan), core::ScriptKind::scan);
    // The check follows a rename, and so does the kind it names.
    f.checks.setCheck(plain.relativePath, checkNamed("P", core::ScriptKind::scan));
    const ScriptFile renamed = f.write("renamed.qlm", strategyText);
    f.checks.moveCheck(plain.relativePath, renamed.relativePath);
    EXPECT_EQ(f.checks.kind(renamed), core::ScriptKind::scan);
    // Neither a check nor a readable text: no kind.
    const ScriptFile lost = f.write("lost.qlm", scanText);
    f.unreadable.insert(lost.relativePath);
    EXPECT_EQ(f.checks.kind(lost), std::nullopt);
}

TEST(ProjectScriptChecks, EnsureCheckAsksTheEngineOnceAndNotForAnUnreadableScript) {
    Checks f;
    const ScriptFile trend = f.write("trend.qlm", strategyText);
    auto asked = f.checks.ensureCheck(trend);
    ASSERT_TRUE(test::spinUntil([&] { return asked.isFinished(); }, 60000));
    ASSERT_EQ(f.checks.checks().count(trend.relativePath), 1u);
    const core::ScriptCheck answer = f.checks.checks().at(trend.relativePath);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.strategy, std::optional<std::string>("Trend"));
    EXPECT_EQ(answer.kind, core::ScriptKind::strategy);
    EXPECT_EQ(f.announced, 1);

    // Held: done at once, nothing asked or announced.
    core::ScriptCheck editors = checkNamed("From the editor");
    f.checks.setCheck(trend.relativePath, editors);
    f.announced = 0;
    EXPECT_TRUE(f.checks.ensureCheck(trend).isFinished());
    test::spinFor(200);
    EXPECT_EQ(f.checks.checks().at(trend.relativePath).strategy, editors.strategy);
    EXPECT_EQ(f.announced, 0);

    const ScriptFile lost = f.write("lost.qlm", strategyText);
    f.unreadable.insert(lost.relativePath);
    EXPECT_TRUE(f.checks.ensureCheck(lost).isFinished());
    EXPECT_EQ(f.checks.checks().count(lost.relativePath), 0u);

    // A check stored while the request is out wins over its reply.
    const ScriptFile other = f.write("other.qlm", strategyText);
    auto racing = f.checks.ensureCheck(other);
    f.checks.setCheck(other.relativePath, editors);
    ASSERT_TRUE(test::spinUntil([&] { return racing.isFinished(); }, 60000));
    EXPECT_EQ(f.checks.checks().at(other.relativePath).strategy, editors.strategy);
}

TEST(ProjectScriptChecks, RecheckAsksAgainInOrderLeavingTheEditorsScriptToTheEditor) {
    Checks f;
    const ScriptFile unchecked = f.write("unchecked.qlm", strategyText);
    const ScriptFile shown = f.write("shown.qlm", strategyText);
    const ScriptFile raced = f.write("raced.qlm", strategyText);
    const ScriptFile last = f.write("last.qlm", strategyText);
    int diskChecks = 0;
    f.editorLink = std::make_shared<ScriptEditorLink>();
    f.editorLink->script = [&] { return shown.relativePath; };
    f.editorLink->checkDisk = [&] { ++diskChecks; };
    const core::ScriptCheck stale = checkNamed("Stale");
    for (const auto& s : {shown, raced, last}) f.checks.setCheck(s.relativePath, stale);

    f.checks.recheck({unchecked, shown, raced, last});
    // The first request is out: a check the editor stores now outlasts its reply.
    const core::ScriptCheck editors = checkNamed("From the editor");
    f.checks.setCheck(raced.relativePath, editors);
    EXPECT_EQ(diskChecks, 1);
    // One script at a time in the given order: once the last one's check is in, every reply is.
    ASSERT_TRUE(test::spinUntil([&] { return f.checks.checks().at(last.relativePath) != stale; }, 60000));
    EXPECT_EQ(f.checks.checks().at(last.relativePath).strategy, std::optional<std::string>("Trend"));
    EXPECT_EQ(f.checks.checks().at(raced.relativePath).strategy, editors.strategy);
    EXPECT_EQ(f.checks.checks().at(shown.relativePath).strategy, stale.strategy);
    EXPECT_EQ(f.checks.checks().count(unchecked.relativePath), 0u);
}

}  // namespace
