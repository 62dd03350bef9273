#pragma once
// A folder of a project's run library: all runs, today's, the flagged ones, one script's, or the
// runs carrying one tag; with the runs each holds and the colour a tag is drawn in.
#include <QDate>
#include <string>
#include <vector>

#include "kit/History/RunLibrary.h"
#include "kit/Model/RunEntry.h"

namespace qm::kit {

struct LibraryFolder {
    enum class Case { all, today, flagged, script, tag };
    Case kind = Case::all;
    std::string name;  // the script's or the tag's; empty for the others

    static LibraryFolder all() { return {Case::all, {}}; }
    static LibraryFolder today() { return {Case::today, {}}; }
    static LibraryFolder flagged() { return {Case::flagged, {}}; }
    static LibraryFolder script(std::string n) { return {Case::script, std::move(n)}; }
    static LibraryFolder tag(std::string n) { return {Case::tag, std::move(n)}; }

    friend bool operator==(const LibraryFolder&, const LibraryFolder&) = default;
    friend auto operator<=>(const LibraryFolder&, const LibraryFolder&) = default;
};

namespace LibraryFolders {
// The runs of a folder in the given (model) order; `today` is the user's calendar day.
std::vector<RunEntry> runs(const LibraryFolder& folder, const std::vector<RunEntry>& all, const RunLibrary& library,
                           QDate today = QDate::currentDate());
// The distinct script names of the runs in the platform's natural order (run2 before run10).
std::vector<std::string> scriptNames(const std::vector<RunEntry>& runs);
}  // namespace LibraryFolders

enum class TagColor { red, orange, yellow, green, blue, purple, gray };
// One of seven colours picked by a hash of the tag's Unicode scalars.
TagColor tagColor(const std::string& tag);

}  // namespace qm::kit
