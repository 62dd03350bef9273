/*
 * Gives a library folder its title and lists the scripts that the runs came from, each once, for
 * one folder per script.
 */
#include "kit/History/LibraryFolder.h"

#include "kit/Model/LocalizedOrder.h"

#include <algorithm>
#include <set>

namespace qm::kit {

std::string LibraryFolder::title() const {
    switch (kind) {
        case Kind::all: return "All Runs";
        case Kind::today: return "Today";
        case Kind::flagged: return "Flagged";
        case Kind::script:
        case Kind::tag: return name;
    }
    return name;
}

namespace LibraryFolders {

std::vector<std::string> scriptNames(const std::vector<RunEntry>& runs) {
    std::set<std::string> distinct;
    for (const auto& r : runs) distinct.insert(r.script);
    std::vector<std::string> names(distinct.begin(), distinct.end());
    // The set has dropped duplicates already; sorting stably keeps its order among names the
    // locale ranks as equal.
    std::stable_sort(names.begin(), names.end(), LocalizedStandardLess{});
    return names;
}

}  // namespace LibraryFolders

}  // namespace qm::kit
