// Next and previous issue across the project's scripts, checked by the real engine as the search
// passes them.
#include "EditorFlowsSupport.h"
#include "core/io/Files.h"
#include "kit/Editor/IssueJumps.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectTabs.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

class IssueJumpsTest : public ProjectFlowTest {
protected:
    // Two wrong names in a script: one on the line after its opening brace, one on the line
    // before its closing brace; answers their one-based lines.
    static std::pair<int64_t, int64_t> breakScript(const ScriptFile& s) {
        std::string text = core::readFile(s.url);
        const size_t open = text.find("{\n") + 2;
        text.insert(open, "  bad_a    clsoe + 1\n");
        const size_t close = text.rfind("}");
        text.insert(close, "  bad_b    smaa(close, 3)\n");
        core::writeFileAtomically(s.url, text);
        const auto lineOf = [&](const std::string& piece) {
            return int64_t(std::count(text.begin(), text.begin() + int64_t(text.find(piece)), '\n')) + 1;
        };
        return {lineOf("bad_a"), lineOf("bad_b")};
    }
    // Runs the search and waits for the request it makes (none within the wait: nullopt).
    static std::optional<RevealRequest> jumped(ProjectModel& m, const std::optional<std::string>& from, bool forward) {
        m.navigation().setRevealRequest(std::nullopt);
        IssueJumps::jumpToScript(issueJumpModels(m), from, forward);
        spinUntil([&] { return m.navigation().revealRequest().has_value(); }, 20000);
        return m.navigation().revealRequest();
    }
};

}  // namespace

TEST_F(IssueJumpsTest, TheSearchGoesToTheNextScriptWithIssuesInListOrderAndWraps) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    std::vector<ScriptFile> scripts = m.scripts();
    ASSERT_GE(scripts.size(), 3u);
    const ScriptFile second = scripts[1], last = scripts.back();
    const auto secondLines = breakScript(second);
    const auto lastLines = breakScript(last);
    EXPECT_TRUE(IssueJumps::hasIssues(issueJumpModels(m))) << "scripts never checked may have issues";

    // From nowhere, forward starts at the first script: the second is the first with issues.
    auto r = jumped(m, std::nullopt, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->script, second.relativePath);
    EXPECT_EQ(r->line, secondLines.first);
    EXPECT_TRUE(r->explains);
    EXPECT_EQ(m.selectedScript()->relativePath, second.relativePath);
    EXPECT_FALSE(m.tabs().editorHidden());
    // The scripts before it were checked on the way, one at a time.
    EXPECT_TRUE(m.scriptChecks().checks().count(scripts[0].relativePath));
    // From it, forward goes on to the last script; from the last it wraps to the second.
    r = jumped(m, second.relativePath, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->script, last.relativePath);
    EXPECT_EQ(r->line, lastLines.first);
    r = jumped(m, last.relativePath, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->script, second.relativePath);
    // Backward lands on the previous script's last issue; from nowhere it starts at the last.
    r = jumped(m, second.relativePath, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->script, last.relativePath);
    EXPECT_EQ(r->line, lastLines.second);
    r = jumped(m, std::nullopt, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->script, last.relativePath);
    EXPECT_EQ(r->line, lastLines.second);
    // The only script with issues, searched from itself, wraps to its own first issue.
    core::writeFileAtomically(last.url, core::readFile(scripts[0].url));
    m.scriptChecks().setCheck(last.relativePath, core::ScriptCheck{});
    r = jumped(m, second.relativePath, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->script, second.relativePath);
    EXPECT_EQ(r->line, secondLines.first);
}

TEST_F(IssueJumpsTest, TheCommandsAreOffWhenEveryCheckedScriptIsClean) {
    ProjectModel& m = openSample(freshFolder());
    ASSERT_FALSE(m.scripts().empty());
    EXPECT_TRUE(IssueJumps::hasIssues(issueJumpModels(m)));
    for (const auto& s : m.scripts()) {
        auto f = m.scriptChecks().ensureCheck(s);
        ASSERT_TRUE(spinUntil([&] { return f.isFinished(); }, 20000));
    }
    ASSERT_EQ(m.scriptChecks().checks().size(), m.scripts().size());
    EXPECT_FALSE(IssueJumps::hasIssues(issueJumpModels(m))) << "the sample's scripts check clean";
    // Searching changes nothing then.
    EXPECT_FALSE(jumped(m, std::nullopt, true));
    // One diagnostic anywhere turns them on.
    core::ScriptCheck failing;
    failing.diagnostics.push_back(core::Diagnostic{core::Severity::warning, "W", "w", core::Span{0, 1, 1, 1}});
    m.scriptChecks().setCheck(m.scripts().front().relativePath, failing);
    EXPECT_TRUE(IssueJumps::hasIssues(issueJumpModels(m)));
}

TEST_F(IssueJumpsTest, AnEditorWithAnIssueThatWayKeepsTheJumpAndOneWithoutPassesItOn) {
    ProjectModel& m = openSample(freshFolder());
    std::vector<ScriptFile> scripts = m.scripts();
    const ScriptFile other = scripts.front();
    const auto otherLines = breakScript(other);
    ScriptEditor e(script(m, "rsi2_pullback"), editorModels(m));
    e.saveDelay = std::chrono::hours(1);
    PlainSurface s;
    s.editor = &e;
    e.attach(&s);
    ASSERT_TRUE(spinUntil([&] { return e.check().has_value(); }));
    s.type(s.content.indexOf("close > trend"), "clsoe + ");
    ASSERT_TRUE(spinUntil([&] { return e.issues().size() == 1 && e.text() == s.content; }));
    int beeps = 0;
    e.beep = [&] { ++beeps; };
    // Before the issue: the editor takes the jump.
    s.select({0, 0});
    m.navigation().setRevealRequest(std::nullopt);
    IssueJumps::jump(issueJumpModels(m), &e, true);
    EXPECT_EQ(s.content.mid(s.sel.location, s.sel.length), "clsoe");
    // After its only issue: the next script with issues (the first, wrapping round) is opened.
    IssueJumps::jump(issueJumpModels(m), &e, true);
    ASSERT_TRUE(spinUntil([&] { return m.navigation().revealRequest().has_value(); }, 20000));
    EXPECT_EQ(m.navigation().revealRequest()->script, other.relativePath);
    EXPECT_EQ(m.navigation().revealRequest()->line, otherLines.first);
    // Issues of an older text: a beep, and the jump goes no further.
    m.navigation().setRevealRequest(std::nullopt);
    s.type(0, " ");
    IssueJumps::jump(issueJumpModels(m), &e, true);
    EXPECT_EQ(beeps, 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(m.navigation().revealRequest());
    e.close();
}
