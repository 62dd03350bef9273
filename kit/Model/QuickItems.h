#pragma once
// What Open Quickly can reach in a project window, and the jump to it: the scripts, portfolios,
// live accounts, runs and studies, the tabs of the shown run, the run history, the project's data
// and the headings of the language reference; the places visited before the current one first.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/assist/ReferenceTopic.h"
#include "core/study/StudyFolder.h"
#include "kit/History/RunDigest.h"
#include "kit/Model/RunFolderName.h"
#include "kit/Model/RunTab.h"
#include "kit/Model/SidebarItem.h"

namespace qm::kit {

class ProjectContents;
class ProjectData;
class ProjectFolders;
class ProjectLive;
class ProjectNavigation;
class ProjectScriptChecks;
class ProjectSelection;
class ProjectTabs;
class RunsViewState;

// What Open Quickly lists and where it goes: the project's lists and file, the scripts' checks (a
// scan is listed as one), the live accounts, the run and study folders (a run's number, a study
// read for its detail), the open data (its entry's name), the selection and the places visited,
// whether Open Quickly shows, the run tab and the Runs pane's folder.
struct QuickModels {
    ProjectContents& contents;
    ProjectScriptChecks& checks;
    ProjectLive& live;
    ProjectFolders& folders;
    ProjectData& data;
    ProjectSelection& selection;
    ProjectNavigation& navigation;
    ProjectTabs& tabs;
    RunsViewState& runsView;
};

struct QuickTarget {
    enum class Case { item, tab, help };
    Case kind = Case::item;
    SidebarItem item;
    RunTab tab = RunTab::overview;
    std::string topic, section, anchor;

    static QuickTarget to(SidebarItem i) { return {Case::item, std::move(i), RunTab::overview, {}, {}, {}}; }
    static QuickTarget toTab(RunTab t) { return {Case::tab, {}, t, {}, {}, {}}; }
    static QuickTarget toHelp(std::string topic, std::string section, std::string anchor) {
        return {Case::help, {}, RunTab::overview, std::move(topic), std::move(section), std::move(anchor)};
    }
    friend bool operator==(const QuickTarget& a, const QuickTarget& b) {
        if (a.kind != b.kind) return false;
        switch (a.kind) {
        case Case::item: return a.item == b.item;
        case Case::tab: return a.tab == b.tab;
        case Case::help: return a.topic == b.topic && a.section == b.section && a.anchor == b.anchor;
        }
        return false;
    }
};

struct QuickItem {
    QuickTarget target;
    std::string title;
    std::string detail;
    std::string systemImage;
};

namespace QuickItems {
// The candidates, recent places first, then the groups in order. `digests` and `studies` are keyed
// by folder name and may be partial: a run or study without an entry gets a shorter detail.
std::vector<QuickItem> build(const QuickModels& parts, const std::vector<core::ReferenceTopic>& help,
                             const std::map<std::string, RunDigest>& digests,
                             const std::map<std::string, core::StudyFolder>& studies);
// Closes Open Quickly and goes to the target; a help heading goes to `openHelp(topic, section, anchor)`.
void go(const QuickModels& parts, const QuickTarget& target,
        const std::function<void(const std::string&, const std::string&, const std::string&)>& openHelp);
// "Mar 5, 3:41 PM" in the user's locale.
std::string when(TimePoint at);
}  // namespace QuickItems

}  // namespace qm::kit
