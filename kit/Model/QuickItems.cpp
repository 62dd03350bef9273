/*
 * Builds the entries of the quick-open list and carries out the one chosen. The list is put
 * together from the project's models in a fixed order, from scripts through runs and searches to
 * help headings, and places visited before are then moved to the front. Each entry carries a
 * target, either a sidebar item, a run tab or a help heading, and choosing it turns that target
 * into changes on the selection, tab and navigation models or a call to the help callback.
 */
#include "kit/Design/DateText.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/QuickItems.h"

#include <QDateTime>
#include <QLocale>

#include "kit/Design/Format.h"
#include "kit/Editor/ReferenceModel.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectNavigation.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/History/RunsViewState.h"

namespace qm::kit {

namespace {

// Empty parts leave no stray separator: "Run 3", "" and "CAGR +8.1%" give "Run 3 · CAGR +8.1%".
std::string quickJoined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += " \u00b7 ";
        out += p;
    }
    return out;
}

}  // namespace

namespace QuickItems {

std::string when(TimePoint at) {
    return DateText::compact(at);
}

std::vector<QuickItem> build(const QuickModels& m, const std::vector<core::ReferenceTopic>& help,
                             const std::map<std::string, RunDigest>& digests,
                             const std::map<std::string, core::StudyFolder>& studies) {
    std::vector<QuickItem> items;
    for (const auto& s : m.contents.scripts()) {
        // A scan is a script of another kind, so it keeps a script target and differs only in its
        // label and symbol.
        const bool scan = m.checks.kind(s) == core::ScriptKind::scan;
        items.push_back({QuickTarget::to(SidebarItem::script(s.relativePath)), s.name(),
                         (scan ? "Scan \u00b7 " : "Script \u00b7 ") + s.relativePath,
                         scan ? "line.3.horizontal.decrease.circle" : "doc.text"});
    }
    for (const auto& p : m.contents.portfolios())
        items.push_back({QuickTarget::to(SidebarItem::portfolio(p.relativePath)), p.name(), "Portfolio \u00b7 " + p.relativePath,
                         "square.stack.3d.up"});
    for (const auto& l : m.live.liveAccounts())
        items.push_back({QuickTarget::to(SidebarItem::live(l.id())), l.name, "Live account", "dot.radiowaves.left.and.right"});
    for (const auto& r : m.contents.runs()) {
        std::vector<std::string> parts{"Run " + std::to_string(m.folders.runNumber(r))};
        // Digests come from a separate map that may lack this run. The entry is then made from the
        // run's number and date alone, and the CAGR further needs metrics that hold one.
        if (auto d = digests.find(r.id()); d != digests.end()) {
            parts.push_back(d->second.paramsText());
            if (d->second.metrics && d->second.metrics->cagr)
                parts.push_back("CAGR " + Format::signedPercent(d->second.metrics->cagr, 1));
        }
        if (r.created) parts.push_back(when(*r.created));
        // The title is the script's name, which many runs can share, so the number, parameters and
        // date in the subtitle tell them apart.
        items.push_back({QuickTarget::to(SidebarItem::run(r.id())), r.script, quickJoined(parts),
                         m.contents.portfolioRunIDs().count(r.id()) ? "square.stack.3d.up" : "chart.xyaxis.line"});
    }
    for (const auto& s : m.contents.searches()) {
        std::string kind = "Search", symbol = "square.grid.3x3";
        // Without a study folder the entry stays a plain "Search" with the grid symbol. A
        // walk-forward study shows its number of folds, any other search its number of trials and
        // a symbol for its method.
        if (auto f = studies.find(s.id()); f != studies.end()) {
            if (const auto* w = f->second.walkForward()) {
                kind = "Walk-forward, " + std::to_string(w->folds.size()) + " folds";
                symbol = "calendar.day.timeline.right";
            } else if (const auto* q = f->second.search()) {
                kind = "Search, " + QLocale().toString(qlonglong(q->trials.size())).toStdString() + " trials";
                using K = core::SearchMethod::Kind;
                const K k = q->spec.method.kind;
                symbol = k == K::random ? "dice" : k == K::genetic ? "arrow.triangle.branch" : k == K::cmaes ? "scope" : "square.grid.3x3";
            }
        }
        items.push_back({QuickTarget::to(SidebarItem::search(s.id())), s.script,
                         quickJoined({kind, s.created ? when(*s.created) : std::string()}), symbol});
    }
    // Run tabs are offered only while a run is selected, since they switch the view of that run.
    if (auto run = m.selection.selectedRun()) {
        for (auto tab : RunTabInfo::allCases)
            items.push_back({QuickTarget::toTab(tab), RunTabInfo::title(tab),
                             "Tab of " + run->script + "\u2019s run \u00b7 Ctrl+" + std::to_string(RunTabInfo::rawValue(tab)),
                             RunTabInfo::symbol(tab)});
    }
    items.push_back({QuickTarget::to(SidebarItem::history()), "Runs", "Every run, to compare and tag \u00b7 Ctrl+Alt+2",
                     "clock.arrow.circlepath"});
    // The library entry's name is preferred, then the data name in the project file, then the
    // plain word "Data".
    const std::string dataName = m.data.dataEntry() ? m.data.dataEntry()->name : m.contents.file().data.value_or("Data");
    items.push_back({QuickTarget::to(SidebarItem::data()), dataName, "The project\u2019s data", "cylinder.split.1x2"});
    // Help headings go in last, so they follow the project's own entries unless a visit moves one
    // of those forward.
    for (const auto& h : HelpHeading::distinct(HelpHeading::all(help)))
        items.push_back({QuickTarget::toHelp(h.topic, h.section, h.anchor), h.title, "Help \u00b7 " + h.place, "book"});

    // The places visited before the current one come first, most recent first.
    const auto& visited = m.navigation.visited();
    const auto& selection = m.selection.selection();
    std::vector<QuickItem> front, back;
    std::vector<std::pair<size_t, size_t>> ranked;  // rank, index
    // Sorts the entries into visited and other ones. Only sidebar items can have a rank, so tabs
    // and help headings stay in the back part in the order they were built.
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& t = items[i].target;
        std::optional<size_t> rank;
        // The search stops at the first match, so a place that was visited more than once ranks by
        // its lowest position.
        if (t.kind == QuickTarget::Case::item)
            for (size_t v = 0; v < visited.size() && !rank; ++v)
                if (visited[v] == t.item) rank = v;
        // The current place isn't moved forward, as choosing it would lead nowhere new. With
        // entries A, B, C and D, visits D, B and D selected, B has rank 1 and goes first, followed
        // by A, C and D.
        const bool current = selection && t.kind == QuickTarget::Case::item && t.item == *selection;
        if (rank && !current) ranked.push_back({*rank, i});
        else back.push_back(items[i]);
    }
    // Pairs compare by rank and then by index, so the index only settles equal ranks.
    std::stable_sort(ranked.begin(), ranked.end());
    for (const auto& [rank, i] : ranked) front.push_back(items[i]);
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

void go(const QuickModels& m, const QuickTarget& target,
        const std::function<void(const std::string&, const std::string&, const std::string&)>& openHelp) {
    // The list is closed first, whatever the target turns out to be.
    m.navigation.setShowsOpenQuickly(false);
    switch (target.kind) {
    case QuickTarget::Case::item:
        // The history entry promises every run, so the runs view is set back to the folder of all
        // runs before history is selected; a folder chosen earlier would otherwise still narrow
        // it.
        if (target.item.kind == SidebarItem::Case::history) {
            m.runsView.setFolder(LibraryFolder::all());
            m.selection.setSelection(SidebarItem::history());
            return;
        }
        m.selection.setSelection(target.item);
        // A run tab that fills the view gives way to the overview when a script is picked. Other
        // tabs are kept, and so is the tab when the item is not a script.
        if (target.item.kind == SidebarItem::Case::script && RunTabInfo::fillsView(m.tabs.runTab()))
            m.tabs.setRunTab(RunTab::overview);
        return;
    case QuickTarget::Case::tab: m.tabs.setRunTab(target.tab); return;
    case QuickTarget::Case::help:
        // The help callback may be unset, in which case choosing a heading just closes the list.
        if (openHelp) openHelp(target.topic, target.section, target.anchor);
        return;
    }
}

}  // namespace QuickItems

}  // namespace qm::kit
