#pragma once
// The data a project window has open in its engine: the library entry the project file names,
// opened one call at a time with the latest call winning, why it is not open, the benchmark's
// ticker looked up in it, and what a job takes of it (its settings, its data and the data's
// name). Its observed members notify through changed(<member name>); a change of the data
// library's entries is announced as "dataNames".
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/OpenInfo.h"
#include "core/settings/RunSettings.h"
#include "kit/Engine/EngineRequestTypes.h"
#include "kit/Model/DataEntry.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/LockboxLog.h"
#include "kit/Model/Observed.h"
#include "kit/Model/ProjectFile.h"
#include "kit/Run/BenchmarkInData.h"

namespace qm::kit {

class EngineClient;

class ProjectData : public ObservedModel {
    Q_OBJECT
public:
    // What the open data reads of the project: its file and the data library, as they are at each
    // call.
    struct Reads {
        const ProjectFile& file;
        const DataLibrary& library;
    };
    // What it asks of the project.
    struct Asks {
        // The lockbox's log as the window has it now.
        std::function<const LockboxLog&()> lockboxLog;
        // The engine's refusal of the data behind a sealed lockbox, shown with the lockbox; none
        // clears it.
        std::function<void(std::optional<std::string>)> setLockboxRefused;
        // Other data has opened: the live accounts follow it.
        std::function<void()> dataOpened;
        // Saves and assigns the project file; throws the write error.
        std::function<void(const ProjectFile&)> writeProjectFile;
    };

    // `engine` outlives the part.
    ProjectData(EngineClient& engine, const Reads& reads, Asks asks, QObject* parent = nullptr);

    // Opens the data the project file names; every call made while an opening is under way is
    // served by the next one.
    QFuture<void> openProjectData();
    // Throws the project file's write error (the project and the open data then stay as they were).
    QFuture<void> useData(const std::string& name);
    // The library entry `name` changed: opened again when it is the project's.
    void dataChanged(const std::string& name);
    // The data library's entries changed: announced as "dataNames", so every view that names a
    // run's data by its library entry reads the names again. When the project's own entry came
    // (put back from the Trash, a folder renamed to its name) or went, its data is opened again as
    // the library has it now.
    void dataLibraryChanged();

    // The settings a job takes to the engine: the benchmark chosen by a ticker is the open data's
    // security of that ticker, none where the open data has none (BenchmarkInData::applied).
    core::RunSettings jobSettings(const core::RunSettings& settings) const;
    // The data a job asked for now runs on, whatever the engine opens before the job's turn comes:
    // the data the window has open (whose facts the job's settings are taken from), and its name
    // in the library, the name the window shows for the running job.
    std::optional<JobData> jobData() const;
    std::optional<std::string> jobDataName() const;
    // Looks the benchmark's ticker up in the open data (`benchmarkInData`); done at once when
    // there is nothing to look up or the answer is already known.
    QFuture<void> lookUpBenchmarkInData();

    // The sentence saying how far the open data lies behind today, derived on every call from the
    // open data, the lockbox and the library entry; nothing while the data is current.
    std::optional<std::string> dataBehind() const;

    QM_OBSERVED(std::optional<DataEntry>, dataEntry, setDataEntry);
    QM_OBSERVED(std::optional<core::OpenInfo>, openData, setOpenData);
    // The benchmark's ticker looked up in the open data: set with the data when it opens, and
    // again whenever the ticker changes.
    QM_OBSERVED(std::optional<BenchmarkInData>, benchmarkInData, setBenchmarkInData);
    QM_OBSERVED(std::optional<std::string>, dataProblem, setDataProblem);

private:
    void runOpenStep();
    // The benchmark's ticker looked up in the data of the fingerprint: nothing when the project has
    // no benchmark chosen by a ticker, or the look-up failed.
    QFuture<std::optional<BenchmarkInData>> benchmarkIn(const std::string& fingerprint);

    EngineClient& engine_;
    const ProjectFile& file_;
    const DataLibrary& library_;
    const Asks asks_;

    // Serialised opening of the project's data: the latest call wins.
    uint64_t openGeneration_ = 0;
    uint64_t benchmarkInDataLookups_ = 0;
    bool openRunning_ = false;
    std::optional<std::string> openDataName_;  // the library entry `openData` describes
    std::vector<std::shared_ptr<QPromise<void>>> openWaiters_;
};

}  // namespace qm::kit
