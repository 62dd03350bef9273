#pragma once
// One check that a saved run, search or walk-forward folder reproduces: the engine makes it again
// from the folder's own recipe into a temporary folder and compares every file. The model lives on
// the GUI thread, checks once, and ends with exactly one of a result, a problem or cancelled; the
// temporary folder is gone by the time `running` turns false.
#include <QObject>
#include <QUuid>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/protocol/RunProgress.h"
#include "kit/Support/ReproJob.h"
#include "core/results/ReproResult.h"
#include "core/values/Day.h"

namespace qm::kit {

class EngineClient;
struct DataLibrary;

class ReproModel : public QObject, public FollowsReproJob<core::ReproResult> {
    Q_OBJECT
public:
    enum class Kind { run, search, walkForward };
    using TimePoint = std::chrono::system_clock::time_point;

    ReproModel(Kind kind, std::string name, std::optional<TimePoint> created, std::filesystem::path folder,
               QObject* parent = nullptr);

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    const std::optional<TimePoint>& created() const { return created_; }
    const std::filesystem::path& folder() const { return folder_; }
    QUuid id() const { return id_; }

    // Sends the check to `engine` (a queued job behind any other) and follows it; does nothing
    // when the model has checked already. Returns at once; `changed` tells of every step.
    void check(EngineClient& engine);

    // The data a folder was made on, as the data library knows it: the entry whose data it was,
    // now or in an earlier version the entry's data extends, and that version's last day.
    struct MadeOn {
        std::string name;
        std::optional<core::Day> through;
        friend bool operator==(const MadeOn&, const MadeOn&) = default;
    };
    // Found by the fingerprint in the folder's "manifest.json"; none when the manifest can't be
    // read or no entry of the library has had that data.
    static std::optional<MadeOn> dataOf(const std::filesystem::path& folder, const DataLibrary& library);
    const std::optional<MadeOn>& madeOn() const { return madeOn_; }
    void setMadeOn(std::optional<MadeOn> madeOn) { madeOn_ = std::move(madeOn); }

    // "run", "search", "walk-forward".
    static std::string noun(Kind kind);
    // The folder the engine writes the rerun into: "quillmar-repro-<UUID>" in the temporary folder.
    static std::filesystem::path outputFolder();

signals:
    void changed();
    // Once, when the check has ended.
    void ended();

private:
    const Kind kind_;
    const std::string name_;
    const std::optional<TimePoint> created_;
    const std::filesystem::path folder_;
    const QUuid id_ = QUuid::createUuid();
    std::optional<MadeOn> madeOn_;
};

}  // namespace qm::kit
