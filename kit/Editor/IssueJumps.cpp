/*
 * Finds the next or previous script with a diagnostic and asks the window to reveal it. A jump
 * first offers the request to the visible editor; when that declines, the scripts are put in a
 * circular order and handed to a search object on the heap. The search waits for one check at a
 * time without blocking, selects the script of the first hit and deletes itself, whether it found
 * something or ran out of candidates.
 */
#include "kit/Editor/IssueJumps.h"

#include <QFutureWatcher>
#include <QPointer>
#include <algorithm>
#include <memory>
#include <vector>

#include "kit/Editor/ScriptEditor.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectNavigation.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::kit {

namespace {

// One search across the scripts: waits for each candidate's check in turn, then reveals.
class ScriptIssueSearch : public QObject {
public:
    // Owned by the checks model, so a search still waiting goes away with it.
    ScriptIssueSearch(const IssueJumpModels& project, std::vector<ScriptFile> candidates, bool forward)
        : QObject(&project.scriptChecks), project_(project), candidates_(std::move(candidates)), forward_(forward) {}

    void next() {
        if (index_ >= candidates_.size()) {
            deleteLater();
            return;
        }
        auto* watcher = new QFutureWatcher<void>(this);
        // Connected before setFuture, so a check that has already finished is still noticed. One
        // watcher waits at a time, so index_ still names the script it was made for.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            watcher->deleteLater();
            if (!revealed(candidates_[index_])) {
                ++index_;
                next();
            } else {
                deleteLater();
            }
        });
        watcher->setFuture(project_.scriptChecks.ensureCheck(candidates_[index_]));
    }

private:
    // The candidate's first (last) diagnostic by place, read afresh; false when it has none.
    bool revealed(const ScriptFile& script) {
        auto check = project_.scriptChecks.checks().find(script.relativePath);
        if (check == project_.scriptChecks.checks().end() || check->second.diagnostics.empty()) return false;
        // A copy, so sorting leaves the stored check in its own order.
        std::vector<core::Diagnostic> sorted = check->second.diagnostics;
        std::stable_sort(sorted.begin(), sorted.end(), [](const core::Diagnostic& a, const core::Diagnostic& b) {
            return std::pair(a.span.line, a.span.col) < std::pair(b.span.line, b.span.col);
        });
        const core::Diagnostic& d = forward_ ? sorted.front() : sorted.back();
        project_.selection.setSelection(SidebarItem::script(script.relativePath));
        project_.tabs.setEditorHidden(false);
        project_.navigation.setRevealRequest(RevealRequest{script.relativePath, d.span.line, d.span.col, true});
        return true;
    }

    // Holds references, so the models must outlive the search.
    const IssueJumpModels project_;
    std::vector<ScriptFile> candidates_;
    bool forward_;
    size_t index_ = 0;
};

}  // namespace

bool IssueJumps::hasIssues(const IssueJumpModels& project) {
    for (const auto& s : project.contents.scripts()) {
        auto check = project.scriptChecks.checks().find(s.relativePath);
        if (check == project.scriptChecks.checks().end() || !check->second.diagnostics.empty()) return true;
    }
    return false;
}

void IssueJumps::jump(const IssueJumpModels& project, ScriptEditor* shown, bool forward) {
    if (shown && !shown->isClosed() && shown->jumpToIssue(forward)) return;
    std::optional<std::string> current;
    if (shown && !shown->isClosed()) current = shown->script().relativePath;
    else if (auto selected = project.selection.selectedScript()) current = selected->relativePath;
    jumpToScript(project, current, forward);
}

void IssueJumps::jumpToScript(const IssueJumpModels& project, const std::optional<std::string>& current, bool forward) {
    const std::vector<ScriptFile> scripts = project.contents.scripts();
    const size_t count = scripts.size();
    if (count == 0) return;
    // Without a current script the start sits one step before the wanted first candidate: of 3
    // scripts, forward starts at 2 and tries 0 first, backward starts at 0 and tries 2 first.
    size_t start = forward ? count - 1 : 0;
    if (current)
        for (size_t i = 0; i < count; ++i)
            if (scripts[i].relativePath == *current) start = i;
    std::vector<ScriptFile> candidates;
    candidates.reserve(count);
    // With 4 scripts and start 1, forward gives 2, 3, 0, 1 and backward 0, 3, 2, 1. Adding count
    // before subtracting keeps the unsigned index from wrapping.
    for (size_t n = 1; n <= count; ++n)
        candidates.push_back(scripts[forward ? (start + n) % count : (start + count - n % count) % count]);
    (new ScriptIssueSearch(project, std::move(candidates), forward))->next();
}

}  // namespace qm::kit
