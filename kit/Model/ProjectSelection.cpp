// A project window's selection and what derives from it: the owner of the item shown, the
// script, portfolio, run and study it shows, and the owner's runs and studies.
#include "kit/Model/ProjectSelection.h"

#include "kit/Run/PreviewState.h"

namespace qm::kit {

// The lists, the set of portfolio run IDs and the preview state are held by reference, so they
// must outlive this object. Nothing derived from them is cached: the getters walk them again on
// every call and hand back copies.
ProjectSelection::ProjectSelection(const Reads& reads, Asks asks, QObject* parent)
    : ObservedModel(parent),
      scripts_(reads.scripts),
      portfolios_(reads.portfolios),
      runs_(reads.runs),
      searches_(reads.searches),
      portfolioRunIDs_(reads.portfolioRunIDs),
      previews_(reads.previews),
      scriptKind(std::move(asks.kind)),
      afterSelection(std::move(asks.afterSelection)) {}

void ProjectSelection::setSelection(std::optional<SidebarItem> item) {
    if (item == selection_) {
        selection_ = std::move(item);
        return;
    }
    // The item is stored before anyone is told, so an observer or afterSelection that asks for the
    // owner, script or run gets those of the new item.
    selection_ = std::move(item);
    notify("selection");
    afterSelection(selection_);
}

// ---- Derived values ----

std::optional<std::string> ProjectSelection::ownerName() const {
    if (!selection_) return std::nullopt;
    const auto& p = selection_->payload;
    // What the payload means depends on the kind: a relative path for a script or portfolio, an id
    // for a run or study. An item whose file or entry has left the lists has no owner, and the
    // kinds not listed here have none either.
    switch (selection_->kind) {
        case SidebarItem::Case::script:
            for (const auto& s : scripts_)
                if (sameText(s.relativePath, p)) return s.name();
            return std::nullopt;
        case SidebarItem::Case::portfolio:
            for (const auto& f : portfolios_)
                if (sameText(f.relativePath, p)) return f.name();
            return std::nullopt;
        // A run or study carries its owner's name in its script field, and selectedPortfolio looks
        // a portfolio up by that same name.
        case SidebarItem::Case::run:
            for (const auto& r : runs_)
                if (sameText(r.id(), p)) return r.script;
            return std::nullopt;
        case SidebarItem::Case::search:
            for (const auto& s : searches_)
                if (sameText(s.id(), p)) return s.script;
            return std::nullopt;
        default: return std::nullopt;
    }
}

std::optional<ScriptFile> ProjectSelection::selectedScript() const {
    if (!selection_) return std::nullopt;
    const auto& p = selection_->payload;
    auto byName = [this](const std::optional<std::string>& name) -> std::optional<ScriptFile> {
        if (!name) return std::nullopt;
        for (const auto& s : scripts_)
            if (s.name() == *name) return s;
        return std::nullopt;
    };
    switch (selection_->kind) {
        case SidebarItem::Case::script:
            for (const auto& s : scripts_)
                if (sameText(s.relativePath, p)) return s;
            return std::nullopt;
        case SidebarItem::Case::run:
            // The ID set decides whose run this is before any name is compared, so a portfolio's
            // run is not credited to a script that happens to share the portfolio's name.
            if (portfolioRunIDs_.count(p)) return std::nullopt;
            return byName(ownerName());
        // Studies have no ID set to consult here, so a script bearing the owner's name is taken as
        // the owner.
        case SidebarItem::Case::search: return byName(ownerName());
        default: return std::nullopt;
    }
}

std::optional<PortfolioFile> ProjectSelection::selectedPortfolio() const {
    if (!selection_) return std::nullopt;
    const auto& p = selection_->payload;
    auto byName = [this](const std::optional<std::string>& name) -> std::optional<PortfolioFile> {
        if (!name) return std::nullopt;
        for (const auto& f : portfolios_)
            if (f.name() == *name) return f;
        return std::nullopt;
    };
    switch (selection_->kind) {
        case SidebarItem::Case::portfolio:
            for (const auto& f : portfolios_)
                if (sameText(f.relativePath, p)) return f;
            return std::nullopt;
        case SidebarItem::Case::run:
            if (!portfolioRunIDs_.count(p)) return std::nullopt;
            return byName(ownerName());
        case SidebarItem::Case::search: {
            auto owner = ownerName();
            if (!owner) return std::nullopt;
            // A script of the same name wins. With a script and a portfolio both called Trend, a
            // study of Trend gives the script from selectedScript and nothing here, so the two
            // getters don't both answer for one study.
            for (const auto& s : scripts_)
                if (s.name() == *owner) return std::nullopt;
            return byName(owner);
        }
        default: return std::nullopt;
    }
}

// Works down from the most specific answer: the selected run itself, then what was chosen for the
// owner, then the owner's first run. Each step either returns or falls through, so their order is
// the rule of precedence.
std::optional<RunEntry> ProjectSelection::selectedRun() const {
    if (!selection_) return std::nullopt;
    const auto kind = selection_->kind;
    if (kind == SidebarItem::Case::run) {
        for (const auto& r : runs_)
            if (sameText(r.id(), selection_->payload)) return r;
        return std::nullopt;
    }
    if (kind != SidebarItem::Case::script && kind != SidebarItem::Case::portfolio) return std::nullopt;
    const auto owner = ownerName();
    std::optional<ResultsItem> chosen;
    if (owner) {
        auto it = chosenResults_.find(*owner);
        if (it != chosenResults_.end()) chosen = it->second;
    }
    // A chosen run that is no longer in the list does not end the search: if run A was chosen and
    // has since gone, the code goes on to the fallbacks below.
    if (chosen && chosen->kind == ResultsItem::Case::run) {
        for (const auto& r : runs_)
            if (sameText(r.id(), chosen->payload)) return r;
    }
    // A chosen study hides the run only while it is still listed, and selectedSearch then returns
    // that study. Once it has gone, the owner shows a run again.
    if (chosen && chosen->kind == ResultsItem::Case::search) {
        for (const auto& s : searches_)
            if (sameText(s.id(), chosen->payload)) return std::nullopt;
    }
    if (chosen && chosen->kind == ResultsItem::Case::scan) return std::nullopt;
    // A script that scans shows no run by default. The test comes after the chosen run, so a run
    // picked explicitly is still shown for such a script.
    if (auto script = selectedScript()) {
        if (scriptKind(*script) == core::ScriptKind::scan) return std::nullopt;
    }
    if (chosen && chosen->kind == ResultsItem::Case::preview) {
        if (auto shown = shownPreview()) return shown;
    }
    if (!owner) return std::nullopt;
    // The first match is taken as the newest, which relies on runs_ being kept newest first.
    for (const auto& r : runs_)
        if (r.script == *owner) return r;
    return std::nullopt;
}

std::optional<SearchEntry> ProjectSelection::selectedSearch() const {
    if (!selection_) return std::nullopt;
    const auto kind = selection_->kind;
    if (kind == SidebarItem::Case::search) {
        for (const auto& s : searches_)
            if (sameText(s.id(), selection_->payload)) return s;
        return std::nullopt;
    }
    if (kind != SidebarItem::Case::script && kind != SidebarItem::Case::portfolio) return std::nullopt;
    auto owner = ownerName();
    if (!owner) return std::nullopt;
    // Unlike selectedRun there is no fallback: a script or portfolio shows a study only when one
    // was chosen for it and is still listed. Using find keeps a mere lookup from adding an entry
    // to the map.
    auto it = chosenResults_.find(*owner);
    if (it == chosenResults_.end() || it->second.kind != ResultsItem::Case::search) return std::nullopt;
    for (const auto& s : searches_)
        if (sameText(s.id(), it->second.payload)) return s;
    return std::nullopt;
}

std::optional<RunEntry> ProjectSelection::shownPreview() const {
    const auto& latest = previews_.latest();
    if (!latest) return std::nullopt;
    auto script = selectedScript();
    // The preview is matched by relative path rather than by name, so two scripts of one name in
    // different folders don't show each other's preview.
    if (!script || script->relativePath != latest->script) return std::nullopt;
    return latest->entry;
}

std::vector<RunEntry> ProjectSelection::ownerRuns() const {
    std::vector<RunEntry> out;
    auto owner = ownerName();
    if (!owner) return out;
    // Matching is by the owner's name, and the order of runs_ is kept.
    for (const auto& r : runs_)
        if (r.script == *owner) out.push_back(r);
    return out;
}

std::vector<SearchEntry> ProjectSelection::ownerSearches() const {
    std::vector<SearchEntry> out;
    auto owner = ownerName();
    if (!owner) return out;
    for (const auto& s : searches_)
        if (s.script == *owner) out.push_back(s);
    return out;
}

void ProjectSelection::show(const ResultsItem& item) {
    switch (item.kind) {
        // For a run or study only the selection changes here; chosenResults_ is not touched,
        // unlike in the preview and scan cases below.
        case ResultsItem::Case::run: setSelection(SidebarItem::run(item.payload)); return;
        case ResultsItem::Case::search: setSelection(SidebarItem::search(item.payload)); return;
        case ResultsItem::Case::preview: {
            const auto& latest = previews_.latest();
            if (!latest) return;
            for (const auto& s : scripts_)
                if (s.relativePath == latest->script) {
                    // Selecting comes first because it runs the observers and afterSelection;
                    // choosing last lets the preview stand even if one of them chose something for
                    // this script.
                    setSelection(SidebarItem::script(s.relativePath));
                    choose(s.name(), ResultsItem::preview());
                    return;
                }
            return;
        }
        case ResultsItem::Case::scan: {
            // With a run or study selected this is the script it belongs to, so showing the scan
            // moves the selection from that item to its script. The script is a copy and stays
            // valid across the change.
            auto script = selectedScript();
            if (!script) return;
            setSelection(SidebarItem::script(script->relativePath));
            choose(script->name(), ResultsItem::scan());
            return;
        }
    }
}

}  // namespace qm::kit
