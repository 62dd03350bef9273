#pragma once
// A folder of a project's run library: all runs, today's, the flagged ones, one script's, or the
// runs carrying one tag. Which runs a folder holds is RunListing's.
#include <string>
#include <vector>

#include "kit/Model/RunEntry.h"

namespace qm::kit {

struct LibraryFolder {
    enum class Kind { all, today, flagged, script, tag };
    Kind kind = Kind::all;
    std::string name;  // the script's or the tag's; empty for the others

    static LibraryFolder all() { return {}; }
    static LibraryFolder today() { return {Kind::today, {}}; }
    static LibraryFolder flagged() { return {Kind::flagged, {}}; }
    static LibraryFolder script(std::string n) { return {Kind::script, std::move(n)}; }
    static LibraryFolder tag(std::string n) { return {Kind::tag, std::move(n)}; }
    // "All Runs", "Today", "Flagged", or the script's or the tag's own name.
    std::string title() const;

    friend bool operator==(const LibraryFolder&, const LibraryFolder&) = default;
    friend auto operator<=>(const LibraryFolder&, const LibraryFolder&) = default;
};

namespace LibraryFolders {
// The distinct script names of the runs in the platform's natural order (run2 before run10).
std::vector<std::string> scriptNames(const std::vector<RunEntry>& runs);
}  // namespace LibraryFolders

}  // namespace qm::kit
