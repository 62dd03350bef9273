#include "kit/History/LibraryFolder.h"

#include "kit/Model/LocalizedOrder.h"

#include <QDateTime>
#include <algorithm>
#include <set>

namespace qm::kit {

namespace LibraryFolders {

std::vector<RunEntry> runs(const LibraryFolder& folder, const std::vector<RunEntry>& all, const RunLibrary& library,
                           QDate today) {
    std::vector<RunEntry> out;
    for (const auto& run : all) {
        bool in = false;
        switch (folder.kind) {
        case LibraryFolder::Case::all: in = true; break;
        case LibraryFolder::Case::today:
            if (run.created) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(run.created->time_since_epoch()).count();
                in = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date() == today;
            }
            break;
        case LibraryFolder::Case::flagged: in = library.marks(run.id()).flagged; break;
        case LibraryFolder::Case::script: in = run.script == folder.name; break;
        case LibraryFolder::Case::tag: {
            const auto tags = library.marks(run.id()).tags;
            in = std::find(tags.begin(), tags.end(), folder.name) != tags.end();
            break;
        }
        }
        if (in) out.push_back(run);
    }
    return out;
}

std::vector<std::string> scriptNames(const std::vector<RunEntry>& runs) {
    std::set<std::string> distinct;
    for (const auto& r : runs) distinct.insert(r.script);
    std::vector<std::string> names(distinct.begin(), distinct.end());
    std::stable_sort(names.begin(), names.end(), LocalizedStandardLess{});
    return names;
}

}  // namespace LibraryFolders

TagColor tagColor(const std::string& tag) {
    uint32_t h = 0;
    for (char32_t c : QString::fromStdString(tag).toUcs4()) h = (h * 31 + uint32_t(c)) % 65536;
    return static_cast<TagColor>(h % 7);
}

}  // namespace qm::kit
