/*
 * Builds the whole compare menu in one pass over its input, reading no other state. Items go in
 * from top to bottom: the baseline and previous run, the owner's other runs, no comparison, the
 * baseline button, and the way to the Runs view. The shown run is told from the others by its
 * folder, never by its number or label. Dividers are placed as the groups are added, so the order
 * of the steps is the order on screen.
 */
#include "kit/Results/CompareMenuModel.h"

#include "kit/Design/DateText.h"

namespace qm::kit {

CompareMenuModel CompareMenuModel::make(const Input& in) {
    using K = Item::Kind;
    CompareMenuModel m;
    if (!in.compared) {
        m.title = "No comparison";
    } else {
        m.title = "Compared with Run " + std::to_string(in.compared->number);
        // Pinned follows from the folders alone, so a baseline picked by name from the list of
        // runs counts as well.
        m.pinned = in.baseline && in.baseline->folder == in.compared->folder;
    }
    auto choice = [&](std::string title, CompareMenuChoice c) {
        Item i;
        i.kind = K::choice;
        i.title = std::move(title);
        // Must come before the move on the next line, which may leave c without its folder name.
        i.checked = c == in.current;
        i.choice = std::move(c);
        return i;
    };
    // A run isn't set beside itself: when the shown run is the baseline this choice is left out,
    // and the button further down offers to clear it instead.
    const bool showsBaseline = in.baseline && in.baseline->folder != in.entry.folder;
    if (showsBaseline) m.items.push_back(choice("Baseline (" + in.baseline->label + ")", CompareMenuChoice::of(CompareMenuChoice::Kind::baseline)));
    if (in.previous)
        m.items.push_back(choice("Previous Run (Run " + std::to_string(in.previous->number) + ")",
                                 CompareMenuChoice::of(CompareMenuChoice::Kind::previous)));
    // A default Item is a divider. It is added only when a choice stands above it, so the menu
    // doesn't open with a line.
    if (showsBaseline || in.previous) m.items.push_back({});
    for (const auto& r : in.ownerRuns)
        if (r.folder != in.entry.folder) m.items.push_back(choice(r.label, CompareMenuChoice::named(r.folder)));
    m.items.push_back({});
    m.items.push_back(choice("No Comparison", CompareMenuChoice::of(CompareMenuChoice::Kind::none)));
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
            // Applies to both the clear and the use button, and the problem replaces whatever help
            // the button had.
            b.enabled = false;
            b.help = *in.libraryProblem;
        }
        m.items.push_back(b);
    }
    m.help = m.pinned ? "Set beside " + in.script + "\u2019s baseline; choose another run here"
                      : "Set another run beside this one in the Summary";
    // Starts false and turns true at the first owner's run with another folder. A baseline or
    // previous run that isn't in ownerRuns doesn't open the menu by itself.
    m.enabled = false;
    for (const auto& r : in.ownerRuns) m.enabled = m.enabled || r.folder != in.entry.folder;
    Item runs;
    runs.kind = K::compareInRunsView;
    runs.title = "Compare in the Runs View";
    // Stays in the menu when there is no previous run, but can't be chosen.
    runs.enabled = in.previous.has_value();
    m.items.push_back(runs);
    return m;
}

std::string CompareMenuModel::label(int number, const std::string& params,
                                    const std::optional<std::chrono::system_clock::time_point>& created,
                                    const QLocale& locale) {
    // Number 12 with parameters "n=5" and no moment gives "Run 12 · n=5"; each part brings its own
    // separator, so a missing one leaves no stray dot.
    std::string out = "Run " + std::to_string(number);
    if (!params.empty()) out += " \u00b7 " + params;
    if (created) out += " \u00b7 " + DateText::compact(*created, locale);
    return out;
}

}  // namespace qm::kit
