#pragma once
// A project window's lockbox: the hash-chained log read from the project's folder, the refusal of
// the data behind a sealed lockbox, and the actions that measure, seal, reveal and test on it.
#include <QFuture>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/messages/LockboxSetting.h"
#include "kit/Model/EmbargoNeed.h"
#include "kit/Model/LockboxLog.h"
#include "kit/Model/Observed.h"
#include "kit/Model/ScriptFile.h"

namespace qm::kit {

class LockboxWindow;

class ProjectLockbox : public ObservedModel {
    Q_OBJECT
public:
    // Reads the lockbox log of the project's folder; `window` outlives the lockbox.
    ProjectLockbox(const std::filesystem::path& folder, LockboxWindow& window, QObject* parent = nullptr);
    ~ProjectLockbox() override;

    // What the project's scripts need held back before the lockbox (each checked one after
    // another); nothing when no script's check reports a lookback.
    QFuture<std::optional<EmbargoNeed>> embargoNeed();
    // Seals the lockbox, or moves a sealed one to hold back more; the future fails with the
    // refusal (a ProjectError) or the failure of a step.
    QFuture<void> sealLockbox(const core::LockboxSetting& setting);
    // Reveals a sealed lockbox for good; does nothing when none is sealed.
    QFuture<void> revealLockbox();
    // The lockbox counts as revealed and the run target can run now.
    bool canTestOnLockbox();
    // Runs the script (the run target when none) from the lockbox's first day to the data's end.
    void testOnLockbox(const std::optional<ScriptFile>& script);

    QM_OBSERVED(LockboxLog, lockboxLog, setLockboxLog);
    // Why the engine refused to open the data behind the sealed lockbox; cleared by each opening.
    QM_OBSERVED(std::optional<std::string>, lockboxRefused, setLockboxRefused);

private:
    class Actions;
    std::unique_ptr<Actions> actions_;
};

}  // namespace qm::kit
