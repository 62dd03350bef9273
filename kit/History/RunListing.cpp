/*
 * Narrows a list of runs in two steps, first by library folder and then by search filters.
 * libraryRuns takes folder, marks and filters from one view state and puts what runsIn returns
 * through the filters; the overload with a digest map only wraps the map in a lookup. Runs come
 * out as copies in the order given, and nothing is kept between calls.
 */
#include "kit/History/RunListing.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <algorithm>
#include <set>

namespace qm::kit {

RunListing::TagColor RunListing::tagColor(const std::string& tag) {
    // Unicode scalars are hashed, not UTF-8 bytes, and the mask cuts to 16 bits after each one.
    // "ab" gives 97, then 97 × 31 + 98 = 3105, and 3105 mod 7 = 4, which is blue.
    uint32_t h = 0;
    for (char32_t scalar : QString::fromStdString(tag).toUcs4()) h = (h * 31 + uint32_t(scalar)) & 0xFFFF;
    return TagColor(h % 7);
}

namespace {
// Calendar days are compared, not spans of time: at 00:01 a run made at 23:59 is two minutes old
// and yet not of today.
QDate listingLocalDay(std::chrono::system_clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms)).toLocalTime().date();
}
}  // namespace

std::vector<RunEntry> RunListing::runsIn(const std::vector<RunEntry>& runs, const LibraryFolder& folder,
                                         const RunLibrary& library, std::chrono::system_clock::time_point now) {
    std::vector<RunEntry> out;
    const QDate today = listingLocalDay(now);
    for (const auto& run : runs) {
        bool holds = false;
        switch (folder.kind) {
            case LibraryFolder::Kind::all: holds = true; break;
            // A run with no creation time is never of today.
            case LibraryFolder::Kind::today: holds = run.created && listingLocalDay(*run.created) == today; break;
            case LibraryFolder::Kind::flagged: holds = library.marks(run.id()).flagged; break;
            case LibraryFolder::Kind::script: holds = run.script == folder.name; break;
            case LibraryFolder::Kind::tag: {
                // Held in a variable because marks returns a fresh copy at each call, and both
                // iterators must come from the same vector.
                const auto tags = library.marks(run.id()).tags;
                holds = std::find(tags.begin(), tags.end(), folder.name) != tags.end();
                break;
            }
        }
        if (holds) out.push_back(run);
    }
    return out;
}

std::vector<RunEntry> RunListing::libraryRuns(const std::vector<RunEntry>& runs, const RunsViewState& view,
                                              const std::map<std::string, RunDigest>& digests,
                                              std::chrono::system_clock::time_point now) {
    return libraryRuns(
        runs, view,
        [&digests](const std::string& run) -> const RunDigest* {
            auto d = digests.find(run);
            return d == digests.end() ? nullptr : &d->second;
        },
        now);
}

std::vector<RunEntry> RunListing::libraryRuns(const std::vector<RunEntry>& runs, const RunsViewState& view,
                                              const DigestOf& digestOf, std::chrono::system_clock::time_point now) {
    const std::vector<RunFilter> filters = view.filters();
    std::vector<RunEntry> out;
    for (const auto& run : runsIn(runs, view.folder(), view.library(), now)) {
        if (filters.empty()) {
            out.push_back(run);
            continue;
        }
        const std::string id = run.id();
        const RunLibrary::Marks marks = view.library().marks(id);
        // Without a lookup function the filters see null, the same as for a run with no digest
        // yet.
        const RunDigest* digest = digestOf ? digestOf(id) : nullptr;
        if (std::all_of(filters.begin(), filters.end(),
                        [&](const RunFilter& f) { return f.matches(run, digest, marks); }))
            out.push_back(run);
    }
    return out;
}

std::vector<RunFilter> RunListing::suggestions(const std::string& typed, const std::vector<std::string>& tags,
                                               const std::vector<RunEntry>& runs) {
    const QString t = QString::fromStdString(typed).trimmed();
    std::vector<RunFilter> out;
    if (auto token = RunFilter::token(typed)) out.push_back(*token);
    if (t.isEmpty()) return out;
    for (const auto& tag : tags)
        if (QString::fromStdString(tag).contains(t, Qt::CaseInsensitive)) out.push_back(RunFilter::tag(tag));
    // The set drops repeated names and sorts them; tags keep the caller's order.
    std::set<std::string> scripts;
    for (const auto& r : runs) scripts.insert(r.script);
    for (const auto& s : scripts)
        if (QString::fromStdString(s).contains(t, Qt::CaseInsensitive)) out.push_back(RunFilter::script(s));
    return out;
}

}  // namespace qm::kit
