#include "kit/Results/CompareMenuModel.h"

namespace qm::kit {

CompareMenuModel CompareMenuModel::make(const Input& in) {
    using K = Item::Kind;
    CompareMenuModel m;
    if (!in.compared) {
        m.title = "No comparison";
    } else {
        m.title = "Compared with Run " + std::to_string(in.compared->number);
        m.pinned = in.baseline && in.baseline->folder == in.compared->folder;
    }
    auto choice = [&](std::string title, CompareMenuModel::Choice c) {
        Item i;
        i.kind = K::choice;
        i.title = std::move(title);
        i.checked = c == in.current;
        i.choice = std::move(c);
        return i;
    };
    const bool showsBaseline = in.baseline && in.baseline->folder != in.entry.folder;
    if (showsBaseline) m.items.push_back(choice("Baseline (" + in.baseline->label + ")", CompareMenuModel::Choice::of(CompareMenuModel::Choice::Kind::baseline)));
    if (in.previous)
        m.items.push_back(choice("Previous Run (Run " + std::to_string(in.previous->number) + ")",
                                 CompareMenuModel::Choice::of(CompareMenuModel::Choice::Kind::previous)));
    if (showsBaseline || in.previous) m.items.push_back({});
    for (const auto& r : in.ownerRuns)
        if (r.folder != in.entry.folder) m.items.push_back(choice(r.label, CompareMenuModel::Choice::named(r.folder)));
    m.items.push_back({});
    m.items.push_back(choice("No Comparison", CompareMenuModel::Choice::of(CompareMenuModel::Choice::Kind::none)));
    m.items.push_back({});
    if (!in.isPreview) {
        Item b;
        if (in.baseline && in.baseline->folder == in.entry.folder) {
            b.kind = K::clearBaseline;
            b.title = "Clear Baseline";
        } else {
            b.kind = K::useAsBaseline;
            b.title = "Use Run " + std::to_string(in.entry.number) + " as Baseline";
            b.help = "Set every other run of " + in.script + " beside this one";
        }
        // While library.json can't be read or saved a baseline can't be kept: say why.
        if (in.libraryProblem) {
            b.enabled = false;
            b.help = *in.libraryProblem;
        }
        m.items.push_back(b);
    }
    Item runs;
    runs.kind = K::compareInRunsView;
    runs.title = "Compare in the Runs View";
    runs.enabled = in.previous.has_value();
    m.items.push_back(runs);
    return m;
}

}  // namespace qm::kit
