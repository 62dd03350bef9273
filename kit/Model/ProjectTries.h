#pragma once
// The project's tries log ("tries.jsonl"): each run, search and preview is added to it as a try of
// its script or portfolio, a renamed one's tries go with it, and the tries of one removed are
// retired once nothing can bring it back. The head the engine answers is kept in the project file.
#include <QFuture>
#include <QObject>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/results/TriesRef.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Model/ProjectFile.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Support/WhenDone.h"

namespace qm::kit {

class EngineClient;

class ProjectTries : public QObject {
    Q_OBJECT
public:
    // What the tries read of the project: its file and lists as they are at each call.
    struct Reads {
        const ProjectFile& file;
        const std::vector<ScriptFile>& scripts;
        const std::vector<PortfolioFile>& portfolios;
        const std::vector<RunEntry>& runs;
        const std::vector<SearchEntry>& searches;
        const std::set<std::string>& portfolioRunIDs;
    };
    // What they ask of it.
    struct Asks {
        // Saves and assigns the project file; throws the write error.
        std::function<void(const ProjectFile&)> writeProjectFile;
        std::function<std::optional<RunEntry>(const std::string& folderName)> runEntry;
        // A path another script or portfolio took: what the window showed for the one before goes.
        std::function<void(const std::string& relativePath)> forgetWhatPathShowed;
        // Shows a sentence in an alert; unset: nothing is shown.
        std::function<void(const std::string&)> showAlert;
    };

    ProjectTries(std::filesystem::path folder, EngineClient& engine, const Reads& reads, Asks asks,
                 QObject* parent = nullptr);

    std::optional<core::TriesRef> triesRef(const std::string& relativePath) const;
    std::optional<core::TriesRef> triesRefForRun(const std::string& folderName) const;
    std::optional<std::string> triesPath(const std::string& name, bool portfolio) const;
    void keepTriesHead(const std::string& head);
    QFuture<void> retireTriesNow(const std::string& relativePath);
    void retireTries(const std::string& relativePath);
    void moveTries(const std::string& from, const std::string& to, bool copy);
    QFuture<void> seedTriesIfNeeded();
    void retireTakenPaths();
    QFuture<void> retirePendingTries();
    std::set<std::string> retiring;
    std::filesystem::path triesLog() const { return folder_ / "tries.jsonl"; }
    // Why the last try couldn't be added to the tries log; cleared when one is added again.
    std::optional<std::string> triesProblem;
    // Keeps the reason and, when the log has just stopped taking tries, says so in an alert.
    void noteUncountedTry(const std::string& relativePath, const std::string& reason);
    void addTriesAfterJob(const std::string& relativePath, const std::string& data,
                          const std::vector<std::filesystem::path>& folders, bool preview);
    // Longest wait for the tries retirement at shutdown before the engine is shut down anyway.
    std::chrono::milliseconds retireTimeout{5000};
    // The engine is shutting down: paths not retired by now are dropped.
    void stopRetiring() { retireStopped_ = true; }

private:
    static QString qpathOf(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
    template <class T, class F>
    void whenDone(QFuture<T> future, F then) {
        kit::whenDone(this, std::move(future), std::move(then));
    }

    const std::filesystem::path folder_;
    EngineClient& engine_;
    const ProjectFile& file_;
    const std::vector<ScriptFile>& scripts_;
    const std::vector<PortfolioFile>& portfolios_;
    const std::vector<RunEntry>& runs_;
    const std::vector<SearchEntry>& searches_;
    const std::set<std::string>& portfolioRunIDs_;
    const std::function<void(const ProjectFile&)> writeProjectFile;
    const std::function<std::optional<RunEntry>(const std::string&)> runEntry;
    const std::function<void(const std::string&)> forgetWhatPathShowed;
    const std::function<void(const std::string&)> showAlert;
    bool retireStopped_ = false;
};

}  // namespace qm::kit
