/*
 * Keeps a list of run warnings in step with the selected run and turns it into a header, rows and
 * row identities. follow() starts a read when the selected run's id changes, and the watcher's
 * finished handler stores the result and emits loaded. Reads may overlap, so each carries a number
 * that is checked against asks_ when it ends.
 */
#include "kit/Run/RunWarningsLoad.h"

#include <QFutureWatcher>
#include <QPointer>

#include "core/run/RunFolder.h"
#include "kit/Design/DateText.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::kit {

RunWarningsLoad::RunWarningsLoad(const ProjectSelection& selection, ProjectFolders& folders, QObject* parent)
    : QObject(parent), selection_(selection), folders_(folders) {}

void RunWarningsLoad::follow() {
    const auto run = selection_.selectedRun();
    const std::optional<std::string> key = run ? std::optional(run->id()) : std::nullopt;
    if (key == key_) return;
    // Set before the read ends, so repeated calls for the same run start no second read, even when
    // the first one failed.
    key_ = key;
    // Raised for an empty selection too, so a read still under way cannot refill the list cleared
    // below.
    const uint64_t ask = ++asks_;
    if (!run) {
        const bool had = !warnings_.empty();
        warnings_.clear();
        if (had) emit loaded();
        return;
    }
    // The earlier run's warnings stay until these arrive; only the newest ask writes.
    using Result = std::shared_ptr<const core::RunFolder>;
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ask] {
        watcher->deleteLater();
        if (ask != asks_) return;
        std::vector<core::RunWarning> read;
        try {
            // result() rethrows what the read threw, and a cancelled future may hold no result,
            // hence the count check.
            const auto future = watcher->future();
            if (future.resultCount() > 0 && future.result()) read = future.result()->warnings;
        } catch (...) {
            // A folder that can't be read shows no warnings.
        }
        warnings_ = std::move(read);
        emit loaded();
    });
    watcher->setFuture(folders_.runFolder(*run));
}

std::optional<std::string> RunWarningsLoad::header() const {
    if (warnings_.empty()) return std::nullopt;
    const auto run = selection_.selectedRun();
    if (!run) return std::nullopt;
    return run->script + " run";
}

std::vector<std::string> RunWarningsLoad::rows() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < warnings_.size() && i < shownAtMost; ++i) out.push_back(DateText::isoDays(warnings_[i].message));
    return out;
}

std::string RunWarningsLoad::identity(size_t index) { return "run#" + std::to_string(index); }

std::optional<size_t> RunWarningsLoad::index(const std::string& identity) {
    const auto hash = identity.rfind('#');
    if (hash == std::string::npos || identity.compare(0, hash, "run") != 0 || hash + 1 >= identity.size()) return std::nullopt;
    size_t value = 0;
    for (size_t i = hash + 1; i < identity.size(); ++i) {
        const char c = identity[i];
        // Tested before multiplying, so value * 10 + 9 still fits in size_t; "run#12" goes 1, then
        // 1 * 10 + 2 = 12.
        if (c < '0' || c > '9' || value > (SIZE_MAX - 9) / 10) return std::nullopt;
        value = value * 10 + size_t(c - '0');
    }
    return value;
}

void RunWarningsLoad::open(ProjectTabs& tabs) { tabs.setRunTab(RunTab::assumptions); }

}  // namespace qm::kit
