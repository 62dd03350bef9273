#pragma once
// Which of a project's runs a library folder holds, which of them the Runs pane lists under the
// search, and the colour each tag is drawn in.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/History/RunDigest.h"
#include "kit/History/RunsViewState.h"
#include "kit/Model/RunEntry.h"

namespace qm::kit {

struct RunListing {
    // The seven tag colours, in order.
    enum class TagColor { red, orange, yellow, green, blue, purple, gray };
    // h = (h × 31 + scalar) mod 65536 over the tag's Unicode scalars; the colour at h mod 7.
    static TagColor tagColor(const std::string& tag);

    // The runs, in their order, that the folder holds (script and tag compared exactly; "today"
    // in the local time zone at `now`).
    static std::vector<RunEntry> runsIn(const std::vector<RunEntry>& runs, const LibraryFolder& folder,
                                        const RunLibrary& library,
                                        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
    // The runs of the view's folder that pass every search filter, in the folder's order.
    static std::vector<RunEntry> libraryRuns(const std::vector<RunEntry>& runs, const RunsViewState& view,
                                             const std::map<std::string, RunDigest>& digests,
                                             std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
    // The same with each run's digest (null: none yet) given by `digestOf`.
    using DigestOf = std::function<const RunDigest*(const std::string& run)>;
    static std::vector<RunEntry> libraryRuns(const std::vector<RunEntry>& runs, const RunsViewState& view,
                                             const DigestOf& digestOf,
                                             std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

    // The search field's suggestions for typed text: its own token when it parses to one, then a
    // tag token for each tag containing the text, then a script token for each script name of the
    // runs containing it (letter case ignored; names sorted); none for blank text.
    static std::vector<RunFilter> suggestions(const std::string& typed, const std::vector<std::string>& tags,
                                              const std::vector<RunEntry>& runs);
};

}  // namespace qm::kit
