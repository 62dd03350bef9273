#pragma once
// What a project window does with its lockbox: measure the embargo its scripts need, seal the
// lockbox (or move a sealed one to hold back more), reveal it once, and run a script over the
// revealed days. The actions keep no state: the lockbox's state is derived each time from the
// project file's lockbox and the hash-chained log they write.
#include <QFuture>
#include <QObject>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/messages/LockboxSetting.h"
#include "core/messages/OpenInfo.h"
#include "core/settings/RunSettings.h"
#include "kit/Model/DataEntry.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/EmbargoNeed.h"
#include "kit/Model/LockboxLog.h"
#include "kit/Model/LockboxStatus.h"
#include "kit/Model/ProjectFile.h"

namespace qm::kit {

class EngineClient;

// What the lockbox needs of the project window beyond its own log and refusal.
class LockboxWindow {
public:
    virtual ~LockboxWindow() = default;
    virtual std::filesystem::path folder() const = 0;
    virtual const DataLibrary& library() const = 0;
    virtual EngineClient& engine() = 0;
    virtual const ProjectFile& file() const = 0;
    // Saves the project file with this content, then holds it as the current one; throws the failure.
    virtual void saveFile(const ProjectFile& file) = 0;
    virtual const std::optional<core::OpenInfo>& openData() const = 0;
    virtual std::optional<DataEntry> dataEntry() const = 0;
    virtual void reportFirstSession() = 0;
    // Reopens the project's data behind the lockbox its file records.
    virtual QFuture<void> openProjectData() = 0;
    // Tells assistive technologies a change they can't see (such as "Lockbox revealed").
    virtual void announce(const std::string& text) = 0;
    // Checks every script, one after another, and gives each checked script's name and check.
    virtual QFuture<std::vector<std::pair<std::string, core::ScriptCheck>>> scriptChecks() = 0;
    // Running: whether the run target can run now, whether a job runs, the run target's path,
    // and starting a run of a script (its path relative to the project) with these settings.
    virtual bool canRun() const = 0;
    virtual bool hasActiveRun() const = 0;
    virtual std::optional<std::string> runTarget() const = 0;
    virtual void runCurrent(const std::string& script, const core::RunSettings& settings) = 0;
};

// What the actions need of the project window's model.
class LockboxProject : public LockboxWindow {
public:
    virtual const LockboxLog& lockboxLog() const = 0;
    virtual void setLockboxLog(LockboxLog log) = 0;
    virtual const std::optional<std::string>& lockboxRefused() const = 0;
};

class LockboxActions {
public:
    static constexpr const char* dataNotOpen = "The project\u2019s data isn\u2019t open.";
    static constexpr const char* usedOnce = "The lockbox was revealed; a project\u2019s lockbox is used once.";
    static constexpr const char* onlyMore = "A sealed lockbox can only hold back more: an earlier start or a longer embargo.";

    // The status derived afresh from the project file and its log.
    static std::optional<LockboxStatus> status(const LockboxProject& project);
    // Whether `setting` holds back at least as much as `sealed`.
    static bool holdsBackAtLeast(const core::LockboxSetting& setting, const core::LockboxSetting& sealed);

    static QFuture<std::optional<EmbargoNeed>> embargoNeed(LockboxProject& project, QObject* context);
    // The future fails with the refusal (a ProjectError) or the failure of a step.
    static QFuture<void> seal(LockboxProject& project, const core::LockboxSetting& setting, QObject* context);
    static QFuture<void> reveal(LockboxProject& project, QObject* context);
    static bool canTest(const LockboxProject& project);
    // Runs `script` (or the run target) from the lockbox's first day to the data's end; the
    // project's own run settings stay as they are.
    static void test(LockboxProject& project, const std::optional<std::string>& script);
};

}  // namespace qm::kit
