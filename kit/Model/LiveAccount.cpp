/*
 * Lists a project's live accounts and picks folder names for new ones. A folder counts as an
 * account once it holds "live.json", whose content is only needed for the display name. For a new
 * account, the name is reduced to letters, numbers and dashes, then numbered until no entry in the
 * live folder has it.
 */
#include "kit/Model/LiveAccount.h"

#include <QString>
#include <QList>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "core/io/Files.h"
#include "core/messages/LiveAccountInfo.h"
#include "kit/Model/LocalizedOrder.h"
#include "kit/Model/Project.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

// Looks at the entry itself without following links, so a dangling link also counts as existing
// and its name as taken.
bool liveExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

bool LiveAccountEntry::hasReplay() const { return liveExists(replay() / "manifest.json"); }

// "My IRA (2)" becomes "my-ira--2-" in the loop, then "my-ira-2" once the empty pieces are
// dropped.
std::string liveAccountFolderBase(const std::string& name) {
    const QString lower = QString::fromStdString(name).toLower();
    QString mapped;
    // Walks by grapheme so that a letter and its combining accents stay together; the first code
    // point decides for the whole cluster.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        const QString cluster = lower.mid(start, end - start);
        start = end;
        const char32_t first = cluster.toUcs4().value(0);
        if (QChar::isLetter(first) || QChar::isNumber(first))
            mapped += cluster;
        else
            mapped += u'-';
    }
    const QStringList pieces = mapped.split(u'-', Qt::SkipEmptyParts);
    const QString joined = pieces.join(u'-');
    return joined.isEmpty() ? std::string("live") : joined.toStdString();
}

std::vector<LiveAccountEntry> Project::liveAccounts() const {
    std::vector<LiveAccountEntry> out;
    std::error_code ec;
    // A live folder that can't be opened, for instance because it doesn't exist yet, gives an
    // empty list.
    fs::directory_iterator it(liveFolder(), ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path url = it->path();
        if (!liveExists(url / "live.json")) continue;
        std::string shown = url.filename().string();
        try {
            shown = core::readJson<core::LiveAccountInfo>(RegularFile::read(url / "live.json")).name;
        } catch (const std::exception&) {
            // Listed under its folder name.
        }
        out.push_back(LiveAccountEntry{url, shown});
    }
    std::stable_sort(out.begin(), out.end(), [](const LiveAccountEntry& a, const LiveAccountEntry& b) {
        return localizedStandardCompare(a.name, b.name) < 0;
    });
    return out;
}

fs::path Project::newLiveAccountFolder(const std::string& name) const {
    const std::string base = liveAccountFolderBase(name);
    std::string candidate = base;
    // With "my-ira" taken the next tries are "my-ira-2" and "my-ira-3". Nothing is created here,
    // so the name isn't reserved.
    for (int64_t n = 2; liveExists(liveFolder() / candidate); ++n) candidate = base + "-" + std::to_string(n);
    return liveFolder() / candidate;
}

}  // namespace qm::kit
